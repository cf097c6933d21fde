/*
 * Fills the stamp from a single stat call, so its fields describe one moment. An empty path or a
 * failing call gives the default, invalid stamp.
 */
#include "audiobook/LYRFileStamp.h"

#include <QFile>

#include <sys/stat.h>

LYRFileStamp LYRFileStamp::of(const QString& path)
{
    LYRFileStamp stamp;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.valid = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedSeconds = qint64(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = qint64(st.st_mtim.tv_nsec);
    return stamp;
}
