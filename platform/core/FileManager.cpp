/*
 * Carries out file operations on Linux through system calls, and reports failures as Cocoa-style
 * errors built from errno. Copying and removing walk folders recursively without following
 * symbolic links, and a move falls back to copy and remove when a rename cannot cross file
 * systems. Descriptor reads and copies share one chunk loop, which sits on forEachChunk.
 * Whole-file writes resolve the final link first, then either write in place or fill a hidden
 * sibling and rename it over the target. No state is kept between calls, so what the steps rely on
 * is their order and an errno read before another call can change it.
 */
#include "platform/core/FileManager.h"

#include "platform/core/FaultInjection.h"
#include "platform/core/FileCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <functional>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {


// Calls the kernel directly, so no C library wrapper for renameat2 is needed. A failure is -1 with
// errno set, and the callers choose their fallback or error from that errno.
int renameFlags(const QString& from, const QString& to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, fileSystemRepresentation(from).constData(), AT_FDCWD, fileSystemRepresentation(to).constData(), flags));
}

// Writes every byte; the system error number, or 0.
int writeAll(int fd, const char* data, qint64 size)
{
    // A write may take only part of the data: with 10 bytes to go and 6 taken, the next call
    // starts at offset 6 and asks for 4. Size 0 makes no call and succeeds.
    for (qint64 done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size_t(size - done));
        if (w < 0) {
            // A signal that arrived before anything was written is no failure; the same range is
            // tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += w;
    }
    return 0;
}

// The user-namespace extended attributes travel with copies; other namespaces belong to the system.
void copyUserAttributes(int from, int to)
{
    // The first call only asks how large the name list is. Everything here is best effort: an
    // attribute that cannot be read or set is passed over, and the copy still counts as good.
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    // The list holds names each ended by a zero byte, so splitting also gives an empty last piece,
    // which the prefix test drops.
    for (const QByteArray& name : names.left(got).split('\0')) {
        if (!name.startsWith("user."))
            continue;
        const ssize_t length = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, '\0');
        const ssize_t read = ::fgetxattr(from, name.constData(), value.data(), value.size());
        // Uses the length from the second call, since the value may have shrunk after its size was
        // asked. A length of 0 is a valid, empty attribute.
        if (read >= 0)
            ::fsetxattr(to, name.constData(), value.constData(), size_t(read), 0);
    }
}

// Reads the descriptor to its end a chunk at a time, handing each chunk to `sink`, which answers 0 or the
// system error number of its own failure; `keepGoing`, when given, is asked before each chunk and ends the
// reading early when false. Answers 0 or the error number; `failedReading` tells whose it was.
int readInChunks(int fd, const std::function<int(const char*, qint64)>& sink, bool* failedReading,
                 const std::function<bool()>& keepGoing = {})
{
    // Shared by both lambdas: whichever side fails leaves its error number here. It stays 0 when
    // keepGoing ends the loop, so an early stop returns the same as a full read.
    int failure = 0;
    const auto read = [fd, &failure](char* chunk, qint64 size) -> qint64 {
        for (;;) {
            const ssize_t n = ::read(fd, chunk, size_t(size));
            if (n >= 0)
                return n;
            // Only an interrupted read is repeated; any other error is kept before returning -1,
            // which forEachChunk turns into ReadFailed.
            if (errno != EINTR) {
                failure = errno;
                return -1;
            }
        }
    };
    const ChunkedCopyEnd end = forEachChunk(qint64(1) << 20, read, [&sink, &failure](const char* chunk, qint64 size) {
        failure = sink(chunk, size);
        return failure == 0;
    }, keepGoing);
    *failedReading = end == ChunkedCopyEnd::ReadFailed;
    return failure;
}

// Sets the access and modification times of the item itself, not of a link's target. It has to
// come after the last change to the item, because writing a file or adding entries to a folder
// moves its modification time again.
void setTimes(const QString& path, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, fileSystemRepresentation(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Copies one regular file; `st` is the source's state, taken by copyTree. The target is removed
// again if any step up to closing it fails, so no partial file remains under that name.
bool copyFile(const QString& from, const QString& to, const struct stat& st, Error* error)
{
    const int in = ::open(fileSystemRepresentation(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, FileManager::fileError(false, errno, from));
        return false;
    }
    // O_EXCL refuses a name that is already taken, so the unlink further down can only concern a
    // file made here. The mode is 0600 while the data arrives, and the source's own mode is set
    // once the content is whole.
    const int out = ::open(fileSystemRepresentation(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(error, FileManager::fileError(true, errno, to));
        ::close(in);
        return false;
    }
    bool failedWriting = false;
    int failure = copyDescriptor(in, out, &failedWriting);
    if (!failure) {
        ::fchmod(out, st.st_mode & 07777);
        copyUserAttributes(in, out);
        // From here on only the target can fail, so an error from close, where some file systems
        // report a late write failure, is blamed on `to`.
        failedWriting = true;
        if (::close(out) != 0)
            failure = errno;
    } else {
        ::close(out);
    }
    ::close(in);
    if (failure) {
        ::unlink(fileSystemRepresentation(to).constData());
        setError(error, FileManager::fileError(failedWriting, failure, failedWriting ? to : from));
        return false;
    }
    setTimes(to, st);
    return true;
}

// Copies links as links, files through copyFile and folders by recursion. Each level removes its
// own partial result on failure, so the caller finds either a whole copy or, as far as removal
// succeeds, nothing.
bool copyTree(const QString& from, const QString& to, Error* error)
{
    struct stat st;
    if (::lstat(fileSystemRepresentation(from).constData(), &st) != 0) {
        setError(error, FileManager::fileError(false, errno, from));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminating zero and returns the length: a link to "a/b" has size 3,
        // gets a 4-byte buffer and yields 3, to which the array is then cut. Some file systems
        // report size 0 for links, hence the PATH_MAX fallback.
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : PATH_MAX, '\0');
        const ssize_t n = ::readlink(fileSystemRepresentation(from).constData(), target.data(), target.size());
        if (n < 0) {
            setError(error, FileManager::fileError(false, errno, from));
            return false;
        }
        target.truncate(n);
        if (::symlink(target.constData(), fileSystemRepresentation(to).constData()) != 0) {
            setError(error, FileManager::fileError(true, errno, to));
            return false;
        }
        setTimes(to, st);
        return true;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st, error);
    // FIFOs, sockets and devices are refused with ENOTSUP rather than opened, as opening a FIFO
    // could block. One of them inside a folder makes the copy of the whole folder fail.
    if (!S_ISDIR(st.st_mode)) {
        setError(error, FileManager::fileError(false, ENOTSUP, from));
        return false;
    }
    // Starts private and writable for the owner. The source's mode comes only after the children,
    // since a read-only folder could not be filled.
    if (::mkdir(fileSystemRepresentation(to).constData(), 0700) != 0) {
        setError(error, FileManager::fileError(true, errno, to));
        return false;
    }
    const std::optional<QStringList> names = FileManager::contentsOfDirectoryAtPath(from, error);
    // A listing that failed has already filled `error`; the loop then runs over an empty list and
    // control goes to the cleanup.
    bool ok = names.has_value();
    for (const QString& name : names.value_or(QStringList()))
        if (!(ok = copyTree(appendingPathComponent(from, name), appendingPathComponent(to, name), error)))
            break;
    if (!ok) {
        // Called without `error`, so the reason the copy failed is not replaced by one from the
        // cleanup.
        FileManager::removeItemAtPath(to);
        return false;
    }
    ::chmod(fileSystemRepresentation(to).constData(), st.st_mode & 07777);
    const int in = ::open(fileSystemRepresentation(from).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int out = ::open(fileSystemRepresentation(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (in >= 0 && out >= 0)
        copyUserAttributes(in, out);
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    // Last of all, because creating the children changed the folder's modification time.
    setTimes(to, st);
    return true;
}

// Removes depth first, since rmdir only takes empty folders. lstat makes a link to a folder count
// as a plain entry: the link is unlinked and what it points to stays.
bool removeTree(const QString& path, Error* error)
{
    struct stat st;
    if (::lstat(fileSystemRepresentation(path).constData(), &st) != 0) {
        setError(error, FileManager::fileError(true, errno, path));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(fileSystemRepresentation(path).constData()) != 0) {
            setError(error, FileManager::fileError(true, errno, path));
            return false;
        }
        return true;
    }
    // A folder without write permission for its owner cannot lose its entries; removal takes it anyway.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(fileSystemRepresentation(path).constData(), (st.st_mode & 07777) | S_IRWXU);
    const std::optional<QStringList> names = FileManager::contentsOfDirectoryAtPath(path, error);
    if (!names)
        return false;
    bool ok = true;
    // The call stands before `&& ok` so that siblings are still removed after a failure. Only the
    // first failure is reported: if the second of three entries fails, the third is tried with a
    // null error pointer.
    for (const QString& name : *names)
        ok = removeTree(appendingPathComponent(path, name), ok ? error : nullptr) && ok;
    // With an entry left behind, rmdir would fail as well and put a less useful error over the
    // first one.
    if (!ok)
        return false;
    if (::rmdir(fileSystemRepresentation(path).constData()) != 0) {
        setError(error, FileManager::fileError(true, errno, path));
        return false;
    }
    return true;
}

// Maps the type bits of a mode to the NSFileType values. A FIFO has no case of its own and ends as
// NSFileTypeUnknown.
QString typeName(mode_t mode)
{
    if (S_ISREG(mode))
        return NSFileTypeRegular;
    if (S_ISDIR(mode))
        return NSFileTypeDirectory;
    if (S_ISLNK(mode))
        return NSFileTypeSymbolicLink;
    if (S_ISCHR(mode))
        return QStringLiteral("NSFileTypeCharacterSpecial");
    if (S_ISBLK(mode))
        return QStringLiteral("NSFileTypeBlockSpecial");
    if (S_ISSOCK(mode))
        return QStringLiteral("NSFileTypeSocket");
    return NSFileTypeUnknown;
}

} // namespace

// Translates an errno into a Cocoa code that depends on the direction: EACCES gives
// NSFileWriteNoPermissionError when writing and NSFileReadNoPermissionError when reading. Numbers
// without a case keep the unknown error of their direction.
Error FileManager::fileError(bool writing, int errorNumber, const QString& path)
{
    qint64 code = writing ? NSFileWriteUnknownError : NSFileReadUnknownError;
    switch (errorNumber) {
    case ENOENT: code = writing ? NSFileNoSuchFileError : 260; break;
    case EACCES:
    case EPERM: code = writing ? NSFileWriteNoPermissionError : NSFileReadNoPermissionError; break;
    // The same code for both directions, as an occupied name only matters to something being
    // created.
    case EEXIST: code = NSFileWriteFileExistsError; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: code = writing ? NSFileWriteOutOfSpaceError : NSFileReadUnknownError; break;
    case EROFS: code = writing ? 642 : NSFileReadUnknownError; break;
    default: break;
    }
    const QString name = QFileInfo(path).fileName();
    const QString description = writing
        ? QStringLiteral("“%1” couldn’t be written.").arg(name)
        : QStringLiteral("The file “%1” couldn’t be opened.").arg(name);
    // Several numbers share one code, such as ENOSPC, EDQUOT and EFBIG when writing, so the
    // system's text and an error made from the errno itself go along to keep the exact cause.
    Error e = Error::make(NSCocoaErrorDomain, code, description, QString::fromLocal8Bit(std::strerror(errorNumber)),
                          {Error::fromErrno(errorNumber, path)});
    e.setUserInfoValue(NSFilePathErrorKey, path);
    return e;
}

// Follows links, so a dangling link does not exist here, while itemExistsAtPath reports it.
// `isDirectory`, when given, is set in every case, to false for a missing item.
bool FileManager::fileExistsAtPath(const QString& path, bool* isDirectory)
{
    struct stat st;
    const bool exists = !path.isEmpty() && ::stat(fileSystemRepresentation(path).constData(), &st) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

// Looks at the entry itself, which makes it the right test for whether a name is free: a dangling
// link occupies its name too.
bool FileManager::itemExistsAtPath(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(fileSystemRepresentation(path).constData(), &st) == 0;
}

// access judges by the real user and group, not the effective ones, and the answer may be outdated
// by the time the file is opened.
bool FileManager::isReadableFileAtPath(const QString& path)
{
    return !path.isEmpty() && ::access(fileSystemRepresentation(path).constData(), R_OK) == 0;
}

bool FileManager::isWritableFileAtPath(const QString& path)
{
    return !path.isEmpty() && ::access(fileSystemRepresentation(path).constData(), W_OK) == 0;
}

// Describes the item itself, so a link yields the link's own size, type and times.
std::optional<QVariantMap> FileManager::attributesOfItemAtPath(const QString& path, Error* error)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(fileSystemRepresentation(path).constData(), &st) != 0) {
        setError(error, fileError(false, path.isEmpty() ? ENOENT : errno, path));
        return std::nullopt;
    }
    QVariantMap a;
    a.insert(NSFileType, typeName(st.st_mode));
    a.insert(NSFileSize, qint64(st.st_size));
    // Joins seconds and nanoseconds into milliseconds: 5 s and 250000000 ns give 5250. Anything
    // finer is dropped.
    a.insert(NSFileModificationDate,
             QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000));
    a.insert(NSFilePosixPermissions, qint64(st.st_mode & 07777));
    a.insert(NSFileReferenceCount, qint64(st.st_nlink));
    a.insert(NSFileSystemNumber, qint64(st.st_dev));
    a.insert(NSFileSystemFileNumber, qint64(st.st_ino));
    a.insert(NSFileOwnerAccountID, qint64(st.st_uid));
    a.insert(NSFileGroupOwnerAccountID, qint64(st.st_gid));
    // An id without an account entry simply has no name key; the numeric id is there regardless.
    if (const passwd* pw = ::getpwuid(st.st_uid))
        a.insert(NSFileOwnerAccountName, QString::fromLocal8Bit(pw->pw_name));
    if (const group* gr = ::getgrgid(st.st_gid))
        a.insert(NSFileGroupOwnerAccountName, QString::fromLocal8Bit(gr->gr_name));
    return a;
}

bool FileManager::setAttributes(const QVariantMap& attributes, const QString& ofItemAtPath, Error* error)
{
    const QByteArray p = fileSystemRepresentation(ofItemAtPath);
    struct stat st;
    if (ofItemAtPath.isEmpty() || ::lstat(p.constData(), &st) != 0) {
        setError(error, fileError(true, ofItemAtPath.isEmpty() ? ENOENT : errno, ofItemAtPath));
        return false;
    }
    // Holds the first error number. Later attributes are still attempted after a failure, so a
    // false result can come with some of them applied.
    int failure = 0;
    if (attributes.contains(NSFileOwnerAccountID) || attributes.contains(NSFileGroupOwnerAccountID)) {
        // An id that was not given falls back to the present one. If neither changes, lchown is
        // not called, so handing back unchanged ids needs no privilege.
        const uid_t uid = uid_t(attributes.value(NSFileOwnerAccountID, qint64(st.st_uid)).toLongLong());
        const gid_t gid = gid_t(attributes.value(NSFileGroupOwnerAccountID, qint64(st.st_gid)).toLongLong());
        if ((uid != st.st_uid || gid != st.st_gid) && ::lchown(p.constData(), uid, gid) != 0)
            failure = errno;
    }
    // Comes after lchown, which can clear the set-user-ID and set-group-ID bits. Links are left
    // out because chmod would change the file they point to.
    if (attributes.contains(NSFilePosixPermissions) && !S_ISLNK(st.st_mode)
        && ::chmod(p.constData(), mode_t(attributes.value(NSFilePosixPermissions).toLongLong() & 07777)) != 0)
        failure = failure ? failure : errno;
    if (attributes.contains(NSFileModificationDate)) {
        const qint64 ms = attributes.value(NSFileModificationDate).toDateTime().toMSecsSinceEpoch();
        // UTIME_OMIT leaves the access time as it is. The date is split again: 5250 ms becomes 5 s
        // and 250000000 ns.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
        if (::utimensat(AT_FDCWD, p.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            failure = failure ? failure : errno;
    }
    if (failure) {
        setError(error, fileError(true, failure, ofItemAtPath));
        return false;
    }
    return true;
}

// With intermediate directories, an existing folder is a success and still gets the attributes;
// without them, it fails with EEXIST.
bool FileManager::createDirectoryAtPath(const QString& path, bool withIntermediateDirectories,
                                        const QVariantMap& attributes, Error* error)
{
    if (path.isEmpty()) {
        setError(error, fileError(true, ENOENT, path));
        return false;
    }
    if (withIntermediateDirectories) {
        bool isDirectory = false;
        if (fileExistsAtPath(path, &isDirectory) && isDirectory)
            return attributes.isEmpty() || setAttributes(attributes, path, error);
        // The recursion climbs to the first ancestor that exists and stops at the root, which is
        // its own parent. Folders made on the way get default permissions, as the attributes are
        // meant for the last one only.
        const QString parent = QFileInfo(path).absolutePath();
        if (parent != QFileInfo(path).absoluteFilePath() && !fileExistsAtPath(parent)
            && !createDirectoryAtPath(parent, true, {}, error))
            return false;
    }
    if (::mkdir(fileSystemRepresentation(path).constData(), 0777) != 0) {
        // Kept at once, because fileExistsAtPath below makes a system call that can overwrite
        // errno.
        const int failure = errno;
        // Another process may make the same folders at the same moment: a folder there now will do.
        bool isDirectory = false;
        if (!(withIntermediateDirectories && failure == EEXIST && fileExistsAtPath(path, &isDirectory) && isDirectory)) {
            setError(error, fileError(true, failure, path));
            return false;
        }
    }
    return attributes.isEmpty() || setAttributes(attributes, path, error);
}

// Makes the folder with mode 0700, or tightens an existing one that belongs to the effective user.
// Parents created on the way get ordinary permissions.
bool FileManager::createPrivateDirectoryAtPath(const QString& path, Error* error)
{
    resetError(error);
    const QByteArray native = fileSystemRepresentation(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent != QFileInfo(path).absoluteFilePath() && !fileExistsAtPath(parent)
            && !createDirectoryAtPath(parent, true, {}, error))
            return false;
        // Never looser than 0700 on the way: the umask can only take bits away.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            setError(error, fileError(true, errno, path));
            return false;
        }
        // Fills `st` after mkdir, whether the folder was made here or by another process in
        // between; the type test below depends on it.
        if (::lstat(native.constData(), &st) != 0) {
            setError(error, fileError(true, errno, path));
            return false;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        // Through the folder itself, so that a link put in its place meanwhile is never followed.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Owner and mode are read again from the open descriptor, so the check and fchmod concern
        // the same folder. One that already has 0700 is left alone.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700)
            ::fchmod(fd, 0700);
        if (fd >= 0)
            ::close(fd);
    }
    bool isDirectory = false;
    // This test follows links: a link to an existing folder is accepted, but the folder behind it
    // keeps its mode, since the block above was skipped for a link.
    if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) {
        setError(error, fileError(true, ENOTDIR, path));
        return false;
    }
    return true;
}

// Returns bare names, hidden ones included, without "." and "..". An empty folder gives an empty
// list, a failure gives nullopt. The stream is closed before returning, so recursive callers hold
// no open folder per level and removeTree does not delete entries during the listing.
std::optional<QStringList> FileManager::contentsOfDirectoryAtPath(const QString& path, Error* error)
{
    DIR* dir = path.isEmpty() ? nullptr : ::opendir(fileSystemRepresentation(path).constData());
    if (!dir) {
        setError(error, fileError(false, path.isEmpty() ? ENOENT : errno, path));
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the result and the order of recursive work
    // repeatable.
    names.sort();
    return names;
}

std::optional<QStringList> FileManager::subpathsOfDirectoryAtPath(const QString& path, Error* error)
{
    const std::optional<QStringList> names = contentsOfDirectoryAtPath(path, error);
    if (!names)
        return std::nullopt;
    // Paths are relative to `path`, with each folder ahead of its contents: a folder "a" holding
    // "b" gives "a", then "a/b".
    QStringList out;
    for (const QString& name : *names) {
        out.append(name);
        struct stat st;
        const QString child = appendingPathComponent(path, name);
        // lstat keeps linked folders from being entered, so a link back to a parent cannot cause
        // endless recursion. A subfolder that cannot be listed still appears, only without
        // contents.
        if (::lstat(fileSystemRepresentation(child).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const QString& sub : subpathsOfDirectoryAtPath(child).value_or(QStringList()))
                out.append(name + QLatin1Char('/') + sub);
    }
    return out;
}

// Never merges or overwrites: any entry at `toPath`, even a dangling link, gives EEXIST.
bool FileManager::copyItemAtPath(const QString& path, const QString& toPath, Error* error)
{
    if (itemExistsAtPath(toPath)) {
        setError(error, fileError(true, EEXIST, toPath));
        return false;
    }
    return copyTree(path, toPath, error);
}

bool FileManager::moveItemAtPath(const QString& path, const QString& toPath, Error* error)
{
    if (!itemExistsAtPath(path)) {
        setError(error, fileError(false, ENOENT, path));
        return false;
    }
    if (itemExistsAtPath(toPath)) {
        setError(error, fileError(true, EEXIST, toPath));
        return false;
    }
    // RENAME_NOREPLACE has the kernel refuse a target that appeared after the check above.
    int r = renameFlags(path, toPath, RENAME_NOREPLACE);
    // EINVAL or ENOSYS means that the file system or the kernel does not offer the flag; a plain
    // rename is tried then. After this, errno belongs to whichever call failed last.
    if (r != 0 && (errno == EINVAL || errno == ENOSYS))
        r = ::rename(fileSystemRepresentation(path).constData(), fileSystemRepresentation(toPath).constData());
    if (r == 0)
        return true;
    // EXDEV alone leads on to copying, because a rename cannot cross file systems. Any other error
    // is final.
    if (errno != EXDEV) {
        setError(error, fileError(true, errno, toPath));
        return false;
    }
    if (!copyTree(path, toPath, error))
        return false;
    // The copy is whole: a source that cannot be removed completely leaves both, and says so.
    return removeItemAtPath(path, error);
}

bool FileManager::removeItemAtPath(const QString& path, Error* error)
{
    if (path.isEmpty()) {
        setError(error, fileError(true, ENOENT, path));
        return false;
    }
    return removeTree(path, error);
}

// Reads through QFile, so Qt resource paths starting with ":" work too. An empty file gives an
// empty array, not nullopt.
std::optional<QByteArray> FileManager::contentsAtPath(const QString& path, Error* error)
{
    QFile file(path);
    bool isDirectory = false;
    if (fileExistsAtPath(path, &isDirectory) && isDirectory) {
        setError(error, fileError(false, EISDIR, path));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Qt can refuse to open without a system call having set errno; EIO then stands in for 0.
        setError(error, fileError(false, errno ? errno : EIO, path));
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    // readAll cannot signal failure through its result, which may be only part of the file, so the
    // device's error state decides.
    if (file.error() != QFileDevice::NoError) {
        setError(error, fileError(false, EIO, path));
        return std::nullopt;
    }
    return data;
}

// Follows links, so a link to a regular file counts as one.
bool FileManager::isRegularFileAtPath(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(fileSystemRepresentation(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// A descriptor of the regular file at `path` (a final link followed), opened for reading without
// waiting: a FIFO or a device is refused instead of blocking the caller. -1 with the error filled.
int openRegularFileDescriptor(const QString& path, struct stat* st, Error* error)
{
    // O_NONBLOCK is only needed for the open itself and is cleared before returning, so callers
    // get an ordinary blocking descriptor. O_NOCTTY keeps a terminal at that path from becoming
    // the controlling one.
    const int fd = path.isEmpty() ? -1 : ::open(fileSystemRepresentation(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, FileManager::fileError(false, path.isEmpty() ? ENOENT : errno, path));
        return -1;
    }
    // The type is checked on what was opened, not on the path, which may have changed meanwhile.
    if (::fstat(fd, st) != 0) {
        // Saved before close, which may set errno itself.
        const int failure = errno;
        ::close(fd);
        setError(error, FileManager::fileError(false, failure, path));
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        // A folder opens fine for reading, so it is caught here with EISDIR; everything else that
        // is not a regular file gets ENODEV.
        Error e = FileManager::fileError(false, S_ISDIR(st->st_mode) ? EISDIR : ENODEV, path);
        e.setUserInfoValue(NSLocalizedFailureReasonErrorKey, QStringLiteral("“%1” is not a regular file.").arg(path));
        setError(error, e);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// Opens `file` on a descriptor that has already been checked, instead of letting QFile open the
// path a second time. `file` must not be open when it is passed in.
bool FileManager::openRegularFileForReading(QFile& file, const QString& path, Error* error)
{
    resetError(error);
    struct stat st;
    const int fd = openRegularFileDescriptor(path, &st, error);
    if (fd < 0)
        return false;
    file.setFileName(path);
    // AutoCloseHandle hands the descriptor to `file`, which closes it from then on. If open fails,
    // it still belongs to this method and is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, fileError(false, EIO, path));
        return false;
    }
    return true;
}

std::optional<QByteArray> FileManager::contentsOfRegularFileAtPath(const QString& path, Error* error, qint64 maximumBytes)
{
    // Qt resource paths exist only inside Qt, so no system descriptor can be opened for them.
    if (path.startsWith(u':'))
        return contentsAtPath(path, error);
    struct stat st;
    const int fd = openRegularFileDescriptor(path, &st, error);
    if (fd < 0)
        return std::nullopt;
    const bool bounded = maximumBytes >= 0;
    // Refuses an oversized file before reading any of it. A negative maximum means no bound.
    if (bounded && st.st_size > maximumBytes) {
        ::close(fd);
        setError(error, fileError(false, EFBIG, path));
        return std::nullopt;
    }
    QByteArray data;
    // The size is only a hint for reserving memory, capped at 1 GiB so that a huge reported size
    // is not allocated up front. Reading goes on to the real end, even where the size is reported
    // as 0.
    data.reserve(qsizetype(std::min<qint64>(st.st_size, qint64(1) << 30)));
    const int failure = readContentsOfDescriptor(fd, &data, maximumBytes);
    ::close(fd);
    if (failure) {
        setError(error, fileError(false, failure, path));
        return std::nullopt;
    }
    return data;
}

// Appends to `data`, and whatever it already holds counts towards the bound. Returns 0 or an error
// number; after a failure the chunks accepted before it remain in `data`.
int FileManager::readContentsOfDescriptor(int fd, QByteArray* data, qint64 maximumBytes)
{
    const bool bounded = maximumBytes >= 0;
    bool failedReading = false;
    // A file that grows while it is read is held to the bound as well.
    return readInChunks(fd, [data, bounded, maximumBytes](const char* chunk, qint64 size) {
        // Exactly the maximum is allowed. With 1500000, a first chunk of 1048576 fits, while a
        // second one of the same size would make 2097152 and gives EFBIG without being appended.
        if (bounded && data->size() + size > maximumBytes)
            return EFBIG;
        data->append(chunk, size);
        return 0;
    }, &failedReading);
}

// `copied` is called only once a chunk is wholly written. An early stop through `keepGoing` also
// returns 0, so a caller has to remember for itself that it stopped.
int copyDescriptor(int in, int out, bool* failedWriting, const std::function<bool()>& keepGoing,
                   const std::function<void(qint64)>& copied)
{
    bool failedReading = false;
    const int failure = readInChunks(in, [out, &copied](const char* chunk, qint64 size) {
        const int writeFailure = writeAll(out, chunk, size);
        if (!writeFailure && copied)
            copied(size);
        return writeFailure;
    }, &failedReading, keepGoing);
    // Written only on failure; a caller that reads it after success must have initialised it.
    if (failure && failedWriting)
        *failedWriting = !failedReading;
    return failure;
}

bool FileManager::isInsideFolder(const QString& path, const QString& folder)
{
    // Canonical paths have links and ".." resolved, so both sides are compared by where they
    // really lead.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return true; // nothing exists there to be opened or written through
    QFileInfo info(path);
    // A file yet to be created has no canonical path, so its nearest existing ancestor is judged:
    // with only /a there, /a/b/c is decided by /a. Reaching the root without finding one answers
    // false.
    while (!info.exists()) {
        if (info.isSymLink())
            return false; // a dangling link may be made to point anywhere
        const QString parentPath = info.absolutePath();
        if (parentPath == info.absoluteFilePath())
            return false;
        info = QFileInfo(parentPath);
    }
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps siblings apart: /a/bc begins with /a/b but is not inside it.
    return canonical == canonicalFolder || canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

namespace {

// Works on the text alone: "/a/b" gives "/a", and "/a" gives "/", as its slash is at position 0.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The file a write of `path` lands on: through every link of a final chain of symbolic links (as the
// system resolves them), the path itself otherwise. 0, or the system error number.
int writeTarget(const QString& path, QString* target)
{
    // Made absolute first, so that a relative link can be joined to the folder of the link that
    // holds it.
    QString current = QFileInfo(path).absoluteFilePath();
    // Links that point at each other would never end; after 40 steps the answer is ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A missing entry is a valid result, not an error: it is the file that the write will
        // create.
        if (::lstat(fileSystemRepresentation(current).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return 0;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(fileSystemRepresentation(current).constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return errno;
        const QString named = QFile::decodeName(link.left(n));
        // A relative link counts from its own folder: /a/link holding "../b" becomes "/a/../b".
        // The ".." stays for the system to resolve, since a folder before it may be a link itself.
        current = named.startsWith(u'/') ? named : parentOf(current) + u'/' + named;
    }
    return ELOOP;
}

// Keeps the code and cause chosen by fileError and replaces only the description, so that it names
// the folder too.
Error writeError(int errorNumber, const QString& path, const QString& reason = QString())
{
    Error e = FileManager::fileError(true, errorNumber, path);
    e.setUserInfoValue(NSLocalizedDescriptionKey, QStringLiteral("The file “%1” couldn’t be saved in the folder “%2”.")
                                                      .arg(QFileInfo(path).fileName(), parentOf(path)));
    if (!reason.isEmpty())
        e.setUserInfoValue(NSLocalizedFailureReasonErrorKey, reason);
    return e;
}

// Makes a rename inside the folder last across a crash of the system; a file system that cannot
// flush folders is no failure.
void syncFolder(const QString& folder)
{
    const int fd = ::open(fileSystemRepresentation(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// Recognises the temporary names that writeData makes: for "a.txt", a name such as
// ".a.txt.writing-0123456789ab". The pattern is spelled out in both methods and has to change in
// both.
bool FileManager::isInterruptedWriteName(const QString& fileName, const QString& name)
{
    return fileName.startsWith(u'.' + name + QStringLiteral(".writing-"));
}

// With `atomically`, readers see either the old content or the new, and a failure before or at the
// rename leaves the old file as it was. Without it the target is truncated and written in place,
// so a failure can leave it incomplete.
bool FileManager::writeData(const QByteArray& data, const QString& toPath, bool atomically, Error* error,
                            const QString& insideFolder)
{
    resetError(error);
    // Writing to the resolved target keeps a link in place; a rename onto `toPath` itself would
    // replace the link with a file.
    QString target;
    if (const int failure = writeTarget(toPath, &target)) {
        setError(error, writeError(failure, toPath));
        return false;
    }
    // Judges the resolved target rather than `toPath`, since a link inside the folder may lead out
    // of it.
    if (!insideFolder.isEmpty() && !isInsideFolder(target, insideFolder)) {
        setError(error, writeError(EPERM, toPath,
                                   QStringLiteral("“%1” leads to “%2”, outside “%3”; nothing was written through it.")
                                       .arg(toPath, target, insideFolder)));
        return false;
    }
    struct stat existing;
    const bool exists = ::stat(fileSystemRepresentation(target).constData(), &existing) == 0;
    // A new file starts from 0666 less the umask; an existing one passes its mode on to its
    // replacement.
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
    // The temporary file lies beside the target because a rename only works within one file
    // system. The random part keeps concurrent writers from sharing a name.
    const QString written = atomically
        ? parentOf(target) + QStringLiteral("/.%1.writing-%2").arg(QFileInfo(target).fileName(),
                                                                    QUuid::createUuid().toString(QUuid::Id128).left(12))
        : target;
    // A write the system would refuse (a test's full or read-only volume), before anything is made.
    if (const int failure = FaultInjection::failure("writeData: write", data.size())) {
        setError(error, writeError(failure, target));
        return false;
    }
    FaultInjection::reach("writeData: create");
    // An atomic write must create its own file, so O_EXCL and O_NOFOLLOW refuse anything already
    // under the temporary name.
    const int fd = ::open(fileSystemRepresentation(written).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (atomically ? O_EXCL | O_NOFOLLOW : O_TRUNC), mode);
    if (fd < 0) {
        setError(error, writeError(errno, target));
        return false;
    }
    // The data is flushed before the rename; otherwise a crash could leave the target's name on a
    // file whose content never reached the disk. EINVAL and EROFS from fsync are not counted as
    // failures, as they mean that flushing is unsupported there.
    int failure = writeAll(fd, data.constData(), data.size());
    // A file system may report a full volume only when the data reaches the disk.
    if (!failure && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        failure = errno;
    // open applied the umask to the mode: with umask 022, an existing 0666 would have come out as
    // 0644. fchmod restores the exact bits before the file takes over the name.
    if (!failure && atomically && exists)
        ::fchmod(fd, mode);
    // close runs after a failure too, so the descriptor is not leaked, but an earlier error number
    // is kept.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && atomically) {
        FaultInjection::reach("writeData: rename");
        if (::rename(fileSystemRepresentation(written).constData(), fileSystemRepresentation(target).constData()) != 0)
            failure = errno;
    }
    if (failure) {
        // Only the temporary file is removed. When writing in place, `written` is the target
        // itself and has to stay.
        if (atomically)
            ::unlink(fileSystemRepresentation(written).constData());
        setError(error, writeError(failure, target));
        return false;
    }
    if (atomically)
        syncFolder(parentOf(target));
    return true;
}

std::optional<QString> FileManager::itemReplacementDirectoryForPath(const QString& path, Error* error)
{
    const QString parent = QFileInfo(path).absolutePath();
    // Placed beside the item, so that what is prepared inside can later be renamed over it without
    // crossing file systems. mkdtemp replaces the X characters in this buffer, which is why the
    // result is read back from it.
    QByteArray pattern = fileSystemRepresentation(appendingPathComponent(parent, QStringLiteral(".item-replacement-XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        setError(error, fileError(true, errno, parent));
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

// Works by renames alone, so both items must be on one file system; a difference fails with EXDEV
// and nothing is copied.
bool FileManager::replaceItemAtPath(const QString& originalItemPath, const QString& withItemAtPath,
                                    const QString& backupItemName, bool usingNewMetadataOnly, Error* error)
{
    struct stat original;
    const bool hadOriginal = ::lstat(fileSystemRepresentation(originalItemPath).constData(), &original) == 0;
    // With nothing to replace this is a plain move, and neither backup nor metadata is involved.
    if (!hadOriginal) {
        if (::rename(fileSystemRepresentation(withItemAtPath).constData(), fileSystemRepresentation(originalItemPath).constData()) != 0) {
            setError(error, fileError(true, errno, originalItemPath));
            return false;
        }
        return true;
    }
    // Gives the new item the mode and owner of the original before it takes the name, so it does
    // not appear there with its own first.
    if (!usingNewMetadataOnly) {
        ::chmod(fileSystemRepresentation(withItemAtPath).constData(), original.st_mode & 07777);
        ::lchown(fileSystemRepresentation(withItemAtPath).constData(), original.st_uid, original.st_gid);
    }
    const QString folder = QFileInfo(originalItemPath).absolutePath();
    // The caller's backup name when it is free, else a hidden one that is: an item of that name is
    // never touched.
    QString backup = backupItemName.isEmpty() ? QString() : appendingPathComponent(folder, backupItemName);
    if (backup.isEmpty() || itemExistsAtPath(backup))
        backup = appendingPathComponent(folder, QStringLiteral(".%1.backup-%2")
                                    .arg(QFileInfo(originalItemPath).fileName(),
                                         QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Set the original aside first, so that neither item is lost whichever step fails.
    if (::rename(fileSystemRepresentation(originalItemPath).constData(), fileSystemRepresentation(backup).constData()) != 0) {
        setError(error, fileError(true, errno, originalItemPath));
        return false;
    }
    if (::rename(fileSystemRepresentation(withItemAtPath).constData(), fileSystemRepresentation(originalItemPath).constData()) != 0) {
        // Saved before the rename that puts the original back, so the error tells why the
        // replacement failed.
        const int failure = errno;
        ::rename(fileSystemRepresentation(backup).constData(), fileSystemRepresentation(originalItemPath).constData());
        setError(error, fileError(true, failure, originalItemPath));
        return false;
    }
    // The backup only serves while the swap is under way. Failing to remove it is not reported,
    // because the replacement itself is complete by then.
    removeItemAtPath(backup);
    return true;
}

// Swaps both names in one atomic step, so both items must exist on the same file system. There is
// no fallback: where the kernel or file system lacks RENAME_EXCHANGE, the call fails and both
// items stay where they are.
bool FileManager::exchangeItemAtPath(const QString& path, const QString& withItemAtPath, Error* error)
{
    if (renameFlags(path, withItemAtPath, RENAME_EXCHANGE) != 0) {
        setError(error, fileError(true, errno, path));
        return false;
    }
    return true;
}

} // namespace platform
