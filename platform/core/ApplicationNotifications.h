#pragma once
// The application object's life-cycle notifications, posted through the default notification centre.
#include <QString>

namespace platform {

inline const QString NSApplicationDidFinishLaunchingNotification = QStringLiteral("NSApplicationDidFinishLaunchingNotification");
inline const QString NSApplicationWillTerminateNotification = QStringLiteral("NSApplicationWillTerminateNotification");

} // namespace platform
