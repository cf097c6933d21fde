/*
 * Asks the desktop to open the folder belonging to a path and, when that fails, shows an alert
 * with the folder's path before answering false.
 */
#include "shell/QKShowInFolder.h"

#include "platform/apps/DesktopServices.h"
#include "shell/QKAlert.h"
#include "views/TAVOWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextEdit>
#include <QUrl>

bool QKShowInFolder(const QString& path, TAVOWindow* window)
{
    const QFileInfo info(path);
    // A path that does not exist is not a directory either, so it yields the folder that would
    // hold it. Relative paths are made absolute for the URL and the alert.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (platform::DesktopServices::shared().workspace->openURL(QUrl::fromLocalFile(folder)))
        return true;
    QKAlert alert(QString(), QCoreApplication::translate("QKShowInFolder", "The folder can't be shown"),
                  QCoreApplication::translate("QKShowInFolder", "No file manager on this desktop opened it.\nThe folder is:\n%1").arg(folder),
                  QImage(), QStringList{QCoreApplication::translate("QKShowInFolder", "OK")});
    // The path is there to be copied.
    alert.messageView()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (window && window->isVisible())
        alert.runAsSheetForWindow(window);
    else
        alert.runModal();
    return false;
}
