#pragma once
// A DNS-SD service announced on the local network (the platform's net service), published through the
// Avahi daemon's D-Bus interface on the system bus. Where no Avahi daemon answers, publishing ends in
// netServiceDidNotPublish with NotRunningError; nothing is announced then. Delegate calls come on the
// thread that published, from its event loop, never from inside publish() or stop() except
// netServiceWillPublish.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

namespace platform {

class NetService;

// Optional hooks; the defaults do nothing.
class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceWillPublish(NetService*) {}
    virtual void netServiceDidPublish(NetService*) {}
    // `errorDict` holds NetService::ErrorCodeKey and NetService::ErrorDomainKey (and a description).
    virtual void netServiceDidNotPublish(NetService*, const QVariantMap& /*errorDict*/) {}
    virtual void netServiceWillResolve(NetService*) {}
    virtual void netServiceDidNotResolve(NetService*, const QVariantMap& /*errorDict*/) {}
    virtual void netServiceDidResolveAddress(NetService*) {}
    virtual void netServiceDidStop(NetService*) {}
};

class NetService : public QObject {
    Q_OBJECT
public:
    static inline const QString ErrorCodeKey = QStringLiteral("NSNetServicesErrorCode");
    static inline const QString ErrorDomainKey = QStringLiteral("NSNetServicesErrorDomain");
    static inline const QString ErrorDescriptionKey = QStringLiteral("LYRNetServicesErrorDescription");
    enum ErrorCode : qint64 {
        UnknownError = -72000,
        CollisionError = -72001,   // the name is taken on the network
        BadArgumentError = -72004, // a type, name or domain the daemon refuses
        NotRunningError = -65563,  // no DNS-SD daemon answers: Avahi is not on the system bus
    };

    // The domain ("local." for the local network), the type ("_example._tcp.") and the name.
    NetService(const QString& domain, const QString& type, const QString& name, int port, QObject* parent = nullptr);
    ~NetService() override;

    QString domain() const { return m_domain; }
    QString type() const { return m_type; }
    QString name() const { return m_name; }
    int port() const { return m_port; }
    void setDelegate(NetServiceDelegate* delegate) { m_delegate = delegate; }
    NetServiceDelegate* delegate() const { return m_delegate; }

    // The TXT record in its DNS form (each entry a length byte and "key=value").
    bool setTXTRecordData(const QByteArray& data);
    QByteArray TXTRecordData() const;
    // Entries "key=value" of strings (UTF-8) or byte values; other values are left out.
    static QByteArray dataFromTXTRecordDictionary(const QVariantMap& dictionary);

    void publish();
    // Withdraws the announcement; netServiceDidStop follows.
    void stop();

    // Tests publish on a private bus; an empty address gives the system bus back.
    static void setBusAddressForTesting(const QString& address);

private slots:
    void entryGroupStateChanged(int state, const QString& error);

private:
    // Calls the daemon; the handler gets a successful answer while publishing goes on, an error ends it.
    void callDaemon(const QDBusMessage& call, void (NetService::*handler)(const QDBusMessage& reply));
    void entryGroupCreated(const QDBusMessage& reply);
    void serviceAdded(const QDBusMessage& reply);
    void failWithReply(const QDBusMessage& reply);
    void failWith(qint64 code, const QString& description);
    void forgetEntryGroup();

    QString m_domain;
    QString m_type;
    QString m_name;
    int m_port = 0;
    QList<QByteArray> m_txt;
    NetServiceDelegate* m_delegate = nullptr;
    QString m_connectionName;
    QString m_entryGroup; // object path of the daemon's entry group while publishing
    bool m_publishing = false;
    bool m_published = false;
};

} // namespace platform
