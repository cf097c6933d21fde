// The project package: new projects, saves that never leave a half-written project, opening and its
// refusals, the renaming of old chapter files.
#include "DocumentFixtures.h"

#include "platform/core/UserDefaults.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOProgressWindow.h"

#include <QLabel>

QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

class ProjectPackageTest : public DocumentTest {};

TEST_F(ProjectPackageTest, NewProjectIsSavedAtOnceAsAnEmptyPackageNamedInThePanel)
{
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
    ASSERT_TRUE(project->saveDocument());
    addTone(package, QStringLiteral("one.wav"));
    addTone(package, QStringLiteral("sub/two.wav"));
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
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    ASSERT_EQ(reopened->audioBook()->chapters().size(), 1);
    EXPECT_EQ(reopened->audioBook()->chapters()[0]->name(), QStringLiteral("First"));
    EXPECT_EQ(reopened->audioBook()->allFiles().size(), 2);
    EXPECT_EQ(reopened->audioBook()->author(), QStringLiteral("An Author"));
    auto& defaults = platform::UserDefaults::standard();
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
    const auto before = treeState(package);
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);

    const QString copy = path(QStringLiteral("elsewhere/Copy.lyrproj"));
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    m_savePanelAnswers = {copy};
    ASSERT_TRUE(project->saveDocumentAs());
    EXPECT_EQ(project->fileURL(), copy);
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/Files/one.mov")).isFile());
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
    const auto before = treeState(package);
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    project->updateChangeCount(true);

    platform::Error error;
    EXPECT_FALSE(project->saveToURL(package, LYRAudioBookProject::NSSaveOperation, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to create the Images project package subfolder."));
    EXPECT_FALSE(m_shownErrors.isEmpty());
    EXPECT_EQ(treeState(package), before);
    EXPECT_TRUE(project->isDocumentEdited());
}

TEST_F(ProjectPackageTest, SaveAsOverAnExistingItemReplacesItOnlyOnceTheNewPackageIsComplete)
{
    auto project = std::make_shared<LYRAudioBookProject>();
    const QString target = path(QStringLiteral("Taken.lyrproj"));
    writeFile(target + QStringLiteral("/old.txt"), "old");
    m_savePanelAnswers = {target};
    ASSERT_TRUE(project->saveDocument());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/old.txt")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Audiobook.plist")).isFile());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

TEST(ProjectRecentListTest, KeepsTenEntriesNewestFirstAndIgnoresCase)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("Author %1").arg(i));
    const QStringList added = LYRAudioBookProject::updatedRecentList(ten, QStringLiteral("Eleventh"));
    EXPECT_EQ(added.size(), 10);
    EXPECT_EQ(added.first(), QStringLiteral("Eleventh"));
    EXPECT_FALSE(added.contains(QStringLiteral("Author 9")));
    EXPECT_EQ(LYRAudioBookProject::updatedRecentList(ten, QStringLiteral("author 4")), ten);
}

// --- Opening ----------------------------------------------------------------------------------------------

struct DamagedPackage {
    const char* name;
    std::function<void(const QString& package)> make;
    const char* error;
};

class DamagedPackageTest : public DocumentTest, public ::testing::WithParamInterface<DamagedPackage> {};

TEST_P(DamagedPackageTest, IsRefusedWithTheErrorAndLeftAsItWas)
{
    const QString package = path(QStringLiteral("Damaged.lyrproj"));
    GetParam().make(package);
    const auto before = treeState(package);
    auto project = std::make_shared<LYRAudioBookProject>();
    platform::Error error;
    EXPECT_FALSE(project->readFromURL(package, &error));
    EXPECT_TRUE(error.isUserCancelled());
    EXPECT_TRUE(m_shownErrors.contains(QString::fromLatin1(GetParam().error))) << m_shownErrors.join(u',').toStdString();
    EXPECT_EQ(treeState(package), before);
    EXPECT_TRUE(project->fileURL().isEmpty());
}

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
                           platform::PropertyList::writeFile(p + QStringLiteral("/Audiobook.plist"), QVariantList{1, 2});
                       },
                       "unableToOpenProjectFile"},
        DamagedPackage{"TooNew",
                       [](const QString& p) {
                           DocumentTest::writePackage(p, {DocumentTest::chapter(QStringLiteral("A"), {QStringLiteral("a.aif")})},
                                                      {{QStringLiteral("version"), 2}});
                           DocumentTest::writeFile(p + QStringLiteral("/Files/a.aif"), "audio");
                       },
                       "projectFileVersionTooNew"}),
    [](const ::testing::TestParamInfo<DamagedPackage>& param) { return std::string(param.param.name); });

TEST_F(ProjectPackageTest, OldChapterFilesGetAMovieExtensionAndThePropertyListIsRewritten)
{
    const QString package = path(QStringLiteral("Old.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.aif"), QStringLiteral("b.MOV"), QStringLiteral("c.Mp4")})});
    for (const char* name : {"a.aif", "b.MOV", "c.Mp4"})
        addTone(package, QString::fromLatin1(name));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));

    EXPECT_EQ(QDir(package + QStringLiteral("/Files")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("a.aif.mov"), QStringLiteral("b.MOV"), QStringLiteral("c.Mp4")}));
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
    EXPECT_TRUE(project->readFromURL(package));
    EXPECT_EQ(project->audioBook()->allFiles().size(), 2);
    EXPECT_FALSE(m_shownErrors.isEmpty());
}

TEST_F(ProjectPackageTest, LoadProgressReachesTheProgressWindow)
{
    struct Progress : LYRProjectOpenProgress {
        QStringList* log;
        explicit Progress(QStringList* l) : log(l) {}
        void open(const QString& title) override { log->append(QStringLiteral("open ") + title); }
        void setStep(const QString& step) override { log->append(step); }
        void setProgress(float) override {}
        void runModalTurn() override {}
        void close() override { log->append(QStringLiteral("close")); }
    };
    QStringList log;
    LYRDocumentServices::shared().makeOpenProgress = [&log] { return std::make_unique<Progress>(&log); };
    const QString package = path(QStringLiteral("Progress.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    EXPECT_TRUE(log.contains(QStringLiteral("open Opening Progress"))) << log.join(u'|').toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("close"));
}

TEST_F(ProjectPackageTest, TheShellsProgressWindowShowsWhileAPackageOpensAndGoesAfterwards)
{
    LYRShellDocumentServices::install();
    auto visibleProgressWindows = [] {
        QList<TAVOProgressWindow*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TAVOProgressWindow*>(w); window && window->isVisible())
                shown.append(window);
        return shown;
    };
    auto progress = LYRDocumentServices::shared().makeOpenProgress();
    progress->open(QStringLiteral("Opening Book"));
    const QList<TAVOProgressWindow*> shown = visibleProgressWindows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->titleField()->text(), QStringLiteral("Opening Book"));
    EXPECT_TRUE(shown.first()->cancelHidden());
    progress->setStep(QStringLiteral("Loading"));
    progress->setProgress(0.5f);
    progress->runModalTurn();
    EXPECT_EQ(shown.first()->stepField()->text(), QStringLiteral("Loading"));
    progress->close();
    EXPECT_TRUE(visibleProgressWindows().isEmpty());

    // Opened twice (first untitled, then named), it is still one window and one modal session.
    progress->open(QString());
    progress->open(QStringLiteral("Opening Twice"));
    ASSERT_EQ(visibleProgressWindows().size(), 1);
    EXPECT_EQ(visibleProgressWindows().first()->titleField()->text(), QStringLiteral("Opening Twice"));
    progress->close();
    ASSERT_TRUE(TAVOApplication::shared());
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);

    // A whole open goes through the same window, leaves none behind and no input blocked.
    const QString package = path(QStringLiteral("Shown.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    EXPECT_TRUE(visibleProgressWindows().isEmpty());
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
}

} // namespace
