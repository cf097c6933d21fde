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

QByteArray native(const QString& path)
{
    return fileSystemRepresentation(path);
}

// A new file made only where nothing is, open; -1 with errno set.
int makeExclusively(const QString& path)
{
    return ::open(native(path).constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

} // namespace

ReservedFileName::ReservedFileName(const QString& wanted, const std::function<QString()>& freeName, Error* error,
                                   const QString& hiddenPrefix)
    : m_prefix(hiddenPrefix)
{
    resetError(error);
    if (const int failure = takeName(wanted, freeName)) {
        if (!m_hold.isEmpty())
            ::unlink(native(m_hold).constData());
        m_hold.clear();
        m_path.clear();
        setError(error, FileManager::fileError(true, failure, wanted));
        return;
    }
    m_writing = hiddenPath(QFileInfo(m_path).absolutePath());
}

QString ReservedFileName::hiddenPath(const QString& folder) const
{
    return folder + QLatin1Char('/') + m_prefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

int ReservedFileName::takeName(const QString& wanted, const std::function<QString()>& freeName)
{
    m_hold = hiddenPath(QFileInfo(wanted).absolutePath());
    FaultInjection::reach("reservation: hold");
    m_held = makeExclusively(m_hold);
    if (m_held < 0)
        return errno;
    m_stamp = FileStamp::ofDescriptor(m_held);
    if (!m_stamp.valid)
        return EIO;
    int failure = EEXIST;
    for (int attempt = 0; attempt < kTries && failure == EEXIST; ++attempt) {
        const QString candidate = freeName();
        if (candidate.isEmpty())
            return ENAMETOOLONG;
        failure = makeName(candidate);
        if (!failure)
            m_path = candidate;
    }
    return failure;
}

int ReservedFileName::makeName(const QString& candidate)
{
    if (const int failure = FaultInjection::failure("reservation: take the name"))
        return failure;
    FaultInjection::reach("reservation: take the name");
    // Exclusively: of two writers that found the name free, one makes it and the other tries the next.
    const int failure = m_hold.isEmpty() ? 0 : (::link(native(m_hold).constData(), native(candidate).constData()) == 0 ? 0 : errno);
    if (failure != EPERM && failure != EOPNOTSUPP && failure != ENOSYS && failure != EMLINK && !m_hold.isEmpty())
        return failure;
    if (!m_hold.isEmpty()) {
        // A file system without hard links: the name is an empty file of its own.
        ::unlink(native(m_hold).constData());
        m_hold.clear();
        ::close(m_held);
        m_held = -1;
    }
    const int own = makeExclusively(candidate);
    if (own < 0)
        return errno;
    m_held = own;
    m_stamp = FileStamp::ofDescriptor(own);
    if (m_stamp.valid)
        return 0;
    ::unlink(native(candidate).constData());
    return EIO;
}

ReservedFileName::~ReservedFileName()
{
    if (isValid() && !m_committed) {
        // What was written goes, and the held name if it still holds this reservation's own file; the
        // hold last, which tells the held name as this writer's until then.
        if (holdsTheName())
            ::unlink(native(m_path).constData());
        struct stat st;
        if (::lstat(native(m_writing).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(native(m_writing).constData());
        if (!m_hold.isEmpty())
            ::unlink(native(m_hold).constData());
    }
    if (m_held >= 0)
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
    // The written file keeps its hidden name as a second one while it takes the held name, for a
    // writer that marks its hidden names as its own.
    const bool keeps = !m_hold.isEmpty() && m_prefix != kDefaultHiddenPrefix;
    const QString giving = keeps ? hiddenPath(QFileInfo(m_path).absolutePath()) : m_writing;
    FaultInjection::reach("reservation: keep");
    if (keeps && ::link(native(m_writing).constData(), native(giving).constData()) != 0) {
        setError(error, FileManager::fileError(true, errno, m_path));
        return false;
    }
    FaultInjection::reach("reservation: give the name");
    // Never over a file that is not this reservation's own.
    const int failure = !holdsTheName() ? EEXIST
        : ::rename(native(giving).constData(), native(m_path).constData()) != 0 ? errno : 0;
    if (failure) {
        if (keeps)
            ::unlink(native(giving).constData());
        setError(error, FileManager::fileError(true, failure, m_path));
        return false;
    }
    m_committed = true;
    FaultInjection::reach("reservation: let go of the hold");
    if (!m_hold.isEmpty())
        ::unlink(native(m_hold).constData());
    return true;
}

} // namespace platform
