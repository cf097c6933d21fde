#include "platform/apps/DesktopApplications.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace platform {
namespace {

using Section = QHash<QString, QString>;

// The keys of one section of a desktop-entry style file (groups in brackets, key=value lines).
Section readSection(const QString& path, const QString& section)
{
    Section values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QTextStream in(&file);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inSection = line == u'[' + section + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0 && !values.contains(line.left(equals).trimmed()))
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

QStringList applicationFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/applications"));
    return folders;
}

QString desktopEntryPath(const QString& id)
{
    if (id.isEmpty() || id.contains(u'/'))
        return {};
    for (const QString& folder : applicationFolders()) {
        const QString path = folder + u'/' + id;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QString firstInstalled(const QString& list)
{
    for (const QString& id : list.split(u';', Qt::SkipEmptyParts))
        if (!desktopEntryPath(id.trimmed()).isEmpty())
            return id.trimmed();
    return {};
}

} // namespace

QString DesktopApplications::defaultApplicationForType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    // The lists, most personal first: config folders, then the applications folders of the data folders.
    QStringList lists;
    for (const QString& config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists.append(config + QStringLiteral("/mimeapps.list"));
    for (const QString& folder : applicationFolders())
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    for (const QString& list : std::as_const(lists)) {
        const QString id = firstInstalled(readSection(list, QStringLiteral("Default Applications")).value(mimeType));
        if (!id.isEmpty())
            return id;
    }
    for (const QString& folder : applicationFolders()) {
        const QString id = firstInstalled(
            readSection(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache")).value(mimeType));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QString DesktopApplications::defaultApplicationNameForType(const QString& mimeType)
{
    const QString path = desktopEntryPath(defaultApplicationForType(mimeType));
    if (path.isEmpty())
        return {};
    return readSection(path, QStringLiteral("Desktop Entry")).value(QStringLiteral("Name"));
}

} // namespace platform
