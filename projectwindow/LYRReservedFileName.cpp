#include "projectwindow/LYRReservedFileName.h"

#include "foundation/QKKitUtilities.h"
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

LYRReservedFileName::LYRReservedFileName(const QString& wanted, platform::Error* error)
{
    platform::resetError(error);
    int failure = EEXIST;
    for (int attempt = 0; attempt < kTries && failure == EEXIST; ++attempt) {
        const QString candidate = QKUniquePathForPath(wanted, true);
        if (candidate.isEmpty()) {
            failure = ENAMETOOLONG;
            break;
        }
        // Exclusively: of two writers that found the name free, one makes it and the other tries the next.
        const int fd = ::open(native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        struct stat st;
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!known) {
            ::unlink(native(candidate).constData());
            failure = EIO;
            break;
        }
        m_path = candidate;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_changed = st.st_ctim;
        m_writing = QFileInfo(candidate).absolutePath() + QStringLiteral("/.Lyrwell-Adding-")
            + QUuid::createUuid().toString(QUuid::Id128).left(16);
        return;
    }
    platform::setError(error, platform::FileManager::fileError(true, failure, wanted));
}

LYRReservedFileName::~LYRReservedFileName()
{
    if (!isValid() || m_committed)
        return;
    // What was written goes, and the held name if it still holds this reservation's own empty file.
    struct stat st;
    if (::lstat(native(m_writing).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(native(m_writing).constData());
    if (holdsTheName())
        ::unlink(native(m_path).constData());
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
    if (::rename(native(m_writing).constData(), native(m_path).constData()) != 0) {
        platform::setError(error, platform::FileManager::fileError(true, errno, m_path));
        return false;
    }
    m_committed = true;
    return true;
}
