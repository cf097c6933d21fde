#pragma once
// The system's socket object: an IPv4 stream socket (SO_REUSEADDR and SO_REUSEPORT set) whose incoming
// data or connections reach a callback once it is scheduled on a thread's event loop (the platform's
// run loop). Results are the socket layer's codes: Success 0, Error -1, Timeout -2.
//
// A callback may invalidate or destroy its own socket.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class Socket {
public:
    enum Result : qint64 { Success = 0, Error = -1, Timeout = -2 };

    // Data as it arrives; an empty buffer once when the peer has closed (or the connection failed),
    // after which nothing more is delivered.
    using DataCallback = std::function<void(Socket* socket, const QByteArray& data)>;
    // A connection accepted on a listening socket: the peer's dotted address and the connection's native
    // handle, which the callback takes over (createWithNative, or close it).
    using AcceptCallback = std::function<void(Socket* socket, const QString& address, int nativeHandle)>;

    // Null when the socket cannot be made or an option cannot be set.
    static std::unique_ptr<Socket> createWithDataCallback(DataCallback callback);
    static std::unique_ptr<Socket> createWithAcceptCallback(AcceptCallback callback);
    // Takes over a connected native handle; null for a handle that is not an open socket.
    static std::unique_ptr<Socket> createWithNative(int nativeHandle, DataCallback callback);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Binds to any local address on the port (0: the system chooses one); a socket made for accepting
    // also starts listening.
    Result setAddress(quint16 port);
    // Connects to "a.b.c.d":port, waiting at most the time-out (seconds).
    Result connectToAddress(const QString& dottedAddress, quint16 port, double timeoutSeconds);
    // Sends every byte, waiting at most the time-out (seconds) for room whenever the system's buffer is full.
    Result sendData(const QByteArray& data, double timeoutSeconds);

    // The local port in host byte order; -1 when the socket has no address.
    int localPort() const;
    // The connected peer's dotted address; empty when there is none.
    QString peerAddress() const;
    int nativeHandle() const { return m_handle; }

    // Starts the callbacks on the calling thread's event loop; false when the thread has none.
    bool scheduleOnCurrentThread();
    // Stops the callbacks and closes the socket; further calls do nothing.
    void invalidate();
    bool isValid() const { return m_handle >= 0; }

private:
    Socket(int handle, DataCallback data, AcceptCallback accept);
    void activated();

    int m_handle = -1;
    DataCallback m_dataCallback;
    AcceptCallback m_acceptCallback;
    QSocketNotifier* m_notifier = nullptr; // deleted later: it may be the one calling
};

} // namespace platform
