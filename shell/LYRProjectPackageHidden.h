#pragma once
// The hidden names beside a project package that a save to a new place uses, and the tests of what
// stands under them, shared by the saves (LYRProjectPackageSaves.cpp) and the clearing of what killed
// saves left (LYRProjectPackageLeftovers.cpp). Items are always looked at as themselves, never
// through a link.
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace LYRProjectPackageHidden {

inline const QString kSavingSuffix = QStringLiteral("saving");     // being built; never complete
inline const QString kSavedSuffix = QStringLiteral("saved");       // complete, waiting to go in place
inline const QString kReplacedSuffix = QStringLiteral("replaced"); // what stood at the destination before

inline QString besidePackage(const QString& package, const QString& suffix)
{
    const QFileInfo info(package);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + suffix;
}

inline QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

inline bool lstatOf(const QString& path, struct stat* st)
{
    return ::lstat(native(path).constData(), st) == 0;
}

inline bool exists(const QString& path)
{
    struct stat st;
    return lstatOf(path, &st);
}

inline bool isOwnRealFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A staging folder that holds nothing of a project: a real folder of this user's, empty or holding
// only a token file of this user's (a save killed while it made the folder or wrote the token).
bool holdsNothingOfAProject(const QString& folder);

} // namespace LYRProjectPackageHidden
