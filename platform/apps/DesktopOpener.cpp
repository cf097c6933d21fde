#include "platform/apps/DesktopOpener.h"

#include "platform/apps/DesktopApplications.h"
#include "platform/apps/DesktopServices.h"

namespace platform {

namespace {

class SystemDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& path) override
    {
        if (path.isEmpty())
            return false;
        // The desktop's launcher (xdg-open) would choose again by its own reading of the file's type,
        // and outside a full desktop environment it chooses another application than the one this
        // program names: the application is started from its own desktop entry.
        const QString application = DesktopServices::shared().mimeApplications->applicationForFile(path);
        return !application.isEmpty() && DesktopApplications::startApplication(application, {path});
    }
};
} // namespace

DesktopOpener& DesktopOpener::system()
{
    static SystemDesktopOpener opener;
    return opener;
}

} // namespace platform
