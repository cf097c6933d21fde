/*
 * Asks the file manager functions about real files, links and folders in a temporary directory,
 * and about volumes the tests declare themselves. For the latter, volume() fills a
 * FileSystemStatistics, a ScopedVolume takes it, and paths at or below its mount point are then
 * queried, so the expected answers come from the declared type and flags and not from the disk
 * beneath the temporary directory. The same functions are also given missing paths, null strings
 * and a bad descriptor, which must give a plain negative, empty or zero answer.
 */
#include "foundation/QKKitUtilities.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/system/Volumes.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fm = TAVOFileManager_Category;
using platform::FileSystemStatistics;
using platform::ScopedVolume;

namespace {

// Fills the file with size bytes, so the size tests can predict totals exactly. ASSERT_TRUE needs
// a function returning void, and when it fails it leaves only this helper; the calling test runs
// on.
void writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// The UUID is left unset here, so a test that needs an identifier must fill it in before declaring
// the volume. The root becomes the mount point as given and is not created.
FileSystemStatistics volume(const QString& root, const QString& type, quint32 subtype = 0, bool local = true)
{
    FileSystemStatistics s;
    s.typeName = type;
    s.subtype = subtype;
    s.mountPoint = root;
    s.device = QStringLiteral("/dev/sdx9");
    s.isLocal = local;
    return s;
}

// GoogleTest builds a new fixture for each test, so files made in one test cannot be seen by
// another, and QTemporaryDir removes them when the fixture is destroyed.
class FileTests : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

} // namespace

TEST_F(FileTests, ExistenceAndFolders)
{
    writeFile(path("file"), 3);
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    ASSERT_TRUE(QFile::link(path("folder"), path("folderLink")));
    // The link is created although its target does not exist; it must then not pass for a folder,
    // while the link to a real folder must.
    ASSERT_TRUE(QFile::link(path("missing"), path("dangling")));
    EXPECT_TRUE(fm::fileExistsAtURL(path("file")));
    EXPECT_FALSE(fm::fileExistsAtURL(path("missing")));
    EXPECT_FALSE(fm::fileExistsAtURL(QString()));
    EXPECT_TRUE(fm::isDirectoryAtPath(path("folder")));
    EXPECT_TRUE(fm::isDirectoryAtPath(path("folderLink")));
    EXPECT_FALSE(fm::isDirectoryAtPath(path("file")));
    EXPECT_FALSE(fm::isDirectoryAtPath(path("missing")));
    EXPECT_FALSE(fm::isDirectoryAtPath(path("dangling")));
    EXPECT_FALSE(fm::isDirectoryAtPath(QString()));
    EXPECT_TRUE(fm::isCurrentFileAtURL(path("file")));
}

TEST_F(FileTests, AccessModes)
{
    writeFile(path("readonly"), 1);
    ASSERT_EQ(::chmod(QFile::encodeName(path("readonly")).constData(), 0400), 0);
    EXPECT_TRUE(fm::isAccessibleFileAtPath(path("readonly"), R_OK));
    if (::geteuid() != 0) { // root may write anything
        // With no mode given, the check asks for more than reading: a file with mode 0400 fails it
        // although R_OK alone passed above.
        EXPECT_FALSE(fm::isAccessibleFileAtPath(path("readonly")));
    }
    writeFile(path("rw"), 1);
    EXPECT_TRUE(fm::isAccessibleFileAtPath(path("rw")));
    EXPECT_FALSE(fm::isAccessibleFileAtPath(path("missing")));
    EXPECT_FALSE(fm::isAccessibleFileAtPath(QString(), F_OK));
}

TEST_F(FileTests, SameFileThroughHardLinksAndLinkedFolders)
{
    ASSERT_TRUE(QDir().mkdir(path("real")));
    writeFile(path("real/a"), 5);
    // A hard link is a second name for the same inode, so it must count as the same file. The copy
    // made below has equal contents but its own inode, so it must not.
    ASSERT_EQ(::link(QFile::encodeName(path("real/a")).constData(), QFile::encodeName(path("hard")).constData()), 0);
    ASSERT_TRUE(QFile::link(path("real"), path("via")));
    ASSERT_TRUE(QFile::copy(path("real/a"), path("copy")));
    ASSERT_TRUE(QFile::link(path("real/a"), path("symlink")));
    EXPECT_TRUE(fm::fileReferencedAtPath(path("real/a"), path("hard")));
    EXPECT_TRUE(fm::fileReferencedAtPath(path("real/a"), path("via/a")));
    EXPECT_TRUE(fm::fileReferencedByURL(path("via/a"), path("hard")));
    EXPECT_FALSE(fm::fileReferencedAtPath(path("real/a"), path("copy")));
    // A link as the last part of the path is judged as itself, so it differs from its target. A
    // linked folder earlier in the path is followed, which is why via/a matched real/a.
    EXPECT_FALSE(fm::fileReferencedAtPath(path("real/a"), path("symlink")));
    EXPECT_FALSE(fm::fileReferencedAtPath(path("real/a"), path("missing")));
    EXPECT_FALSE(fm::fileReferencedByURL(QString(), path("hard")));
    EXPECT_TRUE(QKPathsHaveSameFileNumber(path("real/a"), path("hard")));
    EXPECT_FALSE(QKPathsHaveSameFileNumber(path("real/a"), path("copy")));
}

TEST_F(FileTests, KnownCloudStorageFolders)
{
    const QString home = QKRealHomeDirectory();
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(fm::isInKnownCloudStorageLocationAtURL(home + QStringLiteral("/Dropbox/Books/a.mp3")));
    // Lower case here shows that the folder name is matched without regard to case.
    EXPECT_TRUE(fm::isInKnownCloudStorageLocationAtURL(home + QStringLiteral("/google drive/a.mp3")));
    EXPECT_TRUE(fm::isInKnownCloudStorageLocationAtURL(home + QStringLiteral("/Library/CloudStorage/x")));
    EXPECT_TRUE(fm::isInKnownCloudStorageLocationAtURL(home + QStringLiteral("/Documents/OneDrive/x")));
    EXPECT_FALSE(fm::isInKnownCloudStorageLocationAtURL(home + QStringLiteral("/Music/a.mp3")));
    // The folder name alone is not enough: the same name outside the home directory does not
    // count.
    EXPECT_FALSE(fm::isInKnownCloudStorageLocationAtURL(QStringLiteral("/Dropbox/a.mp3")));
    EXPECT_FALSE(fm::isInKnownCloudStorageLocationAtURL(QString()));
}

TEST_F(FileTests, DeclaredVolumeIsJudgedForExistingAndFutureItems)
{
    const QString root = path("USB");
    ASSERT_TRUE(QDir().mkdir(root));
    writeFile(root + QStringLiteral("/a.m4b"), 1);
    FileSystemStatistics s = volume(root, QStringLiteral("vfat"));
    s.volumeUUID = QStringLiteral("1234-ABCD");
    // A named local stays alive through the checks below; an unnamed temporary would be destroyed
    // at the end of this statement.
    ScopedVolume usb(s);
    // Neither the second file nor its parent folders exist, so these answers have to come from the
    // volume that would hold the path.
    for (const QString& p : {root + QStringLiteral("/a.m4b"), root + QStringLiteral("/not/yet/there.m4b")}) {
        EXPECT_EQ(fm::fileSystemTypeOfItemAtPath(p), QStringLiteral("vfat")) << qPrintable(p);
        EXPECT_FALSE(fm::fileSystemTypeOfItemAtPathIsAppleNative(p));
        EXPECT_TRUE(fm::volumeOfItemAtPathIsLocal(p));
        EXPECT_EQ(fm::fileSystemFormatDescriptionOfItemAtPath(p), QStringLiteral("MS-DOS (FAT)"));
        EXPECT_EQ(fm::volumeOfItemAtPath(p), root);
    }
    EXPECT_EQ(fm::fileSystemBSDDeviceOfItemAtPath(root + QStringLiteral("/a.m4b")), QStringLiteral("/dev/sdx9"));
    EXPECT_TRUE(fm::volumeOfItemAtPathHasUniqueID(root));
    // The device and the identifier do not fall back to the volume root.
    EXPECT_TRUE(fm::fileSystemBSDDeviceOfItemAtPath(root + QStringLiteral("/missing")).isEmpty());
    EXPECT_FALSE(fm::volumeOfItemAtPathHasUniqueID(root + QStringLiteral("/missing")));
    // The variant may hold a file URL or a plain path string; both must lead to the same volume.
    EXPECT_EQ(fm::fileSystemFormatDescriptionOfItemAt(QVariant(QUrl::fromLocalFile(root))), QStringLiteral("MS-DOS (FAT)"));
    EXPECT_EQ(fm::fileSystemFormatDescriptionOfItemAt(QVariant(root)), QStringLiteral("MS-DOS (FAT)"));
}

TEST_F(FileTests, NativeAndNetworkVolumes)
{
    ASSERT_TRUE(QDir().mkdir(path("smb")));
    ASSERT_TRUE(QDir().mkdir(path("nfs")));
    ASSERT_TRUE(QDir().mkdir(path("ext")));
    ScopedVolume smb(volume(path("smb"), QStringLiteral("smbfs"), 6, false));
    ScopedVolume nfs(volume(path("nfs"), QStringLiteral("nfs4"), 0, false));
    ScopedVolume ext(volume(path("ext"), QStringLiteral("ext4")));
    // Native and local are separate questions: smbfs is native but remote, nfs4 is neither, and
    // ext4 is both.
    EXPECT_TRUE(fm::fileSystemTypeOfItemAtPathIsAppleNative(path("smb")));
    EXPECT_FALSE(fm::volumeOfItemAtPathIsLocal(path("smb")));
    EXPECT_FALSE(fm::fileSystemTypeOfItemAtPathIsAppleNative(path("nfs")));
    EXPECT_FALSE(fm::volumeOfItemAtPathIsLocal(path("nfs/file")));
    EXPECT_TRUE(fm::fileSystemTypeOfItemAtPathIsAppleNative(path("ext")));
    EXPECT_TRUE(fm::volumeOfItemAtPathIsLocal(path("ext")));
}

TEST_F(FileTests, VanishedVolumeAnswersFailureAndLogs)
{
    const QString root = path("Gone");
    // The root folder is never created, and the volume is declared with an error code, so queries
    // below it have to fail with ENODEV.
    ScopedVolume gone(volume(root, QStringLiteral("exfat")), ENODEV);
    LogCapture log;
    const QString item = root + QStringLiteral("/Book/a.m4b");
    EXPECT_EQ(fm::fileSystemTypeOfItemAtPath(item), QString());
    EXPECT_FALSE(fm::fileSystemTypeOfItemAtPathIsAppleNative(item));
    EXPECT_FALSE(fm::volumeOfItemAtPathIsLocal(item));
    // The type query is logged under the volume root, not the item asked about. Text and number
    // are checked apart, so other words may stand between them.
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't stat %1 (").arg(root)));
    EXPECT_TRUE(log.contains(QStringLiteral("(%1)").arg(ENODEV)));
    // Without clearing, the device check below could be met by a message left from the earlier
    // queries.
    log.clear();
    EXPECT_EQ(fm::fileSystemBSDDeviceOfItemAtPath(item), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't stat %1 (%2)").arg(item).arg(ENODEV)));
    EXPECT_FALSE(fm::volumeOfItemAtPathHasUniqueID(item));
    EXPECT_EQ(fm::fileSystemFormatDescriptionOfItemAtURL(item), QStringLiteral("Unknown"));
}

TEST_F(FileTests, FolderSizeCountsEveryFileBelow)
{
    // A missing path and a plain file both give 0, the same as an empty folder, so a result of 0
    // does not tell these cases apart.
    EXPECT_EQ(fm::directorySizeAtPath(path("missing")), 0u);
    writeFile(path("lone"), 10);
    EXPECT_EQ(fm::directorySizeAtPath(path("lone")), 0u);
    ASSERT_TRUE(QDir().mkdir(path("empty")));
    EXPECT_EQ(fm::directorySizeAtPath(path("empty")), 0u);

    ASSERT_TRUE(QDir().mkpath(path("tree/sub/deeper")));
    quint64 expected = 0;
    // Sizes run from 0 to 44 and add up to 990. With the 4096 and 7 bytes added below, the files
    // come to 5093 before the link is counted.
    for (int i = 0; i < 45; ++i) {
        writeFile(path("tree/") + QStringLiteral("f%1").arg(i), i);
        expected += quint64(i);
    }
    writeFile(path("tree/sub/deeper/big"), 4096);
    writeFile(path("tree/.hidden"), 7);
    expected += 4096 + 7;
    // A link is counted as itself, never as the folder it points to.
    ASSERT_TRUE(QFile::link(path("tree"), path("tree/sub/loop")));
    // The size of a symbolic link is the byte length of the target path it stores, hence the
    // encoded name and not the QString length. Following this link would lead back into the tree
    // without end.
    expected += quint64(QFile::encodeName(path("tree")).size());
    EXPECT_EQ(fm::directorySizeAtPath(path("tree")), expected);

    const int fd = ::open(QFile::encodeName(path("tree/sub")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // The descriptor is open on tree/sub, so only the large file and the link count, not the
    // numbered files above it.
    EXPECT_EQ(fm::directorySizeAtFSRef(fd), 4096u + quint64(QFile::encodeName(path("tree")).size()));
    // Asked twice on purpose: reading a folder moves the position of its descriptor, and a call
    // that left it at the end would find nothing the second time. The descriptor must also stay
    // open, as the test closes it itself.
    EXPECT_EQ(fm::directorySizeAtFSRef(fd), 4096u + quint64(QFile::encodeName(path("tree")).size()));
    ::close(fd);
    EXPECT_EQ(fm::directorySizeAtFSRef(-1), 0u);
}
