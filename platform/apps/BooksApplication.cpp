#include "platform/apps/BooksApplication.h"

namespace platform {

bool BooksApplication::addFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        m_opener.openFile(path);
    return true;
}

} // namespace platform
