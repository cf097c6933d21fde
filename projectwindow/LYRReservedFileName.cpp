#include "projectwindow/LYRReservedFileName.h"

#include "foundation/QKKitUtilities.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every free name that another writer takes first costs one more try; past this many, something
// other than a writer of the same name is in the way.
constexpr int kTries = 1000;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

LYRReservedFileName::LYRReservedFileName(const QString& wanted, platform::Error* error, const QString& hiddenPrefix)
    : m_prefix(hiddenPrefix)
{
    platform::resetError(error);
    struct stat st;
    const int failure = takeName(wanted, &st);
    if (failure) {
        if (!m_hold.isEmpty())
            ::unlink(native(m_hold).constData());
        m_hold.clear();
        platform::setError(error, platform::FileManager::fileError(true, failure, wanted));
        return;
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_changed = st.st_ctim;
    m_writing = hiddenPath(QFileInfo(m_path).absolutePath());
}

QString LYRReservedFileName::hiddenPath(const QString& folder) const
{
    return folder + QLatin1Char('/') + m_prefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

int LYRReservedFileName::takeName(const QString& wanted, struct stat* taken)
{
    m_hold = hiddenPath(QFileInfo(wanted).absolutePath());
    platform::FaultInjection::reach("reservation: hold");
    const int fd = ::open(native(m_hold).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const bool known = ::fstat(fd, taken) == 0;
    ::close(fd);
    if (!known)
        return EIO;
    int failure = EEXIST;
    for (int attempt = 0; attempt < kTries && failure == EEXIST; ++attempt) {
        const QString candidate = QKUniquePathForPath(wanted, true);
        if (candidate.isEmpty())
            return ENAMETOOLONG;
        platform::FaultInjection::reach("reservation: take the name");
        // Exclusively: of two writers that found the name free, one makes it and the other tries the next.
        failure = m_hold.isEmpty() ? 0 : (::link(native(m_hold).constData(), native(candidate).constData()) == 0 ? 0 : errno);
        if (failure == EPERM || failure == EOPNOTSUPP || failure == ENOSYS || failure == EMLINK) {
            // A file system without hard links: the name is an empty file of its own.
            ::unlink(native(m_hold).constData());
            m_hold.clear();
        }
        if (m_hold.isEmpty()) {
            const int own = ::open(native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            failure = own < 0 ? errno : (::fstat(own, taken) == 0 ? 0 : EIO);
            if (own >= 0)
                ::close(own);
            if (failure == EIO)
                ::unlink(native(candidate).constData());
        }
        // A second name changes the file's status: the held name is known as it now is.
        if (!failure && !m_hold.isEmpty() && ::lstat(native(candidate).constData(), taken) != 0) {
            failure = errno;
            ::unlink(native(candidate).constData());
        }
        if (!failure)
            m_path = candidate;
    }
    return failure;
}

LYRReservedFileName::~LYRReservedFileName()
{
    if (!isValid() || m_committed)
        return;
    // What was written goes, and the held name if it still holds this reservation's own empty file;
    // the hold last, which tells the held name as this writer's until then.
    if (holdsTheName())
        ::unlink(native(m_path).constData());
    struct stat st;
    if (::lstat(native(m_writing).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(native(m_writing).constData());
    if (!m_hold.isEmpty())
        ::unlink(native(m_hold).constData());
}

bool LYRReservedFileName::holdsTheName() const
{
    struct stat st;
    return ::lstat(native(m_path).constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode
        && st.st_ctim.tv_sec == m_changed.tv_sec && st.st_ctim.tv_nsec == m_changed.tv_nsec;
}

bool LYRReservedFileName::commit(platform::Error* error)
{
    platform::resetError(error);
    if (!isValid() || m_committed)
        return m_committed;
    // Never over a file that is not this reservation's own.
    if (!holdsTheName()) {
        platform::setError(error, platform::FileManager::fileError(true, EEXIST, m_path));
        return false;
    }
    // The written file keeps its hidden name as a second one while it takes the held name, for a
    // writer that marks its hidden names as its own.
    const bool keeps = !m_hold.isEmpty() && m_prefix != kDefaultHiddenPrefix;
    const QString giving = keeps ? hiddenPath(QFileInfo(m_path).absolutePath()) : m_writing;
    platform::FaultInjection::reach("reservation: keep");
    if (keeps && ::link(native(m_writing).constData(), native(giving).constData()) != 0) {
        platform::setError(error, platform::FileManager::fileError(true, errno, m_path));
        return false;
    }
    platform::FaultInjection::reach("reservation: give the name");
    if (::rename(native(giving).constData(), native(m_path).constData()) != 0) {
        const int failure = errno;
        if (keeps)
            ::unlink(native(giving).constData());
        platform::setError(error, platform::FileManager::fileError(true, failure, m_path));
        return false;
    }
    m_committed = true;
    platform::FaultInjection::reach("reservation: let go of the hold");
    if (!m_hold.isEmpty())
        ::unlink(native(m_hold).constData());
    return true;
}
