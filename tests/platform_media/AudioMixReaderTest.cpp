/*
 * Checks that tracks are mixed into one float stream by adding samples, filling up shorter tracks
 * and limiting the result to full scale. tone() writes 8000 Hz mono WAV files into a temporary
 * directory, a mix is created over them and started, and readAll() drains it into a frame count
 * and a peak. Each test declares its directory before the mix, so the files outlive the reader
 * that uses them.
 */
#include "platform/media/AudioMixReader.h"
#include "support/AudioFixtures.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using platform::AssetReader;
using platform::AudioMixReader;
using platform::AudioSegment;

namespace {

struct Mixed {
    qint64 frames = 0;
    float peak = 0;
};

// Works for 8000 Hz mono Float32 mixes only: the rate is fixed in the time check, and one sample
// is read per frame.
Mixed readAll(AudioMixReader& mix)
{
    Mixed out;
    platform::PcmBuffer buffer;
    while (mix.copyNextBuffer(&buffer, 1000)) {
        // Each buffer must start where the frames read so far end, so a gap or an overlap between
        // buffers fails here.
        EXPECT_EQ(buffer.presentationTime, platform::MediaTime(out.frames, 8000));
        const auto* s = reinterpret_cast<const float*>(buffer.data.constData());
        for (qint64 i = 0; i < buffer.frameCount; ++i)
            out.peak = std::max(out.peak, std::fabs(s[i]));
        out.frames += buffer.frameCount;
    }
    return out;
}

// At 400 Hz and 8000 Hz a period is 20 samples. Every tone shares this pitch, so tracks that start
// together stay in phase and their peaks add.
QString tone(const QTemporaryDir& dir, const char* name, double seconds, double amplitude)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    AudioFixtures::Tone t;
    t.seconds = seconds;
    t.sampleRate = 8000;
    t.channels = 1;
    t.frequency = 400;
    t.amplitude = amplitude;
    EXPECT_TRUE(AudioFixtures::writeToneWav(path, t));
    return path;
}

} // namespace

TEST(AudioMixReader, SumsTracksAndPadsTheShorterWithSilence)
{
    QTemporaryDir dir;
    const QString a = tone(dir, "a.wav", 1.0, 0.3);
    const QString b = tone(dir, "b.wav", 0.5, 0.3);
    // The outer list holds the tracks that sound together, the inner one the segments of a track.
    auto mix = AudioMixReader::create({{AudioSegment{a, {}, 0}}, {AudioSegment{b, {}, 0}}},
                                      {8000, 1, platform::SampleFormat::Float32});
    ASSERT_TRUE(mix);
    ASSERT_TRUE(mix->startReading());
    const Mixed m = readAll(*mix);
    // 1.0 s at 8000 Hz is 8000 frames; the second track ends after 4000 and adds nothing from
    // there on. The peak of 0.3 + 0.3 = 0.6 comes from the first half.
    EXPECT_EQ(m.frames, 8000) << "the longer track sets the length";
    EXPECT_NEAR(m.peak, 0.6, 0.02) << "two in-phase tones add up";
    // readAll() stops at the first refused buffer whatever the cause, so the status has to confirm
    // an orderly end.
    EXPECT_EQ(mix->status(), AssetReader::Status::Completed);
}

// The same file on two tracks sums to 0.8 + 0.8 = 1.6, which must come out as exactly 1.0.
TEST(AudioMixReader, ClipsAtFullScale)
{
    QTemporaryDir dir;
    const QString loud = tone(dir, "loud.wav", 0.25, 0.8);
    auto mix = AudioMixReader::create({{AudioSegment{loud, {}, 0}}, {AudioSegment{loud, {}, 0}}},
                                      {8000, 1, platform::SampleFormat::Float32});
    ASSERT_TRUE(mix);
    ASSERT_TRUE(mix->startReading());
    EXPECT_FLOAT_EQ(readAll(*mix).peak, 1.0f);
}

// Three refusals, all at creation and before any reading: no tracks, a sample format other than
// float, and a missing file. In the last case one good track does not save the mix.
TEST(AudioMixReader, RefusesWhatItCannotMix)
{
    QTemporaryDir dir;
    platform::Error error;
    EXPECT_FALSE(AudioMixReader::create({}, {8000, 1, platform::SampleFormat::Float32}, &error));
    EXPECT_FALSE(error.isNull());
    const QString a = tone(dir, "a.wav", 0.1, 0.3);
    EXPECT_FALSE(AudioMixReader::create({{AudioSegment{a, {}, 0}}}, {8000, 1, platform::SampleFormat::Int16}, &error));
    EXPECT_FALSE(AudioMixReader::create({{AudioSegment{a, {}, 0}}, {AudioSegment{dir.filePath(QStringLiteral("none.wav")), {}, 0}}},
                                        {8000, 1, platform::SampleFormat::Float32}, &error));
    // Either text may name the missing file, but one must, so that a user can tell which track
    // failed.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("none.wav"))
                || error.localizedFailureReason().contains(QStringLiteral("none.wav")))
        << error.localizedDescription().toStdString();
}
