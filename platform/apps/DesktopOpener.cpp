#include "platform/apps/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {
class SystemDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& path) override
    {
        return !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};
} // namespace

DesktopOpener& DesktopOpener::system()
{
    static SystemDesktopOpener opener;
    return opener;
}

} // namespace platform
