// Closing a project: the clean-up of the package, the build's temporary folders, the close
// notifications and the refusal during a build.
#include "DocumentFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBuildPage.h"
#include "views/TAVOWindow.h"

namespace {

// Opens a small package from disk and checks what closing does to its files, the temporary
// folders, the window and unsaved edits. Each test starts with openPackage, whose hook decides
// whether a file was there before the project read the package or came afterwards. Some tests call
// the clean-up directly to look at it alone; others go through performClose, where the fixture's
// prepared answer stands in for the question about unsaved changes. What counts as named is taken
// from the list stored on disk, not from the model in memory.
class ProjectCloseTest : public DocumentTest {
protected:
    // A saved package: chapter "A" with kept.mov and bad.mov (listed, not audio), an image, and
    // whatever the test puts beside them, before the project opens (`before`) or after.
    std::shared_ptr<LYRAudioBookProject> openPackage(const std::function<void()>& before = {})
    {
        m_package = path(QStringLiteral("Book.lyrproj"));
        QVariantMap first = chapter(QStringLiteral("A"), {QStringLiteral("kept.mov"), QStringLiteral("bad.mov")});
        first.insert(QStringLiteral("imagePath"), QStringLiteral("a.tiff"));
        writePackage(m_package, {first});
        addTone(m_package, QStringLiteral("kept.mov"));
        // Listed but not decodable, to show that the clean-up keeps a file because the list names
        // it, not because it opened.
        writeFile(m_package + QStringLiteral("/Files/bad.mov"), "not audio");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(m_package + QStringLiteral("/Images/a.tiff"), "TIFF");
        // Runs when the package is complete but not yet read, so whatever it adds is already there
        // at open.
        if (before)
            before();
        auto project = std::make_shared<LYRAudioBookProject>();
        EXPECT_TRUE(project->readFromURL(m_package));
        project->setFileURL(m_package);
        // Drops whatever opening reported, so a test sees only the errors of its own steps.
        m_shownErrors.clear();
        return project;
    }
    QString m_package;
};

// What earlier sessions left in the package, there when the project opened.
TEST_F(ProjectCloseTest, CleanUpDeletesOnlyUnnamedFilesInsideThePackage)
{
    const QString outsideFile = path(QStringLiteral("outside/precious.wav"));
    auto project = openPackage([&] {
        writeFile(m_package + QStringLiteral("/Files/orphan.mov"), "orphan");
        writeFile(m_package + QStringLiteral("/Files/deep/inner/orphan.mov"), "orphan");
        QDir().mkpath(m_package + QStringLiteral("/Files/empty"));
        writeFile(m_package + QStringLiteral("/Images/old.tiff"), "old image");
        writeFile(m_package + QStringLiteral("/notes.txt"), "root items are never touched");
        // Links out of the package: to a file and to a folder with a file in it.
        writeFile(outsideFile, "precious");
        writeFile(path(QStringLiteral("outside/folder/also.wav")), "also precious");
        ASSERT_TRUE(QFile::link(outsideFile, m_package + QStringLiteral("/Files/link.mov")));
        ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/folder")), m_package + QStringLiteral("/Files/linked folder")));
        // The empty folder and notes.txt are left out of this list, though the clean-up is
        // expected to remove the first and keep the second.
        leaveAsAnEndedCopy(m_package, {QStringLiteral("Files/orphan.mov"), QStringLiteral("Files/deep/inner/orphan.mov"),
                                       QStringLiteral("Images/old.tiff"), QStringLiteral("Files/link.mov"),
                                       QStringLiteral("Files/linked folder")});
    });
    // The hook has already run inside openPackage, so this holds both outside files as they were
    // before the clean-up.
    const auto outsideBefore = treeState(path(QStringLiteral("outside")));

    project->cleanUpOrphanedProjectFiles();

    const QString files = m_package + QStringLiteral("/Files/");
    EXPECT_TRUE(QFileInfo::exists(files + QStringLiteral("kept.mov")));
    EXPECT_TRUE(QFileInfo::exists(files + QStringLiteral("bad.mov"))) << "listed in the stored plist though it did not open";
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Images/a.tiff")));
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/notes.txt")));
    // exists() follows a link and says false when the target is gone, so isSymLink is asked as
    // well to be sure that the link itself was removed.
    for (const char* gone : {"orphan.mov", "deep", "empty", "link.mov", "linked folder"})
        EXPECT_FALSE(QFileInfo(files + QString::fromLatin1(gone)).exists() || QFileInfo(files + QString::fromLatin1(gone)).isSymLink())
            << gone;
    EXPECT_FALSE(QFileInfo::exists(m_package + QStringLiteral("/Images/old.tiff")));
    // Deleting a link must not reach through it: the linked file and the content of the linked
    // folder are as they were.
    EXPECT_EQ(treeState(path(QStringLiteral("outside"))), outsideBefore);
}

TEST_F(ProjectCloseTest, CleanUpDeletesNothingWhenFilesIsALinkOrThePropertyListIsUnreadable)
{
    auto project = openPackage();
    writeFile(m_package + QStringLiteral("/Files/orphan.mov"), "orphan");
    // With a list that cannot be read there is no telling which files are named, so the clean-up
    // must leave everything, the orphan included.
    writeFile(m_package + QStringLiteral("/Audiobook.plist"), "<?xml damaged");
    const auto before = treeState(m_package);
    project->cleanUpOrphanedProjectFiles();
    EXPECT_EQ(treeState(m_package), before);

    // "Files" replaced by a link to a folder outside.
    const QString outside = path(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/stranger.mov"), "not ours");
    // A link can only be made where nothing has the name, so the real folder goes first.
    QDir(m_package + QStringLiteral("/Files")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, m_package + QStringLiteral("/Files")));
    // Puts back a readable list that names nothing. The damaged list no longer holds the clean-up
    // back, so stranger.mov survives only if the linked folder is left alone.
    writePackage(m_package, {});
    project->cleanUpOrphanedProjectFiles();
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/stranger.mov")));
}

TEST_F(ProjectCloseTest, FilesAddedAfterTheSaveAreDeletedUnlessSavedAgain)
{
    auto project = openPackage();
    addTone(m_package, QStringLiteral("added.mov"));
    auto added = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("added.mov")}, m_package);
    ASSERT_TRUE(added);
    // Changes the model only. The stored list does not name added.mov yet, so the clean-up below
    // deletes it although a chapter in memory uses it.
    project->audioBook()->addChapter(added);
    project->cleanUpOrphanedProjectFiles();
    EXPECT_FALSE(QFileInfo::exists(m_package + QStringLiteral("/Files/added.mov")));

    // The first clean-up deleted the file, so it is made again. The chapter is still in memory,
    // and the save writes its name into the list, which keeps the file this time.
    addTone(m_package, QStringLiteral("added.mov"));
    ASSERT_TRUE(project->saveDocument());
    project->cleanUpOrphanedProjectFiles();
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/added.mov")));
}

TEST_F(ProjectCloseTest, CloseRemovesOnlyTheBuildsOwnTemporaryFolders)
{
    auto project = openPackage();
    const QString temp = path(QStringLiteral("out/.Lyrwell-Temp-123"));
    const QString build = path(QStringLiteral("out/Build"));
    // Creates the folder and also registers it, which is why the count below includes it.
    ASSERT_TRUE(project->createTempFolderAtPath(temp));
    QDir().mkpath(build);
    project->addTempFolder(build);
    // Registered twice on purpose: the count stays at 2, one for the temporary folder and one for
    // Build.
    project->addTempFolder(build);
    EXPECT_EQ(project->tempFolders().size(), 2);
    // Gives the folder some content, so the close has to remove it with what is in it.
    writeFile(temp + QStringLiteral("/.part0"), "part");
    ASSERT_TRUE(project->performClose());
    EXPECT_FALSE(QFileInfo::exists(temp));
    // Build was registered too, so being on the list of temporary folders is not enough to be
    // deleted.
    EXPECT_TRUE(QFileInfo::exists(build));
}

TEST_F(ProjectCloseTest, CloseAnnouncesWillCloseThenAgainWithDidCloseOnTheNextTurn)
{
    auto project = openPackage();
    project->makeWindowControllers();
    TAVOWindow* window = LYRAudioBookController::of(project)->window();
    window->show();
    NotificationLog log({TAVODocumentWillCloseNotification, TAVODocumentDidCloseNotification});
    ASSERT_TRUE(project->performClose());
    // Checked before any event is processed: only the first announcement is sent within
    // performClose, and the window and its controller are already gone by then.
    EXPECT_EQ(log.entries, QStringList{TAVODocumentWillCloseNotification});
    EXPECT_FALSE(window->isVisible()) << "the project window closes on the first announcement";
    EXPECT_EQ(LYRAudioBookController::of(project), nullptr);
    // The other two announcements need the event loop to run, so the test waits for the total of
    // three.
    ASSERT_TRUE(waitFor([&] { return log.entries.size() == 3; }));
    EXPECT_EQ(log.entries, (QStringList{TAVODocumentWillCloseNotification, TAVODocumentWillCloseNotification,
                                        TAVODocumentDidCloseNotification}));
}

TEST_F(ProjectCloseTest, CloseIsRefusedWhileABuildRunsAndTheConfirmSheetIsShown)
{
    auto project = openPackage();
    project->makeWindowControllers();
    LYRAudioBookController::of(project)->window();
    LYRAudioBookController::of(project)->buildPage().setBuildStateForTesting(true);
    int confirmations = 0;
    // Counts the calls in place of the sheet. The counter is captured by reference, so it must
    // live as long as the project may ask.
    LYRDocumentServices::shared().confirmCloseOpen = [&](LYRAudioBookProject*) { ++confirmations; };
    EXPECT_FALSE(project->validateUserInterfaceItem(LYRAudioBookProject::CloseItem));
    // The disabled menu item is not the only guard: a direct call is refused as well. The two
    // calls together lead to one confirmation.
    EXPECT_FALSE(project->performClose());
    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(project->isClosed());
    LYRAudioBookController::of(project)->window_Build_Process_Cancel();
    // Made by hand, as no real build runs here. The false tells the build to stop after the
    // cancel, and the close after it goes through.
    EXPECT_FALSE(LYRAudioBookController::of(project)->audiobookShouldContinueWithPhase(nullptr, 27, QString(), 0.5));
    EXPECT_TRUE(project->performClose());
}

TEST_F(ProjectCloseTest, UnsavedChangesAreAskedAboutAndCancelKeepsTheProject)
{
    auto project = openPackage();
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    project->updateChangeCount(true);
    EXPECT_TRUE(project->validateUserInterfaceItem(LYRAudioBookProject::SaveItem));
    // 2 is Cancel: performClose returns false and the change stays pending, so the second close
    // has to ask again.
    m_saveChangesAnswer = 2;
    EXPECT_FALSE(project->performClose());
    m_saveChangesAnswer = 0;
    EXPECT_TRUE(project->performClose());
    // Read from disk, to show that answer 0 stored the new title before the project closed.
    const QVariantMap stored = platform::PropertyList::readFile(m_package + QStringLiteral("/Audiobook.plist")).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("title")).toString(), QStringLiteral("Changed"));
}

TEST_F(ProjectCloseTest, ClosingTheProjectWindowClosesTheDocument)
{
    auto project = openPackage();
    project->makeWindowControllers();
    TAVOWindow* window = LYRAudioBookController::of(project)->window();
    window->show();
    // Controller and project must share one model object, and the model must report to this
    // controller.
    EXPECT_EQ(LYRAudioBookController::of(project)->audioBook(), project->audioBook());
    EXPECT_EQ(project->audioBook()->delegate(), LYRAudioBookController::of(project));
    window->close();
    EXPECT_TRUE(project->isClosed());
    // Lets the part of the close that waits for the next turn run while the project and window
    // still exist.
    drainEvents();
}

TEST_F(ProjectCloseTest, AutosaveTimerFollowsTheUserDefaultAndSavesOnlyChanges)
{
    auto& defaults = platform::UserDefaults::standard();
    // Set before the window controller is made, so that its timer can follow the setting.
    defaults.setBool(QStringLiteral("autosave"), true);
    auto project = openPackage();
    project->makeWindowControllers();
    LYRAudioBookController* controller = LYRAudioBookController::of(project);
    EXPECT_TRUE(controller->hasAutosaveTimer());
    const QString plist = m_package + QStringLiteral("/Audiobook.plist");
    const QByteArray before = treeState(m_package).value(QStringLiteral("/Audiobook.plist"));
    controller->autosave();
    // Nothing was edited yet, so this autosave must leave the list as it was.
    EXPECT_EQ(treeState(m_package).value(QStringLiteral("/Audiobook.plist")), before);
    project->audioBook()->setTitle(QStringLiteral("Autosaved"));
    project->updateChangeCount(true);
    controller->autosave();
    EXPECT_EQ(platform::PropertyList::readFile(plist).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Autosaved"));
    // Taking the document away must stop the timer, or it would go on firing for a project the
    // controller no longer has.
    controller->setDocument(nullptr);
    EXPECT_FALSE(controller->hasAutosaveTimer());
    // The defaults are shared by the whole process, so the setting is taken out again before other
    // tests run.
    defaults.removeObject(QStringLiteral("autosave"));
}

} // namespace

namespace {

TEST_F(ProjectCloseTest, RevertReadsTheSavedPackageAgainAndHandsItToTheWindow)
{
    auto project = openPackage();
    project->makeWindowControllers();
    LYRAudioBookController::of(project)->window();
    project->audioBook()->setTitle(QStringLiteral("Unsaved"));
    project->updateChangeCount(true);
    EXPECT_TRUE(project->validateUserInterfaceItem(LYRAudioBookProject::RevertItem));
    ASSERT_TRUE(project->revertToContentsOfURL(m_package));
    // "Stored" is the title writePackage gives when a test passes none, so the unsaved one is
    // gone.
    EXPECT_EQ(project->audioBook()->title(), QStringLiteral("Stored"));
    // The window must follow to the model that the revert read, or it would go on editing one that
    // is no longer saved.
    EXPECT_EQ(LYRAudioBookController::of(project)->audioBook(), project->audioBook());
    EXPECT_FALSE(project->isDocumentEdited());
    EXPECT_FALSE(project->validateUserInterfaceItem(LYRAudioBookProject::RevertItem));
}

} // namespace

namespace {

TEST_F(ProjectCloseTest, ATemporaryFolderIsMadeOnlyBelowAnExistingFolder)
{
    auto project = openPackage();
    // The folder that should hold the new one does not exist, and it must not be created on the
    // way.
    EXPECT_FALSE(project->createTempFolderAtPath(path(QStringLiteral("missing/out/.Lyrwell-Temp-1"))));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("fileIsNotAFolder")));
    // A failed attempt registers nothing, so a later close has no folder to remove for it.
    EXPECT_TRUE(project->tempFolders().isEmpty());
    // The error was expected, so it is cleared and does not carry over into what runs next.
    QKErrorController::removeAllErrors();
}

} // namespace
