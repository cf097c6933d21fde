#include "platform/apps/Workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMutex>

namespace platform {
namespace {
QMutex g_mutex;
Workspace::Opener g_opener;
} // namespace

bool Workspace::openURL(const QUrl& url)
{
    Opener opener;
    {
        QMutexLocker lock(&g_mutex);
        opener = g_opener;
    }
    if (opener)
        return opener(url);
    if (!url.isValid() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

void Workspace::setOpenerForTesting(Opener opener)
{
    QMutexLocker lock(&g_mutex);
    g_opener = std::move(opener);
}

} // namespace platform
