/*
 * Sends each notification as one Notify call on the session bus and forgets it: without a bus it
 * is dropped silently, and the service's answer is not read.
 */
#include "platform/apps/UserNotificationCenter.h"

#include "platform/core/Bundle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {
namespace {

// The service shows the body as a restricted markup, so the texts go as plain characters.
QString escapedForMarkup(const QString& text)
{
    // Only the body passes through here; the title goes out unchanged, as the summary is plain
    // text.
    return text.toHtmlEscaped();
}

class DesktopNotificationCenter final : public UserNotificationCenter {
public:
    void deliverNotification(const UserNotification& n) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // The argument types must match the D-Bus signature, hence the explicit quint32 and qint32
        // below. Id 0 replaces no earlier notification, and -1 leaves the display time to the
        // service.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("Notify"));
        // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
        call << Bundle::main().name() << quint32(0) << QString() << n.title << escapedForMarkup(n.informativeText)
             << QStringList() << QVariantMap() << qint32(-1);
        // send() returns without waiting, whereas call() would block until the service replied.
        bus.send(call);
    }
};

} // namespace

UserNotificationCenter& UserNotificationCenter::desktop()
{
    static DesktopNotificationCenter center;
    return center;
}

} // namespace platform
