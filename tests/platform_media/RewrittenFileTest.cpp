// What is worked out of a file once (its timing, its packet places, its pieces) is kept while the file
// is the same: a file rewritten in place with another content of the same size, its modification time
// put back as a tag editor or "cp -p" puts it, is read again.
#include "platform/media/Asset.h"
#include "platform/media/FileResultCache.h"

#include "support/AudioFixtures.h"
#include "support/OtherProgramChanges.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// 16000 bytes of samples either way: 1 s of mono, or 0.5 s of stereo, at 8 kHz.
AudioFixtures::Tone voice(int channels)
{
    AudioFixtures::Tone tone;
    tone.sampleRate = 8000;
    tone.channels = channels;
    tone.seconds = 1.0 / channels;
    return tone;
}

TEST(RewrittenFile, ItsAudioIsTimedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(path, voice(1)));
    const std::shared_ptr<Asset> before = Asset::open(path);
    ASSERT_TRUE(before);
    EXPECT_NEAR(before->duration().seconds(), 1.0, 0.001);

    const QByteArray stereo = AudioFixtures::toneWavData(voice(2));
    ASSERT_EQ(stereo.size(), QFile(path).size());
    ASSERT_TRUE(OtherProgramChanges::rewriteKeepingItsDate(path, stereo));
    const std::shared_ptr<Asset> after = Asset::open(path);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->duration().seconds(), 0.5, 0.001) << "the timing of the file as it was stands for it";
}

struct Worked {
    QList<int> places; // what the cache counts of a result
    int run = 0;
};

TEST(RewrittenFile, WhatWasWorkedOutOfItIsWorkedOutAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'a')) == 4096);
    file.close();
    media_detail::FileResultCache<Worked> cache(4, 100);
    int runs = 0;
    const auto work = [&] { return std::make_shared<const Worked>(Worked{{}, ++runs}); };
    EXPECT_EQ(cache.get(path, QFileInfo(path), work)->run, 1);
    EXPECT_EQ(cache.get(path, QFileInfo(path), work)->run, 1) << "an unchanged file is worked out once";
    ASSERT_TRUE(OtherProgramChanges::rewriteKeepingItsDate(path, QByteArray(4096, 'b')));
    EXPECT_EQ(cache.get(path, QFileInfo(path), work)->run, 2);
}

} // namespace
