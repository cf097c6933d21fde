/*
 * Announces a service as a chain of asynchronous D-Bus calls: publish() asks for an entry group,
 * entryGroupCreated() fills it, serviceAdded() commits it, and the StateChanged signal brings the
 * outcome. An answer or signal is acted on only while m_publishing is true, so stop() or a failure
 * breaks the chain by clearing that flag. Failures end in failWith(), which frees the group and
 * queues the notice to the delegate. The TXT record is read when the group is filled, so it has to
 * be set before then to be announced.
 */
#include "platform/system/NetService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMutex>

namespace platform {

namespace {

const QString kAvahi = QStringLiteral("org.freedesktop.Avahi");
const QString kServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString kEntryGroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
const QString kTestConnection = QStringLiteral("lyrwell-netservice-test-bus");
// Limit for each call made through callDaemon(), not for the whole chain.
constexpr int kCallTimeoutMilliseconds = 10000;
// Avahi's values (avahi-common/defs.h).
constexpr int kInterfaceUnspecified = -1;
constexpr int kProtocolIPv4 = 0; // the server's sockets are IPv4
constexpr int kEntryGroupEstablished = 2;
constexpr int kEntryGroupCollision = 3;
constexpr int kEntryGroupFailure = 4;
// kCFStreamErrorDomainNetServices
constexpr int kNetServicesErrorDomain = 10;

// Guards g_testBusAddress, which a publishing thread may read while a test changes it.
QMutex g_busMutex;
QString g_testBusAddress;

// The address is copied under the lock and the connection made outside it, so that a slow connect
// holds up nobody else. Given a name already in use, connectToBus() returns the existing
// connection, so repeated calls share one.
QDBusConnection bus()
{
    QString address;
    {
        QMutexLocker lock(&g_busMutex);
        address = g_testBusAddress;
    }
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, kTestConnection);
}

// "_example._tcp." becomes "_example._tcp". One dot at most is taken off, and an empty text stays
// empty.
QString withoutTrailingDot(const QString& text)
{
    return text.endsWith(u'.') ? text.chopped(1) : text;
}

} // namespace

NetService::NetService(const QString& domain, const QString& type, const QString& name, int port, QObject* parent)
    : QObject(parent), m_domain(domain), m_type(type), m_name(name), m_port(port)
{
}

// Withdraws the announcement without telling the delegate: notices still queued have this object
// as their context and are dropped with it.
NetService::~NetService()
{
    forgetEntryGroup();
}

void NetService::setBusAddressForTesting(const QString& address)
{
    QMutexLocker lock(&g_busMutex);
    // The old connection has to go first, or connectToBus() would hand it out again for the new
    // address.
    if (!g_testBusAddress.isEmpty())
        QDBusConnection::disconnectFromBus(kTestConnection);
    g_testBusAddress = address;
}

// Cuts the record at its length bytes: a byte of 3 followed by "a=1" gives the entry "a=1". An
// entry that claims more bytes than are left refuses the whole record, and the earlier one stays,
// since m_txt is assigned only at the end.
bool NetService::setTXTRecordData(const QByteArray& data)
{
    QList<QByteArray> entries;
    for (qsizetype at = 0; at < data.size();) {
        // Through quint8, because char may be signed and a length above 127 would then turn
        // negative.
        const qsizetype length = quint8(data.at(at));
        if (at + 1 + length > data.size())
            return false;
        entries.append(data.mid(at + 1, length));
        at += 1 + length;
    }
    m_txt = entries;
    return true;
}

// The reverse of setTXTRecordData(). Each size fits its byte, as the entries were cut by such a
// byte.
QByteArray NetService::TXTRecordData() const
{
    QByteArray data;
    for (const QByteArray& entry : m_txt)
        data += char(quint8(entry.size())) + entry;
    return data;
}

// The map is walked in key order, so the entries come out sorted by key, whatever order they were
// inserted in.
QByteArray NetService::dataFromTXTRecordDictionary(const QVariantMap& dictionary)
{
    QByteArray data;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        QByteArray value;
        if (it.value().typeId() == QMetaType::QByteArray)
            value = it.value().toByteArray();
        else if (it.value().typeId() == QMetaType::QString)
            value = it.value().toString().toUtf8();
        else
            continue;
        // The limit covers key, '=' and value together: a key of 4 bytes leaves 250 for the value,
        // and with 251 the entry is left out, not shortened.
        const QByteArray entry = it.key().toUtf8() + '=' + value;
        // RFC 6763 6.1: each entry is one length byte and at most 255 bytes.
        if (it.key().isEmpty() || entry.size() > 255)
            continue;
        data += char(quint8(entry.size())) + entry;
    }
    return data;
}

void NetService::publish()
{
    // A second call does nothing while the first is under way or has succeeded. After a failure or
    // stop() both flags are clear and publishing can start again.
    if (m_publishing || m_published)
        return;
    if (m_delegate)
        m_delegate->netServiceWillPublish(this);
    m_publishing = true;
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        failWith(NotRunningError, QStringLiteral("No system bus to reach the Avahi daemon on: %1").arg(connection.lastError().message()));
        return;
    }
    // Later steps find the connection by this name instead of asking bus() again, whose answer
    // changes with the test address.
    m_connectionName = connection.name();
    callDaemon(QDBusMessage::createMethodCall(kAvahi, QStringLiteral("/"), kServerInterface, QStringLiteral("EntryGroupNew")),
               &NetService::entryGroupCreated);
}

void NetService::callDaemon(const QDBusMessage& call, void (NetService::*handler)(const QDBusMessage& reply))
{
    QDBusConnection connection(m_connectionName);
    // The watcher is a child of this object, so an answer that arrives after its destruction calls
    // nothing.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, kCallTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handler](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        // stop() or a failure came before this answer, which no longer matters.
        if (!m_publishing)
            return;
        const QDBusMessage reply = answered->reply();
        if (reply.type() != QDBusMessage::ReplyMessage)
            failWithReply(reply);
        else if (handler)
            (this->*handler)(reply);
    });
}

void NetService::entryGroupCreated(const QDBusMessage& reply)
{
    m_entryGroup = reply.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusConnection connection(m_connectionName);
    // Connected before the service is added and committed: a state change sent earlier than that
    // would be lost, and publishing would never end.
    connection.connect(kAvahi, m_entryGroup, kEntryGroupInterface, QStringLiteral("StateChanged"), this,
                       SLOT(entryGroupStateChanged(int,QString)));
    // An array of byte arrays. Naming the element type keeps the signature right even when there
    // are no entries.
    QDBusArgument txt;
    txt.beginArray(QMetaType::fromType<QByteArray>());
    for (const QByteArray& entry : std::as_const(m_txt))
        txt << entry;
    txt.endArray();
    QDBusMessage add = QDBusMessage::createMethodCall(kAvahi, m_entryGroup, kEntryGroupInterface, QStringLiteral("AddService"));
    // The argument types have to match the daemon's method, hence the unsigned 0u for the flags
    // and the quint16 for the port; a plain int would be a different signature.
    add << kInterfaceUnspecified << kProtocolIPv4 << 0u << m_name << withoutTrailingDot(m_type) << withoutTrailingDot(m_domain)
        << QString() << QVariant::fromValue(quint16(m_port)) << QVariant::fromValue(txt);
    callDaemon(add, &NetService::serviceAdded);
}

void NetService::serviceAdded(const QDBusMessage& /*reply*/)
{
    // The daemon answers the commit at once and tells the outcome through StateChanged.
    callDaemon(QDBusMessage::createMethodCall(kAvahi, m_entryGroup, kEntryGroupInterface, QStringLiteral("Commit")), nullptr);
}

// States other than these three leave publishing under way.
void NetService::entryGroupStateChanged(int state, const QString& error)
{
    if (!m_publishing)
        return;
    if (state == kEntryGroupEstablished) {
        // The flags change before the delegate is called, so that a stop() from inside its hook
        // finds the service active.
        m_publishing = false;
        m_published = true;
        if (m_delegate)
            m_delegate->netServiceDidPublish(this);
    } else if (state == kEntryGroupCollision) {
        failWith(CollisionError, error);
    } else if (state == kEntryGroupFailure) {
        failWith(UnknownError, error);
    }
}

// Sorts D-Bus error names into this class's codes. A name that nobody owns or a call left
// unanswered counts as no daemon; "org.freedesktop.Avahi.InvalidServiceTypeError" matches the
// prefix and becomes BadArgumentError; a name not listed stays UnknownError.
void NetService::failWithReply(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    qint64 code = UnknownError;
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoReply") || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        code = NotRunningError;
    else if (name == QLatin1String("org.freedesktop.Avahi.CollisionError"))
        code = CollisionError;
    else if (name.startsWith(QLatin1String("org.freedesktop.Avahi.Invalid")))
        code = BadArgumentError;
    failWith(code, name + QStringLiteral(": ") + reply.errorMessage());
}

void NetService::failWith(qint64 code, const QString& description)
{
    // Cleared first, so that answers still on their way are ignored.
    m_publishing = false;
    forgetEntryGroup();
    const QVariantMap errorDict{{ErrorCodeKey, code}, {ErrorDomainKey, kNetServicesErrorDomain}, {ErrorDescriptionKey, description}};
    // Never from inside publish(): the caller is told on the next turn of its event loop.
    QMetaObject::invokeMethod(
        this,
        [this, errorDict] {
            // The delegate is looked up at delivery, so one taken away with setDelegate(nullptr)
            // in the meantime is not called.
            if (m_delegate)
                m_delegate->netServiceDidNotPublish(this, errorDict);
        },
        Qt::QueuedConnection);
}

// The delegate hears of it only when something was under way or announced: a second stop(), or one
// after a failure, stays silent.
void NetService::stop()
{
    const bool wasActive = m_publishing || m_published;
    m_publishing = false;
    m_published = false;
    forgetEntryGroup();
    if (!wasActive)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_delegate)
                m_delegate->netServiceDidStop(this);
        },
        Qt::QueuedConnection);
}

void NetService::forgetEntryGroup()
{
    // Empty until the daemon has answered EntryGroupNew and again after freeing, so a repeated
    // call does nothing.
    if (m_entryGroup.isEmpty())
        return;
    // The signal is disconnected first, so that state changes caused by the freeing no longer
    // arrive here.
    QDBusConnection connection(m_connectionName);
    connection.disconnect(kAvahi, m_entryGroup, kEntryGroupInterface, QStringLiteral("StateChanged"), this,
                          SLOT(entryGroupStateChanged(int,QString)));
    // Freeing withdraws the announcement; the daemon also frees it when this connection closes.
    connection.call(QDBusMessage::createMethodCall(kAvahi, m_entryGroup, kEntryGroupInterface, QStringLiteral("Free")), QDBus::NoBlock);
    m_entryGroup.clear();
}

} // namespace platform
