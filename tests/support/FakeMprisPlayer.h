#pragma once
// A private session bus and fake MPRIS players on it. Each player answers on a thread of its own, so the
// code under test may block the main thread while it waits for the reply.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include <memory>

// A bus daemon that lives as long as the object; address() is empty when it could not be started.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    QString address() const { return m_address; }
    QString startError() const { return m_error; }
private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

struct FakeTrack {
    QString id;         // object path
    QString url;
    QString title;
    qint64 lengthMicroseconds = 0;
    QString artUrl;     // empty: no artwork entry
};

struct FakePlayerSetup {
    QString name;                // the bus name after "org.mpris.MediaPlayer2."
    bool hasTrackList = true;
    QList<FakeTrack> tracks;     // the track list; without one, the first track is the current track
    bool answers = true;         // false: takes every call and never replies
};

// The bus calls it only through its virtual functions: it needs no meta-object of its own.
class FakeMprisPlayer final : public QDBusVirtualObject {
public:
    explicit FakeMprisPlayer(FakePlayerSetup setup) : m_setup(std::move(setup)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
private:
    QDBusMessage propertyReply(const QDBusMessage& message) const;
    QDBusMessage tracksMetadataReply(const QDBusMessage& message) const;
    QVariantMap metadata(const FakeTrack& track) const;
    FakePlayerSetup m_setup;
};

// Registers a fake player on the bus for its lifetime.
class FakePlayerHost {
public:
    FakePlayerHost(const QString& busAddress, FakePlayerSetup setup);
    ~FakePlayerHost();
    bool isRegistered() const { return m_registered; }
private:
    QThread m_thread;
    FakeMprisPlayer* m_player;
    QString m_connectionName;
    QString m_service;
    bool m_registered = false;
};
