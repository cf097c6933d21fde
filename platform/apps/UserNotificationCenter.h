#pragma once
// User notifications: shown by the desktop's notification service (org.freedesktop.Notifications on
// the session bus), so that the user sees what happened while the program is in the background.
// Without a bus or a service, delivering does nothing. Callers reach it through DesktopServices, so that
// tests can hand in a recorder.
#include <QString>

namespace platform {

struct UserNotification {
    QString title;
    QString informativeText;
};

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    // Hands the notification over without waiting for an answer.
    virtual void deliverNotification(const UserNotification& notification) = 0;

    // The desktop's notification service.
    static UserNotificationCenter& desktop();
};

} // namespace platform
