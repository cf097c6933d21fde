// Parallel encoding joined without a seam: over a table of formats, worker counts and segment shapes the
// written track holds as many access units as one serial encode, ffmpeg decodes it to the source's exact
// length, and around every join it differs from the serial encode by no more than the encoder's own
// noise elsewhere; its segments encoded one by one, in any order, and written through an input for
// packets encoded elsewhere, make the same file. Also: cancel in the middle, a failing handler, and the
// serial fallback.
#include "platform/media/Mp4Writer.h"
#include "platform/media/ParallelAacEncoder.h"
#include "support/Gstreamer.h"
#include "support/JoinQuality.h"
#include "WriterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::AacEncoder;
using platform::ParallelAacEncoder;

namespace {

enum class Signal { Speech, Sine };

// Speech-like: a drifting tone under a syllable envelope, some noise, and a click every 0.37 s so that
// block switching happens near some joins.
std::vector<qint16> source(Signal signal, qint64 frames, int channels, int rate)
{
    std::vector<qint16> pcm(size_t(frames * channels));
    quint32 noise = 12345;
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double v = 0.4 * std::sin(2 * M_PI * (440.0 + 110.0 * c) * t);
            if (signal == Signal::Speech) {
                noise = noise * 1664525u + 1013904223u;
                v = (0.3 * std::sin(2 * M_PI * (220 + 20 * std::sin(t)) * t) + 0.15 * std::sin(2 * M_PI * 1250 * t))
                        * (0.5 + 0.5 * std::sin(2 * M_PI * 4 * t))
                    + 0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
                if (std::fmod(t, 0.37) < 0.002)
                    v += 0.5 * std::sin(2 * M_PI * 3000 * t);
            }
            pcm[size_t(i * channels + c)] = qint16(std::lrint(32767.0 * std::clamp(v, -1.0, 1.0)));
        }
    }
    return pcm;
}

// Writes `pcm` as one audio track through the writer, fed in uneven pieces as a reader hands them over.
bool writeTrack(const QString& path, const AacEncoder::Settings& settings, const ParallelAacEncoder::Options& options,
                const std::vector<qint16>& pcm, qint64* packets = nullptr)
{
    platform::Mp4Writer writer(path);
    platform::Error error;
    platform::Mp4WriterInput* audio = writer.addAudioInput(settings, options, &error);
    if (!audio || !writer.startWriting(&error))
        return false;
    const qint64 frames = qint64(pcm.size()) / settings.channels;
    for (qint64 done = 0, piece = 0; done < frames; ++piece) {
        const qint64 n = std::min<qint64>(piece % 3 == 0 ? 8192 : 3001, frames - done);
        if (!audio->appendPcm(pcm.data() + done * settings.channels, n, &error))
            return false;
        done += n;
    }
    audio->markAsFinished();
    if (packets)
        *packets = audio->appendedDuration();
    return writer.finishWriting(&error);
}

struct Case {
    const char* name;
    AacEncoder::Profile profile;
    int channels;
    int sampleRate;
    int bitRate;
    int workers;
    int segmentPackets; // 0: the default length
    double seconds;
    Signal signal = Signal::Speech;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ffmpeg decodes mono HE-AAC as stereo, ready for parametric stereo: its left channel is the audio.
std::vector<qint16> leftOnly(std::vector<qint16> decoded, const Case& c)
{
    if (c.profile != AacEncoder::Profile::HeAac || c.channels != 1)
        return decoded;
    std::vector<qint16> left(decoded.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = decoded[2 * i];
    return left;
}

class ParallelEncoderTable : public testing::TestWithParam<Case> {};

TEST_P(ParallelEncoderTable, DecodesToTheSerialLengthWithJoinsWithinTheEncodersNoise)
{
    const Case& c = GetParam();
    const AacEncoder::Settings settings{c.profile, c.bitRate, c.channels, c.sampleRate};
    const qint64 frames = qint64(c.seconds * c.sampleRate) + 123; // never a whole number of access units
    const std::vector<qint16> pcm = source(c.signal, frames, c.channels, c.sampleRate);
    QTemporaryDir dir;
    const QString serialPath = dir.filePath(QStringLiteral("serial.m4a")), parallelPath = dir.filePath(QStringLiteral("parallel.m4a"));
    qint64 serialTicks = 0, parallelTicks = 0;
    ASSERT_TRUE(writeTrack(serialPath, settings, {}, pcm, &serialTicks));
    ParallelAacEncoder::Options options;
    options.workers = c.workers;
    options.segmentPackets = c.segmentPackets;
    ASSERT_TRUE(writeTrack(parallelPath, settings, options, pcm, &parallelTicks));
    EXPECT_EQ(parallelTicks, serialTicks) << "the parallel track holds another number of access units";

    // ffmpeg decodes to the end of the last access unit, GStreamer to the end of the edit list.
    const std::vector<qint16> serial = leftOnly(writertest::decodedPcm(serialPath), c);
    const std::vector<qint16> parallel = leftOnly(writertest::decodedPcm(parallelPath), c);
    EXPECT_GE(qint64(serial.size()) / c.channels, frames);
    ASSERT_EQ(parallel.size(), serial.size()) << "ffmpeg decodes another length than the serial part's";
    QString log;
    EXPECT_EQ(Gstreamer::decodedFrameCount(parallelPath, &log), Gstreamer::decodedFrameCount(serialPath, &log))
        << log.toStdString();

    const auto encoder = ParallelAacEncoder::create(settings, options);
    ASSERT_TRUE(encoder);
    const qint64 length = encoder->frameLength();
    const qint64 segment = qint64(encoder->segmentPackets()) * length;
    // Access unit k·segment is the first of a piece; it stands for the source from its start less the
    // encoder's delay, and the transform's overlap centres the seam half a frame later.
    QList<qint64> joins;
    for (qint64 start = segment; start < frames; start += segment)
        joins.append(start - encoder->encoderDelay() + length / 2);
    const JoinQuality::Report r = JoinQuality::measure(parallel, serial, pcm, c.channels, joins, 2 * length);
    RecordProperty("joins", r.joins);
    std::printf("[ %s ] %d joins: parallel-serial peak %.0f, SNR %.1f dB; serial coding noise elsewhere: peak %.0f, "
                "SNR %.1f dB (%d windows); parallel-serial elsewhere: peak %.0f, SNR %.1f dB\n",
                c.name, r.joins, r.worstJoin.peak, r.worstJoin.snrDb, r.worstElsewhere.peak, r.worstElsewhere.snrDb,
                r.windowsElsewhere, r.parallelElsewhere.peak, r.parallelElsewhere.snrDb);
    if (c.segmentPackets == 0 && c.seconds < 6.0) {
        EXPECT_EQ(r.joins, 0);
    }
    EXPECT_TRUE(r.withinBound()) << "a join differs more than the encoder's own noise elsewhere";
    // Two encodes of one signal drift apart after a join (the bit reservoir differs): at the joins they
    // differ no more than they do away from them.
    if (r.windowsElsewhere >= 20) {
        EXPECT_LE(r.worstJoin.peak, r.parallelElsewhere.peak);
        EXPECT_GE(r.worstJoin.snrDb, r.parallelElsewhere.snrDb);
    }
    if (c.workers <= 1) {
        EXPECT_EQ(parallel, serial) << "one worker encodes exactly as the serial encoder";
    }
}

const Case kCases[] = {
    {"LcMono32k_3Workers", AacEncoder::Profile::AacLc, 1, 32000, 64000, 3, 0, 30.0},
    {"LcStereo44k_8Workers", AacEncoder::Profile::AacLc, 2, 44100, 128000, 8, 0, 30.0},
    {"LcMono_1Worker", AacEncoder::Profile::AacLc, 1, 32000, 64000, 1, 0, 8.0},
    {"LcStereo_SegmentsShorterThanPreroll", AacEncoder::Profile::AacLc, 2, 44100, 96000, 3, 2, 3.0},
    {"LcMono_PartShorterThanOneSegment", AacEncoder::Profile::AacLc, 1, 22050, 32000, 8, 0, 2.0},
    {"LcMono_Sine", AacEncoder::Profile::AacLc, 1, 44100, 64000, 3, 16, 4.0, Signal::Sine},
    {"HeMono44k_3Workers", AacEncoder::Profile::HeAac, 1, 44100, 32000, 3, 0, 30.0},
    {"HeStereo48k_8Workers", AacEncoder::Profile::HeAac, 2, 48000, 64000, 8, 0, 30.0},
    {"HeStereo_1Worker", AacEncoder::Profile::HeAac, 2, 44100, 48000, 1, 0, 8.0},
    {"HeMono_SegmentsShorterThanPreroll", AacEncoder::Profile::HeAac, 1, 44100, 32000, 3, 2, 3.0},
    {"HeStereo_PartShorterThanOneSegment", AacEncoder::Profile::HeAac, 2, 44100, 48000, 8, 0, 2.0},
    {"HeMono_Sine", AacEncoder::Profile::HeAac, 1, 44100, 32000, 3, 8, 4.0, Signal::Sine},
};

INSTANTIATE_TEST_SUITE_P(Books, ParallelEncoderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The segments of the grid encoded one by one, in any order, and written in order through an input for
// packets encoded elsewhere: the very file of the encoding input fed with the PCM.
class SegmentsEncodedElsewhere : public testing::TestWithParam<Case> {};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_P(SegmentsEncodedElsewhere, MakeTheFileOfTheEncodingInput)
{
    const Case& c = GetParam();
    const AacEncoder::Settings settings{c.profile, c.bitRate, c.channels, c.sampleRate};
    const qint64 frames = qint64(c.seconds * c.sampleRate) + 123;
    const std::vector<qint16> pcm = source(c.signal, frames, c.channels, c.sampleRate);
    const ParallelAacEncoder::Options options{std::max(2, c.workers), c.segmentPackets, -1};
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QTemporaryDir dir;
    const QString encodedHere = dir.filePath(QStringLiteral("here.m4a")), encodedElsewhere = dir.filePath(QStringLiteral("elsewhere.m4a"));
    {
        platform::Mp4Writer writer(encodedHere);
        writer.setCreationTime(created);
        platform::Mp4WriterInput* audio = writer.addAudioInput(settings, options);
        ASSERT_TRUE(audio && writer.startWriting());
        ASSERT_TRUE(audio->appendPcm(pcm.data(), frames));
        audio->markAsFinished();
        ASSERT_TRUE(writer.finishWriting());
    }
    const auto encoder = ParallelAacEncoder::create(settings, options);
    ASSERT_TRUE(encoder);
    const platform::AacSegmentGrid grid = encoder->grid();
    const qint64 last = grid.lastSegment(frames);
    std::vector<platform::AacSegmentPackets> segments(size_t(last + 1));
    for (qint64 s = last; s >= 0; --s) {
        const qint64 begin = grid.begin(s), end = grid.end(s, frames);
        platform::Error error;
        ASSERT_TRUE(platform::encodeAacSegment(settings, grid, s, pcm.data() + begin * c.channels, end - begin, s == last,
                                               &segments[size_t(s)], nullptr, &error))
            << error.description().toStdString();
    }
    {
        platform::Mp4Writer writer(encodedElsewhere);
        writer.setCreationTime(created);
        platform::Mp4WriterInput* audio = writer.addEncodedAudioInput(settings);
        ASSERT_TRUE(audio && writer.startWriting());
        for (const platform::AacSegmentPackets& segment : segments) {
            const char* data = reinterpret_cast<const char*>(segment.bytes.data());
            for (const int size : segment.sizes) {
                ASSERT_TRUE(audio->appendEncodedPacket(data, size));
                data += size;
            }
        }
        audio->setEncodedSourceFrames(frames);
        EXPECT_EQ(audio->sourceFrames(), frames);
        EXPECT_EQ(audio->encoderDelay(), encoder->encoderDelay());
        audio->markAsFinished();
        ASSERT_TRUE(writer.finishWriting());
    }
    const QByteArray here = fileBytes(encodedHere);
    EXPECT_FALSE(here.isEmpty());
    EXPECT_TRUE(here == fileBytes(encodedElsewhere)) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(Books, SegmentsEncodedElsewhere, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(ParallelEncoder, CancelInTheMiddleStopsTheWorkersAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cancelled.m4a"));
    const AacEncoder::Settings settings{AacEncoder::Profile::AacLc, 128000, 2, 44100};
    constexpr qint64 kFrames = 44100 * 60; // far more than is fed before the cancel
    const std::vector<qint16> pcm = source(Signal::Speech, kFrames, 2, 44100);
    {
        platform::Mp4Writer writer(path);
        platform::Mp4WriterInput* audio = writer.addAudioInput(settings, {4, 8, -1});
        ASSERT_TRUE(audio && writer.startWriting());
        std::atomic<bool> feeding{true};
        std::atomic<qint64> fed{0};
        // What the feeder sees when its append is refused: the cancel, never a failure of its own.
        platform::Mp4Writer::Status seen = platform::Mp4Writer::Status::Unknown;
        std::thread feeder([&] {
            for (qint64 done = 0; done < kFrames && audio->appendPcm(pcm.data() + done * 2, 4096); done += 4096)
                fed = done;
            seen = writer.status();
            feeding = false;
        });
        while (feeding && fed < 44100 * 5)
            std::this_thread::yield();
        writer.cancelWriting();
        feeder.join();
        EXPECT_LT(fed.load(), kFrames - 4096) << "the feeder was not stopped";
        EXPECT_EQ(seen, platform::Mp4Writer::Status::Cancelled);
        EXPECT_EQ(writer.status(), platform::Mp4Writer::Status::Cancelled);
        EXPECT_FALSE(writer.finishWriting());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "a cancelled part left files";
}

TEST(ParallelEncoder, AHandlerThatStopsStopsTheStreamAndTheFiguresMatchOneEncoder)
{
    const AacEncoder::Settings settings{AacEncoder::Profile::HeAac, 48000, 2, 44100};
    const auto serial = AacEncoder::create(settings);
    const auto parallel = ParallelAacEncoder::create(settings, {3, 4, -1});
    ASSERT_TRUE(serial && parallel);
    EXPECT_EQ(parallel->encoderDelay(), serial->encoderDelay());
    EXPECT_EQ(parallel->frameLength(), serial->frameLength());
    EXPECT_EQ(parallel->audioSpecificConfig(), serial->audioSpecificConfig());
    EXPECT_GE(parallel->prerollPackets(), (serial->encoderDelay() + serial->frameLength() - 1) / serial->frameLength() + 1);

    const std::vector<qint16> pcm = source(Signal::Speech, 44100 * 3, 2, 44100);
    int handed = 0;
    const auto stopAfterTen = [&](const uchar*, int) { return ++handed < 10; };
    platform::Error error;
    bool ok = true;
    for (qint64 done = 0; ok && done < 44100 * 3; done += 4096)
        ok = parallel->encode(pcm.data() + done * 2, std::min<qint64>(4096, 44100 * 3 - done), stopAfterTen, &error);
    ok = ok && parallel->flush(stopAfterTen, &error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.isNull()) << "a handler's stop is no error of the encoder";
    EXPECT_EQ(handed, 10);
    EXPECT_FALSE(parallel->encode(pcm.data(), 1024, [](const uchar*, int) { return true; }));
}

} // namespace
