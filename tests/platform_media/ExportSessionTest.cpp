// Flattening into self-contained movies by stream copy: whole files and ranges, audio only, progress,
// cancel, and the failures that must leave no file behind.
#include "platform/media/AssetReader.h"
#include "platform/media/ExportSession.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"
#include "support/Gstreamer.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <future>

using namespace platform;
using namespace AssetFormatTable;

namespace {

// Runs exports on small fixtures and judges the written movie from outside the session: ffprobe
// reports container, streams and packets, while AssetReader and GStreamer decode the copy to check
// its length. Fixtures come from the shared format table through source() or are made in the test.
// Targets that must not exist beforehand go through outputPath(), which deletes leftovers of an
// earlier run, because a session refuses to write over an existing file. Range, flags and progress
// handler are set before the export starts. The cancel tests check the session's status and that
// no file is left, the failure test mainly the error.
QString outputPath(const QString& name)
{
    const QString path = AudioFixtures::fixturePath(name);
    QFile::remove(path);
    return path;
}

// Compares the text of the names, not the pointers. An unknown name gives an empty path without
// failing here, so it shows only when the caller's export fails.
QString source(const char* name)
{
    for (const FormatCase& c : formats())
        if (QByteArray(c.name) == name) {
            QString log;
            const QString path = fixtureFor(c, &log);
            EXPECT_FALSE(path.isEmpty()) << log.toStdString();
            return path;
        }
    return {};
}

// Counts at 44100 Hz whatever the source's rate, so callers divide by 44100 to get seconds. A
// reader that can't be made, can't start or doesn't end as Completed gives -1, which lies outside
// the tolerance of every case below.
qint64 decodedFrames(const QString& path)
{
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {44100, 2, SampleFormat::Float32});
    if (!reader || !reader->startReading())
        return -1;
    PcmBuffer buffer;
    qint64 frames = 0;
    while (reader->copyNextBuffer(&buffer))
        frames += buffer.frameCount;
    // copyNextBuffer returns false at the end as well as on a failure; only the status tells a
    // full count from a partial one.
    return reader->status() == AssetReader::Status::Completed ? frames : -1;
}

struct FlattenCase {
    const char* name;
    const char* source;
    // The codec name ffprobe must report for the copy. It is the source's own codec, since packets
    // are copied and not encoded again.
    QString codec;
    double start;  // seconds; negative: the whole file
    // Expected length of the result in seconds. It is passed to the session only with a range; for
    // a whole file it is the fixture's own length.
    double length;
    // Seconds either way. A copy is cut at packets, so the allowance follows their size: at 44100
    // Hz 0.03 s is 1323 samples, just over one AAC packet of 1024, and 0.06 s is 2646, just over
    // two MP3 frames of 1152.
    double tolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const FlattenCase& c, std::ostream* os) { *os << c.name; }

class ExportFlatten : public ::testing::TestWithParam<FlattenCase> {};

} // namespace

TEST_P(ExportFlatten, CopiesTheRangeIntoAQuickTimeMovie)
{
    const FlattenCase& c = GetParam();
    const QString from = source(c.source);
    const QString to = outputPath(QString::fromLatin1(c.name) + QStringLiteral(".mov"));
    ExportSession session(from, to);
    // The second value is a duration, not an end: AacRange, with 1.0 and 1.5, asks for the source
    // from 1.0 s to 2.5 s. A negative start sets no range at all.
    if (c.start >= 0)
        session.setTimeRange(MediaTimeRange(MediaTime::fromSeconds(c.start, 44100), MediaTime::fromSeconds(c.length, 44100)));
    session.setAudioOnly(true);
    session.setShouldOptimizeForNetworkUse(true);
    QList<float> fractions;
    session.setProgressHandler([&](ExportSession::Status, float f) {
        fractions.append(f);
        // True lets the export go on; false would cancel it.
        return true;
    });
    Error error;
    ASSERT_TRUE(session.exportSynchronously(&error)) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(session.status(), ExportSession::Status::Completed);
    // Stops the test here, because last() must not be called on an empty list.
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_FLOAT_EQ(fractions.last(), 1.0f);
    // Progress may repeat a value but must not fall.
    for (int i = 1; i < fractions.size(); ++i)
        EXPECT_GE(fractions[i], fractions[i - 1]);

    const QJsonObject probe = Ffprobe::probe(to);
    // ffprobe names this demuxer with a comma-separated list of formats, so the test looks for mov
    // within it.
    EXPECT_TRUE(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString().contains(QStringLiteral("mov")));
    ASSERT_EQ(Ffprobe::streams(probe).size(), 1);
    const QJsonObject audio = Ffprobe::firstStream(probe);
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), c.codec);
    EXPECT_NEAR(Ffprobe::streamDuration(audio), c.length, c.tolerance);
    // The movie lasts as long as the edit and the pre-roll before it, so that GStreamer plays it whole.
    Ffprobe::expectMovieCoversAudio(probe, 0.1);
    // Our own reader decodes the copy to the same length.
    EXPECT_NEAR(double(decodedFrames(to)) / 44100.0, c.length, c.tolerance);
    QString log;
    EXPECT_NEAR(double(Gstreamer::decodedFrameCount(to, &log)) / 44100.0, c.length, c.tolerance) << "GStreamer " << log.toStdString();
}

// The generator's names must be unique and valid in GoogleTest. They also name the output files,
// so the cases don't overwrite each other's movies.
INSTANTIATE_TEST_SUITE_P(
    Sources, ExportFlatten,
    ::testing::Values(FlattenCase{"WholeAac", "AacM4a", QStringLiteral("aac"), -1, 3.0, 0.03},
                      FlattenCase{"AacRange", "AacM4a", QStringLiteral("aac"), 1.0, 1.5, 0.03},
                      FlattenCase{"Mp3Range", "Mp3", QStringLiteral("mp3"), 0.5, 2.0, 0.06},
                      FlattenCase{"WholeAlac", "AlacM4a", QStringLiteral("alac"), -1, 3.0, 0.03},
                      FlattenCase{"WavRange", "Aiff", QStringLiteral("pcm_s16be"), 2.0, 1.0, 0.01}),
    [](const ::testing::TestParamInfo<FlattenCase>& p) { return std::string(p.param.name); });

TEST(ExportSession, CopiesPacketsAndMetadataUnchanged)
{
    QString log;
    const QString from = AudioFixtures::makeTone(QStringLiteral("tagged.m4a"),
                                                 args({"-c:a", "aac", "-metadata", "title=Chapter Seven", "-metadata", "artist=Someone"}),
                                                 {2.0, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(from.isEmpty()) << log.toStdString();
    const QString to = outputPath(QStringLiteral("tagged.mov"));
    ExportSession session(from, to);
    ASSERT_TRUE(session.exportSynchronously());
    const QJsonArray a = Ffprobe::packets(from);
    const QJsonArray b = Ffprobe::packets(to);
    // Equal counts are required before the loop, which indexes both arrays with one counter.
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].toObject().value(QStringLiteral("size")), b[i].toObject().value(QStringLiteral("size"))) << "packet " << i;
    EXPECT_EQ(Ffprobe::formatTags(Ffprobe::probe(to)).value(QStringLiteral("title")).toString(), QStringLiteral("Chapter Seven"));
}

TEST(ExportSession, KeepsVideoUnlessAudioOnly)
{
    QString log;
    const QString movie = AudioFixtures::fixturePath(QStringLiteral("export-movie.mov"));
    // Two generated inputs of 2 s: a sine tone and a 64x48 test picture at 5 frames per second, so
    // 10 pictures. The output path is appended last, where ffmpeg expects it.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=2", "-f", "lavfi", "-i", "testsrc=s=64x48:d=2:r=5",
                                               "-c:a", "aac", "-c:v", "mjpeg"}) << movie, &log)) << log.toStdString();
    const QString both = outputPath(QStringLiteral("export-both.mov"));
    ExportSession all(movie, both);
    ASSERT_TRUE(all.exportSynchronously());
    EXPECT_EQ(Ffprobe::streams(Ffprobe::probe(both)).size(), 2);
    const QString audioOnly = outputPath(QStringLiteral("export-audio.mov"));
    // The same movie again with only the audio-only flag changed, so the missing second stream is
    // due to that flag.
    ExportSession audio(movie, audioOnly);
    audio.setAudioOnly(true);
    ASSERT_TRUE(audio.exportSynchronously());
    EXPECT_EQ(Ffprobe::streams(Ffprobe::probe(audioOnly)).size(), 1);
}

TEST(ExportSession, CancelFromProgressRemovesTheFile)
{
    const QString to = outputPath(QStringLiteral("cancelled.mov"));
    ExportSession session(source("AacM4a"), to);
    int calls = 0;
    // Calls 1 and 2 return true; at call 3 the count is no longer below 3, so any fraction from 0
    // up returns false and cancels.
    session.setProgressHandler([&](ExportSession::Status, float f) { return ++calls < 3 || f < 0; });
    Error error;
    EXPECT_FALSE(session.exportSynchronously(&error));
    EXPECT_EQ(session.status(), ExportSession::Status::Cancelled);
    EXPECT_TRUE(error.isUserCancelled());
    // The handler must not be called again once it has returned false.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(QFileInfo::exists(to));
}

TEST(ExportSession, CancelBeforeStartWritesNothing)
{
    const QString to = outputPath(QStringLiteral("never.mov"));
    ExportSession session(source("AacM4a"), to);
    // A cancel made before the start has to be remembered: the later export call must refuse to
    // run instead of resetting the status.
    session.cancelExport();
    EXPECT_FALSE(session.exportSynchronously());
    EXPECT_EQ(session.status(), ExportSession::Status::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(to));
}

TEST(ExportSession, AsynchronousExportCompletes)
{
    const QString to = outputPath(QStringLiteral("async.mov"));
    ExportSession session(source("AacM4a"), to);
    std::promise<void> done;
    // The completion handler must run exactly once, since a second set_value on the same promise
    // throws.
    session.exportAsynchronously([&] { done.set_value(); });
    // The limit turns a completion that never comes into a failed test instead of a hang.
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(session.status(), ExportSession::Status::Completed);
    EXPECT_NEAR(Ffprobe::formatDuration(Ffprobe::probe(to)), 3.0, 0.03);
}

TEST(ExportSession, FailuresLeaveNoFileAndNameTheReason)
{
    // An existing file is not replaced.
    const QString existing = outputPath(QStringLiteral("existing.mov"));
    {
        // Leaving the block closes the file, so its bytes are on disk before the export looks at
        // the path.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    Error error;
    ExportSession clash(source("AacM4a"), existing);
    EXPECT_FALSE(clash.exportSynchronously(&error));
    EXPECT_EQ(error.code(), NSFileWriteFileExistsError);
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The clean-up after a failed export must spare a file the session did not create, so the
    // content is checked too.
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // A codec the movie cannot hold.
    const QString vorbis = outputPath(QStringLiteral("vorbis.mov"));
    ExportSession unsupported(source("OggVorbis"), vorbis);
    EXPECT_FALSE(unsupported.exportSynchronously(&error));
    EXPECT_EQ(unsupported.status(), ExportSession::Status::Failed);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(vorbis));

    // A source that is not media.
    const QString letter = AudioFixtures::fixturePath(QStringLiteral("letter.m4a"));
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    const QString none = outputPath(QStringLiteral("none.mov"));
    ExportSession bad(letter, none);
    EXPECT_FALSE(bad.exportSynchronously(&error));
    // The text has to name the source that could not be read, not the output.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("letter.m4a")));
    EXPECT_FALSE(QFileInfo::exists(none));

    // A folder that does not exist.
    ExportSession nowhere(source("AacM4a"), AudioFixtures::fixturePath(QStringLiteral("no/such/folder/out.mov")));
    EXPECT_FALSE(nowhere.exportSynchronously(&error));
    EXPECT_FALSE(error.isNull());
}

// A whole MP3 copied without a range: what its LAME tag marks as padding at the end is not played (once),
// and a last frame that is all padding is left out; the edit list says the played length to the sample.
class ExportWholeMp3 : public ::testing::TestWithParam<qint64> {};

TEST_P(ExportWholeMp3, EndsWhereTheSourcesSoundEnds)
{
    // The lengths are chosen around MP3 frames of 1152 samples, with 1105 samples of encoder and
    // decoder delay ahead of the sound. 88200 then ends at 89305, 551 short of 78 frames (89856);
    // 88704 ends at 89809, 47 short; 87599 ends at 88704, exactly 77 frames, so a further frame
    // holds only padding.
    const qint64 frames = GetParam();
    QString log;
    const QString from = AudioFixtures::makeTone(QStringLiteral("whole-%1.mp3").arg(frames), args({"-c:a", "libmp3lame", "-b:a", "96k"}),
                                                 {double(frames) / 44100, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(from.isEmpty()) << log.toStdString();
    // Confirms that the source itself plays exactly this many samples; without that the
    // comparisons below would prove nothing.
    ASSERT_EQ(Ffprobe::decodedSampleCount(from), frames);
    const QString to = outputPath(QStringLiteral("whole-%1.mov").arg(frames));
    ExportSession session(from, to);
    session.setAudioOnly(true);
    Error error;
    ASSERT_TRUE(session.exportSynchronously(&error)) << error.localizedFailureReason().toStdString();
    const QJsonObject probe = Ffprobe::probe(to);
    const QJsonObject audio = Ffprobe::firstStream(probe);
    // With this time base duration_ts and pts count samples and can be compared with frames
    // directly.
    EXPECT_EQ(audio.value(QStringLiteral("time_base")).toString(), QStringLiteral("1/44100"));
    EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("duration_ts")), frames);
    EXPECT_EQ(decodedFrames(to), frames);
    // No packet beyond the sound: the last one starts before its end.
    const QJsonArray packets = Ffprobe::packets(to);
    ASSERT_FALSE(packets.isEmpty());
    EXPECT_LT(Ffprobe::intField(packets.last().toObject(), QStringLiteral("pts")), frames);
}

// The demuxer drops 551 samples of the last frame, 47, and all of it.
INSTANTIATE_TEST_SUITE_P(Trims, ExportWholeMp3, ::testing::Values(88200, 88704, 87599));
