// The preview player: what it gives its audio output is every frame of its files in order, as ffmpeg
// decodes them; files that cannot be read are left out; no output is reported, never waited for.
#include "platform/media/QueuePlayer.h"
#include "support/AudioFixtures.h"
#include "support/FakeAudioSink.h"
#include "support/Ffprobe.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using platform::QueuePlayer;

namespace {

class QueuePlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString tone(const QString& name, double seconds, int rate, int channels, double frequency)
    {
        AudioFixtures::Tone t;
        t.seconds = seconds;
        t.sampleRate = rate;
        t.channels = channels;
        t.frequency = frequency;
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(AudioFixtures::writeToneWav(path, t));
        return path;
    }
    // Plays to the end; false when the player did not stop in time.
    static bool playToEnd(QueuePlayer& player)
    {
        QString error;
        EXPECT_TRUE(player.play(&error)) << error.toStdString();
        return waitUntil([&] { return player.rate() == 0.0; });
    }

    QTemporaryDir m_dir;
    ScopedFakeAudioSink sink;
};

TEST_F(QueuePlayerTest, ThePlayedFramesAreTheFilesFramesOneAfterTheOther)
{
    const QString one = tone(QStringLiteral("one.wav"), 0.5, 8000, 1, 440);
    const QString two = tone(QStringLiteral("two.wav"), 0.3, 8000, 1, 660);
    QueuePlayer player({{one, QStringLiteral("one")}, {two, QStringLiteral("two")}});
    QSignalSpy rates(&player, &QueuePlayer::rateChanged);
    ASSERT_TRUE(playToEnd(player));
    EXPECT_EQ(rates.count(), 2); // 1, then 0 at the end of the queue
    EXPECT_EQ(sink.record->sampleRate, 8000);
    EXPECT_EQ(sink.record->channels, 1);

    QVector<float> expected = Ffprobe::decodedSamples(one, 8000, 1);
    expected += Ffprobe::decodedSamples(two, 8000, 1);
    ASSERT_EQ(expected.size(), 6400);
    ASSERT_EQ(sink.record->samples.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(sink.record->samples.at(i), expected.at(i), 1e-6) << "first difference at frame " << i;
    EXPECT_EQ(player.currentItemIndex(), -1);
}

TEST_F(QueuePlayerTest, LaterFilesAreConvertedToTheFirstFilesFormat)
{
    const QString first = tone(QStringLiteral("first.wav"), 0.25, 22050, 2, 300);
    const QString other = tone(QStringLiteral("other.wav"), 0.5, 16000, 1, 500);
    QueuePlayer player({{first, QStringLiteral("first")}, {other, QStringLiteral("other")}});
    ASSERT_TRUE(playToEnd(player));
    EXPECT_EQ(player.outputFormat().sampleRate, 22050);
    EXPECT_EQ(sink.record->channels, 2);
    // 0.25 s and 0.5 s at 22050 Hz, a frame either way for the resampling's rounding.
    EXPECT_NEAR(double(sink.record->frames()), 0.75 * 22050, 2.0);
}

TEST_F(QueuePlayerTest, FilesThatCannotBeReadAreLeftOutAndNamed)
{
    const QString one = tone(QStringLiteral("one.wav"), 0.2, 8000, 1, 440);
    const QString missing = m_dir.path() + QStringLiteral("/missing.wav");
    const QString junk = m_dir.path() + QStringLiteral("/junk.wav");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    const QString three = tone(QStringLiteral("three.wav"), 0.3, 8000, 1, 880);
    QueuePlayer player({{missing, QStringLiteral("missing")}, {one, QStringLiteral("one")},
                        {junk, QStringLiteral("junk")}, {three, QStringLiteral("three")}});
    ASSERT_TRUE(playToEnd(player));
    EXPECT_EQ(player.unplayableItems(), QStringList({QStringLiteral("missing"), QStringLiteral("junk")}));
    EXPECT_EQ(sink.record->frames(), 4000);
}

struct RefusalCase {
    const char* label;
    bool fileExists;
    bool sinkRefuses;
    const char* message;
};

class QueuePlayerRefusal : public QueuePlayerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QueuePlayerRefusal, NothingPlaysAndTheReasonIsGiven)
{
    const RefusalCase& c = GetParam();
    const QString path = c.fileExists ? tone(QStringLiteral("here.wav"), 0.2, 8000, 1, 440)
                                      : m_dir.path() + QStringLiteral("/gone.wav");
    sink.record->refuseStart = c.sinkRefuses;
    QueuePlayer player({{path, QStringLiteral("Track")}});
    QSignalSpy rates(&player, &QueuePlayer::rateChanged);
    QString error;
    EXPECT_FALSE(player.play(&error));
    EXPECT_EQ(error, QString::fromUtf8(c.message));
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(rates.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueuePlayerRefusal, ::testing::Values(
    RefusalCase{"missingFile", false, false, "The file “Track” is missing, so it cannot be played."},
    RefusalCase{"noOutput", true, true, "No audio output device is available, so the preview cannot play."}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.label); });

TEST_F(QueuePlayerTest, SeekingStartsTheCurrentFileAgainAndPauseStops)
{
    const QString one = tone(QStringLiteral("one.wav"), 0.5, 8000, 1, 440);
    const QString two = tone(QStringLiteral("two.wav"), 0.5, 8000, 1, 660);
    sink.record->capacity = 4000 + 1000; // all of the first file and a part of the second
    QueuePlayer player({{one, QStringLiteral("one")}, {two, QStringLiteral("two")}});
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(waitUntil([&] { return sink.record->capacity == 0; }));
    EXPECT_EQ(player.currentItemIndex(), 1);
    EXPECT_EQ(player.rate(), 1.0);

    sink.record->capacity = 800;
    player.seekToStartOfCurrentItem();
    ASSERT_TRUE(waitUntil([&] { return sink.record->capacity == 0; }));
    EXPECT_EQ(sink.record->starts, 2);
    const QVector<float> expected = Ffprobe::decodedSamples(two, 8000, 1);
    ASSERT_EQ(sink.record->samples.size(), 800);
    for (int i = 0; i < 800; ++i)
        ASSERT_NEAR(sink.record->samples.at(i), expected.at(i), 1e-6) << "first difference at frame " << i;

    QSignalSpy rates(&player, &QueuePlayer::rateChanged);
    player.pause();
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(rates.count(), 1);
    EXPECT_GE(sink.record->stops, 2);
}

// Whatever the machine offers, the device output answers at once: it opens, or says why not.
TEST(DeviceAudioSink, OpensOrSaysWhyNotWithoutWaiting)
{
    std::unique_ptr<platform::AudioSink> device = platform::createDeviceAudioSink();
    QString error;
    const bool opened = device->start(8000, 1, &error);
    EXPECT_TRUE(opened || !error.isEmpty());
    device->stop();
}

} // namespace
