/*
 * Serves main at start-up: runs the classes' load functions in a fixed order, tells from the
 * environment whether a window can be opened, and turns the command line's arguments into absolute
 * paths kept as bytes.
 */
#include "shell/LYRStartup.h"

#include "controls/QKNSWindowAdditions.h"
#include "foundation/QKErrorController.h"
#include "shell/QKErrorWindow.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "shell/TAVOApplication.h"
#include "foundation/TAVOPreferences.h"
#include "platform/core/FileNameBytes.h"
#include "views/TAVOTableView.h"

#include <QFile>
#include <QFileInfo>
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
    // A variable set to nothing counts as unset. Any value of QT_QPA_PLATFORM is enough, so
    // "offscreen" passes without a display.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QList<QByteArray> projectPathsInArguments(int argc, const char* const* argv)
{
    using platform::FileNameBytes;
    QList<QByteArray> paths;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // A leading dash marks an option wherever it stands, also after "--". A project whose name
        // starts with a dash has to be given as "./-name".
        if (argument.startsWith('-'))
            continue;
        const QByteArray absolute = FileNameBytes::absolutePath(argument);
        // A path that is text is cleaned as the toolkit cleans paths; any other is kept as it is, to be
        // refused by its own bytes.
        paths.append(FileNameBytes::isText(absolute) ? QFile::encodeName(QFileInfo(QFile::decodeName(absolute)).absoluteFilePath())
                                                     : absolute);
    }
    return paths;
}

} // namespace LYRStartup
