#pragma once
// A TCP client of the kit on the system's socket object: it connects to a dotted IPv4 address, sends
// data and hands what it receives to its delegate once run() has put it on the thread's event loop.
#include "platform/system/Socket.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QKServerClient;

// Optional hook; the default does nothing.
class QKServerClientDelegate {
public:
    virtual ~QKServerClientDelegate() = default;
    virtual void serverClientDidReceiveData(QKServerClient* /*client*/, const QByteArray& /*data*/) {}
};

class QKServerClient {
public:
    // Null when the socket cannot be made or an option cannot be set.
    static std::unique_ptr<QKServerClient> init();

    // Not owned.
    void setDelegate(QKServerClientDelegate* delegate) { m_delegate = delegate; }
    QKServerClientDelegate* delegate() const { return m_delegate; }
    // The local port in host byte order; -1 while the socket has no address.
    int portNumber() const;
    // Connects with a time-out of 30 seconds; the socket layer's result (0 success).
    qint64 connectToAddress(const QString& dottedAddress, quint16 portNumber);
    // Puts the socket on the calling thread's event loop: 0, or 100 when that cannot be done.
    qint64 run();
    // Logs the data as UTF-8 text and passes it to the delegate.
    void receiveData(const QByteArray& data);
    // Sends with a time-out of 30 seconds; the socket layer's result.
    qint64 sendData(const QByteArray& data);

    platform::Socket* socket() const { return m_socket.get(); }

private:
    QKServerClient() = default;
    std::unique_ptr<platform::Socket> m_socket;
    QKServerClientDelegate* m_delegate = nullptr;
};
