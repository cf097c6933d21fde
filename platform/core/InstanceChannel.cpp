#include "platform/core/InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// A message is one list of byte arrays in QDataStream form; the receipt is one byte.
constexpr char kReceipt = 1;
constexpr int kMaximumMessage = 1 << 20;

// Where the socket of a channel name lies: a name without a folder is in the temporary folder, as
// QLocalServer puts it.
QString socketPath(const QString& name)
{
    if (name.startsWith(u'/'))
        return name;
    return QDir::cleanPath(QDir::tempPath()) + u'/' + name;
}

// The process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof credentials && credentials.uid == ::getuid();
}

// The socket file is this user's and closed to everyone else, as listen() makes it.
bool socketIsThisUsers(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
} // namespace

InstanceChannel::InstanceChannel(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultName()
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    // Without a display the platform plug-in (offscreen, for instance) is what the windows are on.
    if (display.isEmpty())
        display = qEnvironmentVariable("QT_QPA_PLATFORM");
    return nameForSession(qEnvironmentVariable("XDG_RUNTIME_DIR"), display);
}

QString InstanceChannel::nameForSession(const QString& runtimeFolder, const QString& display)
{
    // A Wayland display may be given as a socket path: its name tells it apart.
    QString key = display.contains(u'/') ? QFileInfo(display).fileName() : display;
    // "host:display.screen": every screen of an X display belongs to the same session.
    if (const qsizetype colon = key.lastIndexOf(u':'); colon >= 0) {
        if (const qsizetype dot = key.indexOf(u'.', colon); dot >= 0)
            key.truncate(dot);
    }
    for (QChar& c : key) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.' && c != u'_')
            c = u'_';
    }
    if (key.isEmpty())
        key = QStringLiteral("none");
    // The runtime folder is the session's own and only its user can enter it.
    if (!runtimeFolder.isEmpty() && isPrivateFolder(runtimeFolder))
        return QDir(runtimeFolder).filePath(QStringLiteral("lyrwell-%1").arg(key));
    const QString own = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/lyrwell-%1").arg(::getuid());
    return own + QStringLiteral("/lyrwell-%1").arg(key);
}

bool InstanceChannel::isPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool InstanceChannel::handOff(const QList<QByteArray>& paths, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Whoever took the name first gets nothing unless it is this user's own instance.
    const QString path = socketPath(m_name);
    if (!peerIsThisUser(socket.socketDescriptor()) || !socketIsThisUsers(path)) {
        socket.abort();
        qWarning("Not handing the documents to %s: it is not this user's own instance.", qPrintable(path));
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(0) << paths;
    out.device()->seek(0);
    out << quint32(message.size() - sizeof(quint32));
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char receipt = 0;
    return socket.getChar(&receipt) && receipt == kReceipt;
}

bool InstanceChannel::listen()
{
    if (m_server)
        return m_server->isListening();
    // A folder that others may enter or change is one where they could replace the socket.
    const QString folder = QFileInfo(socketPath(m_name)).absolutePath();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!isPrivateFolder(folder)) {
        qWarning("No single-instance channel: %s is not a folder of this user's own that only this user can enter.",
                 qPrintable(folder));
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Nobody answered handOff(), so a socket that is there was left by an instance that ended.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnection);
    return true;
}

void InstanceChannel::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < qint64(sizeof(quint32)))
                return;
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            quint32 size = 0;
            in >> size;
            if (size > quint32(kMaximumMessage)) {
                socket->abort();
                return;
            }
            QList<QByteArray> paths;
            in >> paths;
            if (!in.commitTransaction())
                return;
            socket->putChar(kReceipt);
            socket->flush();
            QPointer<QLocalSocket> guard(socket);
            emit pathsReceived(paths);
            if (guard)
                guard->disconnectFromServer();
        });
    }
}

} // namespace platform
