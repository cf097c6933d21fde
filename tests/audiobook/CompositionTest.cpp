/*
 * Runs compositions and assets against small media fixtures and checks what comes out, both
 * through the objects' own properties and by reading written files back with ffprobe, exiftool or
 * the platform's reader. The first group of tests builds and edits timelines, the later ones send
 * them through writeToFile, which encodes or copies packets, or through flattenToFile and
 * exportToFile. Two recording delegates stand in for the caller that receives progress and may
 * stop an operation. Output goes to a temporary directory per test, while the source fixtures are
 * shared, so a test must leave those unchanged.
 */
#include "AssetFixtures.h"
#include "audiobook/LYRAVAssetAdditions.h"
#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRAudioFormats.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MovieTrackVolume.h"
#include "support/Ffprobe.h"
#include "support/LogCapture.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// A failure here is recorded with its error text but does not end the test, and the null pointer
// is still returned. Callers therefore need their own ASSERT_TRUE before using the result. Leaving
// the range out takes the whole source.
std::shared_ptr<LYRComposition> compositionOf(const QString& path, const MediaTimeRange& range = {})
{
    platform::Error error;
    auto c = LYRComposition::compositionWithURL(path, {}, range, &error);
    EXPECT_TRUE(c) << error.description().toStdString();
    return c;
}

// Both times are counted in units of 1/44100 s, so 0.5 becomes 22050 and 0.25 becomes 11025, with
// no rounding for the fractions used in these tests.
MediaTimeRange seconds(double start, double duration)
{
    return {MediaTime::fromSeconds(start, 44100), MediaTime::fromSeconds(duration, 44100)};
}

} // namespace

// --- making ---------------------------------------------------------------------------------------------

TEST(Composition, FromAFileKeepsItsTracksDurationAndMetadata)
{
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::titled());
    const auto c = compositionOf(AssetFixtures::titled());
    ASSERT_TRUE(asset && c);
    EXPECT_EQ(c->duration(), asset->duration());
    // Compared separately from the duration, so that a change of scale alone also shows up.
    EXPECT_EQ(c->duration().timescale, asset->duration().timescale);
    EXPECT_EQ(c->tracks().size(), asset->tracks().size());
    EXPECT_EQ(c->metadata().size(), asset->metadata().size());
    EXPECT_TRUE(c->name().isNull()) << "no initialiser sets the name";
    // A null name asks the composition to work one out for itself; a non-null name is stored as
    // given, as the second call shows.
    c->setName(QString());
    EXPECT_EQ(c->name(), QStringLiteral("The Tale"));
    c->setName(QStringLiteral("Other"));
    EXPECT_EQ(c->name(), QStringLiteral("Other"));
}

// Covers the names chosen when no title is at hand: a composition opened from the WAV fixture gets
// "plain", and one with neither source nor metadata ends at "Untitled".
TEST(Composition, NameDerivedFromFileOrUntitled)
{
    const auto c = compositionOf(AssetFixtures::wav());
    ASSERT_TRUE(c);
    c->setName(QString());
    EXPECT_EQ(c->name(), QStringLiteral("plain"));
    LYRComposition empty;
    empty.setName(QString());
    EXPECT_EQ(empty.name(), QStringLiteral("Untitled"));
}

TEST(Composition, NamePrefersTheITunesTitle)
{
    namespace KS = platform::MetadataKeySpace;
    LYRComposition c;
    const auto item = [](const QString& space, const QString& value) {
        return platform::MetadataItem{space, QStringLiteral("title"), platform::MetadataCommonKey::Title, value,
                                      QStringLiteral("text")};
    };
    // The ID3 title stands first on purpose: an implementation that simply took the first title in
    // the list would fail here.
    c.setMetadata({item(KS::ID3, QStringLiteral("From ID3")), item(KS::iTunes, QStringLiteral("From iTunes"))});
    c.setName(QString());
    EXPECT_EQ(c.name(), QStringLiteral("From iTunes"));
}

namespace {

// One requested range and the length expected when it is cut from the two-second WAV fixture.
struct RangeCase {
    // Also becomes the last part of the test's name, so it has to be unique within the suite and
    // made of characters googletest accepts there.
    const char* name;
    MediaTimeRange range;
    double wantSeconds;
};

// Googletest finds this overload through the argument's type and prints the case name in failure
// messages instead of a dump of the struct's bytes.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class CompositionRange : public testing::TestWithParam<RangeCase> {};

TEST_P(CompositionRange, TakesThePieceOrTheWhole)
{
    const auto c = compositionOf(AssetFixtures::wav(), GetParam().range);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->duration().seconds(), GetParam().wantSeconds, 0.001);
}

// An invalid range or a negative duration stands for the whole source, and a range running past
// the end is cut there: starting at 1.5 s and asking for 10 s leaves 2.0 - 1.5 = 0.5 s. The huge
// duration guards the time arithmetic, since plain multiplication of the largest 64-bit value
// while changing scale would overflow.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CompositionRange,
    testing::Values(RangeCase{"Invalid", MediaTimeRange::invalid(), 2.0},
                    RangeCase{"NegativeDuration", {MediaTime(0, 1), MediaTime(-1, 1)}, 2.0},
                    RangeCase{"Piece", seconds(0.5, 1.0), 1.0},
                    RangeCase{"PastTheEnd", seconds(1.5, 10.0), 0.5},
                    RangeCase{"HugeDuration", {MediaTime(0, 44100), MediaTime(std::numeric_limits<qint64>::max(), 44100)}, 2.0}),
    [](const testing::TestParamInfo<RangeCase>& p) { return std::string(p.param.name); });

// Only the end of a range is clamped. A start at 5 s in a two-second file leaves nothing to take
// and is an error, not an empty composition.
TEST(Composition, RangeAfterTheEndFails)
{
    platform::Error error;
    EXPECT_FALSE(LYRComposition::compositionWithURL(AssetFixtures::wav(), {}, seconds(5, 1), &error));
    EXPECT_EQ(error.domain(), LYRCompositionErrorDomain);
    EXPECT_EQ(error.code(), LYRCompositionInvalidTimeRangeError);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// Tries two kinds of bad source: a path with no file behind it, and a file that exists but holds
// plain text under an audio extension.
TEST(Composition, UnreadableSourceFails)
{
    platform::Error error;
    EXPECT_FALSE(LYRComposition::compositionWithURL(AudioFixtures::fixturePath(QStringLiteral("missing.wav")), {}, &error));
    EXPECT_FALSE(error.isNull());
    const QString text = AudioFixtures::fixturePath(QStringLiteral("not-audio.wav"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not audio at all, just words");
    f.close();
    // Cleared so that the next check cannot pass on the error left by the missing file.
    error = {};
    EXPECT_FALSE(LYRAudioComposition::compositionWithURL(text, {}, &error));
    EXPECT_FALSE(error.isNull());
}

// A zero duration is a valid request with an empty result, unlike the negative duration in the
// range cases, which selects the whole source.
TEST(Composition, ZeroLengthRanges)
{
    const auto source = compositionOf(AssetFixtures::wav());
    ASSERT_TRUE(source);
    // Starts out holding an error, so the isNull check below proves that a successful call clears
    // what the caller passed in.
    platform::Error error = platform::Error::userCancelled();
    const auto empty = LYRComposition::compositionWithComposition(source.get(), seconds(1, 0), &error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(empty->duration(), MediaTime::zero());
    EXPECT_TRUE(empty->tracks().isEmpty());
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::wav());
    const auto fromAsset = LYRComposition::compositionWithAsset(asset.get(), seconds(1, 0), &error);
    ASSERT_TRUE(fromAsset);
    EXPECT_EQ(fromAsset->duration(), MediaTime::zero());
    // A null asset is accepted too and still yields a composition object.
    EXPECT_TRUE(LYRComposition::compositionWithAsset(nullptr, &error));
}

// Ranges add up through nested compositions. The source begins 0.5 s into the file and the piece
// begins 0.25 s into the source, so the segment must start at 0.5 + 0.25 = 0.75 s of the WAV and
// name that file directly, not the composition in between.
TEST(Composition, OfACompositionReadsTheSameFilePieces)
{
    const auto source = compositionOf(AssetFixtures::wav(), seconds(0.5, 1.5));
    ASSERT_TRUE(source);
    const auto c = LYRComposition::compositionWithComposition(source.get(), seconds(0.25, 0.5));
    ASSERT_TRUE(c);
    const QList<platform::AudioSegment> segments = c->audioSegments();
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments.first().path, AssetFixtures::wav());
    EXPECT_NEAR(segments.first().timeRange.start.seconds(), 0.75, 1e-6);
    EXPECT_NEAR(segments.first().timeRange.duration.seconds(), 0.5, 1e-6);
}

TEST(Composition, InsertingInTheMiddleSplitsAndMovesBack)
{
    LYRComposition c;
    const auto wav = LYRAsset::assetWithURL(AssetFixtures::wav());
    const auto mp3 = LYRAsset::assetWithURL(AssetFixtures::mp3());
    ASSERT_TRUE(wav && mp3);
    ASSERT_TRUE(c.insertTimeRange(seconds(0, 2), *wav, MediaTime::zero()));
    // Inserts at 1 s, inside the two seconds already there. The WAV is cut at that point and its
    // second half moves back by the inserted second, giving 1 + 1 + 1 = 3 s in three segments.
    ASSERT_TRUE(c.insertTimeRange(seconds(0, 1), *mp3, MediaTime(1, 1)));
    EXPECT_NEAR(c.duration().seconds(), 3.0, 1e-6);
    ASSERT_EQ(c.tracks().size(), 1) << "both audio tracks share one composition track";
    const QList<platform::AudioSegment> s = c.audioSegments();
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0].path, AssetFixtures::wav());
    EXPECT_EQ(s[1].path, AssetFixtures::mp3());
    EXPECT_EQ(s[2].path, AssetFixtures::wav());
    // The segment's time range counts in the source file, not in the composition: the second half
    // of the WAV still starts at 1.0 there, although it now plays from 2.0.
    EXPECT_NEAR(s[2].timeRange.start.seconds(), 1.0, 1e-6);
    // One track now carries two kinds of audio, WAV and MP3, so it has two format descriptions,
    // and its packets cannot be passed through as AAC.
    EXPECT_EQ(c.tracks().first().formatDescriptionCount, 2);
    EXPECT_FALSE(LYRAVAssetAdditions::canPassthroughAAC(c));
}

// The plain composition keeps the movie's picture track until removeNonAudioTracks is called; the
// audio composition has already left it out when it is created.
TEST(Composition, AudioCompositionDropsWhatCannotBeHeard)
{
    const auto movie = compositionOf(AssetFixtures::movie());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->tracks().size(), 2);
    const auto audio = LYRAudioComposition::compositionWithURL(AssetFixtures::movie());
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->tracks().size(), 1);
    EXPECT_TRUE(audio->tracks().first().isAudible);
    movie->removeNonAudioTracks();
    EXPECT_EQ(movie->tracks().size(), 1);
}

// --- transcode ------------------------------------------------------------------------------------------

namespace {

// Builds the encoder settings that writeToFile takes. Tests that want packets copied without
// encoding pass an empty map instead.
QVariantMap settings(quint32 format, qint64 rate, qint64 channels, qint64 bitRate)
{
    return {{platform::AVFormatIDKey, format},
            {platform::AVSampleRateKey, rate},
            {platform::AVNumberOfChannelsKey, channels},
            {platform::AVEncoderBitRateKey, bitRate}};
}

QString outputPath(const QTemporaryDir& dir, const QString& name)
{
    return dir.filePath(name);
}

// 10 seconds of WAV: well over 50 reader buffers.
QString longWav()
{
    // Lives among the shared fixtures and is written only when absent, so the tests that need a
    // long source generate it once.
    const QString path = AudioFixtures::fixturePath(QStringLiteral("long.wav"));
    if (!QFile::exists(path))
        AudioFixtures::writeToneWav(path, {10.0, 44100, 2});
    return path;
}

// Records each progress report and can end the operation at a chosen call. The count goes up
// first, then the values are stored, then the hook runs, so a hook sees calls equal to 1 during
// the first report.
class RecordingDelegate : public LYRCompositionDelegate {
public:
    bool compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status, float percent) override
    {
        ++calls;
        statuses.append(status);
        fractions.append(percent);
        if (onCall)
            onCall(composition);
        // With stopAtCall at 1 the first report compares 1 < 1 and answers no at once. The default
        // is the largest int, which in practice means the operation is never stopped.
        return calls < stopAtCall;
    }
    int calls = 0;
    int stopAtCall = std::numeric_limits<int>::max();
    QList<qint64> statuses;
    QList<float> fractions;
    // Optional; receives the composition that is being written, which lets a test call back into
    // it in the middle of an operation.
    std::function<void(LYRComposition*)> onCall;
};

} // namespace

namespace {

// Encoder settings for one run, with the profile name ffprobe is expected to print for the result.
struct TranscodeCase {
    const char* name;
    quint32 format;
    qint64 rate, channels, bitRate;
    const char* profile;
};

void PrintTo(const TranscodeCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class Transcode : public testing::TestWithParam<TranscodeCase> {};

// Encodes the two-second WAV with each set of settings, then compares codec, profile, rate and
// channels with what ffprobe finds in the file, so the check does not depend on the library's own
// reader.
TEST_P(Transcode, WritesAnMpeg4FileThatFfprobeReads)
{
    const TranscodeCase& t = GetParam();
    QTemporaryDir dir;
    const QString path = outputPath(dir, QStringLiteral("out.mp4"));
    const auto c = compositionOf(AssetFixtures::wav());
    ASSERT_TRUE(c);
    platform::Error error;
    bool canceled = false;
    ASSERT_TRUE(c->writeToFile(path, platform::AVFileTypeMPEG4, settings(t.format, t.rate, t.channels, t.bitRate),
                               &canceled, &error))
        << error.description().toStdString();
    EXPECT_FALSE(c->isExporting());
    // The count follows the output rate, not that of the source: two seconds at 22050 make 44100
    // frames, and at 44100 they make 88200.
    EXPECT_EQ(c->numSamplesWritten(), quint64(2 * t.rate)) << "frames appended at the output rate";
    const QJsonObject probe = Ffprobe::probe(path);
    const QJsonObject audio = Ffprobe::firstStream(probe);
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("profile")).toString(), QString::fromLatin1(t.profile));
    EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("sample_rate")), t.rate);
    EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("channels")), t.channels);
    // AAC is stored in whole packets, so the stream need not last exactly two seconds.
    EXPECT_NEAR(Ffprobe::streamDuration(audio), 2.0, 0.05);
    // Dividing a sample count by the rate gives seconds: 2048 / 44100 is about 0.046 s for LC and
    // 6144 / 44100 about 0.139 s for HE-AAC. At 22050 the LC figure doubles to about 0.093 s.
    Ffprobe::expectMovieCoversAudio(probe, (QLatin1String(t.profile) == QLatin1String("LC") ? 2048.0 : 6144.0) / t.rate);
    EXPECT_TRUE(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString().contains(
        QStringLiteral("mp4")));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Transcode,
    testing::Values(TranscodeCase{"AacStereo", platform::AudioFormat::MPEG4AAC, 44100, 2, 64000, "LC"},
                    TranscodeCase{"AacMono22050", platform::AudioFormat::MPEG4AAC, 22050, 1, 32000, "LC"},
                    TranscodeCase{"HeAac", platform::AudioFormat::MPEG4AAC_HE, 44100, 2, 32000, "HE-AAC"}),
    [](const testing::TestParamInfo<TranscodeCase>& p) { return std::string(p.param.name); });

// With an empty settings map the packets are copied as they are, which works here because the
// source is already AAC and the M4A container can hold it.
TEST(TranscodeOperation, CopiesAacPacketsWithoutSettings)
{
    QTemporaryDir dir;
    const QString path = outputPath(dir, QStringLiteral("copy.m4a"));
    const auto c = compositionOf(AssetFixtures::aacLC());
    ASSERT_TRUE(c);
    platform::Error error;
    ASSERT_TRUE(c->writeToFile(path, platform::AVFileTypeAppleM4A, {}, nullptr, &error)) << error.description().toStdString();
    const QJsonObject probe = Ffprobe::probe(path);
    EXPECT_EQ(Ffprobe::firstStream(probe).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_NEAR(Ffprobe::formatDuration(probe), 3.0, 0.05);
}

// A refusal from the delegate ends writeToFile as a user cancellation. The caller learns of it
// from the false result and the error, and the output directory must be empty afterwards.
TEST(TranscodeOperation, ReportsProgressAndStopsWhenTheDelegateSaysNo)
{
    QTemporaryDir dir;
    const QString path = outputPath(dir, QStringLiteral("stopped.mp4"));
    const auto c = compositionOf(longWav());
    ASSERT_TRUE(c);
    RecordingDelegate delegate;
    delegate.stopAtCall = 1;
    c->setDelegate(&delegate);
    bool canceled = false;
    platform::Error error;
    EXPECT_FALSE(c->writeToFile(path, platform::AVFileTypeMPEG4, settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 64000),
                                &canceled, &error));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.statuses.first(), 1) << "writing";
    // Differs from flattenToFile, which does set its flag when the delegate stops it. After
    // writeToFile, look at the error instead.
    EXPECT_FALSE(canceled) << "the flag is not written";
    EXPECT_TRUE(error.isUserCancelled());
    EXPECT_FALSE(QFile::exists(path)) << "the unfinished file is removed";
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // fail the test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(c->isExporting());
}

TEST(TranscodeOperation, ProgressNeverPassesOneAndASecondTranscodeIsRefused)
{
    QTemporaryDir dir;
    const auto c = compositionOf(longWav());
    ASSERT_TRUE(c);
    RecordingDelegate delegate;
    // Begins as true, so the false expected later can only come from the nested call having run
    // and been refused.
    bool nestedAnswer = true;
    // Calls writeToFile on the same composition while its first write is still running. The nested
    // call must return false without creating its file, and the outer write must still finish
    // normally.
    delegate.onCall = [&](LYRComposition* composition) {
        if (delegate.calls == 1)
            nestedAnswer = composition->writeToFile(dir.filePath(QStringLiteral("nested.mp4")), platform::AVFileTypeMPEG4,
                                                    settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 64000), nullptr);
    };
    c->setDelegate(&delegate);
    ASSERT_TRUE(c->writeToFile(dir.filePath(QStringLiteral("first.mp4")), platform::AVFileTypeMPEG4,
                               settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 64000), nullptr));
    EXPECT_FALSE(nestedAnswer);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nested.mp4"))));
    // With fewer than two reports the ordering check below would hold trivially, which is why the
    // ten-second source is used.
    ASSERT_GE(delegate.calls, 2);
    for (float f : delegate.fractions) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    // Equal neighbours are allowed; progress may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(delegate.fractions.cbegin(), delegate.fractions.cend()));
}

// Four refusals in a row on one composition, each with its own output name. Reusing the object
// also shows that a failed write does not block the next one, and the directory is checked once at
// the end for all four.
TEST(TranscodeOperation, FailuresLeaveNothingBehind)
{
    QTemporaryDir dir;
    LogCapture log;
    const auto c = compositionOf(AssetFixtures::wav());
    ASSERT_TRUE(c);
    platform::Error error;
    // Linear PCM output cannot be written.
    EXPECT_FALSE(c->writeToFile(dir.filePath(QStringLiteral("a.mp4")), platform::AVFileTypeMPEG4,
                                settings(platform::AudioFormat::LinearPCM, 44100, 2, 64000), nullptr, &error));
    EXPECT_EQ(error.code(), LYRCompositionUnsupportedSettingsError);
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't initialize audio writer input.")));
    // A rate the encoder refuses.
    error = {};
    // The bit rate of 900000000 is the value at fault; sample rate and channels are the same as in
    // the runs that succeed.
    EXPECT_FALSE(c->writeToFile(dir.filePath(QStringLiteral("b.mp4")), platform::AVFileTypeMPEG4,
                                settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 900000000), nullptr, &error));
    EXPECT_FALSE(error.isNull());
    // Copying packets of PCM into MPEG-4.
    error = {};
    EXPECT_FALSE(c->writeToFile(dir.filePath(QStringLiteral("c.mp4")), platform::AVFileTypeMPEG4, {}, nullptr, &error));
    EXPECT_FALSE(error.isNull());
    // An unknown file type.
    error = {};
    // Drops the messages of the earlier failures, so the next check sees only what the unknown
    // file type logs.
    log.clear();
    EXPECT_FALSE(c->writeToFile(dir.filePath(QStringLiteral("d.xyz")), QStringLiteral("public.xyz"),
                                settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 64000), nullptr, &error));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't initialize asset writer:")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(c->isExporting());
}

// An output path already in use is an error, so callers that want to overwrite have to remove the
// old file themselves.
TEST(TranscodeOperation, AnExistingFileIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken.mp4"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const auto c = compositionOf(AssetFixtures::wav());
    ASSERT_TRUE(c);
    platform::Error error;
    EXPECT_FALSE(c->writeToFile(path, platform::AVFileTypeMPEG4, settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 64000),
                                nullptr, &error));
    EXPECT_FALSE(error.isNull());
    // Opening for reading fails if the file was deleted, and the comparison of contents fails if
    // it was truncated or rewritten.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

// An empty composition has no track to read, so the write fails with a code of its own, which
// callers can tell apart from unsupported settings.
TEST(TranscodeOperation, WithoutAudio)
{
    QTemporaryDir dir;
    LogCapture log;
    LYRComposition empty;
    platform::Error error;
    EXPECT_FALSE(empty.writeToFile(dir.filePath(QStringLiteral("x.mp4")), platform::AVFileTypeMPEG4, {}, nullptr, &error));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't initialize asset reader output.")));
    EXPECT_EQ(error.code(), LYRCompositionNoAudioError);
}

// --- flattening -----------------------------------------------------------------------------------------

TEST(Flatten, PassThroughQuickTimeMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flat.mov"));
    // The picture track is already gone once the audio composition is made, which is why the
    // flattened movie has a single stream.
    const auto c = LYRAudioComposition::compositionWithURL(AssetFixtures::movie());
    ASSERT_TRUE(c);
    RecordingDelegate delegate;
    c->setDelegate(&delegate);
    bool canceled = false;
    platform::Error error;
    ASSERT_TRUE(c->flattenToFile(path, &canceled, &error)) << error.description().toStdString();
    EXPECT_FALSE(canceled);
    EXPECT_GE(delegate.calls, 1);
    const QJsonObject probe = Ffprobe::probe(path);
    EXPECT_EQ(Ffprobe::streams(probe).size(), 1) << "the picture track is not copied";
    EXPECT_EQ(Ffprobe::firstStream(probe).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_TRUE(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString().contains(
        QStringLiteral("mov")));
    EXPECT_NEAR(Ffprobe::formatDuration(probe), 2.0, 0.1);
    // Our own reader opens it as well.
    EXPECT_TRUE(LYRAsset::assetWithURL(path));
}

// The range is applied when the composition is made, and flattening then writes its whole
// timeline, here one second of the three-second source.
TEST(Flatten, APieceOfTheSource)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("piece.mov"));
    const auto c = LYRAudioComposition::compositionWithURL(AssetFixtures::aacLC(), {}, seconds(1, 1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->flattenToFile(path, nullptr));
    EXPECT_NEAR(Ffprobe::formatDuration(Ffprobe::probe(path)), 1.0, 0.1);
}

TEST(Flatten, AlreadyCanceledWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.mov"));
    const auto c = compositionOf(AssetFixtures::aacLC());
    ASSERT_TRUE(c);
    // For a composition the flag is read as well as written: a value of true on entry stops the
    // work before any file is made. Callers must set it to false before a normal run.
    bool canceled = true;
    EXPECT_FALSE(c->flattenToFile(path, &canceled));
    EXPECT_FALSE(QFile::exists(path));
}

// The delegate's refusal is passed on through the canceled flag, and the partly written file is
// removed.
TEST(Flatten, CanceledThroughTheHook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stopped.mov"));
    const auto c = compositionOf(AssetFixtures::aacLC());
    ASSERT_TRUE(c);
    RecordingDelegate delegate;
    delegate.stopAtCall = 1;
    c->setDelegate(&delegate);
    bool canceled = false;
    EXPECT_FALSE(c->flattenToFile(path, &canceled));
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Flatten, JoinedPiecesAreRefusedClearly)
{
    QTemporaryDir dir;
    LYRComposition c;
    const auto wav = LYRAsset::assetWithURL(AssetFixtures::wav());
    ASSERT_TRUE(c.insertTimeRange(seconds(0, 1), *wav, MediaTime::zero()));
    // Joins directly at the end of the first piece, which insertTimeRange accepts. Both pieces
    // play the same first second of the file, so they cannot be described as one continuous range
    // of it, and flattening refuses the pair.
    ASSERT_TRUE(c.insertTimeRange(seconds(0, 1), *wav, MediaTime(1, 1)));
    platform::Error error;
    EXPECT_FALSE(c.flattenToFile(dir.filePath(QStringLiteral("j.mov")), nullptr, &error));
    EXPECT_EQ(error.code(), LYRCompositionUnsupportedSettingsError);
}

TEST(Flatten, AssetFlattensEveryTrack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("asset.mov"));
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::movie());
    ASSERT_TRUE(asset);
    // The opposite of the composition's method: an asset resets the flag to false at the start, so
    // a stale true does not stop the export.
    bool canceled = true;
    platform::Error error;
    ASSERT_TRUE(asset->flattenToFile(path, &canceled, &error)) << error.description().toStdString();
    EXPECT_FALSE(canceled) << "set to NO first";
    EXPECT_EQ(Ffprobe::streams(Ffprobe::probe(path)).size(), 2);
}

// Uses the overload that returns a running session instead of waiting for the end. The caller owns
// the session, so it is held until the status is final. The invalid range again means the whole
// timeline.
TEST(Flatten, StartedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("running.mov"));
    const auto c = compositionOf(AssetFixtures::movie());
    ASSERT_TRUE(c);
    platform::Error error;
    std::unique_ptr<platform::ExportSession> session = c->flattenToFile(path, MediaTimeRange::invalid(), &error);
    ASSERT_TRUE(session) << error.description().toStdString();
    QEventLoop loop;
    QTimer poll;
    // Leaves the loop on any final state, not just success, so a failed export is reported at once
    // by the status check below.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto s = session->status();
        if (s != platform::ExportSession::Status::Waiting && s != platform::ExportSession::Status::Exporting)
            loop.quit();
    });
    // Upper limit of one minute; an export that hangs then fails the status check instead of
    // blocking the test run.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    EXPECT_EQ(session->status(), platform::ExportSession::Status::Completed);
    EXPECT_EQ(Ffprobe::streams(Ffprobe::probe(path)).size(), 2) << "picture and sound";
}

TEST(Composition, EveryAudioTrackKeepsItsSource)
{
    const auto c = compositionOf(AssetFixtures::twoAudioTracks());
    ASSERT_TRUE(c);
    const QList<platform::AssetTrack> audio = c->tracksWithMediaType(platform::MediaType::Audio);
    ASSERT_EQ(audio.size(), 2);
    const auto source = LYRAsset::assetWithURL(AssetFixtures::twoAudioTracks());
    // The lookup takes the track ID used in the composition, while the segment that comes back
    // carries the track ID of the source file. Mixing up the two would read the wrong track.
    const QList<platform::AudioSegment> second = c->audioSegments(audio[1].trackID);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.first().trackID, source->tracksWithMediaType(platform::MediaType::Audio)[1].trackID);
    EXPECT_TRUE(LYRTrackHasSamples(*c, audio[1]));
}

// The composition is empty, so an insertion at 1 s would leave a gap before it. Such a gap is
// refused and no track is added; insertion exactly at the current end is fine, as the joined
// pieces above show.
TEST(Composition, InsertingAfterTheEndIsRefused)
{
    LYRComposition c;
    const auto wav = LYRAsset::assetWithURL(AssetFixtures::wav());
    platform::Error error;
    EXPECT_FALSE(c.insertTimeRange(seconds(0, 1), *wav, MediaTime(1, 1), &error));
    EXPECT_EQ(error.code(), LYRCompositionInvalidTimeRangeError);
    EXPECT_TRUE(c.tracks().isEmpty());
}

TEST(TranscodeOperation, ASourceGoneMissingFailsClearly)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("vanishing.wav"));
    ASSERT_TRUE(AudioFixtures::copyFile(AssetFixtures::wav(), source));
    const auto c = compositionOf(source);
    ASSERT_TRUE(c);
    // Removed after the composition was opened, so the loss is only noticed when writing begins
    // and the reader is set up.
    QFile::remove(source);
    LogCapture log;
    platform::Error error;
    const QString path = dir.filePath(QStringLiteral("out.mp4"));
    EXPECT_FALSE(c->writeToFile(path, platform::AVFileTypeMPEG4, settings(platform::AudioFormat::MPEG4AAC, 44100, 2, 64000),
                                nullptr, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't initialize asset reader:  ")));
    EXPECT_FALSE(QFile::exists(path));
}

namespace {

// Checks each report as it arrives and gives a fixed answer, where RecordingDelegate counts calls
// to decide.
class MovieDelegate : public LYRMovieDelegate {
public:
    bool movieShouldContinueOperationWithStatus(LYRAsset* asset, qint64 status, float percent) override
    {
        Q_UNUSED(status);
        EXPECT_EQ(asset, expected);
        EXPECT_GE(percent, 0.0f);
        EXPECT_LE(percent, 1.0f);
        ++calls;
        return answer;
    }
    // Has to be set before the export starts; a report from a real asset does not match the null
    // default.
    LYRAsset* expected = nullptr;
    int calls = 0;
    bool answer = true;
};

} // namespace

TEST(Flatten, AssetExportReportsToItsDelegate)
{
    QTemporaryDir dir;
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::aacLC());
    ASSERT_TRUE(asset);
    MovieDelegate delegate;
    delegate.expected = asset.get();
    asset->setDelegate(&delegate);
    const QString path = dir.filePath(QStringLiteral("piece.mp4"));
    ASSERT_TRUE(asset->exportToFile(path, platform::AVAssetExportPresetPassthrough, platform::AVFileTypeMPEG4, nullptr,
                                    seconds(1, 1)));
    EXPECT_GE(delegate.calls, 1);
    EXPECT_NEAR(Ffprobe::formatDuration(Ffprobe::probe(path)), 1.0, 0.1);
    EXPECT_FALSE(asset->isExporting());

    // The same asset and delegate are used again, now with a refusal, which also shows that the
    // finished export left the asset ready for another.
    delegate.answer = false;
    bool canceled = false;
    const QString stopped = dir.filePath(QStringLiteral("stopped.mov"));
    EXPECT_FALSE(asset->flattenToFile(stopped, &canceled));
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(QFile::exists(stopped));
}

TEST(TranscodeOperation, CopiedPiecesKeepTheirLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("piece.m4a"));
    const auto c = compositionOf(AssetFixtures::aacLC(), seconds(1, 1));
    ASSERT_TRUE(c);
    platform::Error error;
    ASSERT_TRUE(c->writeToFile(path, platform::AVFileTypeAppleM4A, {}, nullptr, &error)) << error.description().toStdString();
    // The copy holds whole packets around the range; its edit list plays just the second asked for.
    EXPECT_NEAR(Ffprobe::formatDuration(Ffprobe::probe(path)), 1.0, 0.03);
    // Decoding counts the samples that are really played, where the duration above is only what
    // the container states. The margin of 1100 is slightly more than one AAC-LC packet of 1024
    // samples.
    EXPECT_NEAR(double(Ffprobe::decodedSampleCount(path)), 44100.0, 1100.0);
}

TEST(TranscodeOperation, MixesEveryAudibleTrack)
{
    // The first track is silent: a transcode that read only the first track would write silence.
    const QString source = AssetFixtures::make(
        QStringLiteral("silent-then-tone.mp4"),
        AssetFixtures::args({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=1", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=1:sample_rate=44100", "-map", "0:a", "-map", "1:a", "-c:a",
                             "aac", "-t", "1"}));
    QTemporaryDir dir;
    const QString path = outputPath(dir, QStringLiteral("mixed.mp4"));
    const auto c = compositionOf(source);
    ASSERT_TRUE(c);
    // Audible describes the kind of track, not its content: the track holding pure silence counts
    // too.
    ASSERT_EQ(c->audibleTracks().size(), 2);
    platform::Error error;
    ASSERT_TRUE(c->writeToFile(path, platform::AVFileTypeMPEG4, settings(platform::AudioFormat::MPEG4AAC, 44100, 1, 64000),
                               nullptr, &error))
        << error.description().toStdString();
    // Decodes the written file back to mono floats, so the loop below can measure the loudest
    // sample directly.
    auto reader = platform::AssetReader::createAudioReader({platform::AudioSegment{path, {}, 0}},
                                                           {44100, 1, platform::SampleFormat::Float32});
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->startReading());
    float peak = 0;
    platform::PcmBuffer buffer;
    while (reader->copyNextBuffer(&buffer)) {
        const auto* s = reinterpret_cast<const float*>(buffer.data.constData());
        // One channel was asked for, so a frame is a single float and frameCount is also the
        // number of values in the buffer.
        for (qint64 i = 0; i < buffer.frameCount; ++i)
            peak = std::max(peak, std::fabs(s[i]));
    }
    EXPECT_GT(peak, 0.05f) << "the second track's tone is in the output";
}

TEST(Composition, PreciseDurationOptionMeasuresAnEstimatedLength)
{
    // VBR MP3 without a frame count: its container only estimates the length from the first frames, but a
    // composition's length is always the measured one, option or not (timelines of joined files stand on it).
    const QString source = AssetFixtures::make(
        QStringLiteral("vbr-estimated.mp3"),
        AssetFixtures::args({"-f", "lavfi", "-i", "sine=f=440:d=3", "-f", "lavfi", "-i", "anoisesrc=d=3:a=0.3",
                             "-filter_complex", "[0][1]concat=n=2:v=0:a=1", "-c:a", "libmp3lame", "-q:a", "0",
                             "-write_xing", "0"}));
    platform::Error error;
    const auto estimated = LYRAudioComposition::compositionWithURL(source, {}, &error);
    const auto precise = LYRAudioComposition::compositionWithURL(
        source, {{platform::AVURLAssetPreferPreciseDurationAndTimingKey, true}}, &error);
    ASSERT_TRUE(estimated && precise) << error.description().toStdString();
    // Three seconds of tone followed by three of noise make six. The tone needs far fewer bits
    // than the noise, so a length guessed from the bit rate of the first frames would come out too
    // long.
    EXPECT_NEAR(estimated->duration().seconds(), 6.0, 0.06);
    EXPECT_NEAR(precise->duration().seconds(), 6.0, 0.06);
    EXPECT_EQ(estimated->duration(), precise->duration());
    // The strictest check: the length must equal the number of decoded samples exactly, where the
    // 0.06 s allowed above would let 2646 samples pass.
    EXPECT_EQ(estimated->duration().convertScale(44100).value, Ffprobe::decodedSampleCount(source));
}

namespace {
// The track volumes of a movie file as exiftool reads them from the track headers ("100.00%").
QStringList trackVolumes(const QString& path)
{
    QProcess exiftool;
    exiftool.setProcessEnvironment(readerEnvironment());
    // The -s3 option prints bare values without tag names, and -a keeps repeated tags, so a movie
    // with several tracks gives one line for each.
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-a"), QStringLiteral("-TrackVolume"), path});
    EXPECT_TRUE(exiftool.waitForFinished(60000));
    // Skipping empty parts drops the piece after the final newline, so the size of the list is the
    // number of volumes printed.
    return QString::fromUtf8(exiftool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(Flatten, SilencedCopyKeepsThePacketsAtVolumeZero)
{
    QTemporaryDir dir;
    const QString loud = dir.filePath(QStringLiteral("loud.mov"));
    const QString silent = dir.filePath(QStringLiteral("silent.mov"));
    const auto c = LYRAudioComposition::compositionWithURL(AssetFixtures::aacLC());
    ASSERT_TRUE(c);
    platform::Error error;
    ASSERT_TRUE(c->flattenToFile(loud, nullptr, platform::MediaTimeRange(), false, &error))
        << error.description().toStdString();
    // The only change from the call before is the flag that silences the copy. The volume in the
    // track header drops to zero while the sound itself stays AAC, so no encoding is involved.
    ASSERT_TRUE(c->flattenToFile(silent, nullptr, platform::MediaTimeRange(), true, &error))
        << error.description().toStdString();
    // Comparing with a list of one entry also proves that the file has just one track volume.
    EXPECT_EQ(trackVolumes(loud), QStringList{QStringLiteral("100.00%")});
    EXPECT_EQ(trackVolumes(silent), QStringList{QStringLiteral("0.00%")});
    EXPECT_EQ(Ffprobe::firstStream(Ffprobe::probe(silent)).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("aac"));
}

TEST(Flatten, TrackVolumeOfWhatIsNoMovieFailsClearly)
{
    QTemporaryDir dir;
    platform::Error error;
    EXPECT_FALSE(platform::setSoundTrackVolumes(dir.filePath(QStringLiteral("missing.mov")), 0.0, &error));
    EXPECT_FALSE(error.isNull());
    // The shared WAV fixture itself is handed over, so the call must fail before it changes the
    // file; other tests read the same one.
    EXPECT_FALSE(platform::setSoundTrackVolumes(AssetFixtures::wav(), 0.0, &error));
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("no movie header")))
        << error.localizedFailureReason().toStdString();
}
