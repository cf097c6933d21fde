/*
 * Finds an application by asking for the default of one type name after another and stopping at
 * the first hit. The lookups by file or file name first get a type from QMimeDatabase and then
 * take the same path.
 */
#include "platform/apps/MimeApplications.h"

#include "platform/apps/DesktopApplications.h"

#include <QMimeDatabase>
#include <QStringList>

namespace platform {
namespace {

class DesktopMimeApplications final : public MimeApplications {
public:
    QString defaultApplicationForType(const QString& mimeType) override
    {
        return DesktopApplications::defaultApplicationForType(mimeType);
    }
};

} // namespace

QString MimeApplications::applicationForType(const QMimeType& type)
{
    if (!type.isValid())
        return {};
    // The order decides: a default for the type itself beats one for an alias, and that beats one
    // for an ancestor such as text/plain.
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();
    for (const QString& name : std::as_const(types)) {
        // Other types can descend from this one, so its handler would otherwise be found for them
        // too.
        if (name == QLatin1String("application/octet-stream"))
            continue;
        const QString application = defaultApplicationForType(name);
        if (!application.isEmpty())
            return application;
    }
    return {};
}

bool MimeApplications::hasApplicationForFileName(const QString& fileName)
{
    return hasApplicationForType(QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

QString MimeApplications::applicationForFile(const QString& path)
{
    return applicationForType(QMimeDatabase().mimeTypeForFile(path));
}

MimeApplications& MimeApplications::desktop()
{
    static DesktopMimeApplications applications;
    return applications;
}

} // namespace platform
