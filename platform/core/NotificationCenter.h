#pragma once
// Named notifications with a sender and a user-info dictionary. Delivery is synchronous on the
// posting thread; observers can be limited to one sender and are removed by their owner.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    const void* sender = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `owner` identifies the observation for removal; an empty name matches every notification and a
    // null sender every sender. Answers a token that also removes this one observation.
    quint64 addObserver(const void* owner, const QString& name, const void* sender, Handler handler);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const QString& name, const void* sender = nullptr);
    void removeObservation(quint64 token);

    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});
    // Posts on the next turn of the main event loop (the platform's "post when idle").
    void postOnNextTurn(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Observer {
        quint64 token;
        const void* owner;
        QString name;
        const void* sender;
        std::shared_ptr<Handler> handler;
    };
    std::mutex m_mutex;
    std::vector<Observer> m_observers;
    quint64 m_nextToken = 1;
};

} // namespace platform
