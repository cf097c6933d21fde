/*
 * Runs a TCP server whose listening and connected sockets sit in one owning list, while callers
 * hold raw pointers into it. Starting it creates the listening socket, records the port really
 * bound and puts the socket on the calling thread's event loop; the socket callbacks then add
 * accepted connections and pass data to the delegate. Announcing uses the recorded port, so when
 * the system chooses the port, the listening socket has to be made first.
 */
#include "foundation/QKServer.h"

#include "foundation/QKLog.h"

namespace {
constexpr double kConnectTimeoutSeconds = 10;
constexpr double kSendTimeoutSeconds = 60;
} // namespace

QKServer* QKServer::sharedServer()
{
    static QKServer* shared = new QKServer(0);
    return shared;
}

QKServer::QKServer(int portNumber) : m_portNumber(portNumber)
{
}

QKServer::~QKServer()
{
    stop();
    // stop() may already have emptied m_netService through netServiceDidStop. If not, the delegate
    // is cleared because deleteLater leaves the service alive for a while, and it could otherwise
    // call a destroyed server.
    if (m_netService) {
        m_netService->setDelegate(nullptr);
        m_netService->deleteLater();
    }
}

std::vector<platform::Socket*> QKServer::sockets() const
{
    std::vector<platform::Socket*> all;
    for (const auto& socket : m_sockets)
        all.push_back(socket.get());
    return all;
}

platform::Socket* QKServer::createSocketWithPort(int portNumber)
{
    // Checked before the cast to quint16, where 65536 would wrap to 0 and let the system pick a
    // port.
    if (portNumber < 0 || portNumber > 65535)
        return nullptr;
    std::unique_ptr<platform::Socket> socket = platform::Socket::createWithAcceptCallback(
        [this](platform::Socket* listening, const QString& address, int nativeHandle) {
            acceptConnectionToSocket(listening, address, nativeHandle);
        });
    if (!socket || socket->setAddress(quint16(portNumber)) != platform::Socket::Success)
        return nullptr;
    m_sockets.push_back(std::move(socket));
    return m_sockets.back().get();
}

platform::Socket* QKServer::createSocket()
{
    platform::Socket* socket = createSocketWithPort(m_portNumber);
    if (socket) {
        m_socket = socket;
        // Read back because port 0 makes the system choose. publishWithType announces this number,
        // and a later createSocket asks for it again.
        m_portNumber = socket->localPort();
    }
    return socket;
}

qint64 QKServer::addSocketToRunLoop(platform::Socket* socket)
{
    return socket && socket->scheduleOnCurrentThread() ? 0 : kNoRunLoopSource;
}

qint64 QKServer::run()
{
    platform::Socket* socket = createSocket();
    if (!socket)
        return -1;
    // When this gives 100, the listening socket still exists and stays in m_sockets until it is
    // disconnected or the server stops.
    return addSocketToRunLoop(socket);
}

std::unique_ptr<platform::Socket> QKServer::dataSocket(const QString& address)
{
    return platform::Socket::createWithDataCallback(
        [this, address](platform::Socket* socket, const QByteArray& data) { receiveData(data, socket, address); });
}

void QKServer::acceptConnectionToSocket(platform::Socket* socket, const QString& address, int nativeHandle)
{
    std::unique_ptr<platform::Socket> child = platform::Socket::createWithNative(
        nativeHandle, [this, address](platform::Socket* from, const QByteArray& data) { receiveData(data, from, address); });
    if (!child)
        return;
    // Taken before the move below empties child; the socket object itself stays where it is, so
    // the pointer remains good.
    platform::Socket* childSocket = child.get();
    addSocketToRunLoop(childSocket);
    // Stored before the delegate hears of it, so that the delegate can already find it in
    // sockets() or disconnect it.
    m_sockets.push_back(std::move(child));
    if (m_delegate)
        m_delegate->serverDidAcceptConnectionFromSocket(this, socket, childSocket, address);
    QKLog(QStringLiteral("accepted connection from %@ (%llx %llx)"), address, qulonglong(quintptr(socket)),
          qulonglong(quintptr(childSocket)));
}

void QKServer::receiveData(const QByteArray& data, platform::Socket* socket, const QString& address)
{
    if (m_delegate)
        m_delegate->serverDidReceiveData(this, data, socket, address);
}

qint64 QKServer::connectToAddress(const QString& dottedAddress, int portNumber)
{
    std::unique_ptr<platform::Socket> socket = dataSocket(dottedAddress);
    if (!socket)
        return kNoSocket;
    const qint64 result = portNumber < 0 || portNumber > 65535
                              ? qint64(platform::Socket::Error)
                              : qint64(socket->connectToAddress(dottedAddress, quint16(portNumber), kConnectTimeoutSeconds));
    addSocketToRunLoop(socket.get());
    // A socket that did not connect has no place among the open ones; it closes here.
    if (result == platform::Socket::Success)
        m_sockets.push_back(std::move(socket));
    // The caller gets only this code; after a success the new socket is the last entry of
    // sockets().
    return result;
}

qint64 QKServer::sendData(const QByteArray& data, platform::Socket* socket, const QString& address)
{
    return sendData(data, socket, address, kSendTimeoutSeconds);
}

qint64 QKServer::sendData(const QByteArray& data, platform::Socket* socket, const QString& address, double timeoutSeconds)
{
    // Empty data counts as sent even with a null socket, and the delegate is not asked.
    if (data.isEmpty())
        return 0;
    if (!socket)
        return platform::Socket::Error;
    // 120000 bytes go out as 50000, 50000 and 20000, and the delegate is told 50000, 100000 and
    // 120000. It is asked after the last chunk too, so a refusal there returns 4242 although
    // everything was sent. The time-out applies to each chunk, not to the whole.
    for (qsizetype sent = 0; sent < data.size();) {
        const QByteArray chunk = data.mid(sent, kChunkSize);
        const qint64 result = socket->sendData(chunk, timeoutSeconds);
        if (result != platform::Socket::Success)
            return result;
        sent += chunk.size();
        if (m_delegate
            && !m_delegate->serverShouldContinueSendingData(this, data, socket, address,
                                                            {{QStringLiteral("sentBytesCount"), qint64(sent)}}))
            return kSendingStopped;
    }
    return 0;
}

void QKServer::disconnectSocket(platform::Socket* socket)
{
    // Only compares pointers, so one that is not in the list is never dereferenced and nothing
    // happens.
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (it->get() == socket) {
            if (m_socket == socket)
                m_socket = nullptr;
            (*it)->invalidate();
            m_sockets.erase(it);
            return;
        }
    }
}

void QKServer::stop()
{
    for (const auto& socket : m_sockets)
        socket->invalidate();
    // m_portNumber is kept, so a later run() asks for the same port again.
    m_sockets.clear();
    m_socket = nullptr;
    stopListeningForConnections();
}

// Touches only the announcement; closing the sockets is done by stop() before it calls this.
void QKServer::stopListeningForConnections()
{
    if (m_netService)
        m_netService->stop();
}

void QKServer::publishWithType(const QString& type, const QString& name)
{
    publishWithType(type, name, {});
}

void QKServer::publishWithType(const QString& type, const QString& name, const QVariantMap& TXTRecordDictionary)
{
    // The old service loses its delegate before it is stopped, so netServiceDidStop will not run
    // for it and its deletion has to be arranged here.
    if (m_netService) {
        m_netService->setDelegate(nullptr);
        m_netService->stop();
        m_netService->deleteLater();
    }
    m_netService = new platform::NetService(QStringLiteral("local."), type, name, m_portNumber);
    m_netService->setDelegate(this);
    if (!TXTRecordDictionary.isEmpty())
        m_netService->setTXTRecordData(platform::NetService::dataFromTXTRecordDictionary(TXTRecordDictionary));
    m_netService->publish();
}

void QKServer::netServiceDidNotPublish(platform::NetService* service, const QVariantMap& errorDict)
{
    // A missing or non-numeric code is reported as 0.
    handleError(errorDict.value(platform::NetService::ErrorCodeKey).toLongLong(), service);
}

void QKServer::netServiceDidStop(platform::NetService* service)
{
    service->setDelegate(nullptr);
    // The stopped service may no longer be the current one, and a newer one must not be forgotten.
    if (service == m_netService)
        m_netService = nullptr;
    service->deleteLater();
}

void QKServer::handleError(qint64 code, platform::NetService* service)
{
    QKLog(QStringLiteral("An error occurred with service %@.%@.%@, error code = %ld"), service->name(), service->type(),
          service->domain(), code);
}
