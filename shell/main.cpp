#include "platform/core/ApplicationNotifications.h"
#include "platform/core/FileManager.h"
#include "platform/core/InstanceChannel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/apps/DockTile.h"
#include "controls/QKNSButtonCellAdditions.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/LYRStartup.h"
#include "shell/TAVOController.h"
#include "shell/TAVOApplication.h"
#include "projectwindow/LYRProjectWindowFactory.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOWindow.h"
#include "platform/media/SerialQueue.h"
#include "platform/system/MemoryUse.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    platform::keepLargeBlocksMappedOnTheirOwn();
    if (!LYRStartup::hasGraphicalDisplay()) {
        std::fputs("lyrwell: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set); cannot start.\n", stderr);
        return 2;
    }
    LYRStartup::runLoadTimeInitialisers();
    TAVOApplication app(argc, argv);
    // These need the application object (a style, the screens); before any window exists.
    QKNSButtonCellAdditions::load();
    QKNSBitmapImageRepAdditions::load();
    // Closing the project window leaves the application running: the launch window comes back.
    app.setQuitOnLastWindowClosed(false);

    // Arguments name project packages to open, by their paths' own bytes (the application object has
    // taken its options out of argv); a second start hands them to the running instance.
    const QList<QByteArray> paths = LYRStartup::projectPathsInArguments(argc, argv);
    platform::InstanceChannel channel(platform::InstanceChannel::defaultName());
    if (channel.handOff(paths))
        return 0;
    channel.listen();
    // The program's own log, which Help's log collection gathers where no journal keeps earlier runs.
    const QString data = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Lyrwell"));
    if (platform::FileManager::createPrivateDirectoryAtPath(data))
        platform::SystemLog::setLogFile(data + QStringLiteral("/Lyrwell.log"));
    // The shell reaches the project window, built above it, only through what this registers.
    LYRRegisterProjectWindowFactory();
    TAVODocumentController& documents = TAVODocumentController::sharedDocumentController();
    documents.registerObservers();
    TAVOController controller;
    controller.awakeFromNib();
    QObject::connect(&channel, &platform::InstanceChannel::pathsReceived, &controller,
                     [&documents, &controller](const QList<QByteArray>& received) {
                         if (!received.isEmpty()) {
                             documents.applicationOpenPaths(received);
                             return;
                         }
                         // A second start without packages brings this instance forward.
                         if (auto document = documents.currentDocument(); document && document->windowController())
                             document->windowController()->window()->makeKeyAndOrderFront();
                         else if (controller.launchWindow()->isVisible())
                             controller.launchWindow()->makeKeyAndOrderFront();
                     });
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(platform::DockTile::applicationIconImage())));
    LYRShellDocumentServices::install();
    // Before the earlier runs' temporary folders, which note their build folders, are swept.
    controller.applicationWillFinishLaunching();

    platform::NotificationCenter::defaultCenter().postOnNextTurn(platform::NSApplicationDidFinishLaunchingNotification, &app);
    QTimer::singleShot(0, &controller, [&controller, &documents, paths] {
        controller.applicationDidFinishLaunching(!paths.isEmpty());
        if (!paths.isEmpty())
            documents.applicationOpenPaths(paths);
    });
    const int code = app.exec();
    // Work queues released by one of their own blocks end before the application's objects go.
    platform::SerialQueue::joinReleasedQueues();
    return code;
}
