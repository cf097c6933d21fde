#include "platform/apps/DockTile.h"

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
DockTile::Sender g_sender;

QString desktopEntryUri()
{
    QString entry = QGuiApplication::desktopFileName();
    if (entry.isEmpty())
        entry = Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString();
    if (!entry.endsWith(QLatin1String(".desktop")))
        entry += QLatin1String(".desktop");
    return QStringLiteral("application://") + entry;
}

void sendOverBus(const QString& appUri, const QVariantMap& properties)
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

} // namespace

QImage DockTile::applicationIconImage()
{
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
    Sender sender;
    {
        QMutexLocker lock(&g_mutex);
        if (fraction)
            fraction = std::clamp(*fraction, 0.0, 1.0);
        g_progress = fraction;
        sender = g_sender ? g_sender : Sender(sendOverBus);
    }
    QVariantMap properties{{QStringLiteral("progress-visible"), fraction.has_value()}};
    if (fraction)
        properties.insert(QStringLiteral("progress"), *fraction);
    sender(desktopEntryUri(), properties);
}

std::optional<double> DockTile::progress()
{
    QMutexLocker lock(&g_mutex);
    return g_progress;
}

void DockTile::setSenderForTesting(Sender sender)
{
    QMutexLocker lock(&g_mutex);
    g_sender = std::move(sender);
}

} // namespace platform
