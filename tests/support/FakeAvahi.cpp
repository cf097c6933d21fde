/*
 * Plays the Avahi server and its entry groups over D-Bus from a single virtual object, which
 * receives the calls for every path below the root. The host connects, registers that object and
 * then claims the service name, while the object itself lives on the host's thread. A group is
 * known only by its path: AddService notes under it whether the name is taken, and Commit looks
 * that up to choose the outcome. The lists are filled on the daemon's thread and read from the
 * test's, so a mutex guards them.
 */
#include "support/FakeAvahi.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {
const QString kConnection = QStringLiteral("fake-avahi");
const QString kService = QStringLiteral("org.freedesktop.Avahi");
const QString kEntryGroup = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
} // namespace

QList<FakeAvahiService> FakeAvahi::services() const
{
    std::lock_guard lock(m_mutex);
    return m_services;
}

QStringList FakeAvahi::freedGroups() const
{
    std::lock_guard lock(m_mutex);
    return m_freed;
}

bool FakeAvahi::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.Avahi.Server") && member == QLatin1String("EntryGroupNew")) {
        std::lock_guard lock(m_mutex);
        // The counter is raised first, so the first group is /Client1/EntryGroup1.
        const QString path = QStringLiteral("/Client1/EntryGroup%1").arg(++m_groups);
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    } else if (message.interface() == kEntryGroup && member == QLatin1String("AddService") && args.size() == 9
               && message.signature() == QLatin1String("iiussssqaay")) {
        FakeAvahiService service{args[3].toString(), args[4].toString(), args[5].toString(), quint16(args[7].toUInt()), {},
                                 args[1].toInt()};
        // Qt hands over the nested byte arrays still marshalled, so they are unpacked by hand, one
        // entry at a time.
        const QDBusArgument txt = args[8].value<QDBusArgument>();
        txt.beginArray();
        while (!txt.atEnd()) {
            QByteArray entry;
            txt >> entry;
            service.txt.append(entry);
        }
        txt.endArray();
        std::lock_guard lock(m_mutex);
        // Commit carries no service name, so the collision is remembered by group path.
        if (m_taken.contains(service.name))
            m_collided.append(message.path());
        m_services.append(service);
        ++m_serviceCount;
        connection.send(message.createReply());
    } else if (message.interface() == kEntryGroup && member == QLatin1String("Commit")) {
        // The reply goes out before the signals, so the caller has its answer before any state
        // change arrives.
        connection.send(message.createReply());
        bool collided = false;
        {
            std::lock_guard lock(m_mutex);
            collided = m_collided.contains(message.path());
        }
        QDBusMessage registering = QDBusMessage::createSignal(message.path(), kEntryGroup, QStringLiteral("StateChanged"));
        // State 1 is registering; 2, established, or 3, collision, follows.
        registering << 1 << QString();
        connection.send(registering);
        QDBusMessage outcome = QDBusMessage::createSignal(message.path(), kEntryGroup, QStringLiteral("StateChanged"));
        outcome << (collided ? 3 : 2) << (collided ? QStringLiteral("Local name collision") : QString());
        connection.send(outcome);
    } else if (message.interface() == kEntryGroup && member == QLatin1String("Free")) {
        {
            std::lock_guard lock(m_mutex);
            // The services of a freed group stay in the recorded list.
            m_freed.append(message.path());
            ++m_freedCount;
        }
        connection.send(message.createReply());
    } else {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member + QLatin1Char(' ') + message.signature()));
    }
    // True tells Qt that the call was dealt with, so it sends no error reply of its own.
    return true;
}

FakeAvahiHost::FakeAvahiHost(const QString& busAddress, QStringList takenNames) : m_daemon(new FakeAvahi(std::move(takenNames)))
{
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, kConnection);
    m_registered = connection.isConnected() && connection.registerVirtualObject(QStringLiteral("/"), m_daemon, QDBusConnection::SubPath)
                   && connection.registerService(kService);
    m_daemon->moveToThread(&m_thread);
    m_thread.start();
}

FakeAvahiHost::~FakeAvahiHost()
{
    {
        // This handle must be gone before the disconnect below, since the connection closes only
        // with its last reference.
        QDBusConnection connection(kConnection);
        connection.unregisterService(kService);
        connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
    QDBusConnection::disconnectFromBus(kConnection);
    m_thread.quit();
    // The daemon is deleted only once its thread has ended, so no call can still be running in it.
    m_thread.wait();
    delete m_daemon;
}
