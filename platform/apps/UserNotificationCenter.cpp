#include "platform/apps/UserNotificationCenter.h"

#include "platform/core/Bundle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

namespace platform {
namespace {

QMutex g_mutex;
UserNotificationCenter::Sink g_sink;

// The service shows the body as a restricted markup, so the texts go as plain characters.
QString escapedForMarkup(const QString& text)
{
    return text.toHtmlEscaped();
}

void sendToDesktop(const UserNotification& n)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << Bundle::main().name() << quint32(0) << QString() << n.title << escapedForMarkup(n.informativeText)
         << QStringList() << QVariantMap() << qint32(-1);
    bus.send(call);
}

} // namespace

void UserNotificationCenter::deliverNotification(const UserNotification& notification)
{
    Sink sink;
    {
        QMutexLocker lock(&g_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(notification);
    else
        sendToDesktop(notification);
}

void UserNotificationCenter::setSinkForTesting(Sink sink)
{
    QMutexLocker lock(&g_mutex);
    g_sink = std::move(sink);
}

} // namespace platform
