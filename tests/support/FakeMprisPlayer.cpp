/*
 * Starts a private dbus-daemon and answers MPRIS calls on it from a fixed setup. The bus must be
 * up first, because a player host connects to the address that the daemon printed. The host then
 * registers one virtual object and the player's service name, and handleMessage sorts each call
 * into a property read, a track metadata request or an error. The setup is not changed after
 * construction, so the player's thread reads it without a lock.
 */
#include "support/FakeMprisPlayer.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace {
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Bounds each single wait, at shutdown as well as at the start.
constexpr int kDaemonStartMilliseconds = 10000;
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // The daemon goes with the test process, also when a test crashes or a sanitizer ends it early.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With --nofork the daemon stays the direct child that QProcess can end, and its address comes
    // on standard output.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(kDaemonStartMilliseconds)) {
        m_error = m_daemon.errorString();
        return;
    }
    // Loops until a whole line is there, as the address may arrive in pieces; a timeout or the
    // daemon's exit ends the loop too.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kDaemonStartMilliseconds)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // What the daemon wrote to standard error tells why no address came.
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Also the case when the daemon was never found or did not start.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kDaemonStartMilliseconds))
        m_daemon.kill();
    // Reaps the process after a kill; it returns at once when the daemon has already finished.
    m_daemon.waitForFinished(kDaemonStartMilliseconds);
}

QVariantMap FakeMprisPlayer::metadata(const FakeTrack& track) const
{
    // The id goes out as a D-Bus object path, the type MPRIS prescribes, not as a plain string.
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track.id))},
                    {QStringLiteral("xesam:url"), track.url},
                    {QStringLiteral("xesam:title"), track.title},
                    {QStringLiteral("mpris:length"), track.lengthMicroseconds}};
    if (!track.artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), track.artUrl);
    return map;
}

QDBusMessage FakeMprisPlayer::propertyReply(const QDBusMessage& message) const
{
    // value() gives an invalid variant for a missing argument, so a malformed Get ends as an
    // unknown property instead of reading past the list.
    const QString interface = message.arguments().value(0).toString();
    const QString name = message.arguments().value(1).toString();
    QVariant value;
    if (interface == QLatin1String("org.mpris.MediaPlayer2") && name == QLatin1String("HasTrackList")) {
        value = m_setup.hasTrackList;
    } else if (interface == QLatin1String("org.mpris.MediaPlayer2.TrackList") && name == QLatin1String("Tracks")
               && m_setup.hasTrackList) {
        QDBusArgument ids;
        // Naming the element type gives the array its signature even when there are no tracks.
        ids.beginArray(QMetaType::fromType<QDBusObjectPath>());
        for (const FakeTrack& t : m_setup.tracks)
            ids << QDBusObjectPath(t.id);
        ids.endArray();
        value = QVariant::fromValue(ids);
    } else if (interface == QLatin1String("org.mpris.MediaPlayer2.Player") && name == QLatin1String("Metadata")) {
        // With a track list the current metadata stays empty, so the tracks can be learned only
        // through the TrackList interface.
        value = m_setup.tracks.isEmpty() || m_setup.hasTrackList ? QVariantMap() : metadata(m_setup.tracks.first());
    } else {
        return message.createErrorReply(QDBusError::UnknownProperty, name);
    }
    // Properties.Get returns a variant, hence the extra wrapping.
    return message.createReply(QVariant::fromValue(QDBusVariant(value)));
}

QDBusMessage FakeMprisPlayer::tracksMetadataReply(const QDBusMessage& message) const
{
    QList<QDBusObjectPath> ids;
    message.arguments().value(0).value<QDBusArgument>() >> ids;
    // Marshalled here: the reply outlives this call on the bus thread.
    QDBusArgument maps;
    maps.beginArray(QMetaType::fromType<QVariantMap>());
    // The answer follows the order of the request and leaves unknown ids out: asked for b, x, a
    // with tracks a and b, it holds b, then a.
    for (const QDBusObjectPath& id : ids)
        for (const FakeTrack& t : m_setup.tracks)
            if (t.id == id.path())
                maps << metadata(t);
    maps.endArray();
    return message.createReply(QVariant::fromValue(maps));
}

bool FakeMprisPlayer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (!m_setup.answers)
        return true;
    QDBusMessage reply;
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && message.member() == QLatin1String("Get"))
        reply = propertyReply(message);
    else if (message.interface() == QLatin1String("org.mpris.MediaPlayer2.TrackList") && m_setup.hasTrackList
             && message.member() == QLatin1String("GetTracksMetadata"))
        reply = tracksMetadataReply(message);
    else
        reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
    connection.send(reply);
    return true;
}

FakePlayerHost::FakePlayerHost(const QString& busAddress, FakePlayerSetup setup)
    : m_player(new FakeMprisPlayer(setup)),
      m_connectionName(QStringLiteral("fake-player-") + setup.name),
      m_service(QStringLiteral("org.mpris.MediaPlayer2.") + setup.name)
{
    // Moved before it is registered, so even the first call is handled on the player's thread.
    m_player->moveToThread(&m_thread);
    m_thread.start();
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // The service name comes last: whoever sees it on the bus finds the object already in place.
    m_registered = connection.isConnected() && connection.registerVirtualObject(kObjectPath, m_player)
                   && connection.registerService(m_service);
}

FakePlayerHost::~FakePlayerHost()
{
    {
        // Scoped so that this reference is dropped before the connection is closed by name.
        QDBusConnection connection(m_connectionName);
        connection.unregisterService(m_service);
        connection.unregisterObject(kObjectPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    // Waits for a call in progress to end before the player is deleted.
    m_thread.wait();
    delete m_player;
}
