#pragma once
// One running instance per user session and display: a second start hands its arguments to the running
// instance over a local socket that only the same user can reach, and exits. Paths go as the bytes the
// start was given, which need not be text. The running instance
// receives them as documents opened from outside. A start on another display or in another session
// finds no instance there and runs on its own, so arguments never go to a window the user cannot see.
// Both ends make sure the other is the same user: the socket lies in a folder only the user can enter,
// a start hands over only to a socket of the user's own that nobody else may use, served by a process
// of the user's (its peer credentials), and the running instance takes paths only from such a process.
#include <QByteArray>
#include <QList>
#include <QObject>

class QLocalServer;

namespace platform {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QString name, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The channel of the application in this session on this display (from XDG_RUNTIME_DIR and
    // WAYLAND_DISPLAY or DISPLAY, read now).
    static QString defaultName();
    // The channel for a runtime folder (empty: none) and a display: a socket path inside the runtime
    // folder, else inside the user's own folder "lyrwell-<uid>" in the shared temporary folder (never
    // in the shared folder itself, where another user could take the name first). A runtime folder that
    // is not private to the user (see isPrivateFolder) is passed over. Displays that differ only in the
    // X screen number (":0" and ":0.0") are the same.
    static QString nameForSession(const QString& runtimeFolder, const QString& display);
    // A real folder (not a link) owned by this user that nobody else may enter, list or change.
    static bool isPrivateFolder(const QString& path);

    // Blocking: sends the paths to the running instance and waits for its receipt. True when an
    // instance took them; false when none runs, it did not answer within the time, or what answers
    // is not this user's own instance (a socket of another owner or open to others, a peer process of
    // another user): then nothing is sent.
    bool handOff(const QList<QByteArray>& paths, int timeoutMs = 3000) const;
    // Becomes the running instance; a socket left behind by an instance that crashed is removed. The
    // socket's folder is made (private) when missing; false, without listening, when it is not private.
    bool listen();

signals:
    void pathsReceived(const QList<QByteArray>& paths);

private:
    void acceptConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
