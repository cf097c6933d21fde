// One package written by more than this copy of the program (a second copy on another machine or in
// another session, a program that only drops files in): the clean-up at close deletes only what this
// copy knows it made obsolete, and a save whose list names a file that is not there says so.
#include "DocumentFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "support/QtPrinters.h"
#include "support/Screenshot.h"
#include "views/TAVOWindow.h"

#include <QImage>
#include <QTest>

namespace {

class SharedPackageTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_package = path(QStringLiteral("Book.lyrproj"));
        writePackage(m_package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(m_package, QStringLiteral("one.mov"));
    }

    // A copy of the program with the package open in its window.
    std::shared_ptr<LYRAudioBookProject> openCopy()
    {
        auto project = std::make_shared<LYRAudioBookProject>();
        EXPECT_TRUE(project->readFromURL(m_package));
        project->makeWindowControllers();
        TAVOWindow* window = LYRAudioBookController::of(project)->window();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        return project;
    }

    // Adds an audio file through the project window: its audio is copied into the package at once.
    LYRAudioBookChapterPtr addThroughWindow(LYRAudioBookProject& project, const QString& name)
    {
        AudioFixtures::Tone tone;
        tone.seconds = 0.2;
        tone.channels = 1;
        tone.sampleRate = 8000;
        const QString source = path(QStringLiteral("in/") + name + QStringLiteral(".wav"));
        QDir().mkpath(QFileInfo(source).absolutePath());
        EXPECT_TRUE(AudioFixtures::writeToneWav(source, tone));
        const auto added = LYRAudioBookController::of(&project)->adding().addFiles({source});
        EXPECT_EQ(added.size(), 1);
        return added.value(0);
    }

    // The same, and the chapter gets an image, written into the package at once too.
    LYRAudioBookChapterPtr addWithImageThroughWindow(LYRAudioBookProject& project, const QString& name)
    {
        const LYRAudioBookChapterPtr chapter = addThroughWindow(project, name);
        if (!chapter)
            return chapter;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        chapter->setImage(image);
        project.updateChangeCount(true);
        EXPECT_TRUE(QFileInfo::exists(fileOf(chapter)));
        EXPECT_TRUE(QFileInfo::exists(chapter->absoluteImagePath()));
        return chapter;
    }

    static QString fileOf(const LYRAudioBookChapterPtr& chapter)
    {
        return chapter && !chapter->files().isEmpty() ? chapter->files().first()->absoluteFilePath() : QString();
    }

    // Closes without saving.
    void closeWithoutSaving(LYRAudioBookProject& project)
    {
        m_saveChangesAnswer = 1;
        ASSERT_TRUE(project.performClose());
        drainEvents();
    }

    QString m_package;
};

// The other copy added audio and has not saved yet; this copy, unchanged, closes.
TEST_F(SharedPackageTest, AFileTheOtherCopyAddedStaysWhenThisCopyCloses)
{
    auto mine = openCopy();
    auto other = openCopy();
    const QString added = fileOf(addThroughWindow(*other, QStringLiteral("theirs")));
    ASSERT_TRUE(QFileInfo::exists(added));
    ASSERT_FALSE(mine->isDocumentEdited());

    closeWithoutSaving(*mine);
    EXPECT_TRUE(QFileInfo::exists(added)) << "the other copy's new audio was deleted";

    m_shownErrors.clear();
    ASSERT_TRUE(other->saveDocument());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(m_package));
    ASSERT_EQ(reopened->audioBook()->allFiles().size(), 2);
    for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
    closeWithoutSaving(*other);
}

// A program that only puts files into the package, in a subfolder or among the images, never writing the list.
TEST_F(SharedPackageTest, FilesAnotherProgramOnlyDroppedInStay)
{
    auto mine = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(mine->readFromURL(m_package));
    const QStringList dropped{QStringLiteral("Files/dropped.mov"), QStringLiteral("Files/disc/track 1.m4a"),
                              QStringLiteral("Images/dropped.tiff")};
    for (const QString& item : dropped)
        writeFile(m_package + QLatin1Char('/') + item, "another program's");
    closeWithoutSaving(*mine);
    for (const QString& item : dropped)
        EXPECT_TRUE(QFileInfo::exists(m_package + QLatin1Char('/') + item)) << item.toStdString();
}

struct OwnFileCase {
    const char* name;
    bool savedBeforeTheRemoval;
};

class OwnFileRemoved : public SharedPackageTest, public ::testing::WithParamInterface<OwnFileCase> {};

// Audio and a chapter image this copy put in the package and then took out of the book again go at close.
TEST_P(OwnFileRemoved, IsCleanedUpAtClose)
{
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addWithImageThroughWindow(*mine, QStringLiteral("mine"));
    ASSERT_TRUE(chapter);
    const QString audio = fileOf(chapter);
    const QString picture = chapter->absoluteImagePath();
    if (GetParam().savedBeforeTheRemoval) {
        ASSERT_TRUE(mine->saveDocument());
    }
    mine->audioBook()->removeChapter(chapter);
    mine->updateChangeCount(true);
    if (GetParam().savedBeforeTheRemoval) {
        ASSERT_TRUE(mine->saveDocument());
    }

    closeWithoutSaving(*mine);
    EXPECT_FALSE(QFileInfo::exists(audio));
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/one.mov")));
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnFileRemoved,
                         ::testing::Values(OwnFileCase{"BeforeAnySave", false}, OwnFileCase{"AndSavedAway", true}),
                         [](const ::testing::TestParamInfo<OwnFileCase>& p) { return std::string(p.param.name); });

// The audio and the image a chapter names were taken away before the save: the list is written, and
// the error window says which files it names that are not there; a later save with nothing new missing
// (an autosave) does not say it again.
TEST_F(SharedPackageTest, ASaveWhoseListNamesAMissingFileSaysSo)
{
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addWithImageThroughWindow(*mine, QStringLiteral("gone"));
    ASSERT_TRUE(chapter);
    const QString audio = fileOf(chapter);
    const QString picture = chapter->absoluteImagePath();
    ASSERT_TRUE(QFile::remove(audio));
    ASSERT_TRUE(QFile::remove(picture));

    m_shownErrors.clear();
    m_shownDetails.clear();
    m_shownMessages.clear();
    EXPECT_TRUE(mine->saveDocument()) << "the changes are saved all the same";
    EXPECT_FALSE(mine->isDocumentEdited());
    EXPECT_EQ(m_shownErrors, QStringList{QStringLiteral("projectFilesMissing")});
    const QString details = m_shownDetails.join(u'\n');
    EXPECT_TRUE(details.contains(audio) && details.contains(picture)) << details.toStdString();
    const QString message = m_shownMessages.join(u'\n');
    EXPECT_TRUE(message.contains(QStringLiteral("saved")) && message.contains(QStringLiteral("not in the project package")))
        << message.toStdString();
    const QVariantMap stored = platform::PropertyList::readFile(m_package + QStringLiteral("/Audiobook.plist")).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("chapters")).toList().size(), 2);

    m_shownErrors.clear();
    mine->audioBook()->setTitle(QStringLiteral("Again"));
    mine->updateChangeCount(true);
    ASSERT_TRUE(mine->saveDocument());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    closeWithoutSaving(*mine);
}

// For a person to judge (see support/Screenshot.h): the save's error window over the project window.
TEST_F(SharedPackageTest, Screenshot)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addThroughWindow(*mine, QStringLiteral("Gone Chapter"));
    ASSERT_TRUE(QFile::remove(fileOf(chapter)));
    EXPECT_TRUE(showingTheErrorWindow([&] { mine->saveDocument(); },
                                      [](QWidget*) { captureScreen(screenshotPrefix() + QStringLiteral("-missingfiles.png")); }));
    closeWithoutSaving(*mine);
}

} // namespace
