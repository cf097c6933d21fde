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

bool MimeApplications::hasApplicationForType(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();
    for (const QString& name : std::as_const(types))
        if (name != QLatin1String("application/octet-stream") && !defaultApplicationForType(name).isEmpty())
            return true;
    return false;
}

bool MimeApplications::hasApplicationForFileName(const QString& fileName)
{
    return hasApplicationForType(QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

bool MimeApplications::hasApplicationForFile(const QString& path)
{
    return hasApplicationForType(QMimeDatabase().mimeTypeForFile(path));
}

MimeApplications& MimeApplications::desktop()
{
    static DesktopMimeApplications applications;
    return applications;
}

} // namespace platform
