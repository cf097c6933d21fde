/*
 * Gives the caller's QFile a descriptor whose file has no name left in the folder, so closing it
 * frees the storage.
 */
#include "platform/core/FileManager.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool FileManager::openScratchFile(QFile& file, const QString& folder, Error* error)
{
    resetError(error);
    const QByteArray where = QFile::encodeName(QDir(folder).absolutePath());
    int fd = ::open(where.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that mean nameless files are unsupported lead to the fallback; others, such
    // as ENOENT, are reported.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: a name that is taken away at once.
        QByteArray name = where + "/.scratch-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0) {
        setError(error, fileError(true, errno, folder));
        return false;
    }
    // With AutoCloseHandle the QFile owns the descriptor once open; until then it must be closed
    // here.
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, fileError(true, EIO, folder));
        return false;
    }
    return true;
}

} // namespace platform
