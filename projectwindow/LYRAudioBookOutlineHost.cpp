#include "projectwindow/LYRAudioBookOutlineHost.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// Audio and movie files, zip archives and the archives of audio books ("zab").
bool isOpenableFile(const QFileInfo& info)
{
    if (info.suffix().compare(QLatin1String("zab"), Qt::CaseInsensitive) == 0)
        return true;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(info);
    for (const QString& name : QStringList(type.name()) + type.allAncestors())
        if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
            name == QLatin1String("application/zip"))
            return true;
    return false;
}

} // namespace

bool LYRAudioBookOutlineHost::containsFileTypesThatCanBeOpened(const QStringList& paths) const
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile() && isOpenableFile(info))
            return true;
        // A folder counts only when something inside it can be opened: an empty or silent folder
        // would make the add run report nothing.
        if (info.isDir()) {
            QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext())
                if (isOpenableFile(QFileInfo(it.next())))
                    return true;
        }
    }
    return false;
}
