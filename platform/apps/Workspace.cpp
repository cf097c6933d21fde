#include "platform/apps/Workspace.h"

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
