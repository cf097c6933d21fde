#include "platform/apps/Workspace.h"

#include "platform/apps/DesktopOpener.h"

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
        // Files and folders open as the audiobook's parts do: with the application for their type.
        if (url.isLocalFile())
            return DesktopOpener::system().openFile(url.toLocalFile());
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
