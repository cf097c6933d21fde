#include "platform/apps/Workspace.h"

#include "platform/apps/DesktopServices.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace platform {
namespace {

class DesktopWorkspace final : public Workspace {
public:
    bool openURL(const QUrl& url) override
    {
        if (!url.isValid() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        // The desktop's opener starts whether or not anything opens a file or folder, and tells only
        // its own log when nothing does: the application is looked for first.
        if (url.isLocalFile() && !DesktopServices::shared().mimeApplications->hasApplicationForFile(url.toLocalFile()))
            return false;
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

Workspace& Workspace::desktop()
{
    static DesktopWorkspace workspace;
    return workspace;
}

} // namespace platform
