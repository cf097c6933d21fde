#pragma once
// A stand-in for the Avahi daemon's D-Bus interface on a private bus: it creates entry groups, records
// the services added to them and answers a commit with the state "established", or "collision" for a
// name marked as taken. It answers on a thread of its own.
#include <QByteArray>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

struct FakeAvahiService {
    QString name;
    QString type;
    QString domain;
    quint16 port = 0;
    QList<QByteArray> txt;
    int protocol = 0;
};

class FakeAvahi final : public QDBusVirtualObject {
public:
    explicit FakeAvahi(QStringList takenNames) : m_taken(std::move(takenNames)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // Wait for the counts first: each is raised after its list has grown, so the lists read afterwards
    // hold what was counted.
    int serviceCount() const { return m_serviceCount; }
    int freedCount() const { return m_freedCount; }
    QList<FakeAvahiService> services() const;
    QStringList freedGroups() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_taken;
    QList<FakeAvahiService> m_services;
    QStringList m_freed;
    QStringList m_collided; // groups whose service name is taken
    int m_groups = 0;
    std::atomic<int> m_serviceCount{0};
    std::atomic<int> m_freedCount{0};
};

// Owns "org.freedesktop.Avahi" on the bus for its lifetime.
class FakeAvahiHost {
public:
    FakeAvahiHost(const QString& busAddress, QStringList takenNames = {});
    ~FakeAvahiHost();
    bool isRegistered() const { return m_registered; }
    FakeAvahi& daemon() { return *m_daemon; }
private:
    QThread m_thread;
    FakeAvahi* m_daemon;
    bool m_registered = false;
};
