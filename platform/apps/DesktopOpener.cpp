#include "platform/apps/DesktopOpener.h"

#include "platform/apps/DesktopApplications.h"
#include "platform/apps/DesktopServices.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace platform {

namespace {

class SystemDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& path) override
    {
        // The desktop's services belong to the GUI application; without one nothing can be opened.
        if (path.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        // The desktop's opener is started whether or not anything can open the file, and only tells
        // its own log when nothing can: the application is looked for first.
        const QString application = DesktopServices::shared().mimeApplications->applicationForFile(path);
        if (application.isEmpty())
            return false;
        // Without the desktop's launcher Qt would find none, or hand the file to a web browser: the
        // application is started from its own desktop entry instead.
        if (!DesktopApplications::desktopHasLauncher())
            return DesktopApplications::startApplication(application, {path});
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
