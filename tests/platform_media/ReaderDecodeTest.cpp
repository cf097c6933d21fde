// Decoding with the asset reader: every input format, ranges, rates, layouts, compositions of segments.
#include "platform/media/AssetReader.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;
using namespace AssetFormatTable;

namespace {

// The result of draining one reader. The sample list is filled for Float32 output alone; frames,
// buffers, times and status are kept for any sample format.
struct Decoded {
    QList<float> samples; // interleaved
    qint64 frames = 0;
    int buffers = 0;
    int maxBufferFrames = 0;
    AssetReader::Status status = AssetReader::Status::Unknown;
    Error error;
    // Starts true and turns false at the first buffer whose time is not the count of frames
    // delivered before it; nothing sets it back.
    bool timesContinuous = true;
};

// Takes a reader that has not been started and drains it. Status and error are taken after the
// loop, because a false from copyNextBuffer can mean the end as well as a failure or a cancel. The
// start is checked with EXPECT, since ASSERT cannot be used in a function that returns a value.
Decoded readAll(AssetReader& reader, int chunk = 4096)
{
    Decoded out;
    EXPECT_TRUE(reader.startReading());
    PcmBuffer buffer;
    while (reader.copyNextBuffer(&buffer, chunk)) {
        // Must come before the count is advanced: with buffers of 4096 frames at 44100 Hz the
        // second one has to start at 4096/44100.
        if (buffer.presentationTime != MediaTime(out.frames, reader.outputFormat().sampleRate))
            out.timesContinuous = false;
        out.frames += buffer.frameCount;
        ++out.buffers;
        out.maxBufferFrames = qMax<int>(out.maxBufferFrames, int(buffer.frameCount));
        const float* f = reinterpret_cast<const float*>(buffer.data.constData());
        if (reader.outputFormat().sampleFormat == SampleFormat::Float32)
            for (qint64 i = 0; i < buffer.frameCount * reader.outputFormat().channels; ++i)
                out.samples.append(f[i]);
    }
    out.status = reader.status();
    out.error = reader.error();
    return out;
}

// Root mean square of one channel over the frames from `from` up to but not including `to`. Frames
// past the end of the list are left out of both sum and count, so they do not lower the mean; with
// nothing to sum the result is 0. `from` must not be negative, as it is used as an index.
double rms(const QList<float>& interleaved, int channels, int channel, qint64 from, qint64 to)
{
    double sum = 0;
    qint64 n = 0;
    for (qint64 i = from; i < to && i * channels + channel < interleaved.size(); ++i, ++n)
        sum += double(interleaved[i * channels + channel]) * interleaved[i * channels + channel];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

class ReaderFormats : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(ReaderFormats, DecodesWholeFileToStereoFloat)
{
    const FormatCase& c = GetParam();
    QString log;
    const QString path = fixtureFor(c, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    Error error;
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {44100, 2, SampleFormat::Float32}, &error);
    ASSERT_TRUE(reader) << error.localizedFailureReason().toStdString();
    const Decoded d = readAll(*reader);
    EXPECT_EQ(d.status, AssetReader::Status::Completed) << d.error.localizedFailureReason().toStdString();
    EXPECT_TRUE(d.timesContinuous);
    EXPECT_LE(d.maxBufferFrames, 4096);

    // As many frames as ffmpeg decodes, converted to 44.1 kHz; for AAC in MPEG-4, whose last packet
    // ffmpeg decodes whole, the length of its edit list (the encoder's padding is not played).
    qint64 reference = Ffprobe::decodedSampleCount(path);
    // duration_ts counts ticks of the stream's time base, so using it as a sample count relies on
    // that time base being one over the sample rate.
    if (c.code == AudioFormat::MPEG4AAC && !QString::fromLatin1(c.fileName).endsWith(QLatin1String(".aac")))
        reference = Ffprobe::intField(Ffprobe::firstStream(Ffprobe::probe(path)), QStringLiteral("duration_ts"));
    ASSERT_GT(reference, 0);
    // For 3 seconds at 48000 Hz: 144000 × 44100 / 48000 = 132300 frames, with a tolerance of 2 +
    // 13.2 frames.
    const double expected = double(reference) * 44100.0 / c.sampleRate;
    EXPECT_NEAR(double(d.frames), expected, 2.0 + expected * 1e-4);
    // A second check against the nominal 3 seconds, which does not depend on ffprobe's figures.
    EXPECT_NEAR(double(d.frames) / 44100.0, 3.0, c.toleranceSeconds + 0.05);
    EXPECT_EQ(reader->skippedPacketCount(), 0);

    // The tone is there on both channels, away from the edges: amplitude 0.5 gives an RMS of about 0.35;
    // the mono fixtures hold the mean of two such tones (RMS 0.25), played at full level on both sides.
    const qint64 from = 22050, to = d.frames - 22050;
    const double level = c.channels == 1 ? 0.25 : 0.3536;
    EXPECT_NEAR(rms(d.samples, 2, 0, from, to), level, 0.05);
    EXPECT_NEAR(rms(d.samples, 2, 1, from, to), level, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderFormats, ::testing::ValuesIn(formats()), caseName);

TEST(ReaderDecode, RangeOfLosslessSourceIsSampleExact)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("range.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(path, {3.0, 44100, 1, 441.0, 0.5}));
    // The range is a start and a length, not a start and an end: half a second from 1 s on, which
    // is source frames 44100 to 66149.
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader(
        {{path, MediaTimeRange(MediaTime(1, 1), MediaTime(1, 2))}}, {44100, 1, SampleFormat::Float32});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->expectedDuration(), MediaTime(1, 2));
    const Decoded d = readAll(*reader, 1000);
    ASSERT_EQ(d.status, AssetReader::Status::Completed);
    // Fatal, because the loop below indexes samples up to 22049.
    ASSERT_EQ(d.frames, 22050);
    // 22050 frames in chunks of 1000 are 22 full buffers and one of 50, so a buffer that came back
    // short before the end would raise the count.
    EXPECT_EQ(d.buffers, 23);
    for (qint64 i : {0, 1, 100, 22049}) {
        // Source frame 44100 + i is expected at output frame i. A slip of one frame would show at
        // frame 0 as 0.5 × sin(2π / 100), about 0.031, far over the tolerance.
        const double want = 0.5 * std::sin(6.283185307179586 * 441.0 * double(44100 + i) / 44100.0);
        EXPECT_NEAR(d.samples[i], want, 1e-3) << "frame " << i;
    }
}

TEST(ReaderDecode, ResamplesAndMixesInOneStep)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("mono22k.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(path, {2.0, 22050, 1, 440.0, 0.5}));
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {48000, 2, SampleFormat::Int16});
    ASSERT_TRUE(reader);
    // Drained by hand, since readAll gathers no samples for Int16.
    ASSERT_TRUE(reader->startReading());
    PcmBuffer buffer;
    qint64 frames = 0;
    double left = 0, right = 0;
    while (reader->copyNextBuffer(&buffer, 2048)) {
        // Two channels of two bytes each make 4 bytes a frame.
        ASSERT_EQ(buffer.data.size(), buffer.frameCount * 4);
        const qint16* s = reinterpret_cast<const qint16*>(buffer.data.constData());
        for (qint64 i = 0; i < buffer.frameCount; ++i) {
            left += std::abs(s[2 * i]);
            right += std::abs(s[2 * i + 1]);
            // Exact equality holds because both output channels come from the one source channel.
            EXPECT_EQ(s[2 * i], s[2 * i + 1]);
        }
        frames += buffer.frameCount;
    }
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    EXPECT_NEAR(double(frames), 96000.0, 2.0);
    // The bound is about 4915. A sine of amplitude 0.5 has a mean absolute value of 0.5 × 2/π ×
    // 32767, about 10430, so even half the level would pass, but silence would not.
    EXPECT_GT(left / frames, 0.5 * 0.5 * 32767 * 0.6);
}

TEST(ReaderDecode, DownmixesStereoToMono)
{
    QString log;
    const QString path = AudioFixtures::makeTone(QStringLiteral("downmix.flac"), args({"-c:a", "flac"}), {1.0, 44100, 2, 300.0, 0.4}, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {32000, 1, SampleFormat::Float32});
    ASSERT_TRUE(reader);
    const Decoded d = readAll(*reader);
    EXPECT_EQ(d.status, AssetReader::Status::Completed);
    EXPECT_NEAR(double(d.frames), 32000.0, 2.0);
    // By the reckoning used for the mono fixtures above (0.25 for amplitude 0.5), amplitude 0.4
    // comes to about 0.2; the bound shows that the two channels do not cancel out.
    EXPECT_GT(rms(d.samples, 1, 0, 1000, d.frames - 1000), 0.1);
}

TEST(ReaderDecode, SegmentsFollowEachOtherOnOneTimeline)
{
    const QString a = AudioFixtures::fixturePath(QStringLiteral("seg-a.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(a, {1.0, 44100, 2, 440.0, 0.5}));
    QString log;
    const QString b = AudioFixtures::makeTone(QStringLiteral("seg-b.m4a"), args({"-c:a", "aac"}), {3.0, 48000, 1, 660.0, 0.5}, &log);
    ASSERT_FALSE(b.isEmpty()) << log.toStdString();
    // One second of a, then 1.5 seconds of b from 0.5 s on, then the first quarter second of a
    // again: three sources of differing rate, channels and codec, with one file used twice.
    const QList<AudioSegment> segments = {{a, {}}, {b, MediaTimeRange(MediaTime(1, 2), MediaTime(3, 2))}, {a, MediaTimeRange(MediaTime(0, 1), MediaTime(1, 4))}};
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader(segments, {44100, 2, SampleFormat::Float32});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->expectedDuration(), MediaTime(44100 + 66150 + 11025, 44100));
    const Decoded d = readAll(*reader);
    EXPECT_EQ(d.status, AssetReader::Status::Completed) << d.error.localizedFailureReason().toStdString();
    EXPECT_NEAR(double(d.frames), 121275.0, 4.0);
    EXPECT_TRUE(d.timesContinuous);
    // Each piece is audible where it belongs.
    EXPECT_GT(rms(d.samples, 2, 0, 2000, 42000), 0.3);
    // b fills frames 44100 to 110250. Its bound is lower because its source is mono, and the
    // window keeps clear of both joins.
    EXPECT_GT(rms(d.samples, 2, 0, 48000, 105000), 0.2);
    // The second use of a fills frames 110250 to 121275, measured here on the right channel.
    EXPECT_GT(rms(d.samples, 2, 1, 113000, 120000), 0.3);
}

TEST(ReaderDecode, RejectsUnsupportedOutputFormats)
{
    const QString a = AudioFixtures::fixturePath(QStringLiteral("seg-a.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(a, {1.0, 44100, 2, 440.0, 0.5}));
    Error error;
    // The file itself is valid, so the refusal can come from the output format alone: first a rate
    // of 1000 Hz, then zero channels.
    EXPECT_FALSE(AssetReader::createAudioReader({{a, {}}}, {1000, 2, SampleFormat::Float32}, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(AssetReader::createAudioReader({{a, {}}}, {44100, 0, SampleFormat::Float32}, &error));
}

TEST(ReaderDecode, CancelStopsReading)
{
    const QString a = AudioFixtures::fixturePath(QStringLiteral("cancel.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(a, {2.0, 44100, 2, 440.0, 0.5}));
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{a, {}}}, {44100, 2, SampleFormat::Float32});
    ASSERT_TRUE(reader && reader->startReading());
    PcmBuffer buffer;
    ASSERT_TRUE(reader->copyNextBuffer(&buffer, 1024));
    reader->cancelReading();
    // Most of the two seconds is still unread here, so the false comes from the cancel and not
    // from the end of the file; asking again must not revive the reader.
    EXPECT_FALSE(reader->copyNextBuffer(&buffer, 1024));
    EXPECT_EQ(reader->status(), AssetReader::Status::Cancelled);
    EXPECT_FALSE(reader->copyNextBuffer(&buffer, 1024));
}

TEST(ReaderDecode, RangesReachingPastTheEndStopAtTheEnd)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("short.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(path, {1.0, 44100, 2, 440.0, 0.5}));
    struct Case {
        MediaTimeRange range;
        qint64 frames;
    };
    // Half a second is left after 0.5 s, hence 22050 frames of the 2 seconds asked for. A start
    // past the end gives nothing. A range of length zero also gives nothing, unlike the default
    // range {}, which means the whole file. The empty cases must still end as Completed, not as
    // failures.
    for (const Case& c : {Case{MediaTimeRange(MediaTime(1, 2), MediaTime(2, 1)), 22050},
                          Case{MediaTimeRange(MediaTime(3, 1), MediaTime(1, 1)), 0},
                          Case{MediaTimeRange(MediaTime(0, 1), MediaTime(0, 1)), 0}}) {
        std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, c.range}}, {44100, 2, SampleFormat::Float32});
        ASSERT_TRUE(reader);
        const Decoded d = readAll(*reader);
        EXPECT_EQ(d.status, AssetReader::Status::Completed) << d.error.localizedFailureReason().toStdString();
        EXPECT_EQ(d.frames, c.frames) << c.range.start.description().toStdString();
    }
}
