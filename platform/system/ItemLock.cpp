/*
 * Reads the immutable flag through a descriptor opened for the purpose, answering false when any
 * step fails.
 */
#include "platform/system/ItemLock.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool isItemLocked(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO from holding up the open; O_NOFOLLOW makes a symbolic link fail,
    // hence count as not locked.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & FS_IMMUTABLE_FL) != 0;
}

} // namespace platform
