/*
 * Keeps notes with plain POSIX calls, which can refuse links and special files where a path-based
 * read would follow or wait. write() makes the folder and has writeUnnamedFirst() fill and sync a
 * nameless file before giving it a name, so that readers, who take no lock, find complete bytes
 * under it. FileManager::writeData() takes over where nameless files cannot be had. Times are read
 * back from the file system, which lets now() be compared with Note::modified across machines.
 */
#include "platform/system/NoteFolder.h"

#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// As a qint64 this lasts until the year 2262.
qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The note open at `fd` (its folder's own entry, a link never followed), read whole when it is a
// regular file within the bound. False when it is no note at all (not a regular file).
bool readNote(int fd, qint64 limit, NoteFolder::Note* note)
{
    // Asked of the open descriptor and not of the path, so that what is checked is also what is
    // read, even if the name changes hands meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    note->modified = nanoseconds(st.st_mtim);
    // The size test spares reading an oversized note; the read is bounded as well, because the
    // file may grow in between.
    note->whole = st.st_size <= limit && FileManager::readContentsOfDescriptor(fd, &note->bytes, limit) == 0;
    // A partial read is not handed out: the caller sees that the note exists, with `whole` false
    // and no bytes.
    if (!note->whole)
        note->bytes.clear();
    return true;
}

// Returns 0 or the error number. write() may take only a part: when 60 of 100 bytes went out, the
// next round asks for the other 40. An interrupted call adds nothing and is repeated.
int writeWhole(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno != EINTR)
            return errno;
        done += written > 0 ? written : 0;
    }
    // EINVAL and EROFS say that this file cannot be synced, not that bytes were lost, so they
    // count as success.
    return ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

} // namespace

// Appends to `notes` without clearing it, in whatever order the system lists the folder.
NoteFolder::Listing NoteFolder::read(const QString& suffix, qint64 limit, QList<Note>* notes) const
{
    const int fd = ::open(native(m_path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        // Absent only when nothing at all has the name. A link, a plain file or a folder without
        // read permission gives Unreadable.
        return ::lstat(native(m_path).constData(), &st) != 0 && errno == ENOENT ? Listing::Absent : Listing::Unreadable;
    }
    // On success the stream owns `fd` and closedir() closes it; on failure it is still ours to
    // close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return Listing::Unreadable;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix))
            continue;
        // Opened relative to the listed folder, even if its path leads elsewhere by now.
        // O_NONBLOCK keeps a FIFO without a writer from holding up the open; readNote() then
        // rejects it.
        const int noteFd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (noteFd < 0)
            continue; // a link, or gone meanwhile: no note
        Note note;
        note.name = name;
        const bool isNote = readNote(noteFd, limit, &note);
        ::close(noteFd);
        if (isNote)
            notes->append(note);
    }
    ::closedir(dir);
    return Listing::Listed;
}

bool NoteFolder::makeFolder(Error* error) const
{
    const QByteArray folder = native(m_path);
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0) {
        // EEXIST means that another process was faster, which is just as good.
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) {
            setError(error, FileManager::fileError(true, errno, m_path));
            return false;
        }
        // The superuser's copy leaves the folder to whoever owns the package, not to itself.
        struct stat parent;
        if (::geteuid() == 0 && ::lstat(native(QFileInfo(m_path).absolutePath()).constData(), &parent) == 0
            && parent.st_uid != 0)
            (void)!::lchown(folder.constData(), parent.st_uid, parent.st_gid);
    }
    // Looked at again because the name may be held by a file or a link; lstat() does not follow
    // the link, so neither passes as a folder.
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(error, FileManager::fileError(true, ENOTDIR, m_path));
        return false;
    }
    return true;
}

bool NoteFolder::write(const QString& name, const QByteArray& bytes, Error* error) const
{
    resetError(error);
    const QString target = m_path + QLatin1Char('/') + name;
    // Holds the error of the latest attempt and reaches the caller only when both have failed.
    Error failure;
    // Twice: a copy that let its note go may take the folder away meanwhile, once it holds no note.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!makeFolder(&failure))
            continue;
        const int written = writeUnnamedFirst(name, bytes);
        if (written == 0)
            return true;
        // The method is what is missing here, so a second attempt would not help.
        if (written == kNoNamelessFiles)
            return FileManager::writeData(bytes, target, true, error, m_path);
        failure = FileManager::fileError(true, written, target);
    }
    setError(error, failure);
    return false;
}

// Writes into a file that has no name yet, which then gets the note's name (the first time) or a
// hidden one that is renamed over the note. 0, kNoNamelessFiles, or the system's error number.
int NoteFolder::writeUnnamedFirst(const QString& name, const QByteArray& bytes) const
{
    const QString target = m_path + QLatin1Char('/') + name;
    FaultInjection::reach("note: write");
    // The file has no entry in the folder yet, so a process killed while writing leaves nothing
    // behind.
    const int fd = ::open(native(m_path).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? kNoNamelessFiles : errno;
    int failure = writeWhole(fd, bytes);
    struct stat st;
    // linkat() cannot replace an existing name, so only a first write links straight to the note.
    // If another process creates the note just after this check, linkat() fails with EEXIST, and
    // the second attempt in write() goes by way of the hidden name and rename(), which replaces
    // the note in one step.
    const bool first = ::lstat(native(target).constData(), &st) != 0;
    const QString linked = first ? target
                                 : m_path + QStringLiteral("/.%1.writing-%2").arg(name, QUuid::createUuid().toString(QUuid::Id128).left(12));
    FaultInjection::reach("note: name");
    // The nameless file can be reached through this link in /proc, which AT_SYMLINK_FOLLOW
    // resolves to the file itself.
    const QByteArray unnamed = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    if (!failure && ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, native(linked).constData(), AT_SYMLINK_FOLLOW) != 0)
        // Without /proc a nameless file cannot be named: it is written the common way instead.
        failure = errno == ENOENT && !QFileInfo::exists(QStringLiteral("/proc/self/fd")) ? kNoNamelessFiles : errno;
    ::close(fd);
    if (!failure && !first) {
        FaultInjection::reach("note: rename");
        if (::rename(native(linked).constData(), native(target).constData()) != 0) {
            // Saved before unlink() can overwrite it.
            failure = errno;
            ::unlink(native(linked).constData());
        }
    }
    if (failure)
        return failure;
    // The bytes were synced by writeWhole(); syncing the folder makes the new name last through a
    // power cut too. A failure is let pass, since readers already see the note.
    const int folder = ::open(native(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

// A null time means the present, for which write permission is enough: the note need not belong to
// this user.
bool NoteFolder::renew(const QString& name) const
{
    return ::utimensat(AT_FDCWD, native(m_path + QLatin1Char('/') + name).constData(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<qint64> NoteFolder::now(const QString& name) const
{
    // An empty name, or a note that cannot be renewed, makes the folder itself the thing to touch.
    const QString renewed = !name.isEmpty() && renew(name) ? m_path + QLatin1Char('/') + name : m_path;
    struct stat st;
    if ((renewed == m_path && ::utimensat(AT_FDCWD, native(m_path).constData(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
        || ::lstat(native(renewed).constData(), &st) != 0)
        return std::nullopt;
    return nanoseconds(st.st_mtim);
}

void NoteFolder::remove(const QString& name) const
{
    ::unlink(native(m_path + QLatin1Char('/') + name).constData());
    // A folder that cannot be listed counts as empty here, so only the note itself is removed
    // then.
    for (const QString& entry : FileManager::contentsOfDirectoryAtPath(m_path).value_or(QStringList()))
        if (FileManager::isInterruptedWriteName(entry, name))
            ::unlink(native(m_path + QLatin1Char('/') + entry).constData());
}

// rmdir() refuses a folder that holds anything, hidden writes included, so no separate check could
// be overtaken by a new note.
void NoteFolder::removeIfEmpty() const
{
    ::rmdir(native(m_path).constData());
}

// False also when nothing is there. A link is judged by its own owner, not its target's.
bool NoteFolder::isAnotherUsers() const
{
    struct stat st;
    return ::lstat(native(m_path).constData(), &st) == 0 && st.st_uid != ::geteuid();
}

} // namespace platform
