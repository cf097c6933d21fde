#pragma once
// User notifications: shown by the desktop's notification service (org.freedesktop.Notifications on
// the session bus), so that the user sees what happened while the program is in the background.
// Without a bus or a service, delivering does nothing.
#include <QString>
#include <functional>

namespace platform {

struct UserNotification {
    QString title;
    QString informativeText;
};

class UserNotificationCenter {
public:
    // Hands the notification to the desktop without waiting for an answer.
    static void deliverNotification(const UserNotification& notification);

    // Tests replace the desktop with a recorder; an empty function gives the desktop back.
    using Sink = std::function<void(const UserNotification&)>;
    static void setSinkForTesting(Sink sink);
};

} // namespace platform
