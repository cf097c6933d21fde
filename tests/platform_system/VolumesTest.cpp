/*
 * Checks what is reported about the volume under a path: its statistics, its root, whether its
 * type is native or a network one, and its display name. ScopedVolume lays a declared volume over
 * a temporary folder until the scope ends, so types such as vfat or nfs need no real mount.
 * Statistics require an existing item, while the root of a volume can be told from the path's
 * text.
 */
#include "platform/system/Volumes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using platform::FileSystemStatistics;
using platform::ScopedVolume;
using platform::Volumes;

namespace {

// Builds the statistics for a ScopedVolume. The fields not set here, such as the sizes, keep their
// defaults, and every declared volume has the same device name, so tests tell them apart by type
// and mount point.
FileSystemStatistics declared(const QString& root, const QString& type, bool local = true)
{
    FileSystemStatistics s;
    s.typeName = type;
    s.mountPoint = root;
    s.device = QStringLiteral("/dev/sdz1");
    s.isLocal = local;
    return s;
}

} // namespace

TEST(Volumes, RootOfTheSystemHasATypeAndIsItsOwnMountPoint)
{
    // Starts at a value that is not success, so the check for 0 proves that a successful call
    // writes the error number too.
    int err = -1;
    const auto s = Volumes::statisticsOfPath(QStringLiteral("/"), &err);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(s->typeName.isEmpty());
    EXPECT_EQ(s->mountPoint, QStringLiteral("/"));
    EXPECT_GT(s->totalBytes, 0u);
}

TEST(Volumes, MissingItemFailsWithItsErrorNumber)
{
    // Starts at 0, so ENOENT can only have come from the failed call.
    int err = 0;
    EXPECT_FALSE(Volumes::statisticsOfPath(QStringLiteral("/no/such/folder/here"), &err).has_value());
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(Volumes::statisticsOfPath(QString(), &err).has_value());
}

TEST(Volumes, DeclaredVolumeAnswersForItsItemsOnly)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("STICK"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/inner")));
    {
        // From here the folder counts as a mounted stick. An item inside it must answer with the
        // folder as mount point, not with its own path.
        ScopedVolume stick(declared(root, QStringLiteral("vfat")));
        const auto inner = Volumes::statisticsOfPath(root + QStringLiteral("/inner"));
        ASSERT_TRUE(inner.has_value());
        EXPECT_EQ(inner->typeName, QStringLiteral("vfat"));
        EXPECT_EQ(inner->mountPoint, root);
        EXPECT_EQ(inner->device, QStringLiteral("/dev/sdz1"));
        // A sibling folder that merely shares the name's beginning is not on the volume.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("2")));
        // "STICK2" begins with "STICK", so comparing bare prefixes would put it on the volume; the
        // match has to end at a path separator.
        const auto sibling = Volumes::statisticsOfPath(root + QStringLiteral("2"));
        ASSERT_TRUE(sibling.has_value());
        EXPECT_NE(sibling->typeName, QStringLiteral("vfat"));
        // Not existing yet: only the volume root by path can tell.
        EXPECT_FALSE(Volumes::statisticsOfPath(root + QStringLiteral("/new.m4b")).has_value());
        EXPECT_EQ(Volumes::volumeRootOfPath(root + QStringLiteral("/new.m4b")), root);
        EXPECT_TRUE(Volumes::mountPoints().contains(root));
    }
    // The declaration ended with the block, but the folder still exists. The lookup therefore
    // succeeds and can be dereferenced, now with the type of the real file system below.
    EXPECT_NE(Volumes::statisticsOfPath(root)->typeName, QStringLiteral("vfat"));
    EXPECT_FALSE(Volumes::mountPoints().contains(root));
}

TEST(Volumes, DeepestDeclaredVolumeWins)
{
    QTemporaryDir dir;
    const QString outer = dir.filePath(QStringLiteral("net"));
    const QString inner = outer + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(inner));
    // The path net/disk lies below both declared roots and must get the deeper one, exfat. The
    // path net lies below the outer one alone, whose non-local flag must come through as well.
    ScopedVolume a(declared(outer, QStringLiteral("nfs4"), false));
    ScopedVolume b(declared(inner, QStringLiteral("exfat")));
    EXPECT_EQ(Volumes::statisticsOfPath(inner)->typeName, QStringLiteral("exfat"));
    EXPECT_EQ(Volumes::statisticsOfPath(outer)->typeName, QStringLiteral("nfs4"));
    EXPECT_FALSE(Volumes::statisticsOfPath(outer)->isLocal);
}

TEST(Volumes, VanishedVolumeFailsForEveryItemBelowIt)
{
    QTemporaryDir dir;
    // The second argument is the error that lookups on this volume fail with. The folder itself
    // exists, so the failure comes from the declaration and not from a missing item.
    ScopedVolume gone(declared(dir.path(), QStringLiteral("nfs")), ESTALE);
    int err = 0;
    EXPECT_FALSE(Volumes::statisticsOfPath(dir.path(), &err).has_value());
    EXPECT_EQ(err, ESTALE);
    EXPECT_FALSE(Volumes::statisticsOfPath(dir.path() + QStringLiteral("/a/b"), &err).has_value());
}

TEST(Volumes, StatisticsFollowSymbolicLinks)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("vol"));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QFile::link(root, dir.filePath(QStringLiteral("link"))));
    ScopedVolume v(declared(root, QStringLiteral("xfs")));
    // By its text the link lies beside the volume, not below it; only following it to "vol" leads
    // to xfs.
    EXPECT_EQ(Volumes::statisticsOfPath(dir.filePath(QStringLiteral("link")))->typeName, QStringLiteral("xfs"));
}

namespace {

struct RootCase {
    const char* path;
    const char* root;
};
// GoogleTest finds this by argument-dependent lookup and prints the path in a failure instead of
// the raw bytes of the struct.
void PrintTo(const RootCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
class VolumeRootByPath : public ::testing::TestWithParam<RootCase> {};

} // namespace

TEST_P(VolumeRootByPath, IsJudgedFromTheTextAlone)
{
    EXPECT_EQ(Volumes::volumeRootOfPath(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().root));
}

// An empty or relative path falls back to "/". Below the volumes folder, spelled with either case,
// the root is the first two components as they were written. The path is cleaned first:
// "/Volumes//Disk/../Disk/x" becomes "/Volumes/Disk/x", which gives "/Volumes/Disk".
INSTANTIATE_TEST_SUITE_P(Cases, VolumeRootByPath,
                         ::testing::Values(RootCase{"/", "/"}, RootCase{"", "/"}, RootCase{"relative/path", "/"},
                                           RootCase{"/Volumes", "/Volumes"},
                                           RootCase{"/Volumes/Disk", "/Volumes/Disk"},
                                           RootCase{"/volumes/Backup Disk/a/b.m4b", "/volumes/Backup Disk"},
                                           RootCase{"/Volumes//Disk/../Disk/x", "/Volumes/Disk"}));

namespace {

// Native and network are separate answers, and all four combinations occur in the table: ext4 is
// native only, nfs network only, afpfs both and vfat neither.
struct TypeCase {
    const char* type;
    quint32 subtype;
    bool native;
    bool network;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.type << '/' << c.subtype; }
class FileSystemKinds : public ::testing::TestWithParam<TypeCase> {};

} // namespace

TEST_P(FileSystemKinds, AreNativeOrNot)
{
    const QString type = QString::fromUtf8(GetParam().type);
    EXPECT_EQ(Volumes::isNativeFileSystem(type, GetParam().subtype), GetParam().native) << GetParam().type;
    EXPECT_EQ(Volumes::isNetworkFileSystem(type), GetParam().network) << GetParam().type;
}

// The subtype varies for smbfs alone: 4 and 6 count as native, while 0, 2 and 5 do not. It never
// changes the network answer, which is asked by type name only.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSystemKinds,
    ::testing::Values(TypeCase{"ext2", 0, true, false}, TypeCase{"ext3", 0, true, false}, TypeCase{"ext4", 0, true, false},
                      TypeCase{"xfs", 0, true, false}, TypeCase{"btrfs", 0, true, false}, TypeCase{"f2fs", 0, true, false},
                      TypeCase{"zfs", 0, true, false}, TypeCase{"tmpfs", 0, true, false},
                      TypeCase{"overlay", 0, true, false}, TypeCase{"apfs", 0, true, false},
                      TypeCase{"hfs", 0, true, false}, TypeCase{"afpfs", 0, true, true},
                      TypeCase{"smbfs", 4, true, true}, TypeCase{"smbfs", 6, true, true},
                      TypeCase{"smbfs", 0, false, true}, TypeCase{"smbfs", 2, false, true},
                      TypeCase{"smbfs", 5, false, true}, TypeCase{"msdos", 0, false, false},
                      TypeCase{"vfat", 0, false, false}, TypeCase{"exfat", 0, false, false},
                      TypeCase{"ntfs", 0, false, false}, TypeCase{"ntfs3", 0, false, false},
                      TypeCase{"fuseblk", 0, false, false}, TypeCase{"nfs", 0, false, true},
                      TypeCase{"nfs4", 0, false, true}, TypeCase{"cifs", 0, false, true},
                      TypeCase{"fuse.sshfs", 0, false, true}, TypeCase{"", 0, false, false}));

TEST(Volumes, FormatDescriptions)
{
    // Known types get a readable name. An unknown one is shown as it stands, so the text is empty
    // only when there is no type to show.
    EXPECT_EQ(Volumes::formatDescription(QStringLiteral("vfat")), QStringLiteral("MS-DOS (FAT)"));
    EXPECT_EQ(Volumes::formatDescription(QStringLiteral("ext4")), QStringLiteral("Linux ext4"));
    EXPECT_EQ(Volumes::formatDescription(QStringLiteral("weirdfs")), QStringLiteral("weirdfs"));
    EXPECT_TRUE(Volumes::formatDescription(QString()).isEmpty());
}
