// A disc in a drive answers the file-system questions as a mounted audio CD does.
#include "foundation/TAVOFileManager_Category.h"
#include "platform/apps/AudioCDDrives.h"
#include "support/AudioCDImage.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fm = TAVOFileManager_Category;

TEST(TAVOFileManagerAudioCD, AMountedDiscIsOfTypeCddafsOnItsDrive)
{
    QTemporaryDir dir;
    const AudioCDImage image = AudioCDImage::write(dir.path(), QStringLiteral("disc"), {{30, {}}, {20, {}}});
    // The lambda below captures this list by reference, so a change to it is seen at the next poll
    // without touching the drives object.
    QStringList inDrive{image.cuePath};
    platform::AudioCDDrives drives([&] { return inDrive; }, dir.filePath(QStringLiteral("volumes")));
    drives.poll();
    ASSERT_EQ(drives.volumes().size(), 1);
    const platform::AudioCDVolume volume = drives.volumes()[0];

    EXPECT_EQ(fm::fileSystemTypeOfItemAtPath(volume.path), QStringLiteral("cddafs"));
    EXPECT_EQ(fm::fileSystemTypeOfItemAtPath(volume.files[1]), QStringLiteral("cddafs"));
    // The device answered for the volume is the cue path taken from the drive list, not a device
    // node.
    EXPECT_EQ(fm::fileSystemBSDDeviceOfItemAtPath(volume.path), image.cuePath);
    EXPECT_FALSE(fm::fileSystemTypeOfItemAtPathIsAppleNative(volume.path));
    EXPECT_EQ(fm::volumeOfItemAtPath(volume.files[0]), volume.path);

    // An empty list followed by a poll stands for taking the disc out. The poll is needed because
    // the list is read through the lambda.
    inDrive.clear();
    drives.poll();
    EXPECT_NE(fm::fileSystemTypeOfItemAtPath(dir.path()), QStringLiteral("cddafs"));
}
