/*
 * Turns what the system's stat calls report into comparable stamps, for a path, an open descriptor
 * or a folder tree. Each way ends in stampOf, which alone marks a stamp valid. For a tree,
 * ofItemsBelow opens the top folder and addItemsBelow recurses through descriptors, filling one
 * shared hash; what cannot be opened or examined is left out without an error.
 */
#include "platform/core/FileStamp.h"

#include "platform/core/FileManager.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

qint64 nanoseconds(const struct timespec& time)
{
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.valid = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
    return stamp;
}

// Adds the items of the folder open at `folder` (closed here) under `relative`.
void addItemsBelow(int folder, const QString& relative, int depth, int depthLimit, QHash<QString, FileStamp>& items)
{
    // On success the stream owns the descriptor and closedir closes it.
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        if (!S_ISDIR(st.st_mode)) {
            items.insert(path, stampOf(st));
        } else if (depth < depthLimit) {
            // With a limit of 1, "Disc/1.mp4" is stamped but "Disc/a/1.mp4" is not. O_NOFOLLOW
            // refuses a folder replaced by a link since fstatat.
            const int inner = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                addItemsBelow(inner, path, depth + 1, depthLimit, items);
        }
    }
    ::closedir(dir);
}

} // namespace

FileStamp FileStamp::of(const QString& path, Links links)
{
    struct stat st {};
    if (path.isEmpty())
        return {};
    const QByteArray native = fileSystemRepresentation(path);
    const int result = links == Links::Follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    // Two invalid stamps are equal under operator==, yet isSameFileAs is false for them.
    return result == 0 ? stampOf(st) : FileStamp();
}

FileStamp FileStamp::ofDescriptor(int fd)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? stampOf(st) : FileStamp();
}

QHash<QString, FileStamp> FileStamp::ofItemsBelow(const QString& folder, int depthLimit)
{
    QHash<QString, FileStamp> items;
    // A final link is refused, so it gives an empty result, as a missing folder does.
    const int fd = ::open(fileSystemRepresentation(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        addItemsBelow(fd, QString(), 0, depthLimit, items);
    return items;
}

} // namespace platform
