#include "support/AudioCDImage.h"
#include "platform/apps/AudioCDDrives.h"
#include "platform/apps/AudioCDTrackFile.h"
#include "platform/apps/AudioCDTrackReader.h"
#include "platform/media/ConcurrentWork.h"
#include "platform/system/Volumes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

using namespace platform;

namespace {

class AudioCDDrivesTest : public ::testing::Test {
protected:
    QTemporaryDir images;
    QTemporaryDir volumesFolder;
    QStringList inDrives; // what the fake drive list answers
    AudioCDDrives drives{[this] { return inDrives; }, volumesFolder.path()};
    QSignalSpy mounted{&drives, &AudioCDDrives::volumeMounted};
    QSignalSpy unmounted{&drives, &AudioCDDrives::volumeUnmounted};

    AudioCDImage titled = AudioCDImage::write(images.path(), QStringLiteral("titled"),
                                              {{75, QStringLiteral("01 Prologue")}, {50, QStringLiteral("Part/Two")}, {30, {}}},
                                              QStringLiteral("My Book"));
    AudioCDImage plain = AudioCDImage::write(images.path(), QStringLiteral("plain"), {{40, {}}, {60, {}}});

    QStringList paths(const QSignalSpy& spy) const
    {
        QStringList out;
        for (const QList<QVariant>& call : spy)
            out.append(call.at(0).toString());
        return out;
    }
};

} // namespace

TEST_F(AudioCDDrivesTest, AMountedDiscIsACddafsVolumeWithItsTrackFiles)
{
    inDrives = {titled.cuePath, plain.cuePath};
    drives.poll();
    const QList<AudioCDVolume> volumes = drives.volumes();
    ASSERT_EQ(volumes.size(), 2);
    const QDir root(volumesFolder.path());
    EXPECT_EQ(paths(mounted), QStringList({root.filePath(QStringLiteral("My Book")), root.filePath(QStringLiteral("Audio CD"))}));

    const AudioCDVolume& book = volumes[0];
    EXPECT_EQ(book.name, QStringLiteral("My Book"));
    EXPECT_EQ(book.device, titled.cuePath);
    const QString p = book.path + u'/';
    EXPECT_EQ(book.files, QStringList({p + QStringLiteral("1 01 Prologue.aiff"), p + QStringLiteral("2 Part-Two.aiff"),
                                       p + QStringLiteral("3 Audio Track.aiff")}));
    EXPECT_EQ(book.fileSizes, QList<quint64>({54 + 75 * 2352, 54 + 50 * 2352, 54 + 30 * 2352}));
    EXPECT_EQ(volumes[1].files.first(), volumes[1].path + QStringLiteral("/1 Audio Track.aiff"));

    // The file-system questions answer as for a mounted audio CD.
    for (const AudioCDVolume& v : volumes) {
        EXPECT_TRUE(QFileInfo(v.path).isDir());
        const auto stats = Volumes::statisticsOfPath(v.path);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->typeName, QStringLiteral("cddafs"));
        EXPECT_EQ(stats->device, v.device);
        EXPECT_EQ(stats->mountPoint, v.path);
        EXPECT_TRUE(Volumes::mountPoints().contains(v.path));
    }
    // Track files open by path and read the disc.
    const auto location = AudioCDDrives::trackAtPath(book.files[1]);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->device, titled.cuePath);
    EXPECT_EQ(location->trackNumber, 2);
    Error error;
    auto file = AudioCDTrackFile::openPath(book.files[1], &error);
    ASSERT_TRUE(file) << qPrintable(error.localizedDescription());
    EXPECT_EQ(quint64(file->size()), book.fileSizes[1]);
    file->seek(54);
    // The first frame, big-endian as AIFF has it.
    const QByteArray& audio = titled.trackAudio[1];
    const char bigEndian[] = {audio[1], audio[0], audio[3], audio[2]};
    EXPECT_EQ(file->read(4), QByteArray(bigEndian, 4));
    EXPECT_FALSE(AudioCDTrackFile::openPath(book.path + QStringLiteral("/9 Nothing.aiff"), &error));
    EXPECT_EQ(error.code(), ENOENT);
}

TEST_F(AudioCDDrivesTest, DiscsArriveLeaveAndAreExchanged)
{
    drives.poll();
    EXPECT_TRUE(drives.volumes().isEmpty());
    inDrives = {plain.cuePath};
    drives.poll();
    ASSERT_EQ(mounted.size(), 1);
    const QString first = drives.volumes().value(0).path;
    const QString trackFile = drives.volumes().value(0).files.value(0);
    drives.poll(); // nothing changed: nothing announced
    EXPECT_EQ(mounted.size(), 1);
    EXPECT_EQ(unmounted.size(), 0);

    // Another disc in the same drive between two polls: the old one leaves, the new one arrives.
    AudioCDImage::write(images.path(), QStringLiteral("plain"), {{40, {}}, {61, {}}}, QStringLiteral("Second"));
    drives.poll();
    EXPECT_EQ(paths(unmounted), QStringList({first}));
    ASSERT_EQ(mounted.size(), 2);
    EXPECT_EQ(drives.volumes().value(0).name, QStringLiteral("Second"));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(AudioCDDrives::trackAtPath(trackFile));

    // The image goes away (the drive is empty).
    const QString second = drives.volumes().value(0).path;
    QFile::remove(plain.cuePath);
    drives.poll();
    EXPECT_EQ(paths(unmounted), QStringList({first, second}));
    EXPECT_TRUE(drives.volumes().isEmpty());
    const auto stats = Volumes::statisticsOfPath(volumesFolder.path());
    ASSERT_TRUE(stats);
    EXPECT_NE(stats->typeName, QStringLiteral("cddafs"));
}

TEST_F(AudioCDDrivesTest, DiscsOfTheSameNameGetNumberedVolumes)
{
    const AudioCDImage other = AudioCDImage::write(images.path(), QStringLiteral("other"), {{20, {}}});
    inDrives = {plain.cuePath, other.cuePath};
    drives.poll();
    ASSERT_EQ(drives.volumes().size(), 2);
    EXPECT_EQ(drives.volumes()[0].name, QStringLiteral("Audio CD"));
    EXPECT_EQ(drives.volumes()[1].name, QStringLiteral("Audio CD 1"));
}

TEST_F(AudioCDDrivesTest, ADriveBeingReadIsLeftAlone)
{
    inDrives = {plain.cuePath};
    drives.poll();
    ASSERT_EQ(mounted.size(), 1);
    const QByteArray identity = drives.volumes().value(0).disc.identity;
    {
        auto reader = AudioCDTrackReader::open(plain.cuePath, 1);
        ASSERT_TRUE(reader);
        // Were the drive examined now, the changed image would count as another disc.
        AudioCDImage::write(images.path(), QStringLiteral("plain"), {{41, {}}});
        drives.poll();
        EXPECT_EQ(unmounted.size(), 0);
        EXPECT_EQ(drives.volumes().value(0).disc.identity, identity);
        Error error;
        EXPECT_FALSE(drives.eject(drives.volumes().value(0).path, &error));
        EXPECT_EQ(error.code(), EBUSY);
        EXPECT_EQ(drives.volumes().size(), 1);
    }
    drives.poll();
    EXPECT_EQ(unmounted.size(), 1);
    EXPECT_EQ(mounted.size(), 2);
}

TEST_F(AudioCDDrivesTest, AnEjectedImageStaysOutUntilItIsInsertedAgain)
{
    inDrives = {plain.cuePath};
    drives.poll();
    const QString path = drives.volumes().value(0).path;
    Error error;
    ASSERT_TRUE(drives.eject(path, &error)) << qPrintable(error.localizedDescription());
    EXPECT_EQ(paths(unmounted), QStringList({path}));
    EXPECT_TRUE(drives.volumes().isEmpty());
    drives.poll();
    EXPECT_EQ(mounted.size(), 1);
    EXPECT_FALSE(drives.eject(path, &error));
    EXPECT_EQ(error.code(), ENOENT);

    inDrives.clear(); // taken out
    drives.poll();
    inDrives = {plain.cuePath}; // and put back
    drives.poll();
    EXPECT_EQ(mounted.size(), 2);
    EXPECT_EQ(drives.volumes().size(), 1);
}

TEST_F(AudioCDDrivesTest, PollingFindsADiscOnItsOwn)
{
    drives.startPolling(5);
    inDrives = {titled.cuePath};
    QEventLoop loop;
    QObject::connect(&drives, &AudioCDDrives::volumeMounted, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(mounted.size(), 1) << "no disc arrived";
    inDrives.clear();
    QObject::connect(&drives, &AudioCDDrives::volumeUnmounted, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(unmounted.size(), 1) << "the disc did not leave";
    drives.stopPolling();
}

TEST(AudioCDDrivesLifetime, VolumesGoAwayWithTheDrives)
{
    QTemporaryDir images;
    const AudioCDImage image = AudioCDImage::write(images.path(), QStringLiteral("d"), {{10, {}}});
    QString path;
    QString file;
    {
        AudioCDDrives drives([&] { return QStringList{image.cuePath}; });
        drives.poll();
        ASSERT_EQ(drives.volumes().size(), 1);
        path = drives.volumes()[0].path;
        file = drives.volumes()[0].files[0];
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(AudioCDTrackFile::isTrackFilePath(file));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path()));
    EXPECT_FALSE(AudioCDTrackFile::isTrackFilePath(file));
}

TEST_F(AudioCDDrivesTest, PollingWhileAnotherThreadReadsLeavesTheReadAlone)
{
    inDrives = {titled.cuePath, plain.cuePath};
    drives.poll();
    const QString file = drives.volumes().value(0).files.value(0);
    QByteArray read;
    Error error;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        auto track = AudioCDTrackFile::openPath(file, &error);
        if (track)
            read = track->readAll();
        done = true;
    });
    int polls = 0;
    while (!done || polls < 3) {
        drives.poll();
        ++polls;
    }
    reader.join();
    ASSERT_EQ(read.size(), 54 + titled.trackAudio[0].size()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(drives.volumes().size(), 2);
    EXPECT_EQ(unmounted.size(), 0);
}

// Files are opened side by side, but a disc's tracks one at a time: the drive reads one place at a time.
TEST_F(AudioCDDrivesTest, TrackFilesAreOpenedOneAtATime)
{
    inDrives = {titled.cuePath};
    drives.poll();
    ASSERT_EQ(drives.volumes().size(), 1);
    const QStringList files = {images.filePath(QStringLiteral("a.mp3")), images.filePath(QStringLiteral("b.mp3"))};
    EXPECT_EQ(fileOpeningThreads(files), std::clamp(QThread::idealThreadCount(), 1, 8));
    EXPECT_EQ(fileOpeningThreads(files + QStringList{drives.volumes().first().files.at(1)}), 1);
}
