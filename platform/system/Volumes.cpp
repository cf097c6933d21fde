/*
 * Answers which volume a path lies on and what that volume is like, by matching the path against
 * mount points and keeping the deepest that contains it. statisticsOfPath() examines the item
 * itself and follows links, while volumeRootOfPath() works on the path's text alone. Both take the
 * kernel's mount table together with the declared volumes, which are the only state kept between
 * calls. The type name found for a mount then decides whether it counts as local, and the type
 * queries at the end use the same names.
 */
#include "platform/system/Volumes.h"

#include "platform/system/Declarations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/statvfs.h>

namespace platform {

namespace {

struct MountEntry {
    QString mountPoint;
    QString typeName;
    QString device;
};

Declarations<Volumes::Declaration> g_declared;

QList<Volumes::Declaration> declaredVolumes() { return g_declared.all(); }

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three more bytes must follow the backslash, so an escape cut short is copied as it
        // stands. "MY\040DISK" reads 040 as 32, a blank, and gives "MY DISK".
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            // Three octal digits reach 777, which is 511 and no byte; such a sequence stays
            // literal.
            if (ok && value >= 0 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Decoded only once all bytes are together, since a character of several bytes would break if
    // converted byte by byte.
    return QString::fromUtf8(out);
}

// proc(5): "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
QList<MountEntry> readMountTable()
{
    // Stays empty when the table cannot be opened; statisticsOfPath() then falls back on
    // QStorageInfo.
    QList<MountEntry> entries;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the "-" varies, so type and device are counted from
        // it. In the line above it is field 7, giving "ext3" (8) and "/dev/root" (9); without
        // optional fields it is field 6, the lowest accepted. The empty piece after the last
        // newline fails these checks and is skipped.
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || separator < 6 || separator + 2 >= fields.size())
            continue;
        entries.append({unescapeMountField(fields[4]), QString::fromUtf8(fields[separator + 1]),
                        unescapeMountField(fields[separator + 2])});
    }
    return entries;
}

// Compares whole components: "/mnt/ab" is not inside "/mnt/a". Past the equality test a matching
// path is longer than the root, so at() stays in range. "/" needs its own case because the
// character after it is already part of a name. Both arguments must be cleaned, without a trailing
// slash.
bool pathIsInside(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == root || (path.startsWith(root) && path.at(root.size()) == u'/');
}

// Works on the text only: "." and ".." are folded and links are not followed. An empty path stays
// empty instead of turning into the current directory.
QString cleanAbsolute(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// Resolves every link, so the item has to exist; an empty result means failure, with the reason in
// errno, which statisticsOfPath() passes on.
QString canonical(const QString& path)
{
    char buffer[PATH_MAX];
    const QByteArray native = QFile::encodeName(path);
    if (!::realpath(native.constData(), buffer))
        return {};
    return QFile::decodeName(QByteArray(buffer));
}

// Each name in by-uuid is a UUID that links to its device. Both sides are resolved before
// comparing, as the mounted device may itself be named through a link. Sources outside /dev, such
// as "tmpfs" or "server:/export", have no entry there and give an empty string.
QString uuidOfDevice(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return {};
    const QString target = canonical(device);
    if (target.isEmpty())
        return {};
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    const QStringList names = byUuid.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (canonical(byUuid.filePath(name)) == target)
            return name;
    return {};
}

const QHash<QString, QString>& descriptions()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("apfs"), QStringLiteral("APFS")},
        {QStringLiteral("hfs"), QStringLiteral("Mac OS Extended")},
        {QStringLiteral("hfsplus"), QStringLiteral("Mac OS Extended")},
        {QStringLiteral("ext2"), QStringLiteral("Linux ext2")},
        {QStringLiteral("ext3"), QStringLiteral("Linux ext3")},
        {QStringLiteral("ext4"), QStringLiteral("Linux ext4")},
        {QStringLiteral("xfs"), QStringLiteral("XFS")},
        {QStringLiteral("btrfs"), QStringLiteral("Btrfs")},
        {QStringLiteral("f2fs"), QStringLiteral("F2FS")},
        {QStringLiteral("zfs"), QStringLiteral("ZFS")},
        {QStringLiteral("tmpfs"), QStringLiteral("Memory (tmpfs)")},
        {QStringLiteral("overlay"), QStringLiteral("Overlay")},
        {QStringLiteral("msdos"), QStringLiteral("MS-DOS (FAT)")},
        {QStringLiteral("vfat"), QStringLiteral("MS-DOS (FAT)")},
        {QStringLiteral("exfat"), QStringLiteral("ExFAT")},
        {QStringLiteral("ntfs"), QStringLiteral("Windows NT File System (NTFS)")},
        {QStringLiteral("ntfs3"), QStringLiteral("Windows NT File System (NTFS)")},
        {QStringLiteral("fuseblk"), QStringLiteral("FUSE block device")},
        {QStringLiteral("iso9660"), QStringLiteral("ISO 9660")},
        {QStringLiteral("udf"), QStringLiteral("Universal Disk Format (UDF)")},
        {QStringLiteral("nfs"), QStringLiteral("NFS")},
        {QStringLiteral("nfs4"), QStringLiteral("NFS")},
        {QStringLiteral("cifs"), QStringLiteral("SMB (Windows file sharing)")},
        {QStringLiteral("smb3"), QStringLiteral("SMB (Windows file sharing)")},
        {QStringLiteral("smbfs"), QStringLiteral("SMB (Windows file sharing)")},
        {QStringLiteral("afpfs"), QStringLiteral("AppleShare")},
    };
    return table;
}

// What the statistics of the volume tell of its room and whether it can be written.
void takeRoom(const struct statvfs& sv, FileSystemStatistics& s)
{
    // The block counts are in units of f_frsize, not f_bsize: 1000 blocks of 4096 give 4096000
    // bytes. Widening first keeps the product from overflowing where the count is a 32-bit type.
    s.totalBytes = quint64(sv.f_blocks) * sv.f_frsize;
    // f_bavail leaves out the blocks reserved for privileged users, so this can be less than what
    // is free in all.
    s.availableBytes = quint64(sv.f_bavail) * sv.f_frsize;
    s.totalFiles = quint64(sv.f_files);
    s.availableFiles = quint64(sv.f_favail);
    s.isReadOnly = (sv.f_flag & ST_RDONLY) != 0;
}

} // namespace

// Goes from cheap to certain: declared failures first, then statvfs() and the resolved path, then
// the deepest declaration against the deepest mount. Every failure leaves through fail(), so the
// caller's error number is set whenever nullopt is returned.
std::optional<FileSystemStatistics> Volumes::statisticsOfPath(const QString& path, int* errorNumber)
{
    const auto fail = [errorNumber](int err) -> std::optional<FileSystemStatistics> {
        if (errorNumber)
            *errorNumber = err;
        return std::nullopt;
    };
    if (errorNumber)
        *errorNumber = 0;
    const QString absolute = cleanAbsolute(path);
    if (absolute.isEmpty())
        return fail(ENOENT);
    // This copy has to outlive the search below, as bestDeclared points into it.
    const QList<Declaration> declared = declaredVolumes();
    // A declared volume that has gone away fails for every path below it, whether or not it exists here.
    for (const Declaration& d : declared)
        if (d.errorNumber != 0 && pathIsInside(absolute, cleanAbsolute(d.statistics.mountPoint)))
            return fail(d.errorNumber);

    struct statvfs sv {};
    if (::statvfs(QFile::encodeName(absolute).constData(), &sv) != 0)
        return fail(errno);
    // Mount points are matched against the resolved path: a link in the home folder that leads to
    // a stick must find the stick's volume, not the home folder's.
    const QString real = canonical(absolute);
    if (real.isEmpty())
        return fail(errno ? errno : ENOENT);

    // Deepest declared volume first, then the deepest mount of the table; a declaration wins a tie.
    const Declaration* bestDeclared = nullptr;
    qsizetype bestLength = -1;
    for (const Declaration& d : declared) {
        const QString root = cleanAbsolute(d.statistics.mountPoint);
        // The declared root is resolved as well, or a root reached through a link would never
        // contain the resolved path. A root that does not exist keeps its cleaned text.
        const QString realRoot = canonical(root).isEmpty() ? root : canonical(root);
        // With the strict comparison, the first of several declarations for the same root wins.
        if (pathIsInside(real, realRoot) && realRoot.size() > bestLength) {
            bestDeclared = &d;
            bestLength = realRoot.size();
        }
    }
    const QList<MountEntry> table = readMountTable();
    const MountEntry* bestMount = nullptr;
    qsizetype mountLength = -1;
    for (const MountEntry& e : table) {
        // Later entries stack on earlier ones at the same mount point, so ">=" keeps the top one.
        if (pathIsInside(real, e.mountPoint) && e.mountPoint.size() >= mountLength) {
            bestMount = &e;
            mountLength = e.mountPoint.size();
        }
    }
    // A real mount below a declared root still wins: with "/media/a" (8 characters) declared and
    // "/media/a/b" (10) mounted, a path under b belongs to the mount. Without any match
    // bestDeclared is null and the mount is used.
    if (bestDeclared && bestLength >= mountLength) {
        FileSystemStatistics s = bestDeclared->statistics;
        s.mountPoint = cleanAbsolute(s.mountPoint);
        // Only both sizes at zero count as not declared and are filled from the real folder; a
        // declared total with nothing available stays, and so can stand for a full volume.
        if (s.totalBytes == 0 && s.availableBytes == 0)
            takeRoom(sv, s);
        s.isReadOnly = s.isReadOnly || (sv.f_flag & ST_RDONLY) != 0;
        return s;
    }
    FileSystemStatistics s;
    takeRoom(sv, s);
    if (bestMount) {
        s.typeName = bestMount->typeName;
        s.mountPoint = bestMount->mountPoint;
        s.device = bestMount->device;
    } else {
        // No readable mount table: Qt's own view of the volume.
        const QStorageInfo storage(real);
        s.typeName = QString::fromUtf8(storage.fileSystemType());
        s.mountPoint = storage.rootPath().isEmpty() ? QStringLiteral("/") : storage.rootPath();
        s.device = QString::fromUtf8(storage.device());
    }
    // Needs the type name, and the UUID below needs the device, so both come after the two
    // branches that fill them in.
    s.isLocal = !isNetworkFileSystem(s.typeName);
    s.volumeUUID = uuidOfDevice(s.device);
    return s;
}

// Compares text with text, so a path through a link is judged by where the link stands, not by
// where it leads.
QString Volumes::volumeRootOfPath(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("/");
    const QString absolute = QDir::cleanPath(path);
    const QStringList components = absolute.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return QStringLiteral("/");
    // "/" is the answer when nothing deeper matches; the strict comparison below lets only longer
    // roots replace it.
    QString best = QStringLiteral("/");
    for (const QString& root : mountPoints()) {
        const QString cleaned = QDir::cleanPath(root);
        if (pathIsInside(absolute, cleaned) && cleaned.size() > best.size())
            best = cleaned;
    }
    // Reached with "/" only when no deeper mount matched. The first component matches in any case
    // but keeps its spelling: "/volumes/Stick/a" gives "/volumes/Stick", while "/volumes" alone
    // gives "/Volumes".
    if (best == QLatin1String("/") && components.first().compare(QLatin1String("Volumes"), Qt::CaseInsensitive) == 0)
        return components.size() == 1 ? QStringLiteral("/Volumes") : u'/' + components[0] + u'/' + components[1];
    return best;
}

// A mount point appears more than once when mounts are stacked or a declaration repeats it, and
// declared roots come last. Callers that need the deepest one must compare lengths, as
// volumeRootOfPath() does.
QStringList Volumes::mountPoints()
{
    QStringList roots;
    for (const MountEntry& e : readMountTable())
        roots.append(e.mountPoint);
    for (const Declaration& d : declaredVolumes())
        roots.append(cleanAbsolute(d.statistics.mountPoint));
    return roots;
}

// Independent of isNetworkFileSystem(): "afpfs" is in both lists. For "smbfs" the mask clears bit
// 1, so 4 and 6 both become 4 and pass, while 5 stays 5 and the default 0 stays 0, and both fail.
bool Volumes::isNativeFileSystem(const QString& typeName, quint32 subtype)
{
    static const QStringList native{QStringLiteral("ext2"), QStringLiteral("ext3"), QStringLiteral("ext4"),
                                    QStringLiteral("xfs"), QStringLiteral("btrfs"), QStringLiteral("f2fs"),
                                    QStringLiteral("zfs"), QStringLiteral("tmpfs"), QStringLiteral("overlay"),
                                    QStringLiteral("apfs"), QStringLiteral("hfs"), QStringLiteral("hfsplus"),
                                    QStringLiteral("afpfs")};
    if (native.contains(typeName))
        return true;
    // SMB served by an Apple system: subtypes 4 and 6 differ only in bit 1.
    return typeName == QLatin1String("smbfs") && (subtype & ~quint32(2)) == 4;
}

// Names are compared exactly, so a FUSE file system counts as a network one only if its full
// "fuse." name is listed; an unknown type counts as local.
bool Volumes::isNetworkFileSystem(const QString& typeName)
{
    static const QStringList network{
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("afpfs"), QStringLiteral("ncpfs"), QStringLiteral("9p"),
        QStringLiteral("afs"), QStringLiteral("ceph"), QStringLiteral("glusterfs"), QStringLiteral("lustre"),
        QStringLiteral("davfs"), QStringLiteral("webdav"), QStringLiteral("coda"), QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"), QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.ceph")};
    return network.contains(typeName);
}

QString Volumes::formatDescription(const QString& typeName)
{
    if (typeName.isEmpty())
        return {};
    // A type without an entry is shown under its own name, so a new file system still gets a
    // readable answer.
    return descriptions().value(typeName, typeName);
}

// Queries fetch the declarations anew on every call and cache no result. The identifier is the
// only handle for removal, so the caller has to keep it.
quint64 Volumes::declare(const Declaration& declaration) { return g_declared.add(declaration); }

void Volumes::removeDeclaration(quint64 identifier) { g_declared.remove(identifier); }

} // namespace platform
