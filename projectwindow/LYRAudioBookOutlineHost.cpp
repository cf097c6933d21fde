/*
 * Decides which files the project window can add, by MIME type and by the "zab" ending. One rule
 * for types serves three questions: whether a file on disk qualifies, whether a bare name does,
 * and which patterns a file dialog offers. The check of dropped paths applies the first to files
 * and to the contents of folders.
 */
#include "projectwindow/LYRAudioBookOutlineHost.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

bool isOpenableType(const QMimeType& type)
{
    // The ancestors are examined too, so a format that the MIME database derives from zip counts
    // as openable.
    for (const QString& name : QStringList(type.name()) + type.allAncestors())
        if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
            name == QLatin1String("application/zip"))
            return true;
    return false;
}

} // namespace

bool LYRAudioBookOutlineHost::isOpenableFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("zab"), Qt::CaseInsensitive) == 0)
        return true;
    static const QMimeDatabase database;
    return isOpenableType(database.mimeTypeForFile(info));
}

bool LYRAudioBookOutlineHost::isOpenableFileName(const QString& name)
{
    if (QFileInfo(name).suffix().compare(QLatin1String("zab"), Qt::CaseInsensitive) == 0)
        return true;
    static const QMimeDatabase database;
    return isOpenableType(database.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

QStringList LYRAudioBookOutlineHost::openableFileNamePatterns()
{
    QStringList patterns{QStringLiteral("*.zab")};
    const QMimeDatabase database;
    for (const QMimeType& type : database.allMimeTypes())
        if (isOpenableType(type))
            for (const QString& glob : type.globPatterns())
                // Only plain extensions: a dialog filter matches names case-insensitively anyway.
                if (glob.startsWith(QLatin1String("*.")) && !glob.mid(2).contains(QRegularExpression(QStringLiteral("[*?\\[]"))))
                    patterns.append(glob.toLower());
    patterns.sort();
    patterns.removeDuplicates();
    return patterns;
}

bool LYRAudioBookOutlineHost::containsFileTypesThatCanBeOpened(const QStringList& paths) const
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile() && isOpenableFile(path))
            return true;
        // A folder counts only when something inside it can be opened: an empty or silent folder
        // would make the add run report nothing.
        if (info.isDir()) {
            // Goes through subfolders and stops at the first openable file; a folder without one
            // costs a full walk. Without the flag for following links, linked folders are not
            // entered.
            QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext())
                if (isOpenableFile(it.next()))
                    return true;
        }
    }
    return false;
}
