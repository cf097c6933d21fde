// Builds that cannot finish: a stop from the delegate, a source that vanished or was damaged since it
// was added, a full disk. The build answers 0, records why, leaves no part that looks finished and
// never touches the sources.
#include "BuildFixtures.h"
#include "audiobook/LYRAudioComposition.h"
#include "foundation/QKKitText.h"
#include "platform/system/Volumes.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "support/FaultFixtures.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

namespace {

class FailedBuild : public BuildTest {
protected:
    // Three chapters, one part each; copied, all three are AAC at 48 kHz.
    void fill(LYRAudioBook& book, const Source& third = {QStringLiteral("wav"), 0.8, 22050}, bool copied = false)
    {
        encodeWith(book, 0, 32000, 1, 64000);
        if (copied) {
            book.setAudioPassthrough(true);
            book.setAudioSampleRate(48000);
        }
        book.setPartsStyle(20);
        addChapter(book, QStringLiteral("One"), {{copied ? QStringLiteral("aac") : QStringLiteral("wav"), 1.0, copied ? 48000 : 22050}});
        addChapter(book, QStringLiteral("Two"), {{QStringLiteral("aac"), 0.9, 48000}});
        addChapter(book, QStringLiteral("Three"), {third});
        book.setDelegate(&delegate);
    }
    QStringList partFiles(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QByteArray sourcesDigest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QDirIterator it(m_package + QStringLiteral("/Files"), QDir::Files);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        for (const QString& path : paths) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            hash.addData(path.toUtf8());
            hash.addData(file.readAll());
        }
        return hash.result();
    }
    RecordingDelegate delegate;
};

} // namespace

TEST_F(FailedBuild, ThreePartsWhenNothingGoesWrong)
{
    LYRAudioBook book;
    fill(book);
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 3);
    EXPECT_EQ(partFiles(folder), (QStringList{QStringLiteral(".part0"), QStringLiteral(".part1"), QStringLiteral(".part2")}));
    // Writing then joining for every part, and the fraction never goes back.
    EXPECT_TRUE(delegate.phases.contains(27));
    EXPECT_TRUE(delegate.phases.contains(21));
    for (qsizetype i = 1; i < delegate.percents.size(); ++i)
        EXPECT_GE(delegate.percents.at(i) + 1e-9, delegate.percents.at(i - 1)) << i;
}

TEST_F(FailedBuild, StopAskedByTheDelegate)
{
    struct Stop {
        qint64 afterCalls, atJoin;
        QStringList left;
    };
    // Before the first audio; while joining the first part; while joining the second part.
    const QList<Stop> stops{{0, -1, {}}, {-1, 2, {}}, {-1, 4, {QStringLiteral(".part0")}}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.atJoin);
        LYRAudioBook book;
        fill(book);
        delegate = RecordingDelegate();
        delegate.stopAfter = stop.afterCalls;
        delegate.stopAtJoin = stop.atJoin;
        const QString folder = buildFolder() + QStringLiteral("/%1").arg(stop.atJoin);
        QDir().mkpath(folder);
        EXPECT_EQ(book.writeToFolder(folder), 0);
        EXPECT_TRUE(book.processCanceled());
        // A stopped part is removed; earlier parts stay for the caller to clear away.
        EXPECT_EQ(partFiles(folder), stop.left);
        EXPECT_FALSE(recordedErrorNames().contains(QStringLiteral("unableToWritePartFile")));
        EXPECT_FALSE(book.isWriting());
    }
}

// A stop while the audio is written cancels the writer at the next report, and the reading ahead with
// it, also when the reader mixes several tracks of a source.
class StopWhileWriting : public FailedBuild, public ::testing::WithParamInterface<int> {};

TEST_P(StopWhileWriting, CancelsAtTheNextReport)
{
    const int tracks = GetParam();
    LYRAudioBook book;
    encodeWith(book, 0, 32000, 1, 64000);
    // Long enough that the second report comes while the audio is still being written, however fast the
    // encoders run and however late the main thread wakes: half an hour at a low rate, cheap to make.
    if (tracks == 1) {
        addChapter(book, QStringLiteral("Long"), {{QStringLiteral("wav"), 1800.0, 8000}});
    } else {
        QString log;
        ASSERT_TRUE(AudioFixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("sine=frequency=440:duration=1800:sample_rate=8000"),
                                              QStringLiteral("-filter_complex"), QStringLiteral("[0:a]asplit[a][b]"),
                                              QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-map"),
                                              QStringLiteral("[b]"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                              m_package + QStringLiteral("/Files/Long.mov")},
                                             &log))
            << log.toStdString();
        const auto composition = LYRAudioComposition::compositionWithURL(m_package + QStringLiteral("/Files/Long.mov"));
        ASSERT_TRUE(composition);
        ASSERT_EQ(composition->audibleTracks().size(), 2) << "a source whose tracks are mixed";
        const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePath(QStringLiteral("Long.mov"), m_package);
        ASSERT_TRUE(chapter);
        book.addChapter(chapter);
    }
    book.setDelegate(&delegate);
    delegate.stopAfter = 2; // before the audio, then the first report while writing
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    EXPECT_EQ(delegate.calls, 3);
    EXPECT_EQ(delegate.phases.last(), 27);
    EXPECT_TRUE(partFiles(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tracks, StopWhileWriting, ::testing::Values(1, 2));

// A source deleted after the project opened: the build stops before writing anything, in one error
// under no scope of the writing, naming the file as it was added and its chapter, never the package's
// own copy.
struct VanishedCase {
    const char* name;
    const char* kind;
    int rate;
};

class VanishedSourceBuild : public FailedBuild, public ::testing::WithParamInterface<VanishedCase> {};

TEST_P(VanishedSourceBuild, IsNamedAsAddedBeforeAnythingIsWritten)
{
    const VanishedCase& c = GetParam();
    LYRAudioBook book;
    fill(book, {QString::fromLatin1(c.kind), 0.8, c.rate});
    const LYRAudioBookFilePtr file = book.chapters().at(2)->files().first();
    file->setName(QStringLiteral("06 - Ship"));
    ASSERT_TRUE(QFile::remove(file->absoluteFilePath()));
    const QKErrorItemPtr invisible = QKErrorController::beginInvisibleErrorScope();
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    QKErrorController::endErrorScope(invisible);

    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("audiobookFilesMissing")});
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    EXPECT_EQ(details, QStringLiteral("The File \"06 - Ship\" in the Chapter \"Three\" no longer exists."));
    // The error stands where the caller's scope holds it: no "While writing …" around it.
    const QList<QKErrorItemPtr> top = QKErrorController::errors();
    ASSERT_EQ(top.size(), 1);
    ASSERT_TRUE(top.first()->isInvisibleScope());
    ASSERT_EQ(top.first()->errors->size(), 1);
    EXPECT_FALSE(top.first()->errors->first()->isScope());
    EXPECT_TRUE(partFiles(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sources, VanishedSourceBuild,
                         ::testing::Values(VanishedCase{"Wav", "wav", 22050}, VanishedCase{"KeptWholeFlac", "flac", 22050}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FailedBuild, MissingFilesAreCheckedFirst)
{
    LYRAudioBook book;
    fill(book);
    book.allFiles().at(1)->setFilePath(QStringLiteral("Gone.m4a"));
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    EXPECT_TRUE(recordedErrorNames().contains(QStringLiteral("audiobookFilesMissing")))
        << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(partFiles(folder).isEmpty());
}

// Sources damaged since they were added, in every way and format: the build stops at the damage the
// same way for all, and the error names the file, its chapter, where the damage lies and what it is.
using Damage = AudioFixtures::Damage;

struct DamageCase {
    const char* name;
    const char* kind;
    double seconds;
    int rate;
    Damage damage;
    double from, to; // where in the file the damage is reported, in seconds
    bool copied = false; // the AAC passed through unchanged
};

class DamagedSourceBuild : public FailedBuild, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSourceBuild, StopsTheBuildAndIsNamed)
{
    const DamageCase& c = GetParam();
    LYRAudioBook book;
    fill(book, {QString::fromLatin1(c.kind), c.seconds, c.rate}, c.copied);
    ASSERT_EQ(book.canPassthroughAAC(), c.copied);
    const QString damaged = m_package + QStringLiteral("/Files/Three-0.") + extension(QString::fromLatin1(c.kind));
    ASSERT_TRUE(AudioFixtures::damageFile(damaged, c.damage));
    const QByteArray before = sourcesDigest();
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    ASSERT_TRUE(recordedErrorNames().contains(QStringLiteral("unableToWritePartFile")))
        << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    EXPECT_TRUE(details.contains(damaged)) << details.toStdString();
    EXPECT_TRUE(details.endsWith(QStringLiteral("The File \"Three-0\" in the Chapter \"Three\" appears to be damaged and "
                                                 "can't be read.  Replace it and try building again.")))
        << details.toStdString();
    // Where in the file: "… is damaged at M:SS.T.", then what happened.
    const QRegularExpressionMatch at =
        QRegularExpression(QStringLiteral("“Three-0\\.%1” is damaged at (\\d+):(\\d\\d\\.\\d)\\.\\n\\n\\S")
                               .arg(extension(QString::fromLatin1(c.kind))))
            .match(details);
    ASSERT_TRUE(at.hasMatch()) << details.toStdString();
    const double seconds = at.captured(1).toInt() * 60 + at.captured(2).toDouble();
    EXPECT_GE(seconds, c.from) << details.toStdString();
    EXPECT_LE(seconds, c.to) << details.toStdString();
    EXPECT_EQ(partFiles(folder), (QStringList{QStringLiteral(".part0"), QStringLiteral(".part1")}));
    EXPECT_EQ(sourcesDigest(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DamagedSourceBuild,
    ::testing::Values(DamageCase{"WavCutShort", "wav", 0.8, 22050, Damage::CutShort, 0.4, 0.6},
                      DamageCase{"FlacDamagedInTheMiddle", "flac", 3.0, 22050, Damage::DamagedInTheMiddle, 1.0, 2.0},
                      DamageCase{"Mp3DamagedInTheMiddle", "mp3", 3.0, 22050, Damage::DamagedInTheMiddle, 1.0, 2.0},
                      DamageCase{"AacDamagedInTheMiddle", "aac", 3.0, 22050, Damage::DamagedInTheMiddle, 1.0, 2.0},
                      DamageCase{"OpusDamagedInTheMiddle", "opus", 3.0, 48000, Damage::DamagedInTheMiddle, 1.0, 2.0},
                      DamageCase{"OpusCutShort", "opus", 3.0, 48000, Damage::CutShort, 1.0, 2.5}),
    [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Timing made impossible since the source was added (a timescale or a sample time that plays its sound
// as a few milliseconds or none): the build stops at the part that holds it, naming the file and why,
// rather than writing a part whose chapter has no sound.
using ImpossibleTiming = AudioFixtures::ImpossibleTiming;

struct TimingCase {
    const char* name;
    ImpossibleTiming timing;
    const char* reason;
    bool copied = false;
};

void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImpossibleTimingBuild : public FailedBuild, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(ImpossibleTimingBuild, StopsTheBuildAndIsNamed)
{
    const TimingCase& c = GetParam();
    LYRAudioBook book;
    fill(book, {QStringLiteral("aac"), 2.0, 48000}, c.copied);
    const QString damaged = m_package + QStringLiteral("/Files/Three-0.m4a");
    ASSERT_TRUE(AudioFixtures::makeTimingImpossible(damaged, c.timing));
    const QByteArray before = sourcesDigest();
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    EXPECT_EQ(recordedErrorNames(), QStringList(QStringLiteral("unableToAddAudioInFileToPart")));
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    EXPECT_TRUE(details.startsWith(QStringLiteral("File:  %1\n\nThe file “Three-0.m4a” couldn’t be read.").arg(damaged)))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromUtf8(c.reason))) << details.toStdString();
    EXPECT_EQ(partFiles(folder), (QStringList{QStringLiteral(".part0"), QStringLiteral(".part1")}));
    EXPECT_EQ(sourcesDigest(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ImpossibleTimingBuild,
    ::testing::Values(TimingCase{"MovieTimescale", ImpossibleTiming::MovieTimescale, "less than one of its samples"},
                      TimingCase{"MediaTimescale", ImpossibleTiming::MediaTimescale, "timescale of 268435456 ticks a second"},
                      TimingCase{"SampleDelta", ImpossibleTiming::SampleDelta, "which no sample of sound has"},
                      TimingCase{"CopiedMovieTimescale", ImpossibleTiming::MovieTimescale, "less than one of its samples", true},
                      TimingCase{"CopiedMediaTimescale", ImpossibleTiming::MediaTimescale, "timescale of 268435456 ticks a second", true},
                      TimingCase{"CopiedSampleDelta", ImpossibleTiming::SampleDelta, "which no sample of sound has", true},
                      TimingCase{"ZeroSampleDelta", ImpossibleTiming::ZeroSampleDelta, "last no time"},
                      TimingCase{"EditPastTheMediaEnd", ImpossibleTiming::EditPastTheMediaEnd, "past the end of its media"},
                      TimingCase{"CopiedEditPastTheMediaEnd", ImpossibleTiming::EditPastTheMediaEnd, "past the end of its media", true},
                      TimingCase{"ZeroMediaTimescale", ImpossibleTiming::ZeroMediaTimescale, "timescale is 0 ticks a second"}),
    [](const ::testing::TestParamInfo<TimingCase>& p) { return std::string(p.param.name); });

// A disk that fills up while a part is written, stood in for by a limit on the size of files written.
TEST_F(FailedBuild, FullDisk)
{
    LYRAudioBook book;
    fill(book);
    const QByteArray before = sourcesDigest();
    const QString folder = buildFolder();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const qint64 written = book.writeToFolder(folder);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(written, 0);
    EXPECT_TRUE(recordedErrorNames().contains(QStringLiteral("unableToWritePartFile")))
        << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(partFiles(folder).isEmpty()) << partFiles(folder).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(sourcesDigest(), before);
}

// Audio encoded on several threads that loses a segment on its way, as a fault would: the build fails
// with the part writer's error at once, rather than waiting for audio that can never come.
TEST_F(FailedBuild, AnEncodedSegmentThatNeverComesFailsTheBuild)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "the audio is encoded on several threads only where there are several cores";
    platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, 3);
    LYRAudioBook book;
    fill(book);
    // Reports come every 1/30 second while a part is written: about half a minute, then stop.
    delegate.stopAfter = 1000;
    std::atomic<int> stores{0};
    const QString folder = buildFolder();
    qint64 written = 0;
    {
        const FailingSteps loseTheFirst([&](qint64) { return ++stores == 1 ? EIO : 0; }, "packetOrder: store");
        written = book.writeToFolder(folder);
    }
    platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);

    EXPECT_EQ(written, 0);
    EXPECT_FALSE(book.processCanceled()) << "the build waited for the lost audio until it was stopped";
    EXPECT_EQ(recordedErrorNames().join(u',').toStdString(), "unableToWritePartFile");
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    EXPECT_TRUE(details.endsWith(QStringLiteral("The part’s audio couldn’t be encoded to its end.\n\n"
                                                "Its encoding stopped with audio still to come.")))
        << details.toStdString();
    EXPECT_TRUE(partFiles(folder).isEmpty()) << partFiles(folder).join(QLatin1Char(',')).toStdString();
}

// A disk that fills up in the middle of the build, after the first part: the part being written fails
// with words that say the disk is full, which disk, and the room the book needs, not the part's hidden
// files or the source being read; the earlier part stays for the caller to clear away, as after any
// failure. The same whether the writer encodes, the audio is encoded on several threads or copied.
struct FullDiskCase {
    const char* name;
    int threads;
    bool copied;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiskFillingUp : public FailedBuild, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
        FailedBuild::TearDown();
    }
};

TEST_P(DiskFillingUp, SaysTheDiskIsFullAndTheRoomTheBookNeeds)
{
    const FullDiskCase& c = GetParam();
    platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, c.threads);
    LYRAudioBook book;
    fill(book, {c.copied ? QStringLiteral("aac") : QStringLiteral("wav"), 0.8, c.copied ? 48000 : 22050}, c.copied);
    // The room: all of the first part, half of the second.
    const QString whole = buildFolder() + QStringLiteral("/whole");
    QDir().mkpath(whole);
    ASSERT_EQ(book.writeToFolder(whole), 3);
    const qint64 room = QFileInfo(partPath(whole, 0)).size() + QFileInfo(partPath(whole, 1)).size() / 2;

    const QString folder = buildFolder() + QStringLiteral("/full");
    QDir().mkpath(folder);
    platform::FileSystemStatistics volume;
    volume.typeName = QStringLiteral("ext4");
    volume.mountPoint = folder;
    volume.device = QStringLiteral("/dev/books");
    volume.totalBytes = quint64(1) << 30;
    volume.availableBytes = volume.totalBytes / 2;
    const platform::ScopedVolume books(volume);
    qint64 written = 0;
    {
        const DiskFullAfter disk(room);
        written = book.writeToFolder(folder);
        EXPECT_GT(disk.refused(), 0) << "the disk never filled up";
    }

    EXPECT_EQ(written, 0);
    EXPECT_EQ(recordedErrorNames().join(u',').toStdString(), "unableToWritePartFile");
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    const QString needed = QKStringFromByteCount(book.recommendedBuildSpace());
    EXPECT_EQ(details.toStdString(),
              QStringLiteral("Disk:  %1\nRecommended Space:  %2\n\nThe disk “%1” is full.  Building this audiobook needs "
                             "about %2 of free space on it.  Make room on the disk, or choose another output location, "
                             "and build again.")
                  .arg(folder, needed)
                  .toStdString());
    EXPECT_EQ(partFiles(folder), QStringList(QStringLiteral(".part0"))) << "the full disk was not met in the second part";
}

INSTANTIATE_TEST_SUITE_P(Encodings, DiskFillingUp,
                         ::testing::Values(FullDiskCase{"WriterEncodes", 1, false}, FullDiskCase{"EncodedOnThreeThreads", 3, false},
                                           FullDiskCase{"Copied", 3, true}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& p) { return std::string(p.param.name); });
