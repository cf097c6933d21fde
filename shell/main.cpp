#include "platform/core/ApplicationNotifications.h"
#include "platform/core/NotificationCenter.h"
#include "shell/LYRStartup.h"
#include "shell/TAVOApplication.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!LYRStartup::hasGraphicalDisplay()) {
        std::fputs("lyrwell: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set); cannot start.\n", stderr);
        return 2;
    }
    LYRStartup::runLoadTimeInitialisers();
    TAVOApplication app(argc, argv);
    platform::NotificationCenter::defaultCenter().postOnNextTurn(platform::NSApplicationDidFinishLaunchingNotification, &app);
    return app.exec();
}
