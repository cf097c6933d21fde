#pragma once
// A TCP server of the kit on the system's socket objects: it listens on a port (0: one the system
// chooses), accepts connections on the thread's event loop, hands received data to its delegate, sends
// data in chunks that the delegate may stop, and can announce itself on the local network (DNS-SD).
// Results are the socket layer's codes (0 success) unless said otherwise.
#include "platform/system/NetService.h"
#include "platform/system/Socket.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class QKServer;

// Optional hooks; the defaults reproduce a delegate that does not implement them.
class QKServerDelegate {
public:
    virtual ~QKServerDelegate() = default;
    virtual void serverDidAcceptConnectionFromSocket(QKServer* /*server*/, platform::Socket* /*socket*/,
                                                     platform::Socket* /*childSocket*/, const QString& /*address*/)
    {
    }
    virtual void serverDidReceiveData(QKServer* /*server*/, const QByteArray& /*data*/, platform::Socket* /*socket*/,
                                      const QString& /*address*/)
    {
    }
    // Asked after each chunk with {"sentBytesCount": bytes sent so far}; false stops the sending (4242).
    virtual bool serverShouldContinueSendingData(QKServer* /*server*/, const QByteArray& /*data*/, platform::Socket* /*socket*/,
                                                 const QString& /*address*/, const QVariantMap& /*status*/)
    {
        return true;
    }
};

class QKServer : public platform::NetServiceDelegate {
public:
    static constexpr qsizetype kChunkSize = 50000;
    static constexpr qint64 kSendingStopped = 4242;
    static constexpr qint64 kNoSocket = -42;
    static constexpr qint64 kNoRunLoopSource = 100;

    // One process-wide server on port 0, made on first use.
    static QKServer* sharedServer();

    QKServer() : QKServer(0) {}
    explicit QKServer(int portNumber);
    ~QKServer() override;
    QKServer(const QKServer&) = delete;
    QKServer& operator=(const QKServer&) = delete;

    // A listening socket bound to any local address on the port, added to sockets(); null when it cannot
    // be made, an option cannot be set or the address cannot be bound.
    platform::Socket* createSocketWithPort(int portNumber);
    // The listening socket on portNumber(); when made, it becomes socket() and portNumber() the port bound.
    platform::Socket* createSocket();
    platform::Socket* socket() const { return m_socket; }
    // Every open socket: the listening one and each connection.
    std::vector<platform::Socket*> sockets() const;
    void setDelegate(QKServerDelegate* delegate) { m_delegate = delegate; }
    QKServerDelegate* delegate() const { return m_delegate; }
    platform::NetService* netService() const { return m_netService; }
    void setPortNumber(int portNumber) { m_portNumber = portNumber; }
    int portNumber() const { return m_portNumber; }

    // Connects a new socket to "a.b.c.d":port with a time-out of 10 seconds; -42 when no socket can be made.
    qint64 connectToAddress(const QString& dottedAddress, int portNumber);
    // Announces the server as a DNS-SD service in "local."; a failure is logged.
    void publishWithType(const QString& type, const QString& name);
    void publishWithType(const QString& type, const QString& name, const QVariantMap& TXTRecordDictionary);
    // 0, or 100 when the socket cannot be put on the calling thread's event loop.
    qint64 addSocketToRunLoop(platform::Socket* socket);
    // createSocket and addSocketToRunLoop; -1 when no socket could be made.
    qint64 run();
    // Closes every socket and withdraws the announcement.
    void stop();
    void stopListeningForConnections();

    void acceptConnectionToSocket(platform::Socket* socket, const QString& address, int nativeHandle);
    void receiveData(const QByteArray& data, platform::Socket* socket, const QString& address);
    // With a time-out of 60 seconds per chunk.
    qint64 sendData(const QByteArray& data, platform::Socket* socket, const QString& address);
    // Sends in chunks of at most 50000 bytes, asking the delegate after each; a failing chunk's code, 4242
    // when the delegate stops it, else 0.
    qint64 sendData(const QByteArray& data, platform::Socket* socket, const QString& address, double timeoutSeconds);
    // Closes and forgets the socket when it is one of sockets().
    void disconnectSocket(platform::Socket* socket);

    // The net service's delegate.
    void netServiceWillPublish(platform::NetService*) override {}
    void netServiceDidPublish(platform::NetService*) override {}
    void netServiceDidNotPublish(platform::NetService* service, const QVariantMap& errorDict) override;
    void netServiceWillResolve(platform::NetService*) override {}
    void netServiceDidNotResolve(platform::NetService*, const QVariantMap&) override {}
    void netServiceDidResolveAddress(platform::NetService*) override {}
    void netServiceDidStop(platform::NetService* service) override;
    // Logs "An error occurred with service <name>.<type>.<domain>, error code = <code>".
    void handleError(qint64 code, platform::NetService* service);

private:
    std::unique_ptr<platform::Socket> dataSocket(const QString& address);

    platform::Socket* m_socket = nullptr;                       // the listening one, owned in m_sockets
    std::vector<std::unique_ptr<platform::Socket>> m_sockets;
    int m_portNumber = 0;
    QKServerDelegate* m_delegate = nullptr;
    QPointer<platform::NetService> m_netService;               // deleted later: it may be the one calling
};
