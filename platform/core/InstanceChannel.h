#pragma once
// One running instance per user session and display: a second start hands its arguments to the running
// instance over a local socket that only the same user can reach, and exits. The running instance
// receives them as documents opened from outside. A start on another display or in another session
// finds no instance there and runs on its own, so arguments never go to a window the user cannot see.
#include <QObject>
#include <QStringList>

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
    // folder, else a per-user name in the shared temporary folder. Displays that differ only in the X
    // screen number (":0" and ":0.0") are the same.
    static QString nameForSession(const QString& runtimeFolder, const QString& display);

    // Blocking: sends the paths to the running instance and waits for its receipt. True when an
    // instance took them; false when none runs (or it did not answer within the time).
    bool handOff(const QStringList& paths, int timeoutMs = 3000) const;
    // Becomes the running instance; a socket left behind by an instance that crashed is removed.
    bool listen();

signals:
    void pathsReceived(const QStringList& paths);

private:
    void acceptConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
