// Written files as independent readers see them: ffprobe, ffmpeg's decoder and mediainfo.
#include "WriterTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using writertest::Chapter;

namespace platform {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of its
// argument, not in the anonymous one below.
void PrintTo(AacEncoder::Profile p, std::ostream* os) { *os << (p == AacEncoder::Profile::HeAac ? "HE-AAC" : "AAC-LC"); }
} // namespace platform

namespace {

struct OutputCase {
    // Becomes the end of the test's name, so it must be unique in the list and hold only letters
    // and digits.
    const char* name;
    AacEncoder::Settings settings;
    double seconds;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// The exit code isn't looked at: a failed run or output that isn't JSON gives an empty object, and
// the checks on its fields then fail.
QJsonObject mediainfo(const QString& path)
{
    const auto r = writertest::run(QStringLiteral("mediainfo"), { QStringLiteral("--Output=JSON"), path });
    return QJsonDocument::fromJson(r.out).object().value(QStringLiteral("media")).toObject();
}

// mediainfo puts every track in one array and tells them apart by "@type". The first match is
// returned, or an empty object if there is none, which the chapter check relies on.
QJsonObject mediainfoTrack(const QJsonObject& media, const QString& type)
{
    for (const QJsonValue& t : media.value(QStringLiteral("track")).toArray())
        if (t.toObject().value(QStringLiteral("@type")).toString() == type)
            return t.toObject();
    return {};
}

} // namespace

class WriterOutput : public testing::TestWithParam<OutputCase> {
protected:
    QTemporaryDir dir;
};

TEST_P(WriterOutput, ReadersSeeTheSourceFormatDurationAndChapters)
{
    const OutputCase& c = GetParam();
    const AacEncoder::Settings& s = c.settings;
    const bool he = s.profile == AacEncoder::Profile::HeAac;
    // With SBR, a packet of 1024 core samples at half the rate comes out as 2048 at the full rate.
    const int frameLength = he ? 2048 : 1024;
    writertest::BookFile book;
    book.settings = s;
    // For 3 s at 44100 Hz this is 132307 frames: 129 AAC-LC frames and 211 samples, so the end of
    // the last packet has to be trimmed.
    book.frames = qint64(c.seconds * s.sampleRate) + 7; // not a multiple of any frame length
    const qint64 first = book.frames / 3;
    // The last chapter takes what the divisions by three drop, so the chapters add up to the
    // whole: 132307 gives 44102, 44102 and 44103. The dash in the second title is there to test
    // text outside ASCII.
    book.chapters = { Chapter { QStringLiteral("Opening"), first },
                      Chapter { QStringLiteral("Kapitel Zwei – Fortsetzung"), book.frames / 3 },
                      Chapter { QStringLiteral("The End"), book.frames - first - book.frames / 3 } };
    const QString path = dir.filePath(QStringLiteral("book.m4a"));
    Error error;
    ASSERT_TRUE(writertest::writeBook(path, book, &error)) << writertest::describe(error).toStdString();

    const QJsonObject probed = Ffprobe::probe(path);
    const QJsonObject audio = Ffprobe::firstStream(probed, QStringLiteral("audio"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("profile")).toString(), he ? QStringLiteral("HE-AAC") : QStringLiteral("LC"));
    // ffprobe's JSON gives the sample rate and times as strings but the channel count as a number,
    // hence the different conversions.
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString().toInt(), s.sampleRate);
    if (!(he && s.channels == 1)) { // ffmpeg decodes mono HE-AAC as stereo, ready for parametric stereo
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), s.channels);
    }

    const double source = double(book.frames) / s.sampleRate;
    // The tolerance for durations is one frame: about 23 ms for AAC-LC at 44100 Hz, 46 ms for
    // HE-AAC.
    const double frame = double(frameLength) / s.sampleRate;
    EXPECT_NEAR(audio.value(QStringLiteral("duration")).toString().toDouble(), source, frame);
    Ffprobe::expectMovieCoversAudio(probed, 3.0 * frame);
    // Brands are four characters long, so the trailing space is part of the value.
    EXPECT_EQ(probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject()
                  .value(QStringLiteral("major_brand")).toString(), QStringLiteral("M4A "));

    // The decoder, with the edit list applied, gives every source frame and less than one frame more.
    const qint64 decoded = Ffprobe::decodedSampleCount(path);
    // For 132307 source frames in AAC-LC, 132307 to 133330 decoded frames pass. Priming left in,
    // or a tail cut too early, falls outside.
    EXPECT_GE(decoded, book.frames);
    EXPECT_LT(decoded, book.frames + frameLength);

    const QJsonArray chapters = probed.value(QStringLiteral("chapters")).toArray();
    // Has to stop the test on a mismatch, because the loop indexes the book's chapters by the
    // file's count.
    ASSERT_EQ(chapters.size(), book.chapters.size());
    // Kept in whole frames and divided only for the comparison, so no rounding error builds up
    // over the chapters.
    qint64 start = 0;
    for (int i = 0; i < chapters.size(); ++i) {
        const QJsonObject ch = chapters[i].toObject();
        EXPECT_EQ(ch.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(), book.chapters[i].title);
        // One frame at 48 kHz lasts about 2.1e-5 s, so this tolerance lets the rounding of the
        // printed time through but not a chapter that is one frame off.
        EXPECT_NEAR(ch.value(QStringLiteral("start_time")).toString().toDouble(), double(start) / s.sampleRate, 1e-5);
        // Moved on between the two checks: the end of this chapter is also the start of the next.
        start += book.chapters[i].frames;
        EXPECT_NEAR(ch.value(QStringLiteral("end_time")).toString().toDouble(), double(start) / s.sampleRate, 1e-5);
    }

    const QJsonObject media = mediainfo(path);
    const QJsonObject miAudio = mediainfoTrack(media, QStringLiteral("Audio"));
    EXPECT_EQ(miAudio.value(QStringLiteral("Format")).toString(), QStringLiteral("AAC"));
    // The last number is the MPEG-4 audio object type: 2 is AAC-LC, 5 is SBR.
    EXPECT_EQ(miAudio.value(QStringLiteral("CodecID")).toString(), he ? QStringLiteral("mp4a-40-5") : QStringLiteral("mp4a-40-2"));
    EXPECT_EQ(miAudio.value(QStringLiteral("Format_AdditionalFeatures")).toString(), he ? QStringLiteral("LC SBR") : QStringLiteral("LC"))
        << QJsonDocument(miAudio).toJson().toStdString();
    // For HE-AAC this must be the full output rate, such as 44100, not the core's 22050.
    EXPECT_EQ(miAudio.value(QStringLiteral("SamplingRate")).toString().toInt(), s.sampleRate);
    // Holds for mono HE-AAC too, the case left out of the ffprobe check above.
    EXPECT_EQ(miAudio.value(QStringLiteral("Channels")).toString().toInt(), s.channels);
    EXPECT_NEAR(miAudio.value(QStringLiteral("Duration")).toString().toDouble(), source, frame);
    // mediainfo lists chapters as a track of type "Menu".
    EXPECT_FALSE(mediainfoTrack(media, QStringLiteral("Menu")).isEmpty()) << "mediainfo finds no chapters";
}

// The numbers in the settings are bit rate, channels and sample rate, as each name spells out.
INSTANTIATE_TEST_SUITE_P(
    Settings, WriterOutput,
    testing::Values(OutputCase { "AacLc64kStereo44100", { AacEncoder::Profile::AacLc, 64000, 2, 44100 }, 3.0 },
                    OutputCase { "AacLc8kMono8000", { AacEncoder::Profile::AacLc, 8000, 1, 8000 }, 2.0 },
                    OutputCase { "AacLc128kStereo48000", { AacEncoder::Profile::AacLc, 128000, 2, 48000 }, 2.0 },
                    OutputCase { "AacLc32kMono22050", { AacEncoder::Profile::AacLc, 32000, 1, 22050 }, 2.5 },
                    OutputCase { "AacLc320kStereo48000", { AacEncoder::Profile::AacLc, 320000, 2, 48000 }, 1.0 },
                    OutputCase { "HeAac64kStereo44100", { AacEncoder::Profile::HeAac, 64000, 2, 44100 }, 3.0 },
                    OutputCase { "HeAac32kStereo48000", { AacEncoder::Profile::HeAac, 32000, 2, 48000 }, 2.0 },
                    OutputCase { "HeAac10kMono16000", { AacEncoder::Profile::HeAac, 10000, 1, 16000 }, 2.0 },
                    OutputCase { "HeAac24kMono22050", { AacEncoder::Profile::HeAac, 24000, 1, 22050 }, 2.0 },
                    OutputCase { "HeAac80kStereo32000", { AacEncoder::Profile::HeAac, 80000, 2, 32000 }, 2.0 }),
    [](const testing::TestParamInfo<OutputCase>& p) { return std::string(p.param.name); });

// A tone burst at a known frame comes out of the decoder at the same frame: the priming is skipped
// exactly, not just the duration right.
class WriterAlignment : public testing::TestWithParam<AacEncoder::Profile> {};

TEST_P(WriterAlignment, DecodedAudioStartsWithTheSourcesFirstFrame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("burst.m4a"));
    const AacEncoder::Settings s { GetParam(), 64000, 2, 44100 };
    Mp4Writer writer(path);
    Mp4WriterInput* audio = writer.addAudioInput(s);
    ASSERT_TRUE(audio);
    ASSERT_TRUE(writer.startWriting());
    // The burst starts 0.1 s in, inside a packet and not at its edge: 4410 is 4 × 1024 + 314.
    const qint64 frames = 44100, burstAt = 4410;
    std::vector<qint16> pcm(size_t(frames * 2), 0);
    // At the peak the very first frame is 20000, over the threshold below. A sine would pass 12000
    // only ten frames later and blur the onset. The 2205 frames make 25 full periods.
    for (qint64 k = 0; k < 2205; ++k) // 500 Hz, starting at its peak
        pcm[size_t((burstAt + k) * 2)] = pcm[size_t((burstAt + k) * 2 + 1)] = qint16(20000 * std::cos(2 * M_PI * 500 * double(k) / 44100.0));
    ASSERT_TRUE(audio->appendPcm(pcm.data(), frames));
    ASSERT_TRUE(writer.finishWriting());
    const auto decoded = writertest::decodedPcm(path);
    // Stays -1 if nothing is loud enough, which is far from 4410 and fails the check.
    qint64 onset = -1;
    for (size_t i = 0; i < decoded.size(); ++i)
        if (std::abs(decoded[i]) > 12000) {
            // The samples are interleaved stereo, so index 8820 or 8821 is frame 4410.
            onset = qint64(i / 2);
            break;
        }
    // Two frames allow for the codec changing the waveform. Priming that was skipped wrongly by a
    // whole packet would be off by 1024 or more.
    EXPECT_NEAR(double(onset), double(burstAt), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, WriterAlignment, testing::Values(AacEncoder::Profile::AacLc, AacEncoder::Profile::HeAac),
                         [](const testing::TestParamInfo<AacEncoder::Profile>& p) {
                             // Spelled out here because PrintTo's "HE-AAC" has a hyphen, which
                             // test names can't contain.
                             return std::string(p.param == AacEncoder::Profile::HeAac ? "HeAac" : "AacLc");
                         });
