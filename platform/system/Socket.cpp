/*
 * Wraps IPv4 stream sockets that do not block: connecting and sending wait in poll() for as long
 * as the caller allows, while receiving and accepting are driven by a notifier on an event loop. A
 * socket is made with either a data or an accept callback, and that choice decides whether
 * setAddress() listens and what activated() does. Nothing is delivered before
 * scheduleOnCurrentThread(). The object owns its handle until invalidate() closes it; an accepted
 * connection is passed on as a bare handle, which createWithNative() can wrap.
 */
#include "platform/system/Socket.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Non-blocking, so that reads in a callback never stall the event loop; the waits below use poll().
int newStreamSocket()
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        return -1;
    const int yes = 1;
    // Has to happen before bind(). The options let a port be bound again while old connections on
    // it are still winding down.
    if (::setsockopt(handle, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0
        || ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

QString dottedText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

// Waits until the handle is ready for the events or the deadline passes: Success, Timeout or Error.
Socket::Result waitFor(int handle, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{handle, events, 0};
        // Worked out anew each round, so that signals interrupting poll() do not lengthen the
        // wait. A Forever deadline gives -1, which poll() takes as no limit; anything above 1 <<
        // 30 milliseconds, about 12 days, is cut to that to fit an int.
        const qint64 remaining = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, int(std::min<qint64>(remaining, 1 << 30)));
        // Also reached when the connection broke, as poll() reports errors unasked. Success means
        // only that the next call will not wait; the callers find the failure themselves.
        if (ready > 0)
            return Socket::Success;
        if (ready == 0)
            return Socket::Timeout;
        if (errno != EINTR)
            return Socket::Error;
    }
}

// Zero or less waits without limit, and 1.5 gives 1500 ms. Fractions of a millisecond are cut off,
// so 0.0004 is a deadline already reached.
QDeadlineTimer deadlineFor(double seconds)
{
    return seconds <= 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(seconds * 1000.0));
}

} // namespace

Socket::Socket(int handle, DataCallback data, AcceptCallback accept)
    : m_handle(handle), m_dataCallback(std::move(data)), m_acceptCallback(std::move(accept))
{
}

Socket::~Socket()
{
    invalidate();
}

std::unique_ptr<Socket> Socket::createWithDataCallback(DataCallback callback)
{
    const int handle = newStreamSocket();
    return handle < 0 ? nullptr : std::unique_ptr<Socket>(new Socket(handle, std::move(callback), {}));
}

std::unique_ptr<Socket> Socket::createWithAcceptCallback(AcceptCallback callback)
{
    const int handle = newStreamSocket();
    return handle < 0 ? nullptr : std::unique_ptr<Socket>(new Socket(handle, {}, std::move(callback)));
}

// Takes over a handle opened elsewhere, which is closed with this object. When the result is null,
// the handle still belongs to the caller.
std::unique_ptr<Socket> Socket::createWithNative(int nativeHandle, DataCallback callback)
{
    int type = 0;
    socklen_t length = sizeof type;
    // SO_TYPE can be read only from a socket, so a closed handle or an ordinary file is refused
    // here.
    if (nativeHandle < 0 || ::getsockopt(nativeHandle, SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return nullptr;
    ::fcntl(nativeHandle, F_SETFL, ::fcntl(nativeHandle, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<Socket>(new Socket(nativeHandle, std::move(callback), {}));
}

// Binds on all interfaces. With port 0 the system picks a free port, which localPort() then tells.
Socket::Result Socket::setAddress(quint16 port)
{
    if (m_handle < 0)
        return Error;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Error;
    if (m_acceptCallback && ::listen(m_handle, SOMAXCONN) != 0)
        return Error;
    return Success;
}

Socket::Result Socket::connectToAddress(const QString& dottedAddress, quint16 port, double timeoutSeconds)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (m_handle < 0 || ::inet_pton(AF_INET, dottedAddress.toLatin1().constData(), &address.sin_addr) != 1)
        return Error;
    if (::connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return Success;
    // On a non-blocking socket the connection is still being made at this point, which is no
    // failure.
    if (errno != EINPROGRESS && errno != EINTR)
        return Error;
    const Result ready = waitFor(m_handle, POLLOUT, deadlineFor(timeoutSeconds));
    if (ready != Success)
        return ready;
    // Becoming writable says that the attempt is over, not how it ended; SO_ERROR holds the
    // outcome, a refused connection for example.
    int failure = 0;
    socklen_t length = sizeof failure;
    return ::getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0 ? Success : Error;
}

// One deadline covers the whole of `data`, however many waits it takes. After Timeout or Error a
// part may already have gone out, and the caller is not told how much.
Socket::Result Socket::sendData(const QByteArray& data, double timeoutSeconds)
{
    if (m_handle < 0)
        return Error;
    const QDeadlineTimer deadline = deadlineFor(timeoutSeconds);
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error here; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(m_handle, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The send buffer is full, so wait until the peer has taken some of it.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Result ready = waitFor(m_handle, POLLOUT, deadline);
            if (ready != Success)
                return ready;
            continue;
        }
        return Error;
    }
    return Success;
}

int Socket::localPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_handle < 0 || ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
        return -1;
    // An unbound socket reads as port 0: it has no address yet.
    return address.sin_port == 0 ? -1 : ntohs(address.sin_port);
}

// Empty when the socket is not connected or has been invalidated.
QString Socket::peerAddress() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_handle < 0 || ::getpeername(m_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return dottedText(address);
}

// Callbacks run on the thread that calls this, which needs an event dispatcher for it. Calling
// again replaces the earlier notifier.
bool Socket::scheduleOnCurrentThread()
{
    if (m_handle < 0 || !QCoreApplication::instance() || !QAbstractEventDispatcher::instance())
        return false;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // Deleted later, since this may run inside the notifier's own signal.
        m_notifier->deleteLater();
    }
    m_notifier = new QSocketNotifier(m_handle, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { activated(); });
    m_notifier->setEnabled(true);
    return true;
}

// May be called repeatedly and from within a callback; afterwards the other methods see a negative
// handle and give up.
void Socket::invalidate()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // The notifier outlives this call until its event loop deletes it, so it is cut off before
        // the handle closes: it must not call into a socket that may be gone by then.
        m_notifier->disconnect();
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = -1;
    }
}

void Socket::activated()
{
    if (m_handle < 0)
        return;
    if (m_acceptCallback) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // Accepted connections do not inherit these flags from the listening socket, so they are
        // asked for again.
        const int connection = ::accept4(m_handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The client may have left already; the next one activates the notifier again.
        if (connection < 0)
            return;
        // The callback comes last: it may destroy this socket.
        const AcceptCallback callback = m_acceptCallback;
        // Called through a copy, because destroying the socket would destroy m_acceptCallback
        // while it runs. Closing `connection` is up to the callback.
        callback(this, dottedText(peer), connection);
        return;
    }
    // At most 64 KiB for each activation; what is left keeps the handle readable and activates the
    // notifier again.
    QByteArray data(64 * 1024, Qt::Uninitialized);
    const ssize_t n = ::recv(m_handle, data.data(), size_t(data.size()), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // Cut to what arrived: 0 bytes when the peer closed or the read failed.
    data.resize(n > 0 ? n : 0);
    if (n <= 0 && m_notifier) {
        // Closed or failed: one empty delivery, then silence.
        m_notifier->setEnabled(false);
    }
    if (m_dataCallback) {
        // A copy, and the last step, for the same reason as in the accept branch.
        const DataCallback callback = m_dataCallback;
        callback(this, data);
    }
}

} // namespace platform
