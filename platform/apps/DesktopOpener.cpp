#include "platform/apps/DesktopOpener.h"

#include "platform/apps/DesktopApplications.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QUrl>

namespace platform {

namespace {

// An application for the file's type or for a type it belongs to ("audio/x-m4b" is "audio/mp4"); a
// handler of any file at all does not count.
bool hasApplicationForFile(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList types{type.name()};
    types += type.aliases();
    types += type.allAncestors();
    for (const QString& name : std::as_const(types))
        if (name != QLatin1String("application/octet-stream") && !DesktopApplications::defaultApplicationForType(name).isEmpty())
            return true;
    return false;
}

class SystemDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& path) override
    {
        // The desktop's services belong to the GUI application; without one nothing can be opened.
        if (path.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        // The desktop's opener is started whether or not anything can open the file, and only tells
        // its own log when nothing can: the application is looked for first.
        if (!hasApplicationForFile(path))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};
} // namespace

DesktopOpener& DesktopOpener::system()
{
    static SystemDesktopOpener opener;
    return opener;
}

} // namespace platform
