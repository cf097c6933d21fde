/*
 * Answers questions about files, the volumes they lie on and the size of folders, using POSIX
 * calls and the platform's volume statistics. Arguments are plain paths, even where a name speaks
 * of a URL; the one taking a QVariant also accepts a QUrl and reduces it to a local path. Several
 * volume queries try the item first and then the root of its volume, so they can still answer when
 * the item itself gives no statistics. Failure shows as false, 0, an empty string or a general
 * word and not as an error, and no state is kept between calls.
 */
#include "foundation/TAVOFileManager_Category.h"

#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "platform/core/Bundle.h"
#include "platform/system/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TAVOFileManager_Category {

namespace {

// The returned bytes must outlive the pointer taken from them. Callers use constData() inside the
// same call expression, where the temporary is still alive.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The statistics of the item, else of its volume root by path; logged when both fail.
std::optional<platform::FileSystemStatistics> statisticsWithFallback(const QString& path)
{
    if (auto s = platform::Volumes::statisticsOfPath(path))
        return s;
    const QString root = volumeOfItemAtPath(path);
    // Only the second attempt records its error, so the logged code belongs to the volume root and
    // not to the item.
    int err = 0;
    if (auto s = platform::Volumes::statisticsOfPath(root, &err))
        return s;
    QKLog(QStringLiteral("Couldn't stat %@ (%s) (%i)"), root, QString::fromLocal8Bit(std::strerror(err)), err);
    return std::nullopt;
}

} // namespace

// --- File tests -----------------------------------------------------------------------------------

bool fileExistsAtURL(const QString& url)
{
    // QFileInfo::exists follows symbolic links, so a link whose target is gone counts as not
    // existing.
    return !url.isEmpty() && QFileInfo::exists(url);
}

bool isAccessibleFileAtPath(const QString& path)
{
    // Both reading and writing must be allowed; use the overload with a mode to ask for less.
    return isAccessibleFileAtPath(path, R_OK | W_OK);
}

bool isAccessibleFileAtPath(const QString& path, int mode)
{
    // access() tests with the real user ID, not the effective one, and succeeds only if every
    // requested bit is granted.
    return !path.isEmpty() && ::access(native(path).constData(), mode) == 0;
}

bool isCurrentFileAtURL(const QString& /*url*/)
{
    return true;
}

bool isDirectoryAtPath(const QString& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isInKnownCloudStorageLocationAtURL(const QString& url)
{
    const QString home = QKRealHomeDirectory();
    if (home.isEmpty() || url.isEmpty())
        return false;
    static const char* const folders[] = {"Library/Cloud Storage", "Library/CloudStorage",
                                          "Library/Group Containers/UBF8T346G9.OneDrive", "Documents/OneDrive",
                                          "Google Drive", "Dropbox", "Library/Dropbox"};
    for (const char* folder : folders) {
        // The comparison is on text alone: the path need not exist, and a link elsewhere that
        // leads into one of these folders is not recognised.
        const QString prefix = QDir(home).filePath(QString::fromLatin1(folder));
        if (url.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool fileReferencedByURL(const QString& url, const QString& isTheSameFileReferencedByURL)
{
    if (url.isEmpty() || isTheSameFileReferencedByURL.isEmpty())
        return false;
    return fileReferencedAtPath(url, isTheSameFileReferencedByURL);
}

bool fileReferencedAtPath(const QString& path, const QString& isTheSameFileReferencedAtPath)
{
    if (path.isEmpty() || isTheSameFileReferencedAtPath.isEmpty())
        return false;
    struct stat a {}, b {};
    // lstat looks at a link itself, so a link and its target are different files, while two hard
    // links to one file are the same.
    if (::lstat(native(path).constData(), &a) != 0 || ::lstat(native(isTheSameFileReferencedAtPath).constData(), &b) != 0)
        return false;
    // Inode numbers are unique only within one file system, so the device must match too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --- Volume queries ---------------------------------------------------------------------------------

QString fileSystemFormatDescriptionOfItemAt(const QVariant& pathOrURL)
{
    // toLocalFile gives an empty path for a URL that is not a file URL.
    if (pathOrURL.typeId() == QMetaType::QUrl)
        return fileSystemFormatDescriptionOfItemAtURL(pathOrURL.toUrl().toLocalFile());
    return fileSystemFormatDescriptionOfItemAtPath(pathOrURL.toString());
}

QString fileSystemFormatDescriptionOfItemAtPath(const QString& path)
{
    return fileSystemFormatDescriptionOfItemAtURL(path);
}

QString fileSystemFormatDescriptionOfItemAtURL(const QString& url)
{
    // This repeats the fallback to the volume root without the log entry, since a failure here
    // still has the localized "Unknown" to show.
    auto s = platform::Volumes::statisticsOfPath(url);
    if (!s)
        s = platform::Volumes::statisticsOfPath(volumeOfItemAtPath(url));
    if (s && !s->typeName.isEmpty())
        return platform::Volumes::formatDescription(s->typeName);
    return platform::Bundle::main().localizedString(QStringLiteral("Unknown"), QString(), QStringLiteral("QuorilKit"));
}

QString fileSystemTypeOfItemAtPath(const QString& path)
{
    const auto s = statisticsWithFallback(path);
    return s ? s->typeName : QString();
}

bool fileSystemTypeOfItemAtPathIsAppleNative(const QString& path)
{
    const auto s = statisticsWithFallback(path);
    return s && platform::Volumes::isNativeFileSystem(s->typeName, s->subtype);
}

QString fileSystemBSDDeviceOfItemAtPath(const QString& path)
{
    int err = 0;
    // There is no fallback to the volume root here: an item without statistics gives an empty
    // string.
    const auto s = platform::Volumes::statisticsOfPath(path, &err);
    if (!s) {
        QKLog(QStringLiteral("Couldn't stat %@ (%i)"), path, err);
        return {};
    }
    return s->device;
}

QString volumeOfItemAtPath(const QString& path)
{
    return platform::Volumes::volumeRootOfPath(path);
}

bool volumeOfItemAtPathHasUniqueID(const QString& path)
{
    const auto s = platform::Volumes::statisticsOfPath(path);
    return s && !s->volumeUUID.isEmpty();
}

bool volumeOfItemAtPathIsLocal(const QString& path)
{
    const auto s = statisticsWithFallback(path);
    return s && s->isLocal;
}

namespace {
QString nearestExisting(const QString& path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    // Climbs until a folder exists, so a path about to be created can be asked about: for
    // /media/disk/new/a.txt with only /media/disk present, the answer is /media/disk. The root is
    // its own parent, and the second test ends the loop there.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    return existing;
}
} // namespace

QString volumeNameOfItemAtPath(const QString& path)
{
    const QString existing = nearestExisting(path);
    const QString root = volumeOfItemAtPath(existing);
    const QString name = QFileInfo(root).fileName();
    // The root "/" has no last component, so its path serves as the name; a volume mounted at
    // /media/disk is called "disk".
    return name.isEmpty() ? QDir::toNativeSeparators(root.isEmpty() ? existing : root) : name;
}

QString readOnlyVolumeOfItemAtPath(const QString& path)
{
    const std::optional<platform::FileSystemStatistics> volume = platform::Volumes::statisticsOfPath(nearestExisting(path));
    // An empty answer means either writable or unknown.
    return volume && volume->isReadOnly ? volumeNameOfItemAtPath(path) : QString();
}

// --- Folder size ------------------------------------------------------------------------------------

quint64 directorySizeAtPath(const QString& path)
{
    if (path.isEmpty())
        return 0;
    // O_DIRECTORY makes a plain file fail here and give 0. A link given as the starting path is
    // followed, unlike links found inside the folder.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const quint64 size = directorySizeAtFSRef(fd);
    ::close(fd);
    return size;
}

quint64 directorySizeAtFSRef(int directoryDescriptor)
{
    // fdopendir takes the descriptor over, so walk a duplicate and leave the caller's open.
    const int fd = ::fcntl(directoryDescriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // The duplicate shares its read position with the caller's descriptor, so the stream is
    // rewound before reading; otherwise a second walk could start at the end and find nothing.
    DIR* dir = ::fdopendir(fd);
    // On failure the duplicate still has to be closed by hand; once the stream exists, closedir
    // closes it.
    if (!dir) {
        ::close(fd);
        return 0;
    }
    ::rewinddir(dir);
    // Adds up file lengths, not disk blocks: a 100-byte file beside a subfolder holding 50 bytes
    // gives 150. The folders' own sizes are left out, and a file with two hard links in the tree
    // counts twice.
    quint64 total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        // Not following links means a link adds its own small size and cannot lead the walk out of
        // the tree or round in a loop. An entry that vanished since it was listed is skipped.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW covers the moment since fstatat: if the folder has been replaced by a
            // link, the open fails and nothing is added.
            const int child = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                // Each level keeps two descriptors open, the child and its duplicate, until its
                // subtree is done, so very deep trees need many.
                total += directorySizeAtFSRef(child);
                ::close(child);
            }
        } else {
            // Linux files have a data fork only.
            total += quint64(st.st_size);
        }
    }
    ::closedir(dir);
    return total;
}

} // namespace TAVOFileManager_Category
