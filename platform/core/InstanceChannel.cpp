#include "platform/core/InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace platform {

namespace {
// A message is one QStringList in QDataStream form; the receipt is one byte.
constexpr char kReceipt = 1;
constexpr int kMaximumMessage = 1 << 20;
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
    if (!runtimeFolder.isEmpty() && QFileInfo(runtimeFolder).isDir())
        return QDir(runtimeFolder).filePath(QStringLiteral("lyrwell-%1").arg(key));
    return QStringLiteral("lyrwell-%1-%2").arg(::getuid()).arg(key);
}

bool InstanceChannel::handOff(const QStringList& paths, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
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
            QStringList paths;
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
