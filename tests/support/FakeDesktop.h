#pragma once
// A desktop that records what the program asks of it instead of doing it: addresses opened, user
// notifications and taskbar-entry updates. While it lives it is the program's desktop services (opening
// answers `opens`); its end gives the desktop's own back.
#include "platform/apps/DesktopServices.h"

#include <QList>
#include <QPair>
#include <QUrl>
#include <QVariantMap>

class FakeDesktop final : public platform::Workspace, public platform::UserNotificationCenter, public platform::LauncherEntry {
public:
    FakeDesktop()
    {
        platform::DesktopServices& services = platform::DesktopServices::shared();
        services.workspace = this;
        services.notifications = this;
        services.launcherEntry = this;
    }
    ~FakeDesktop() override
    {
        platform::DesktopServices& services = platform::DesktopServices::shared();
        services.workspace = &platform::Workspace::desktop();
        services.notifications = &platform::UserNotificationCenter::desktop();
        services.launcherEntry = &platform::LauncherEntry::bus();
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    bool openURL(const QUrl& url) override
    {
        opened.append(url);
        return opens;
    }
    void deliverNotification(const platform::UserNotification& notification) override { notifications.append(notification); }
    void update(const QString& appUri, const QVariantMap& properties) override { launcherUpdates.append({appUri, properties}); }

    QList<QUrl> opened;
    bool opens = true;
    QList<platform::UserNotification> notifications;
    QList<QPair<QString, QVariantMap>> launcherUpdates;
};
