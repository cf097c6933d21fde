#include "platform/apps/BooksApplication.h"

namespace platform {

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
