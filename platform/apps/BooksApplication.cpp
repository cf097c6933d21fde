#include "platform/apps/BooksApplication.h"

#include "platform/apps/DesktopServices.h"

#include <QFileInfo>
#include <algorithm>

namespace platform {

bool BooksApplication::isInstalledForFiles(const QStringList& paths)
{
    MimeApplications* applications = DesktopServices::shared().mimeApplications;
    return !paths.isEmpty() && std::all_of(paths.cbegin(), paths.cend(), [applications](const QString& path) {
               return applications->hasApplicationForFileName(QFileInfo(path).fileName());
           });
}

bool BooksApplication::addFiles(const QStringList& paths, QStringList* failed)
{
    QStringList notOpened;
    for (const QString& path : paths)
        if (!m_opener.openFile(path))
            notOpened.append(path);
    if (failed)
        *failed = notOpened;
    return notOpened.isEmpty();
}

} // namespace platform
