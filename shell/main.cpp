#include "platform/core/ApplicationNotifications.h"
#include "platform/core/NotificationCenter.h"
#include "platform/apps/DockTile.h"
#include "shell/LYRStartup.h"
#include "shell/TAVOController.h"
#include "shell/TAVOApplication.h"

#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv)
{
    if (!LYRStartup::hasGraphicalDisplay()) {
        std::fputs("lyrwell: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set); cannot start.\n", stderr);
        return 2;
    }
    LYRStartup::runLoadTimeInitialisers();
    TAVOApplication app(argc, argv);
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(platform::DockTile::applicationIconImage())));
    TAVOController controller;
    platform::NotificationCenter::defaultCenter().postOnNextTurn(platform::NSApplicationDidFinishLaunchingNotification, &app);
    return app.exec();
}
