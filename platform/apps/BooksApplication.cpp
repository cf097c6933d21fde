#include "platform/apps/BooksApplication.h"

#include "platform/apps/DesktopApplications.h"
#include "platform/apps/DesktopServices.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

namespace platform {

QString BooksApplication::applicationName()
{
    // The type a part's name gives it, as the hand-off reads it, so that the name is the application's
    // the parts go to.
    const QMimeType audiobook = QMimeDatabase().mimeTypeForFile(QStringLiteral("Audiobook.m4b"), QMimeDatabase::MatchExtension);
    return DesktopApplications::applicationName(DesktopServices::shared().mimeApplications->applicationForType(audiobook));
}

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
