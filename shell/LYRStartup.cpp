#include "shell/LYRStartup.h"

#include "controls/QKNSWindowAdditions.h"
#include "foundation/QKErrorController.h"
#include "shell/QKErrorWindow.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "shell/TAVOApplication.h"
#include "foundation/TAVOPreferences.h"
#include "views/TAVOTableView.h"

#include <QtGlobal>

namespace LYRStartup {

void runLoadTimeInitialisers()
{
    TAVOPreferences::load();
    QKErrorController::load();
    QKErrorWindow::load();
    QKTemporaryDirectoryManager::load();
    TAVOApplication::load();
    LYRLogging::load();
    QKNSWindowAdditions::load();
    TAVOTableView::load();
}

bool hasGraphicalDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace LYRStartup
