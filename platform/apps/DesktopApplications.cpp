/*
 * Answers which application opens a MIME type by walking tables from most to least personal, and
 * starts or names an application by its identifier. Each identifier found in a table is resolved
 * to an entry file and tested for being startable before it counts. Nothing is cached between
 * calls, so each one reads the files afresh.
 */
#include "platform/apps/DesktopApplications.h"

#include "platform/apps/DesktopEntry.h"

#include <QFile>
#include <QStandardPaths>

#include <optional>

namespace platform {
namespace {

QStringList applicationFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/applications"));
    return folders;
}

// An identifier with a slash is refused, so a table cannot lead outside the applications folders.
// The first folder holding the file wins: a user's entry hides a system entry of the same name,
// even when the user's one turns out not to be startable.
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

std::optional<DesktopEntry> entryForId(const QString& id)
{
    const QString path = desktopEntryPath(id);
    return path.isEmpty() ? std::nullopt : DesktopEntry::load(path);
}

// The first application of the list that is installed and can be started with a file here.
QString firstInstalled(const QString& list)
{
    // For "gone.desktop;player.desktop;" with only the second installed, this gives
    // "player.desktop"; the trailing semicolon adds no empty identifier.
    for (const QString& id : list.split(u';', Qt::SkipEmptyParts)) {
        const std::optional<DesktopEntry> entry = entryForId(id.trimmed());
        if (entry && entry->canStart())
            return id.trimmed();
    }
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
    // A missing list or type yields an empty string, hence no identifier, and the search simply
    // moves on to the next list.
    for (const QString& list : std::as_const(lists)) {
        const QString id = firstInstalled(DesktopEntry::readGroup(list, QStringLiteral("Default Applications")).value(mimeType));
        if (!id.isEmpty())
            return id;
    }
    // The caches come last because they tell who can open a type, not whom the user prefers.
    for (const QString& folder : applicationFolders()) {
        const QString id = firstInstalled(
            DesktopEntry::readGroup(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache")).value(mimeType));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QString DesktopApplications::defaultApplicationNameForType(const QString& mimeType)
{
    return applicationName(defaultApplicationForType(mimeType));
}

QString DesktopApplications::applicationName(const QString& id)
{
    const std::optional<DesktopEntry> entry = entryForId(id);
    return entry ? entry->name() : QString();
}

bool DesktopApplications::startApplication(const QString& id, const QStringList& paths)
{
    const std::optional<DesktopEntry> entry = entryForId(id);
    return entry && entry->start(paths);
}

} // namespace platform
