#include "platform/core/ReservedFileName.h"

#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Every free name that another writer takes first costs one more try; past this many, something
// other than a writer of the same name is in the way.
constexpr int kTries = 1000;

// Made only where nothing is: of two writers that found the name free, one makes it and the other
// tries the next. The descriptor, or -1 with errno set.
int makeExclusively(const QString& path)
{
    if (const int failure = FaultInjection::failure("reservation: take the name")) {
        errno = failure;
        return -1;
    }
    FaultInjection::reach("reservation: take the name");
    return ::open(fileSystemRepresentation(path).constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

} // namespace

ReservedFileName::ReservedFileName(const QString& wanted, const std::function<QString()>& freeName, Error* error)
{
    resetError(error);
    int failure = EEXIST;
    QString candidate = wanted;
    for (int attempt = 0; attempt < kTries && failure == EEXIST; ++attempt) {
        const QString free = freeName();
        if (free.isEmpty()) {
            failure = ENAMETOOLONG;
            break;
        }
        candidate = free;
        const int fd = makeExclusively(candidate);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        m_stamp = FileStamp::ofDescriptor(fd);
        if (!m_stamp.valid) {
            ::close(fd);
            ::unlink(fileSystemRepresentation(candidate).constData());
            failure = EIO;
            break;
        }
        m_held = fd;
        m_path = candidate;
        m_writing = QFileInfo(candidate).absolutePath() + QStringLiteral("/.Lyrwell-Adding-")
            + QUuid::createUuid().toString(QUuid::Id128).left(16);
        return;
    }
    setError(error, FileManager::fileError(true, failure, candidate));
}

ReservedFileName::~ReservedFileName()
{
    if (!isValid())
        return;
    if (!m_committed) {
        // What was written goes, and the held name if it still holds this reservation's own empty file.
        struct stat st;
        if (::lstat(fileSystemRepresentation(m_writing).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(fileSystemRepresentation(m_writing).constData());
        if (holdsTheName())
            ::unlink(fileSystemRepresentation(m_path).constData());
    }
    ::close(m_held);
}

bool ReservedFileName::holdsTheName() const
{
    return FileStamp::of(m_path, FileStamp::Links::AsThemselves).isSameFileAs(m_stamp);
}

bool ReservedFileName::commit(Error* error)
{
    resetError(error);
    if (!isValid() || m_committed)
        return m_committed;
    FaultInjection::reach("reservation: give the name");
    // Never over a file that is not this reservation's own.
    if (!holdsTheName()) {
        setError(error, FileManager::fileError(true, EEXIST, m_path));
        return false;
    }
    if (::rename(fileSystemRepresentation(m_writing).constData(), fileSystemRepresentation(m_path).constData()) != 0) {
        setError(error, FileManager::fileError(true, errno, m_path));
        return false;
    }
    m_committed = true;
    return true;
}

} // namespace platform
