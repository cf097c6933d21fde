// The fixture helpers themselves: a WAV tone written in code reads back with the independent reader.
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"

#include <gtest/gtest.h>

TEST(AssetFixtures, ToneWavReadsBackWithFfprobe)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("fixture-tone.wav"));
    // The values are seconds, sample rate, channels, frequency and amplitude.
    ASSERT_TRUE(AudioFixtures::writeToneWav(path, {1.5, 22050, 1, 1000.0, 0.5}));
    const QJsonObject info = Ffprobe::probe(path);
    const QJsonObject audio = Ffprobe::firstStream(info);
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_s16le"));
    EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("sample_rate")), 22050);
    EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("channels")), 1);
    EXPECT_NEAR(Ffprobe::formatDuration(info), 1.5, 1e-3);
    // 1.5 s at 22050 Hz gives 33075 samples, with no encoder padding to allow for in PCM.
    EXPECT_EQ(Ffprobe::decodedSampleCount(path), 33075);
}

// Covers the other way to a fixture: a tone that ffmpeg encodes with the given arguments. An empty
// path means failure, and the log then explains it.
TEST(AssetFixtures, MakeToneEncodesWithFfmpeg)
{
    QString log;
    const QString path = AudioFixtures::makeTone(QStringLiteral("fixture-tone.flac"), {QStringLiteral("-c:a"), QStringLiteral("flac")},
                                                 {1.0, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    EXPECT_EQ(Ffprobe::firstStream(Ffprobe::probe(path)).value(QStringLiteral("codec_name")).toString(), QStringLiteral("flac"));
    EXPECT_FALSE(Ffprobe::packets(path).isEmpty());
    // The pair matters: a query that gave the same answer for any name would fail one of the two
    // lines.
    EXPECT_TRUE(AudioFixtures::ffmpegHasEncoder(QStringLiteral("aac")));
    EXPECT_FALSE(AudioFixtures::ffmpegHasEncoder(QStringLiteral("no_such_encoder")));
}
