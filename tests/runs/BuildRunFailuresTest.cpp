// Every way a build can fail that the user did not choose: the build answers that it failed, writes
// nothing into the output folder, and its report names why, in an error of its own.
#include "RunHostFixtures.h"

#include "audiobook/LYRAudioBookFile.h"
#include "platform/system/Volumes.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Declared ahead because the two types need each other: the hooks in FailureCase take the fixture,
// and the fixture takes FailureCase as its parameter.
class BuildRunFailure;

// One way to fail. Each case fills one of the two hooks and leaves the other empty, depending on
// whether the obstacle must stand before the build starts or appear while it runs.
struct FailureCase {
    const char* name;
    // Sets the failure up before the build, or once the book begins to write.
    std::function<void(BuildRunFailure& test)> before;
    // Called from inside run(), through the host's onWritingBegins.
    std::function<void(BuildRunFailure& test)> whenWritingBegins;
    // Compared as a whole entry of the reported list, not as a part of one, so it must be the
    // exact error name.
    const char* error;
};

// googletest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Answers stop without the user's Cancel: a stop the build did not ask for.
class StoppingDelegate : public LYRAudioBookDelegate {
public:
    // The first question already gets a no, whatever the phase or progress.
    bool audiobookShouldContinueWithPhase(LYRAudioBook*, qint64, const QString&, double) override { return false; }
};

// The hooks are plain lambdas, not members, so what they change is reached through these public
// accessors.
class BuildRunFailure : public BuildRunHostTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // The fixture's own, for the cases to reach.
    QString package() const { return m_package; }
    QString outputFolder() const { return m_out.path(); }
    QString source() const { return m_package + QStringLiteral("/Files/one.wav"); }
    QString tempFolder() const { return folders->tempFolderPath(); }
    LYRAudioBook& theBook() const { return *book; }
    // A member, because the book still asks its delegate during run(), long after the hook that
    // set it has returned.
    StoppingDelegate stopping;
    // Filled only by the case that needs a full disk. Held here so that it lasts through the
    // build; a local in the hook would be gone before run() starts.
    std::optional<platform::ScopedVolume> volume;
};

} // namespace

TEST_P(BuildRunFailure, EndsInAReportThatNamesWhy)
{
    const FailureCase& c = GetParam();
    // Either hook may be empty, and calling an empty std::function throws, so both are tested
    // first.
    if (c.before)
        c.before(*this);
    if (c.whenWritingBegins)
        host->onWritingBegins = [&] { c.whenWritingBegins(*this); };

    EXPECT_FALSE(run->run());
    // One case puts the fixture's stopping delegate in. That member is destroyed before those of
    // the base fixture, so the book gets its usual delegate back while both still exist.
    book->setDelegate(&m_goingOn);

    // A failure must not pass for the user's own Cancel, even in the case where the delegate stops
    // the build; the log is held to the same below.
    EXPECT_FALSE(run->userCanceled());
    // Fatal on a wrong count, since first() on an empty list is not allowed.
    ASSERT_EQ(shownErrors.size(), 1) << "the failed build was not reported";
    EXPECT_TRUE(shownErrors.first().contains(QString::fromLatin1(c.error))) << shownErrors.first().join(u',').toStdString();
    EXPECT_EQ(errorParents, QList<QObject*>{&window});
    EXPECT_EQ(outputFiles(), QStringList());
    EXPECT_FALSE(log.contains(QStringLiteral("Build canceled")));
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, BuildRunFailure,
    ::testing::Values(
        FailureCase{"FilesFolderCannotBeMade",
                    [](BuildRunFailure& f) {
                        // The folder has to go before a file can take its path. The source
                        // recording inside goes with it, yet the report must name the folder that
                        // cannot be made.
                        ASSERT_TRUE(QDir(f.package() + QStringLiteral("/Files")).removeRecursively());
                        QFile blocker(f.package() + QStringLiteral("/Files"));
                        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                    },
                    {}, "unableToCreateFilesFolder"},
        FailureCase{"OutputFolderIsAFile",
                    [](BuildRunFailure& f) {
                        // Opening for writing creates an empty file beside the package, and the
                        // save location is then pointed at it, so the path exists but is no
                        // folder.
                        const QString file = QFileInfo(f.package()).path() + QStringLiteral("/not a folder");
                        QFile blocker(file);
                        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                        platform::UserDefaults::standard().setObject(QStringLiteral("saveAudiobooksToLocationPath"), file);
                    },
                    {}, "saveToLocationNotWritable"},
        FailureCase{"NotEnoughSpace",
                    [](BuildRunFailure& f) {
                        // Describes a volume mounted at the output folder itself, with 16 bytes
                        // free out of 1 << 20, that is 1048576, too few for the book.
                        platform::FileSystemStatistics full;
                        full.typeName = QStringLiteral("ext4");
                        full.mountPoint = f.outputFolder();
                        full.device = QStringLiteral("/dev/full-test");
                        full.totalBytes = 1 << 20;
                        full.availableBytes = 16;
                        f.volume.emplace(full);
                    },
                    {}, "notEnoughDiskSpace"},
        FailureCase{"SourceGone", [](BuildRunFailure& f) { ASSERT_TRUE(QFile::remove(f.source())); },
                    {}, "audiobookFilesMissing"},
        FailureCase{"SourceReplacedByWhatIsNoAudio",
                    [](BuildRunFailure& f) {
                        // The file stays at its path, unlike in the case before, but Truncate
                        // drops the audio and leaves 16 bytes of text. The file is closed as the
                        // hook returns, so the text is on disk before the build reads it.
                        QFile file(f.source());
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        file.write("not audio at all");
                    },
                    {}, "unableToAddAudioInFileToPart"},
        FailureCase{"PartsStyleNotOffered", [](BuildRunFailure& f) { f.theBook().setPartsStyle(7); }, {}, "audiobookHasNoParts"},
        FailureCase{"NoAudio",
                    [](BuildRunFailure& f) { f.theBook().allFiles().first()->setDuration(platform::MediaTime(0, 600)); }, {},
                    "audiobookHasNoParts"},
        FailureCase{"TemporaryFolderGoneBeforeThePart", {},
                    [](BuildRunFailure& f) { ASSERT_TRUE(QDir(f.tempFolder()).removeRecursively()); },
                    "unableToWritePartFile"},
        FailureCase{"SomethingWhereThePartGoes", {},
                    [](BuildRunFailure& f) {
                        // QFile does not create missing folders, so this can work only once the
                        // temporary folder exists, as it does when writing begins. The empty file
                        // then occupies the part's path.
                        QFile blocker(f.tempFolder() + QStringLiteral("/.part0"));
                        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                    },
                    "unableToWritePartFile"},
        FailureCase{"StoppedWithoutACancel",
                    [](BuildRunFailure& f) { f.theBook().setDelegate(&f.stopping); }, {},
                    "unableToBuildAudiobook"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });
