#include "platform/apps/MusicPlaylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

namespace platform {

namespace {

const QByteArray kHeader = QByteArrayLiteral("#EXTM3U\n");

Error fileError(const QFile& file, qint64 code)
{
    Error e = Error::make(NSCocoaErrorDomain, code, file.errorString());
    e.setUserInfoValue(NSFilePathErrorKey, file.fileName());
    return e;
}

// Appends `bytes` in one write; on a short or failed write the file is cut back to its former length.
bool appendBytes(QFile& file, const QByteArray& bytes, Error* error)
{
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    setError(error, fileError(file, NSFileWriteUnknownError));
    file.resize(before);
    return false;
}

} // namespace

QString MusicPlaylist::lyrwellPlaylist(const QString& mediaFolder, Error* error)
{
    resetError(error);
    if (mediaFolder.isEmpty() || !QFileInfo(mediaFolder).isDir()) {
        setError(error, Error::fromErrno(ENOENT, mediaFolder));
        return {};
    }
    const QString path = QDir(mediaFolder).filePath(fileName());
    if (QFileInfo(path).isFile())
        return path;
    QFile file(path);
    // NewOnly: a playlist made meanwhile by someone else is kept, never truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo(path).isFile())
            return path;
        setError(error, fileError(file, NSFileWriteNoPermissionError));
        return {};
    }
    if (!appendBytes(file, kHeader, error)) {
        file.close();
        QFile::remove(path);
        return {};
    }
    return path;
}

QString MusicPlaylist::entryForPath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.contains(u'\n') || absolute.contains(u'\r'))
        return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    return absolute;
}

bool MusicPlaylist::appendFiles(const QString& playlist, const QStringList& paths, Error* error)
{
    resetError(error);
    if (paths.isEmpty())
        return true;
    QByteArray lines;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile()) {
            setError(error, Error::fromErrno(ENOENT, path));
            return false;
        }
        lines += entryForPath(path).toUtf8() + '\n';
    }
    QFile file(playlist);
    if (!QFileInfo(playlist).isFile() || !file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        setError(error, QFileInfo::exists(playlist) ? fileError(file, NSFileWriteNoPermissionError)
                                                    : Error::fromErrno(ENOENT, playlist));
        return false;
    }
    // An entry the user left without a final line break must not run into ours.
    const qint64 size = file.size();
    if (size == 0) {
        lines.prepend(kHeader);
    } else if (file.seek(size - 1) && file.read(1) != "\n") {
        lines.prepend('\n');
    }
    // Append mode: the bytes land at the end even when another writer added some meanwhile.
    return appendBytes(file, lines, error);
}

} // namespace platform
