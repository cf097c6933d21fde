// The project package: new projects, saves that never leave a half-written project, opening and its
// refusals, the renaming of old chapter files.
#include "DocumentFixtures.h"
#include "support/Screenshot.h"

#include "platform/core/UserDefaults.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOProgressWindow.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The tests use a TAVOApplication, not a plain QApplication, because the progress window tests
// read the current modal session from TAVOApplication::shared().
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

class ProjectPackageTest : public DocumentTest {};

TEST_F(ProjectPackageTest, NewProjectIsSavedAtOnceAsAnEmptyPackageNamedInThePanel)
{
    // The queued answer has no extension. The save has to add ".lyrproj" for the package, while
    // the title of the book stays "My Book".
    m_savePanelAnswers = {path(QStringLiteral("My Book"))};
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->saveDocument());

    ASSERT_EQ(m_savePanels.size(), 1);
    EXPECT_EQ(m_savePanels[0].prompt, QStringLiteral("Create"));
    EXPECT_EQ(m_savePanels[0].title, QStringLiteral("Create Project"));
    EXPECT_EQ(m_savePanels[0].nameLabel, QStringLiteral("Project:"));
    const QString package = path(QStringLiteral("My Book.lyrproj"));
    EXPECT_EQ(project->fileURL(), package);
    EXPECT_EQ(project->audioBook()->title(), QStringLiteral("My Book"));
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Audiobook.plist")).isFile());
    EXPECT_TRUE(QDir(package + QStringLiteral("/Files")).isEmpty());
    EXPECT_TRUE(QDir(package + QStringLiteral("/Images")).isEmpty());
    EXPECT_FALSE(project->isDocumentEdited());
    // Nothing of the staging is left beside the package.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("My Book.lyrproj")});
}

// No answer is queued for the save panel, and the test counts on that being taken as a cancel.
// Hidden entries are included in the check, so a leftover staging folder would be seen as well.
TEST_F(ProjectPackageTest, CancelledSavePanelLeavesNoProjectAndNoFiles)
{
    auto project = std::make_shared<LYRAudioBookProject>();
    EXPECT_FALSE(project->saveDocument());
    EXPECT_TRUE(project->fileURL().isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(ProjectPackageTest, SavedProjectReopensWithItsChaptersAndRecentLists)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    m_savePanelAnswers = {package};
    auto project = std::make_shared<LYRAudioBookProject>();
    // This first save creates the empty package. The audio is put into it afterwards, so the
    // second save has to keep files that it did not write itself.
    ASSERT_TRUE(project->saveDocument());
    addTone(package, QStringLiteral("one.wav"));
    addTone(package, QStringLiteral("sub/two.wav"));
    // The paths are relative to the Files folder of the package, and one lies in a subfolder, so
    // the reopened project must find both a flat and a nested name.
    auto chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("one.wav"), QStringLiteral("sub/two.wav")}, package);
    ASSERT_TRUE(chapter);
    chapter->setName(QStringLiteral("First"));
    project->audioBook()->addChapter(chapter);
    project->audioBook()->setAuthor(QStringLiteral("An Author"));
    project->audioBook()->setGenre(QStringLiteral("Drama"));
    project->updateChangeCount(true);
    ASSERT_TRUE(project->saveDocument());
    EXPECT_EQ(project->savedAudioBookFiles().size(), 2);

    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(package));
    // This is the check that both audio files were found: allFiles() also counts entries whose
    // file is missing, so its size of 2 would not show a loss.
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    ASSERT_EQ(reopened->audioBook()->chapters().size(), 1);
    EXPECT_EQ(reopened->audioBook()->chapters()[0]->name(), QStringLiteral("First"));
    EXPECT_EQ(reopened->audioBook()->allFiles().size(), 2);
    EXPECT_EQ(reopened->audioBook()->author(), QStringLiteral("An Author"));
    auto& defaults = platform::UserDefaults::standard();
    // The newest author stands first, so the one just saved is at index 0. value(0) gives an empty
    // string when the list is empty, which fails the comparison instead of stopping the run.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("authors")).toStringList().value(0), QStringLiteral("An Author"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("genre")).toString(), QStringLiteral("Drama"));
    // A new project takes the last genre saved.
    EXPECT_EQ(LYRAudioBookProject().audioBook()->genre(), QStringLiteral("Drama"));
}

TEST_F(ProjectPackageTest, SaveAsCarriesTheAudioOverAndLeavesTheOriginalWhole)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    // The state is taken before the open, so a change made to the original by either the open or
    // the save to the new place would show.
    const auto before = treeState(package);
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);

    const QString copy = path(QStringLiteral("elsewhere/Copy.lyrproj"));
    // The parent folder is made here, but the package itself is left for the save to create.
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    m_savePanelAnswers = {copy};
    ASSERT_TRUE(project->saveDocumentAs());
    EXPECT_EQ(project->fileURL(), copy);
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/Files/one.mov")).isFile());
    // The open project has to follow the copy: its file objects point into the new package, so
    // later work on them does not reach back into the original.
    EXPECT_EQ(project->audioBook()->allFiles()[0]->absoluteFilePath(), copy + QStringLiteral("/Files/one.mov"));
    EXPECT_EQ(treeState(package), before);
}

TEST_F(ProjectPackageTest, FailedSaveKeepsTheLastGoodPackageAndSaysWhy)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.wav")})});
    addTone(package, QStringLiteral("one.wav"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);
    // "Images" is a file now: the package cannot be completed.
    QDir(package + QStringLiteral("/Images")).removeRecursively();
    writeFile(package + QStringLiteral("/Images"), "not a folder");
    // The state is taken after Images has been turned into a file. The comparison below therefore
    // shows what the failed save changed, not what the test did.
    const auto before = treeState(package);
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    project->updateChangeCount(true);

    platform::Error error;
    // saveToURL is called directly because it hands back the error, whose text names the subfolder
    // that could not be made.
    EXPECT_FALSE(project->saveToURL(package, LYRAudioBookProject::NSSaveOperation, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to create the Images project package subfolder."));
    EXPECT_FALSE(m_shownErrors.isEmpty());
    EXPECT_EQ(treeState(package), before);
    // A failed save must leave the project marked as edited, or the changed title would pass for
    // saved and could be lost on closing.
    EXPECT_TRUE(project->isDocumentEdited());
}

TEST_F(ProjectPackageTest, SaveAsOverAnExistingItemReplacesItOnlyOnceTheNewPackageIsComplete)
{
    auto project = std::make_shared<LYRAudioBookProject>();
    const QString target = path(QStringLiteral("Taken.lyrproj"));
    // The target is a folder with the right extension but no property list, so the save replaces
    // whatever is there, not just an earlier project.
    writeFile(target + QStringLiteral("/old.txt"), "old");
    m_savePanelAnswers = {target};
    ASSERT_TRUE(project->saveDocument());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/old.txt")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Audiobook.plist")).isFile());
    // One entry, with hidden ones counted, means that neither the old item nor a staging folder is
    // left beside the new package.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

TEST(ProjectRecentListTest, KeepsTenEntriesNewestFirstAndIgnoresCase)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("Author %1").arg(i));
    // The list is full with Author 0 to Author 9. Adding an eleventh name puts it in front and
    // pushes out the last, Author 9, so the size stays at ten.
    const QStringList added = LYRAudioBookProject::updatedRecentList(ten, QStringLiteral("Eleventh"));
    EXPECT_EQ(added.size(), 10);
    EXPECT_EQ(added.first(), QStringLiteral("Eleventh"));
    EXPECT_FALSE(added.contains(QStringLiteral("Author 9")));
    // "author 4" matches "Author 4", and the list comes back exactly as it was: the entry is
    // neither moved to the front nor given the new spelling.
    EXPECT_EQ(LYRAudioBookProject::updatedRecentList(ten, QStringLiteral("author 4")), ten);
}

// --- Opening ----------------------------------------------------------------------------------------------

struct DamagedPackage {
    // This becomes the last part of the test's name, where googletest accepts letters, digits and
    // underscores but no spaces.
    const char* name;
    // Builds the damage at the given path. Nothing exists there beforehand, so a case is free to
    // put a plain file or a folder in that place.
    std::function<void(const QString& package)> make;
    // The entry expected in m_shownErrors. It is not the text of the platform::Error that the open
    // hands back.
    const char* error;
};

// Each parameter is one kind of damage. The single test body below holds all of them to the same
// rules.
class DamagedPackageTest : public DocumentTest, public ::testing::WithParamInterface<DamagedPackage> {};

TEST_P(DamagedPackageTest, IsRefusedWithTheErrorAndLeftAsItWas)
{
    const QString package = path(QStringLiteral("Damaged.lyrproj"));
    GetParam().make(package);
    const auto before = treeState(package);
    auto project = std::make_shared<LYRAudioBookProject>();
    platform::Error error;
    EXPECT_FALSE(project->readFromURL(package, &error));
    // The returned error counts as a user cancel although nobody cancelled. The real reason has
    // already been shown by then, so it is looked for in m_shownErrors, and a caller that relies
    // on the returned error alone will not find it.
    EXPECT_TRUE(error.isUserCancelled());
    EXPECT_TRUE(m_shownErrors.contains(QString::fromLatin1(GetParam().error))) << m_shownErrors.join(u',').toStdString();
    EXPECT_EQ(treeState(package), before);
    EXPECT_TRUE(project->fileURL().isEmpty());
}

// Four of the cases cannot be read as a project and share one error. The fifth is well formed but
// has a version that is too high, which has an error of its own.
INSTANTIATE_TEST_SUITE_P(
    Packages, DamagedPackageTest,
    ::testing::Values(
        DamagedPackage{"PlainFile", [](const QString& p) { DocumentTest::writeFile(p, "just a file"); }, "unableToOpenProjectFile"},
        DamagedPackage{"NoPropertyList", [](const QString& p) { QDir().mkpath(p + QStringLiteral("/Files")); },
                       "unableToOpenProjectFile"},
        DamagedPackage{"Unreadable",
                       [](const QString& p) { DocumentTest::writeFile(p + QStringLiteral("/Audiobook.plist"), "<?xml garbage"); },
                       "unableToOpenProjectFile"},
        DamagedPackage{"NotADictionary",
                       [](const QString& p) {
                           QDir().mkpath(p);
                           // This is a valid property list whose root is an array, so parsing
                           // succeeds and the refusal has to come from the check of the root's
                           // type.
                           platform::PropertyList::writeFile(p + QStringLiteral("/Audiobook.plist"), QVariantList{1, 2});
                       },
                       "unableToOpenProjectFile"},
        DamagedPackage{"TooNew",
                       [](const QString& p) {
                           DocumentTest::writePackage(p, {DocumentTest::chapter(QStringLiteral("A"), {QStringLiteral("a.aif")})},
                                                      {{QStringLiteral("version"), 2}});
                           // An accepted open would rename a.aif, as the next test shows. Since
                           // the tree must stay as it was, the version has to be checked before
                           // any file is renamed.
                           DocumentTest::writeFile(p + QStringLiteral("/Files/a.aif"), "audio");
                       },
                       "projectFileVersionTooNew"}),
    [](const ::testing::TestParamInfo<DamagedPackage>& param) { return std::string(param.param.name); });

TEST_F(ProjectPackageTest, OldChapterFilesGetAMovieExtensionAndThePropertyListIsRewritten)
{
    const QString package = path(QStringLiteral("Old.lyrproj"));
    // The three names cover the rule: a.aif has no movie extension, while .MOV and .Mp4 count as
    // movie extensions whatever their case.
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.aif"), QStringLiteral("b.MOV"), QStringLiteral("c.Mp4")})});
    for (const char* name : {"a.aif", "b.MOV", "c.Mp4"})
        addTone(package, QString::fromLatin1(name));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));

    // The extension is added, not swapped: a.aif becomes a.aif.mov. The other two names keep their
    // spelling.
    EXPECT_EQ(QDir(package + QStringLiteral("/Files")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("a.aif.mov"), QStringLiteral("b.MOV"), QStringLiteral("c.Mp4")}));
    // No save was asked for, so the new name found on disk was written by the open itself. If the
    // files were renamed without this rewrite, the stored list would point to names that no longer
    // exist.
    const QVariantMap stored = platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap();
    const QVariantList files = stored.value(QStringLiteral("chapters")).toList()[0].toMap().value(QStringLiteral("files")).toList();
    EXPECT_EQ(files.value(0).toString(), QStringLiteral("a.aif.mov"));
    EXPECT_EQ(files.value(1).toString(), QStringLiteral("b.MOV"));
}

TEST_F(ProjectPackageTest, MissingFilesAreShownButDoNotStopTheOpen)
{
    const QString package = path(QStringLiteral("Missing.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("here.mov"), QStringLiteral("gone.mov")})});
    addTone(package, QStringLiteral("here.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    // The open succeeds and the entry for gone.mov is kept, so the chapter still has both files.
    // The user is told about the loss, which does not turn into a refusal.
    EXPECT_TRUE(project->readFromURL(package));
    EXPECT_EQ(project->audioBook()->allFiles().size(), 2);
    EXPECT_FALSE(m_shownErrors.isEmpty());
}

// For a person to judge (see support/Screenshot.h): the open's error window for a file that is in the
// package but refused, beside one that is gone.
TEST_F(ProjectPackageTest, RefusedFilesScreenshot)
{
    // Without a prefix there is nowhere to put the pictures, so an ordinary run skips this test.
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    const QString package = path(QStringLiteral("Refused.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("Opening"), {QStringLiteral("here.mov"), QStringLiteral("damaged.mov")}),
                           chapter(QStringLiteral("Closing"), {QStringLiteral("gone.mov")})});
    addTone(package, QStringLiteral("here.mov"));
    // The file exists but its content is no movie, which makes it refused instead of gone.
    writeFile(package + QStringLiteral("/Files/damaged.mov"), "not a movie at all");
    // Both passes use the same package. In the first, gone.mov is present and damaged.mov is the
    // one bad file; in the second, gone.mov has been deleted, so the window has both kinds to
    // list.
    for (const bool withGone : {false, true}) {
        if (!withGone)
            addTone(package, QStringLiteral("gone.mov"));
        else
            QFile::remove(package + QStringLiteral("/Files/gone.mov"));
        auto project = std::make_shared<LYRAudioBookProject>();
        // The first callback runs the open that raises the error window, and the second takes the
        // picture while that window is up.
        EXPECT_TRUE(showingTheErrorWindow([&] { project->readFromURL(package); }, [&](QWidget*) {
            captureScreen(screenshotPrefix() + (withGone ? QStringLiteral("-refusedandgone.png") : QStringLiteral("-refused.png")));
        }));
    }
}

TEST_F(ProjectPackageTest, LoadProgressReachesTheProgressWindow)
{
    // Records the titles, the steps and the close in order. Progress values and modal turns are
    // left out, so the log does not depend on how often the open reports them.
    struct Progress : LYRProjectOpenProgress {
        QStringList* log;
        explicit Progress(QStringList* l) : log(l) {}
        void open(const QString& title) override { log->append(QStringLiteral("open ") + title); }
        void setStep(const QString& step) override { log->append(step); }
        void setProgress(float) override {}
        void runModalTurn() override {}
        void close() override { log->append(QStringLiteral("close")); }
    };
    // The log belongs to the test, not to the Progress object, which is handed over as a
    // unique_ptr and may be gone when the log is checked.
    QStringList log;
    LYRDocumentServices::shared().makeOpenProgress = [&log] { return std::make_unique<Progress>(&log); };
    const QString package = path(QStringLiteral("Progress.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    EXPECT_TRUE(log.contains(QStringLiteral("open Opening Progress"))) << log.join(u'|').toStdString();
    // The close has to come last: a step reported after it would go to a window that is already
    // closed.
    EXPECT_EQ(log.last(), QStringLiteral("close"));
}

// Chapters that name the same file share what opening it found: each distinct file is opened once.
TEST_F(ProjectPackageTest, EachDistinctFileIsOpenedOnceHoweverManyChaptersNameIt)
{
    const QString package = path(QStringLiteral("Shared.lyrproj"));
    QVariantList chapters;
    // Chapters 3, 7 and so on up to 39 name two.mov, which makes 10, and the other 30 name
    // one.mov. All 40 also name gone.mov, so 80 entries stand for three distinct files.
    for (int i = 0; i < 40; ++i)
        chapters.append(chapter(QStringLiteral("C%1").arg(i), {i % 4 == 3 ? QStringLiteral("two.mov") : QStringLiteral("one.mov"),
                                                            QStringLiteral("gone.mov")}));
    writePackage(package, chapters);
    addTone(package, QStringLiteral("one.mov"));
    // This tone lasts 0.5 seconds against 0.3 for one.mov, so the duration tells the two files
    // apart later on.
    addTone(package, QStringLiteral("two.mov"), 0.5);
    QMap<QString, int> opened;
    LYRAudioBookFile::setProbeObserver([&opened](const QString& file) { ++opened[QFileInfo(file).fileName()]; });
    auto project = std::make_shared<LYRAudioBookProject>();
    // The result is kept and asserted after the observer has been removed. An ASSERT in between
    // would leave the test with the observer still holding a reference to the local map.
    const bool read = project->readFromURL(package);
    LYRAudioBookFile::setProbeObserver(nullptr);
    ASSERT_TRUE(read);
    // The missing file is counted as well: finding that it does not exist is shared in the same
    // way as a successful open.
    const QMap<QString, int> once{{QStringLiteral("one.mov"), 1}, {QStringLiteral("two.mov"), 1}, {QStringLiteral("gone.mov"), 1}};
    EXPECT_EQ(opened, once);
    // Each entry still holds what its own file is.
    const QList<LYRAudioBookChapterPtr> loaded = project->audioBook()->chapters();
    ASSERT_EQ(loaded.size(), 40);
    for (int i = 0; i < 40; ++i) {
        const QList<LYRAudioBookFilePtr> files = loaded.at(i)->files();
        ASSERT_EQ(files.size(), 2);
        // The tolerance of 0.05 is well below the 0.2 seconds between the two tones, so an entry
        // that was given the other file's result fails here.
        EXPECT_NEAR(files.at(0)->duration().seconds(), i % 4 == 3 ? 0.5 : 0.3, 0.05) << i;
        EXPECT_FALSE(files.at(0)->isMissing()) << i;
        EXPECT_EQ(files.at(1)->missingReason(), LYRAudioBookFile::MissingReason::DoesNotExist) << i;
    }
    // Forty chapters miss the same file, yet one message is shown for the whole open.
    EXPECT_EQ(m_shownErrors, QStringList(QStringLiteral("projectFilesMissing")));
}

// Cancel in the progress window stops the open: nothing is opened, no error is shown, and the package
// is as it was, down to a file that no chapter names (which closing an opened project would delete).
TEST_F(ProjectPackageTest, ACancelledOpenOpensNothingAndLosesNothing)
{
    // Stands in for a user who presses Cancel during the first modal turn: isCancelled() is false
    // until runModalTurn() has been called once and true from then on.
    struct Progress : LYRProjectOpenProgress {
        int turns = 0;
        void open(const QString&) override {}
        void setStep(const QString&) override {}
        void setProgress(float) override {}
        void runModalTurn() override { ++turns; }
        void close() override {}
        bool isCancelled() const override { return turns >= 1; }
    };
    Progress* progress = nullptr;
    LYRDocumentServices::shared().makeOpenProgress = [&progress] {
        auto made = std::make_unique<Progress>();
        progress = made.get();
        return made;
    };
    const QString package = path(QStringLiteral("Stopped.lyrproj"));
    QVariantList chapters;
    for (int i = 0; i < 20; ++i)
        chapters.append(chapter(QStringLiteral("C%1").arg(i), {QStringLiteral("%1.mov").arg(i)}));
    writePackage(package, chapters);
    for (int i = 0; i < 20; ++i)
        addTone(package, QStringLiteral("%1.mov").arg(i));
    // No chapter names this file. It is the one that a cleanup on closing would remove, so it
    // shows whether a cancelled open still cleans up.
    addTone(package, QStringLiteral("orphan.mov"));
    // Maps each path in the package to its bytes. A folder cannot be opened as a file and is
    // stored with empty content, so added or removed folders show up too.
    const auto snapshot = [&package] {
        QMap<QString, QByteArray> files;
        QDirIterator it(package, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            files.insert(it.filePath(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return files;
    };
    const QMap<QString, QByteArray> before = snapshot();
    int opened = 0;
    LYRAudioBookFile::setProbeObserver([&opened](const QString&) { ++opened; });

    auto project = std::make_shared<LYRAudioBookProject>();
    platform::Error error;
    const bool read = project->readFromURL(package, &error);
    LYRAudioBookFile::setProbeObserver(nullptr);
    EXPECT_FALSE(read);
    EXPECT_TRUE(error.isUserCancelled()) << error.description().toStdString();
    // The limit is loose on purpose: some files may be opened before the first modal turn, but
    // fewer than all 20.
    EXPECT_LT(opened, 20) << "the open went on after Cancel";
    EXPECT_TRUE(project->fileURL().isEmpty());
    EXPECT_TRUE(project->audioBook()->chapters().isEmpty());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    // The project is destroyed before the second snapshot, so anything that its destruction would
    // delete from the package is part of the comparison.
    project.reset();
    EXPECT_EQ(snapshot(), before);

    // Opened again without a cancel, the package is whole.
    LYRDocumentServices::shared().makeOpenProgress = nullptr;
    // With no progress factory set, the open has to run without a window. All 20 chapters coming
    // back shows that the cancel did no lasting harm.
    auto again = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(again->readFromURL(package));
    EXPECT_EQ(again->audioBook()->chapters().size(), 20);
}

TEST_F(ProjectPackageTest, TheShellsProgressWindowsCancelButtonStopsTheOpen)
{
    LYRShellDocumentServices::install();
    const QString package = path(QStringLiteral("Clicked.lyrproj"));
    QVariantList chapters;
    for (int i = 0; i < 20; ++i)
        chapters.append(chapter(QStringLiteral("C%1").arg(i), {QStringLiteral("%1.mov").arg(i)}));
    writePackage(package, chapters);
    for (int i = 0; i < 20; ++i)
        addTone(package, QStringLiteral("%1.mov").arg(i));
    int clicks = 0;
    QTimer poll;
    // readFromURL does not return until the open is over, so the click has to come from inside it.
    // A zero interval makes the timer fire whenever the open lets the event loop run.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&clicks] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TAVOProgressWindow*>(w); window && window->isVisible() && clicks == 0) {
                // The count goes up before the click, so if the click itself lets the timer fire
                // again, the test on clicks prevents a second one.
                ++clicks;
                QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
            }
    });
    poll.start();
    auto project = std::make_shared<LYRAudioBookProject>();
    platform::Error error;
    const bool read = project->readFromURL(package, &error);
    poll.stop();
    // Exactly one click proves that the window was visible and that events were handled during the
    // open. Without it, the refusal below could have some other cause.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(read);
    EXPECT_TRUE(error.isUserCancelled()) << error.description().toStdString();
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    ASSERT_TRUE(TAVOApplication::shared());
    // A session left behind after the cancel would go on blocking input to the other windows.
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
}

TEST_F(ProjectPackageTest, TheShellsProgressWindowShowsWhileAPackageOpensAndGoesAfterwards)
{
    LYRShellDocumentServices::install();
    // Looks through the top-level widgets afresh on each call and counts visible windows, since a
    // closed window may still exist as a hidden widget.
    auto visibleProgressWindows = [] {
        QList<TAVOProgressWindow*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TAVOProgressWindow*>(w); window && window->isVisible())
                shown.append(window);
        return shown;
    };
    // The first part drives the progress object by hand, in the order of an open: title, step,
    // value, modal turn, close.
    auto progress = LYRDocumentServices::shared().makeOpenProgress();
    progress->open(QStringLiteral("Opening Book"));
    const QList<TAVOProgressWindow*> shown = visibleProgressWindows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->titleField()->text(), QStringLiteral("Opening Book"));
    // A long open can be stopped.
    EXPECT_FALSE(shown.first()->cancelHidden());
    EXPECT_TRUE(shown.first()->cancelButton()->isEnabled());
    progress->setStep(QStringLiteral("Loading"));
    progress->setProgress(0.5f);
    progress->runModalTurn();
    EXPECT_EQ(shown.first()->stepField()->text(), QStringLiteral("Loading"));
    progress->close();
    // The list is built again here. The pointers in shown are not used after the close, as the
    // window may have been deleted.
    EXPECT_TRUE(visibleProgressWindows().isEmpty());

    // Opened twice (first untitled, then named), it is still one window and one modal session.
    progress->open(QString());
    // The second open on the same object must change the title of the window already there. It
    // also shows that the object can be used again after a close.
    progress->open(QStringLiteral("Opening Twice"));
    ASSERT_EQ(visibleProgressWindows().size(), 1);
    EXPECT_EQ(visibleProgressWindows().first()->titleField()->text(), QStringLiteral("Opening Twice"));
    // One close has to undo both opens: if each open had begun a session of its own, one would
    // still be current below.
    progress->close();
    ASSERT_TRUE(TAVOApplication::shared());
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);

    // A whole open goes through the same window, leaves none behind and no input blocked.
    const QString package = path(QStringLiteral("Shown.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    // The package has no missing files, so no error comes into play and the checks below look at
    // the progress window alone.
    ASSERT_TRUE(project->readFromURL(package));
    EXPECT_TRUE(visibleProgressWindows().isEmpty());
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
}

} // namespace
