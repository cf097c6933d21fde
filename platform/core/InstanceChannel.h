#pragma once
// One running instance per user: a second start hands its arguments to the running instance over a
// local socket that only the same user can reach, and exits. The running instance receives them as
// documents opened from outside.
#include <QObject>
#include <QStringList>

class QLocalServer;

namespace platform {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QString name, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The per-user channel name of the application.
    static QString defaultName();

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
