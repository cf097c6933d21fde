// The CD import of one disc driven without a window: a BIN/CUE image in a drive of the test's own, and a
// host that answers what the run asks and records what it tells, in order.
#include "RunHostFixtures.h"

#include "audiobook/LYRAudioBookFile.h"
#include "platform/apps/AudioCDDrives.h"
#include "projectwindow/LYRFileStructureResult.h"
#include "projectwindow/TAVOImportCDDisc.h"
#include "projectwindow/TAVOImportCDRun.h"
#include "projectwindow/TAVOImportCDRunHost.h"
#include "support/AudioCDImage.h"
#include "support/FilesUnder.h"
#include "support/Ffprobe.h"

#include <QFile>
#include <QWidget>

#include <functional>

namespace {

// Lists as one line, so that a failure reads.
std::string joined(const QStringList& list)
{
    // The bar keeps the entries apart, so a host told "begins" and then "close window" compares as
    // "begins|close window", and an empty list gives an empty string.
    return list.join(u'|').toStdString();
}

// Answers the import from the test's project and settings and writes down what the run tells it.
class FakeImportCDHost : public TAVOImportCDRunHost {
public:
    // The project and the folders are borrowed and must outlive the host. In the fixture they do,
    // because a base class's members are destroyed after those of the class derived from it.
    FakeImportCDHost(std::shared_ptr<LYRAudioBook> book, LYRAudioBookProject* project, LYRBookFolders& folders)
        : m_book(std::move(book)), m_project(project), m_folders(folders)
    {
    }

    QVariantMap importOptions() const override { return options; }
    bool importsEachTrack() const override { return eachTrack; }
    // Read from the field at each call, so a test can cancel in the middle of a run by setting it
    // from onProgress.
    bool importCanceled() const override { return canceled; }
    void importBegins() override { told.append(QStringLiteral("begins")); }
    // The fraction is noted before the hook runs, so fractions also holds the value at which a
    // test stopped the run.
    void importMadeProgress(double fraction) override
    {
        fractions.append(fraction);
        if (onProgress)
            onProgress(fraction);
    }
    void importShowProgress(double) override {}
    // Counted apart from told, since the tests compare told as exact text and ask of the turns
    // only that there were some.
    void importTurn(double) override { ++turns; }
    void importCloseWindow() override { told.append(QStringLiteral("close window")); }
    std::shared_ptr<LYRAudioBook> importBook() const override { return m_book; }
    LYRAudioBookProject* importDocument() const override { return m_project; }
    // Goes to the real folders object, so a Files folder that cannot be made fails here as it
    // would in the program.
    int importFileStructure() override { return m_folders.constructNecessaryFileStructure(); }
    QWidget* importParentWindow() override { return parent; }
    // The text is put together before the chapter is added, so its number is the index the chapter
    // will get: with the fixture's one chapter the size is 1, which gives "insert My Book at 1".
    void importInsertChapter(const LYRAudioBookChapterPtr& chapter) override
    {
        told.append(QStringLiteral("insert %1 at %2").arg(chapter->name()).arg(m_book->chapters().size()));
        m_book->addChapters({chapter}, m_book->chapters().size());
    }
    void importShowChapter(const LYRAudioBookChapterPtr& chapter) override
    {
        told.append(QStringLiteral("show ") + (chapter ? chapter->name() : QStringLiteral("nothing")));
    }
    void importAutosave() override { told.append(QStringLiteral("autosave")); }
    QString importCompleteSoundPath() const override { return {}; }

    // The tests look for these values in the results: the written file must have 32000 Hz and one
    // channel, and the book and the user's defaults must both end with the data rate 64000.
    QVariantMap options{{QStringLiteral("importingAudioPreset"), qint64(2)},
                        {QStringLiteral("importingAudioDataRate"), qint64(64000)},
                        {QStringLiteral("importingAudioChannels"), qint64(1)},
                        {QStringLiteral("importingAudioSampleRate"), qint64(32000)},
                        {QStringLiteral("importingAudioEncoder"), qint64(0)}};
    bool eachTrack = true;
    bool canceled = false;
    QWidget* parent = nullptr;
    std::function<void(double)> onProgress;
    QStringList told;
    QList<double> fractions;
    int turns = 0;

private:
    std::shared_ptr<LYRAudioBook> m_book;
    LYRAudioBookProject* m_project;
    LYRBookFolders& m_folders;
};

// Puts a disc image in a drive beside the saved project and gives the run a host that answers from
// that project. A test calls insert, makes the run from the host and the disc, and then compares
// told, the files in the package and the book.
class ImportCDRunHostTest : public RunHostTest {
protected:
    void SetUp() override
    {
        RunHostTest::SetUp();
        ASSERT_TRUE(m_images.isValid());
        ASSERT_TRUE(m_volumes.isValid());
        host = std::make_unique<FakeImportCDHost>(book, project.get(), *folders);
        host->parent = &window;
        auto& defaults = platform::UserDefaults::standard();
        // Off here so that told ends with the chapter being shown; the test of the autosave turns
        // it on after this.
        defaults.setBool(QStringLiteral("autosaveAfterImporting"), false);
        // Removed so that a rate found in the defaults after an import can only have been written
        // since.
        defaults.removeObject(QStringLiteral("importingAudioDataRate"));
    }

    // The disc in the test's drive, as the import window finds it there.
    TAVOImportCDDiscPtr insert(const QList<AudioCDImageTrack>& tracks, const QString& title)
    {
        const AudioCDImage image = AudioCDImage::write(m_images.path(), QStringLiteral("A"), tracks, title);
        // The list of images is answered by a function that holds its own copy of the image,
        // because the drives are kept in a member and outlast this call.
        m_drives = std::make_unique<platform::AudioCDDrives>([image] { return QStringList{image.cuePath}; }, m_volumes.path());
        m_drives->poll();
        const QList<platform::AudioCDVolume> volumes = m_drives->volumes();
        EXPECT_EQ(volumes.size(), 1);
        // EXPECT_EQ does not leave the function, so the empty list is caught here, before first()
        // is used on it. Callers assert on the pointer before they make a run.
        if (volumes.isEmpty())
            return nullptr;
        // Only what the drive knows is copied. The tracks' durations stay empty for the run to
        // measure, which the test of the blocked folder relies on.
        auto disc = std::make_shared<TAVOImportCDDisc>();
        disc->path = volumes.first().path;
        disc->name = volumes.first().name;
        disc->files = volumes.first().files;
        disc->fileSizes = volumes.first().fileSizes;
        disc->BSDDevice = volumes.first().device;
        return disc;
    }
    QString filesFolder() const { return m_package + QStringLiteral("/Files"); }
    // The book's chapters by name, the fixture's own first ("Untitled Chapter").
    std::string chapterNames() const
    {
        QStringList names;
        for (const LYRAudioBookChapterPtr& chapter : book->chapters())
            names.append(chapter->name());
        return names.join(u'|').toStdString();
    }

    // Members are destroyed in reverse order, so the host goes before the window it points to, and
    // the drives before the folders they were given.
    QTemporaryDir m_images;
    QTemporaryDir m_volumes;
    std::unique_ptr<platform::AudioCDDrives> m_drives;
    QWidget window;
    std::unique_ptr<FakeImportCDHost> host;
};

TEST_F(ImportCDRunHostTest, EachTrackBecomesAFileOfOneChapterAfterTheLastAndTheSettingsAreKept)
{
    const TAVOImportCDDiscPtr disc = insert({{150, QStringLiteral("Prologue")}, {75, QStringLiteral("Part/Two")}}, QStringLiteral("My Book"));
    ASSERT_TRUE(disc);
    TAVOImportCDRun run(*host, disc);

    EXPECT_TRUE(run.run());

    // Index 1 is the place after the fixture's own chapter, and no autosave follows because SetUp
    // turned it off.
    EXPECT_EQ(joined(host->told), "begins|insert My Book at 1|show My Book");
    EXPECT_GT(host->turns, 0) << "the window's events were never handled while the tracks were measured";
    EXPECT_TRUE(shownErrors.isEmpty());
    // A slash in a track title would read as a folder, so "Part/Two" is written as "Part-Two".
    // This list has the files by name; the chapter's list further down has them in the order of
    // the disc, Prologue first.
    EXPECT_EQ(joined(filesUnder(filesFolder() + QStringLiteral("/My Book"))), "Part-Two.mp4|Prologue.mp4");
    const QJsonObject stream = Ffprobe::firstStream(Ffprobe::probe(filesFolder() + QStringLiteral("/My Book/Prologue.mp4")));
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(Ffprobe::intField(stream, QStringLiteral("sample_rate")), 32000);
    EXPECT_EQ(Ffprobe::intField(stream, QStringLiteral("channels")), 1);

    ASSERT_EQ(chapterNames(), "Untitled Chapter|My Book");
    QStringList paths;
    // A file's path is relative to the Files folder and starts with the disc's own folder, and its
    // name is the file name without the extension.
    for (const LYRAudioBookFilePtr& file : book->chapters().last()->files())
        paths.append(file->filePath() + u'=' + file->name());
    EXPECT_EQ(joined(paths), "My Book/Prologue.mp4=Prologue|My Book/Part-Two.mp4=Part-Two");
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_EQ(book->importingAudioDataRate(), 64000);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("importingAudioDataRate")), 64000);
}

TEST_F(ImportCDRunHostTest, AJoinedDiscIsOneFileNamedAfterItAndTheProjectSavesWhenAsked)
{
    platform::UserDefaults::standard().setBool(QStringLiteral("autosaveAfterImporting"), true);
    host->eachTrack = false;
    const TAVOImportCDDiscPtr disc = insert({{75, {}}, {75, {}}}, QStringLiteral("Joined"));
    ASSERT_TRUE(disc);
    TAVOImportCDRun run(*host, disc);

    EXPECT_TRUE(run.run());

    EXPECT_EQ(joined(host->told), "begins|insert Joined at 1|show Joined|autosave");
    EXPECT_EQ(joined(filesUnder(filesFolder() + QStringLiteral("/Joined"))), "Joined.mp4");
    // A CD holds 75 frames a second, so two tracks of 75 frames make 2.0 seconds. The tolerance is
    // one AAC frame of 1024 samples at 32000 Hz, 0.032 seconds.
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(Ffprobe::probe(filesFolder() + QStringLiteral("/Joined/Joined.mp4")))),
                2.0, 1024.0 / 32000);
}

// A stop while the audio is written (the user's Cancel, or the disc leaving its drive) leaves nothing of the
// disc in the package nor in the book; only the disc's leaving is reported, on the host's window.
struct StopCase {
    // Also becomes the end of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool discLeaves;
    QStringList reports;
};

// GoogleTest finds this by the argument's type and prints the name for a failing case instead of
// the bytes of the struct.
void PrintTo(const StopCase& stop, std::ostream* os)
{
    *os << stop.name;
}

class ImportCDRunHostStop : public ImportCDRunHostTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ImportCDRunHostStop, LeavesNothingOfTheDisc)
{
    // Long enough that the encoder reports progress (every 50 buffers) inside the first track.
    const TAVOImportCDDiscPtr disc = insert({{2000, {}}, {2000, {}}}, QStringLiteral("Long"));
    ASSERT_TRUE(disc);
    TAVOImportCDRun run(*host, disc);
    host->onProgress = [&](double fraction) {
        // Waiting until the fraction is above 0.2 lets part of the work be done, so that there is
        // something to clean up.
        if (fraction <= 0.2)
            return;
        // Both stops happen while run() is still on the stack. The leaving disc is told to the run
        // directly, while the cancel only sets a flag that the run has to ask the host for.
        if (GetParam().discLeaves)
            run.volumeLeft(disc->path);
        else
            host->canceled = true;
    };

    EXPECT_FALSE(run.run());

    // Without any progress the hook would not have been called, and the checks below would say
    // nothing about a stop.
    EXPECT_FALSE(host->fractions.isEmpty());
    EXPECT_EQ(joined(host->told), "begins");
    EXPECT_FALSE(QFileInfo::exists(filesFolder() + QStringLiteral("/Long")));
    EXPECT_EQ(chapterNames(), "Untitled Chapter");
    EXPECT_FALSE(project->isDocumentEdited());
    // Each showing of the error window added a list of names; they are put into one list here, and
    // the count of showings is checked through errorParents.
    QStringList reports;
    for (const QStringList& names : std::as_const(shownErrors))
        reports += names;
    EXPECT_EQ(joined(reports), joined(GetParam().reports));
    if (!reports.isEmpty()) {
        EXPECT_EQ(errorParents, QList<QObject*>{&window});
    }
}

// The last argument names the cases, which gives for example
// Stops/ImportCDRunHostStop.LeavesNothingOfTheDisc/Cancel.
INSTANTIATE_TEST_SUITE_P(Stops, ImportCDRunHostStop,
                         ::testing::Values(StopCase{"Cancel", false, {}},
                                           StopCase{"DiscLeaves", true, {QStringLiteral("unableToImport")}}),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

TEST_F(ImportCDRunHostTest, AFilesFolderThatCannotBeMadeEndsTheWindowBeforeAnythingIsRead)
{
    // Where the project's Files folder should be, a file.
    ASSERT_TRUE(QDir(filesFolder()).removeRecursively());
    // A plain file with the folder's name keeps the folder from being made. Closing it leaves the
    // empty file on disk.
    QFile blocker(filesFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TAVOImportCDDiscPtr disc = insert({{75, {}}}, QStringLiteral("Blocked"));
    ASSERT_TRUE(disc);
    TAVOImportCDRun run(*host, disc);

    EXPECT_FALSE(run.run());

    EXPECT_EQ(joined(host->told), "begins|close window");
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(joined(shownErrors.first()), "unableToCreateFilesFolder");
    EXPECT_EQ(errorParents, QList<QObject*>{&window});
    EXPECT_TRUE(disc->fileDurations.isEmpty()) << "the tracks were measured after the folder check failed";
    EXPECT_EQ(chapterNames(), "Untitled Chapter");
}

} // namespace
