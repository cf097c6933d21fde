// The kit utilities that reach the windowing system, sockets and the log.
#include "foundation/QKKitUtilities.h"

#include "foundation/QKVersion.h"
#include "platform/core/FileManager.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QMutex>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// --- Geometry --------------------------------------------------------------------------------------------

QRectF QKRectCenteredInRect(const QRectF& a, const QRectF& b)
{
    // A rectangle larger than b overhangs it equally on both sides. A width of 20 in a b that
    // starts at 10 and is 100 wide starts at 50.
    return QRectF(b.x() + (b.width() - a.width()) / 2, b.y() + (b.height() - a.height()) / 2, a.width(), a.height());
}

QRectF QKRectOfSize(double width, double height) { return QRectF(0, 0, width, height); }

QPointF QKOffsetPoint(const QPointF& point, float dx, float dy) { return QPointF(point.x() + dx, point.y() + dy); }

QPointF QKPointOffsetByDeltas(const QPointF& point, float dx, float dy) { return QKOffsetPoint(point, dx, dy); }

QRectF QKConstrainRectToRect(const QRectF& rect, const QRectF& bounds)
{
    // The rectangle is moved and never resized. Right and bottom are checked last and so win when
    // it is too large: 120 wide in bounds from 0 to 100, it ends up from -20 to 100.
    QRectF r = rect;
    if (r.left() < bounds.left())
        r.moveLeft(bounds.left());
    if (r.right() > bounds.right())
        r.moveLeft(r.left() - (r.right() - bounds.right()));
    if (r.top() < bounds.top())
        r.moveTop(bounds.top());
    if (r.bottom() > bounds.bottom())
        r.moveTop(r.top() - (r.bottom() - bounds.bottom()));
    return r;
}

QSizeF QKSizeScaledToFitSize(const QSizeF& size, const QSizeF& target)
{
    // The smaller ratio keeps the proportions and lets both sides fit: 400 by 200 into 100 by 100
    // gives ratios 0.25 and 0.5, hence 100 by 50. Smaller sizes are enlarged. At least one side of
    // the size must differ from 0.
    const double scale = std::min(target.width() / size.width(), target.height() / size.height());
    return QSizeF(size.width() * scale, size.height() * scale);
}

QRectF QKRectScaledToFitSize(const QRectF& rect, const QSizeF& target)
{
    return QRectF(rect.topLeft(), QKSizeScaledToFitSize(rect.size(), target));
}

QPointF QKAddPoints(const QPointF& a, const QPointF& b) { return a + b; }
QPointF QKSubtractPoints(const QPointF& a, const QPointF& b) { return a - b; }
// Width and height are chosen separately, so 10 by 50 and 30 by 20 give 30 by 50, a size that
// neither argument has.
QSizeF QKMaxSize(const QSizeF& a, const QSizeF& b) { return a.expandedTo(b); }
QSizeF QKMinSize(const QSizeF& a, const QSizeF& b) { return a.boundedTo(b); }
// The order is the reverse of QKSubtractPoints: the first size is taken from the second.
QSizeF QKSizeDifference(const QSizeF& a, const QSizeF& b) { return b - a; }

QBrush QKPatternColorWithImage(const QImage& image)
{
    return QBrush(image);
}

// --- Socket addresses --------------------------------------------------------------------------------------

namespace {

// getnameinfo with a 128-byte host buffer; null for families other than IPv4 and IPv6.
QString nameInfo(const sockaddr* address, int flags, QString* service)
{
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return {};
    // The length follows from the family alone, so the caller's memory must really hold a
    // structure of that size.
    const socklen_t length = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    char host[128];
    char serv[32];
    // A failure, including a host name too long for the buffer, gives a null string and leaves the
    // service untouched.
    if (::getnameinfo(address, length, host, sizeof host, service ? serv : nullptr, service ? sizeof serv : 0, flags) != 0)
        return {};
    if (service)
        *service = QString::fromLatin1(serv);
    return QString::fromLatin1(host);
}

// A copy with room for the largest address, so that short data never reads past its end.
sockaddr_storage storageFromData(const QByteArray& data)
{
    sockaddr_storage storage {};
    std::memcpy(&storage, data.constData(), std::min<size_t>(size_t(data.size()), sizeof storage));
    // Data too short to contain the whole family field is marked as having none, so the readers
    // answer null or 0. In longer but incomplete data the missing bytes read as zero.
    if (size_t(data.size()) < sizeof(sa_family_t))
        storage.ss_family = AF_UNSPEC;
    return storage;
}

} // namespace

QString QKAddressAndPortStringFromSocketAddress(const sockaddr* address)
{
    QString service;
    const QString host = nameInfo(address, NI_NUMERICHOST | NI_NUMERICSERV, &service);
    // Null is the sign of failure from nameInfo, and it also covers a null address, so the address
    // can be read below.
    if (host.isNull())
        return {};
    return address->sa_family == AF_INET6 ? QStringLiteral("[%1]:%2").arg(host, service)
                                          : QStringLiteral("%1:%2").arg(host, service);
}

QString QKAddressAndPortStringFromSocketAddressData(const QByteArray& data)
{
    const sockaddr_storage s = storageFromData(data);
    return QKAddressAndPortStringFromSocketAddress(reinterpret_cast<const sockaddr*>(&s));
}

QString QKAddressStringFromSocketAddress(const sockaddr* address)
{
    return nameInfo(address, NI_NUMERICHOST, nullptr);
}

QString QKAddressStringFromSocketAddressData(const QByteArray& data)
{
    // 16 and 28 are the sizes of the IPv4 and IPv6 structures. Another size is only logged; the
    // conversion still goes ahead.
    if (data.size() != 16 && data.size() != 28)
        QKLog(QStringLiteral("%s:  %i"), QStringLiteral("QKAddressStringFromSocketAddressData"), data.size());
    const sockaddr_storage s = storageFromData(data);
    return QKAddressStringFromSocketAddress(reinterpret_cast<const sockaddr*>(&s));
}

QString QKHostNameFromSocketAddress(const sockaddr* address)
{
    // Without the numeric flag this is a reverse lookup, which may wait for a name server. When no
    // name is found, getnameinfo supplies the numeric address instead.
    return nameInfo(address, 0, nullptr);
}

QString QKHostNameFromSocketAddressData(const QByteArray& data)
{
    const sockaddr_storage s = storageFromData(data);
    return QKHostNameFromSocketAddress(reinterpret_cast<const sockaddr*>(&s));
}

quint16 QKPortFromSocketAddress(const sockaddr* address)
{
    if (!address)
        return 0;
    // Ports are stored in network byte order, high byte first, and the two families keep them in
    // different structures.
    if (address->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return 0;
}

quint16 QKPortFromSocketAddressData(const QByteArray& data)
{
    const sockaddr_storage s = storageFromData(data);
    return QKPortFromSocketAddress(reinterpret_cast<const sockaddr*>(&s));
}

// --- Logging ---------------------------------------------------------------------------------------------------

namespace {
// Guards g_logFiles, which QKAddLogFile extends and QKLogMessageWithLevel walks, possibly on
// different threads. Descriptors in the list stay open as long as the process runs.
QMutex g_logFilesMutex;
QList<int> g_logFiles;
} // namespace

void QKLogCallStack()
{
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    char** symbols = ::backtrace_symbols(frames, count);
    const QThread* thread = QThread::currentThread();
    const QString description = QStringLiteral("<QThread: %1>{name = %2}")
                                    .arg(QString::asprintf("%p", static_cast<const void*>(thread)), thread->objectName());
    QString message = platform::stringWithFormat(QStringLiteral("Call stack symbols for thread %@\n\n"), description);
    // Frame 0 is this function itself and is left out. If the symbols could not be allocated, the
    // heading is logged alone.
    for (int i = 1; symbols && i < count; ++i)
        message += QString::fromLocal8Bit(symbols[i]) + u'\n';
    ::free(symbols);
    QKLog(message);
}

void QKTrimLogFile(const QString& path, qint64 length)
{
    QFile file(path);
    // A cheap test before reading: decoded text never has more UTF-16 units than the file has
    // bytes, so a file with fewer bytes than length cannot need trimming. The exact test follows
    // after decoding, because 100 bytes may be only 50 characters.
    if (length < 0 || !file.exists() || file.size() < length || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // A byte order mark decides the encoding, with UTF-8 assumed when there is none. The shortened
    // log is written as UTF-8 in either case.
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    const QString text = decoder(bytes);
    if (text.size() < length)
        return;
    // The log is replaced only once its shortened text is wholly on disk; a full volume keeps it long.
    platform::FileManager::writeData(text.right(length).toUtf8(), path, true);
}

bool QKAddLogFile(const QString& path)
{
    // Append mode puts each write at the current end of the file, even if others write to it too,
    // and close-on-exec keeps the descriptor out of programs the process starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QMutexLocker lock(&g_logFilesMutex);
    g_logFiles.append(fd);
    return true;
}

void QKLogMessageWithLevel(int /*level*/, const QString& message)
{
    // From 10.12.0 on the message goes to the unified log alone and the function returns, so the
    // added files receive lines only on the older branch. The level has no influence on either.
    const bool unified = QKVersionIsAtLeast(QKOperatingSystemVersion(), QKMakeVersion(10, 12, 0));
    if (unified) {
        platform::SystemLog::write(platform::SystemLog::Channel::Unified, message);
        return;
    }
    platform::SystemLog::write(platform::SystemLog::Channel::Legacy, message);
    const QByteArray line = message.toUtf8() + '\n';
    // Held across all the writes, so that lines from two threads do not mix. A file that cannot be
    // written is passed over and the remaining ones still get the line.
    QMutexLocker lock(&g_logFilesMutex);
    for (int fd : std::as_const(g_logFiles))
        if (::write(fd, line.constData(), size_t(line.size())) < 0)
            continue;
}

