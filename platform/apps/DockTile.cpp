/*
 * Holds the replacement icon and the progress under one mutex and passes each change on: the icon
 * to Qt's window icon, the progress as a property map to whichever launcher entry DesktopServices
 * currently points to. Both setters let go of the mutex before that hand-over, so a launcher entry
 * may call progress() from its update() without a deadlock.
 */
#include "platform/apps/DockTile.h"

#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QIcon>
#include <QMutex>
#include <QVariantMap>
#include <algorithm>

namespace platform {
namespace {

QMutex g_mutex;
QImage g_replacement;
std::optional<double> g_progress;

QString desktopEntryUri()
{
    QString entry = QGuiApplication::desktopFileName();
    if (entry.isEmpty())
        entry = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString();
    if (!entry.endsWith(QLatin1String(".desktop")))
        entry += QLatin1String(".desktop");
    return QStringLiteral("application://") + entry;
}

class BusLauncherEntry final : public LauncherEntry {
public:
    void update(const QString& appUri, const QVariantMap& properties) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // The launcher-entry protocol: signal Update(s app_uri, a{sv} properties) from any object path.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/quoril/lyrwell/launcherentry"),
                                                         QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                         QStringLiteral("Update"));
        signal << appUri << properties;
        bus.send(signal);
    }
};

} // namespace

LauncherEntry& LauncherEntry::bus()
{
    static BusLauncherEntry entry;
    return entry;
}

QImage DockTile::applicationIconImage()
{
    // A null result is kept as well: if the first call comes before the QGuiApplication exists and
    // the bundle has no icon, the icon stays null for the rest of the process.
    static const QImage icon = [] {
        const QString file = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIconFile")).toString();
        QImage image;
        if (!file.isEmpty())
            image.load(Bundle::main().pathForResource(file, QString()));
        if (image.isNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QIcon window = QGuiApplication::windowIcon();
            if (!window.isNull())
                image = window.pixmap(QSize(256, 256)).toImage();
        }
        return image;
    }();
    return icon;
}

void DockTile::setApplicationIconImage(const QImage& image)
{
    // Has to come before setWindowIcon(): the fallback reads the window icon, and after a
    // replacement it would keep that as the application's own.
    const QImage own = applicationIconImage();
    {
        QMutexLocker lock(&g_mutex);
        g_replacement = image;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QImage shown = image.isNull() ? own : image;
    QGuiApplication::setWindowIcon(shown.isNull() ? QIcon() : QIcon(QPixmap::fromImage(shown)));
}

QImage DockTile::currentIconImage()
{
    QMutexLocker lock(&g_mutex);
    return g_replacement;
}

void DockTile::setProgress(std::optional<double> fraction)
{
    {
        QMutexLocker lock(&g_mutex);
        if (fraction)
            fraction = std::clamp(*fraction, 0.0, 1.0);
        g_progress = fraction;
    }
    // Without a fraction the map carries only progress-visible = false; with 1.4 it carries true
    // and the clamped 1.0, the same value progress() returns.
    QVariantMap properties{{QStringLiteral("progress-visible"), fraction.has_value()}};
    if (fraction)
        properties.insert(QStringLiteral("progress"), *fraction);
    DesktopServices::shared().launcherEntry->update(desktopEntryUri(), properties);
}

std::optional<double> DockTile::progress()
{
    QMutexLocker lock(&g_mutex);
    return g_progress;
}

} // namespace platform
