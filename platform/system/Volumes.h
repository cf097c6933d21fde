#pragma once
// Volumes and file systems: what the BSD file-system statistics tell on the platform, read here from
// statfs(2), realpath(3) and /proc/self/mountinfo. Tests declare a folder to be a volume of any file system
// (or one that has gone away) with ScopedVolume, without mounting anything.
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

struct FileSystemStatistics {
    QString typeName;       // the kernel's type name: "ext4", "vfat", "nfs4", "fuseblk", or "apfs", "smbfs", ...
    quint32 subtype = 0;    // only declared volumes carry one; Linux has no file-system subtypes
    QString mountPoint;     // where the volume is mounted ("/", "/media/user/STICK")
    QString device;         // what it was mounted from ("/dev/sdb1", "server:/export", "tmpfs")
    bool isLocal = true;    // false for network file systems
    QString volumeUUID;     // the file system's UUID when it has one, else empty
    quint64 totalBytes = 0;
    quint64 availableBytes = 0; // free bytes the caller may use
    // The files it can hold in all (0: the file system sets no such bound) and the new ones the caller
    // may still make there.
    quint64 totalFiles = 0;
    quint64 availableFiles = 0;
    bool isReadOnly = false; // mounted so that nothing on it can be changed
};

class Volumes {
public:
    // The statistics of the file system that the item at `path` lies on (symbolic links followed).
    // std::nullopt when the item cannot be examined; `errorNumber` then receives the errno.
    static std::optional<FileSystemStatistics> statisticsOfPath(const QString& path, int* errorNumber = nullptr);

    // The volume a path belongs to, judged from its text and the mount table only (nothing at the path
    // is examined): the deepest mount point that contains the cleaned absolute path. Relative paths and
    // paths of fewer than two components give "/". A path below "/Volumes/<name>" that no deeper mount
    // covers is judged to be on "/Volumes/<name>" ("/Volumes" itself for exactly that path).
    static QString volumeRootOfPath(const QString& path);

    // Every mount point of the mount table (declared test volumes included), in table order.
    static QStringList mountPoints();

    // Native file systems: the ones that keep names, permissions and attributes as the program relies
    // on (ext2/3/4, xfs, btrfs, f2fs, zfs, tmpfs, overlay, and "apfs", "hfs", "afpfs"); "smbfs" counts
    // only with subtype 4 or 6. FAT, exFAT, NTFS and network file systems are not native.
    static bool isNativeFileSystem(const QString& typeName, quint32 subtype = 0);
    static bool isNetworkFileSystem(const QString& typeName);
    // A readable name of a file-system type ("Linux ext4", "MS-DOS (FAT)"); empty for an empty type.
    static QString formatDescription(const QString& typeName);

    struct Declaration {
        FileSystemStatistics statistics; // statistics.mountPoint is the declared volume's root
        int errorNumber = 0;             // non-zero: every query below the root fails with this errno
    };
    // Used by ScopedVolume; answers an identifier for removal.
    static quint64 declare(const Declaration& declaration);
    static void removeDeclaration(quint64 identifier);
};

// Declares, while it lives, that the folder `statistics.mountPoint` is the root of a volume with these
// statistics (or, with an error number, a volume whose items can no longer be examined).
class ScopedVolume {
public:
    explicit ScopedVolume(const FileSystemStatistics& statistics, int errorNumber = 0)
        : m_id(Volumes::declare({statistics, errorNumber})) {}
    ~ScopedVolume() { Volumes::removeDeclaration(m_id); }
    ScopedVolume(const ScopedVolume&) = delete;
    ScopedVolume& operator=(const ScopedVolume&) = delete;
private:
    quint64 m_id;
};

} // namespace platform
