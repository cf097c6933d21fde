/*
 * Keeps observations in one vector under a mutex and calls those that match a posted name and
 * sender. The token given out for an observation serves both its removal and the check, just
 * before its handler runs, that it is still registered. Deferred posts go through the
 * application's event queue and end in the same delivery.
 */
#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

quint64 NotificationCenter::addObserver(const void* owner, const QString& name, const void* sender, Handler handler)
{
    std::lock_guard lock(m_mutex);
    const quint64 token = m_nextToken++;
    // The handler is shared so that a post already under way keeps it alive when its observation
    // is erased, even by the handler itself.
    m_observers.push_back({token, owner, name, sender, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(const void* owner)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const QString& name, const void* sender)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const Observer& o) {
        return o.owner == owner && (name.isEmpty() || o.name == name) && (!sender || o.sender == sender);
    });
}

void NotificationCenter::removeObservation(quint64 token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    // Handlers run outside the lock, so that they may add or remove observers and post in turn;
    // an observer removed by an earlier handler of this post is no longer called.
    std::vector<std::pair<quint64, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const Observer& o : m_observers) {
            if ((o.name.isEmpty() || o.name == name) && (!o.sender || o.sender == sender))
                matching.emplace_back(o.token, o.handler);
        }
    }
    // Observers that a handler adds from here on are not in the copied list and are first called
    // by a later post.
    const Notification note{name, sender, userInfo};
    for (const auto& [token, handler] : matching) {
        {
            std::lock_guard lock(m_mutex);
            const bool stillThere = std::any_of(m_observers.begin(), m_observers.end(),
                                                [t = token](const Observer& o) { return o.token == t; });
            if (!stillThere)
                continue;
        }
        (*handler)(note);
    }
}

void NotificationCenter::postOnNextTurn(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no event queue, so delivery happens at once on the
    // calling thread.
    if (!app) {
        post(name, sender, userInfo);
        return;
    }
    // The queued call runs on the application object's thread; name and user info are captured as
    // copies because the caller's may be gone by then.
    QMetaObject::invokeMethod(app, [this, name, sender, userInfo] { post(name, sender, userInfo); }, Qt::QueuedConnection);
}

} // namespace platform
