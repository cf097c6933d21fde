/*
 * Checks which alert sounds are offered and how one is played. The list tests build small folder
 * trees of real tone files and compare the paths returned for the system, local and user folders.
 * The playing tests go through the player that belongs to the calling thread and read back its
 * volume and source. The alert volume comes from the user defaults, which outlive a single test,
 * so the test that changes it removes the value before and after.
 */
#include "shell/QKSoundPlay.h"
#include "platform/core/UserDefaults.h"
#include "support/AudioFixtures.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using AudioFixtures::writeToneWav;
using platform::UserDefaults;

namespace {

const QString kVolumeKey = QStringLiteral("com.apple.sound.beep.volume");

class SoundList : public testing::Test {
protected:
    QString folder(const QString& name) { return m_root.path() + QLatin1Char('/') + name; }
    // Creates the parent folders and a tone file at a path relative to the root, and returns the
    // full path. A failed write is recorded as a test failure, but the path is still returned.
    QString sound(const QString& relative)
    {
        const QString path = m_root.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeToneWav(path));
        return path;
    }
    QTemporaryDir m_root;
};

} // namespace

// Seven sounds go in and five come out: local/glass.WAV replaces system/Glass.wav, and
// user/bell.wav replaces the Bell.wav two folders down in system. Names therefore match without
// regard to case, extension included, and subfolders are searched too. The text file is left out.
TEST_F(SoundList, LaterFoldersReplaceSameNamesAndTheListIsInFinderOrder)
{
    sound(QStringLiteral("system/freedesktop/stereo/Bell.wav"));
    sound(QStringLiteral("system/Glass.wav"));
    sound(QStringLiteral("system/Track 10.wav"));
    sound(QStringLiteral("system/Track 2.wav"));
    const QString localGlass = sound(QStringLiteral("local/glass.WAV"));
    const QString userBell = sound(QStringLiteral("user/bell.wav"));
    const QString userNew = sound(QStringLiteral("user/New.wav"));
    QFile notes(folder(QStringLiteral("user/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a sound");
    notes.close();

    const QStringList list = QKAvailableAlertSoundPathsInFolders(folder(QStringLiteral("system")), folder(QStringLiteral("local")),
                                                                 folder(QStringLiteral("user")));
    // The file browser's order of the whole paths: folder by folder, numbers by value.
    EXPECT_EQ(list, (QStringList{localGlass, folder(QStringLiteral("system/Track 2.wav")),
                                 folder(QStringLiteral("system/Track 10.wav")), userBell, userNew}));
}

TEST_F(SoundList, MissingFoldersAddNothing)
{
    const QString userOnly = sound(QStringLiteral("user/Ping.wav"));
    const QString localOnly = sound(QStringLiteral("local/Chime.wav"));
    EXPECT_EQ(QKAvailableAlertSoundPathsInFolders(folder(QStringLiteral("none")), folder(QStringLiteral("local")),
                                                  folder(QStringLiteral("user"))),
              (QStringList{localOnly, userOnly}));
    // An empty folder path counts like a missing one and gives an empty list.
    EXPECT_TRUE(QKAvailableAlertSoundPathsInFolders(QString(), folder(QStringLiteral("x")), QString()).isEmpty());
}

TEST(SoundPlay, RefusesWhatIsNotAPlayableFile)
{
    EXPECT_FALSE(QKSoundPlay(QVariant()));
    EXPECT_FALSE(QKSoundPlay(QVariant(5)));
    EXPECT_FALSE(QKSoundPlay(QStringLiteral("/nonexistent/sound.wav")));
    EXPECT_FALSE(QKSoundPlayAtVolume(QDir::tempPath(), 1.0f)) << "a folder";
}

TEST(SoundPlay, PlaysAtTheAlertVolumeAndReplacesTheCurrentSound)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.wav"));
    const QString second = dir.filePath(QStringLiteral("second.wav"));
    ASSERT_TRUE(writeToneWav(first));
    ASSERT_TRUE(writeToneWav(second));

    // With nothing stored, the volume is full; removing the key first keeps an earlier value from
    // deciding the result.
    UserDefaults::standard().removeObject(kVolumeKey);
    EXPECT_EQ(QKSystemAlertVolume(), 1.0f);
    struct Case {
        QVariant stored;
        float volume;
    };
    // Stored values are held to the range 0 to 1: 1.7 plays at 1.0 and -0.2 at 0.0, while 0.5 is
    // used as it is.
    for (const Case& c : {Case{0.5, 0.5f}, Case{1.7, 1.0f}, Case{-0.2, 0.0f}}) {
        UserDefaults::standard().setObject(kVolumeKey, c.stored);
        EXPECT_FLOAT_EQ(QKSystemAlertVolume(), c.volume);
        ASSERT_TRUE(QKSoundPlay(first));
        ASSERT_NE(QKSoundPlayThePlayer(), nullptr);
        EXPECT_FLOAT_EQ(QKSoundPlayThePlayer()->audioOutput()->volume(), c.volume);
    }
    // The second sound must reuse this very object and only change its source.
    QMediaPlayer* player = QKSoundPlayThePlayer();
    ASSERT_TRUE(QKSoundPlay(second));
    EXPECT_EQ(QKSoundPlayThePlayer(), player) << "one player per thread";
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(second));
    // The loop left -0.2 stored, which would silence the sounds of later tests.
    UserDefaults::standard().removeObject(kVolumeKey);
    EXPECT_EQ(QKDefaultOutputDeviceVolume(), 1.0f);
    QKBeep();
}

TEST(SoundPlay, EachThreadHasItsOwnPlayer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeToneWav(path));
    ASSERT_TRUE(QKSoundPlay(path));
    QMediaPlayer* mainPlayer = QKSoundPlayThePlayer();
    QMediaPlayer* otherPlayer = nullptr;
    bool played = false;
    // The thread only records its results; they are compared after join(), when its writes are
    // visible here. Its player is compared by address and not used, as the thread has ended by
    // then.
    std::thread other([&] {
        played = QKSoundPlayAtVolume(path, 0.25f);
        otherPlayer = QKSoundPlayThePlayer();
    });
    other.join();
    EXPECT_TRUE(played);
    EXPECT_NE(otherPlayer, nullptr);
    EXPECT_NE(otherPlayer, mainPlayer);
    EXPECT_EQ(QKSoundPlayThePlayer(), mainPlayer);
    EXPECT_EQ(mainPlayer->source(), QUrl::fromLocalFile(path)) << "the main thread's sound goes on";
}
