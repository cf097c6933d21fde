/*
 * Wraps one socket as a client: connecting and sending pass straight through to it, and received
 * data is logged, then handed to the delegate. init() gives no client without a socket, so the
 * other methods use it unchecked.
 */
#include "foundation/QKServerClient.h"

#include "foundation/QKLog.h"

namespace {
constexpr double kTimeoutSeconds = 30;
constexpr qint64 kNoRunLoopSource = 100;
} // namespace

std::unique_ptr<QKServerClient> QKServerClient::init()
{
    std::unique_ptr<QKServerClient> client(new QKServerClient);
    // The callback keeps this raw pointer; the client's address does not change when its
    // unique_ptr is returned to the caller.
    QKServerClient* self = client.get();
    client->m_socket = platform::Socket::createWithDataCallback(
        [self](platform::Socket*, const QByteArray& data) { self->receiveData(data); });
    if (!client->m_socket)
        return nullptr;
    return client;
}

int QKServerClient::portNumber() const
{
    return m_socket->localPort();
}

qint64 QKServerClient::connectToAddress(const QString& dottedAddress, quint16 portNumber)
{
    return m_socket->connectToAddress(dottedAddress, portNumber, kTimeoutSeconds);
}

qint64 QKServerClient::run()
{
    return m_socket->scheduleOnCurrentThread() ? 0 : kNoRunLoopSource;
}

void QKServerClient::receiveData(const QByteArray& data)
{
    QKLog(QStringLiteral("client received:  %@"), QString::fromUtf8(data));
    if (m_delegate)
        m_delegate->serverClientDidReceiveData(this, data);
}

qint64 QKServerClient::sendData(const QByteArray& data)
{
    return m_socket->sendData(data, kTimeoutSeconds);
}
