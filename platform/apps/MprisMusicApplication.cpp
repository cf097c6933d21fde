/*
 * Answers questions about the user's selection by asking media players over D-Bus with blocking
 * calls. Each query starts afresh: players() lists the bus names, selection() settles on one
 * player and returns its track ids or its current track's metadata, and trackFromMetadata() turns
 * metadata into tracks. No selection is kept between queries, so a count and the items fetched
 * after it can describe different selections. A failure is a nullopt with the error filled in,
 * while an empty selection is a successful answer. The playlist methods hand over to MusicPlaylist
 * and the opener instead.
 */
#include "platform/apps/MprisMusicApplication.h"

#include "platform/apps/MusicPlaylist.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace platform {

namespace {

const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kTrackListInterface = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// Artwork beyond this is not cover art; reading it would only stall the caller.
constexpr qint64 kMaximumArtworkBytes = 32 * 1024 * 1024;

// The code and the message go in twice, as the error's own and under the script error keys, so
// both places give the same answer.
Error scriptError(qint64 code, const QString& message)
{
    Error e = Error::make(NSOSStatusErrorDomain, code, message);
    e.setUserInfoValue(NSAppleScriptErrorNumberKey, code);
    e.setUserInfoValue(NSAppleScriptErrorMessageKey, message);
    return e;
}

// Reduces the bus errors to the three codes used here. The timeout code matters most: selection()
// ends its search on it, while other errors in its first question to a player only rule that
// player out.
Error errorOfReply(const QDBusMessage& reply)
{
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return scriptError(MusicApplicationTimedOutError, QStringLiteral("The music player didn't answer in time."));
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return scriptError(MusicApplicationNotRunningError, reply.errorMessage());
    default:
        return scriptError(MusicApplicationUnknownError, reply.errorMessage());
    }
}

Error malformedReply(const QString& what)
{
    return scriptError(MusicApplicationUnknownError, QStringLiteral("The music player's %1 can't be read.").arg(what));
}

bool timedOut(const Error& e) { return e.code() == MusicApplicationTimedOutError; }

// Reads one a{sv} at the argument's position.
QVariantMap readMap(const QDBusArgument& arg)
{
    // Reading moves the argument's cursor past this one map, which is what lets tracksMetadata()
    // call this repeatedly on the same array until atEnd().
    QVariantMap map;
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key;
        QDBusVariant entry;
        arg.beginMapEntry();
        arg >> key >> entry;
        arg.endMapEntry();
        map.insert(key, entry.variant());
    }
    arg.endMap();
    return map;
}

// a{sv}; nothing for any other shape.
std::optional<QVariantMap> metadataMap(const QVariant& value)
{
    // A map may already be a QVariantMap or still be a QDBusArgument waiting to be read. The
    // signature is compared before reading, so another shape gives nullopt and not a partly filled
    // map.
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return value.toMap();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a{sv}"))
        return std::nullopt;
    return readMap(arg);
}

// An empty array still has the signature "ao" and gives an empty list; nullopt means only that the
// value has another shape.
std::optional<QStringList> objectPaths(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("ao"))
        return std::nullopt;
    QStringList paths;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        arg >> path;
        paths.append(path.path());
    }
    arg.endArray();
    return paths;
}

// Takes a track id sent as an object path or as a plain string; a missing value gives an empty
// string.
QString pathText(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Only file: URLs are read. A web address, a missing file or one over the limit gives empty data,
// so a track without artwork is never an error.
QByteArray artworkAt(const QString& artUrl)
{
    const QUrl url(artUrl);
    if (!url.isLocalFile())
        return {};
    QFile file(url.toLocalFile());
    if (file.size() > kMaximumArtworkBytes || !file.open(QIODevice::ReadOnly))
        return {};
    // The limit is applied again because the size seen before opening need not be what reading
    // yields.
    return file.read(kMaximumArtworkBytes);
}

} // namespace

MprisMusicApplication::MprisMusicApplication(QDBusConnection connection, std::function<QString()> mediaFolder,
                                             DesktopOpener& opener)
    : m_connection(std::move(connection)), m_mediaFolder(std::move(mediaFolder)), m_opener(opener)
{
}

// Missing keys give invalid variants, which convert to empty strings and zero, so any map makes a
// track. This also reads the artwork file from disk, a cost for each track converted.
MusicTrack MprisMusicApplication::trackFromMetadata(const QVariantMap& metadata)
{
    MusicTrack track;
    track.persistentID = pathText(metadata.value(QStringLiteral("mpris:trackid")));
    track.url = metadata.value(QStringLiteral("xesam:url")).toString();
    const QUrl url(track.url);
    if (url.isLocalFile())
        track.location = url.toLocalFile();
    // Microseconds.
    track.duration = double(std::max<qint64>(0, metadata.value(QStringLiteral("mpris:length")).toLongLong())) / 1e6;
    // The track runs to its end: a length of 215000000 gives 215.0 for both duration and finish,
    // and a missing or negative length gives 0.
    track.finish = track.duration;
    track.name = metadata.value(QStringLiteral("xesam:title")).toString();
    // An untitled track is named after its file. Only the last suffix is dropped: "/music/01.
    // Intro.flac" gives "01. Intro".
    if (track.name.isEmpty())
        track.name = QFileInfo(url.path()).completeBaseName();
    track.artworkData = artworkAt(metadata.value(QStringLiteral("mpris:artUrl")).toString());
    return track;
}

// Blocks the calling thread for up to m_timeout milliseconds. Whatever comes back other than a
// reply message is turned into an error here, so callers need only test for nullopt.
std::optional<QDBusMessage> MprisMusicApplication::call(const QDBusMessage& message, Error* error)
{
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, m_timeout);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    setError(error, errorOfReply(reply));
    return std::nullopt;
}

std::optional<QVariant> MprisMusicApplication::property(const QString& service, const QString& interface,
                                                        const QString& name, Error* error)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, kObjectPath, kPropertiesInterface, QStringLiteral("Get"));
    message << interface << name;
    const auto reply = call(message, error);
    if (!reply)
        return std::nullopt;
    // Get returns its value inside a D-Bus variant, which is unwrapped on return. A reply without
    // arguments gives an invalid QVariant here and fails the same type test.
    const QVariant value = reply->arguments().value(0);
    if (value.metaType() != QMetaType::fromType<QDBusVariant>()) {
        setError(error, malformedReply(name));
        return std::nullopt;
    }
    return value.value<QDBusVariant>().variant();
}

std::optional<QStringList> MprisMusicApplication::players(Error* error)
{
    // No bus means no players, which is an empty list and not an error, so isRunning() then
    // answers false.
    if (!m_connection.isConnected())
        return QStringList();
    const QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const auto names = call(list, error);
    if (!names)
        return std::nullopt;
    QStringList found;
    for (const QString& name : names->arguments().value(0).toStringList())
        if (name.startsWith(kPlayerPrefix))
            found.append(name);
    // The bus promises no order for its names. Sorting makes successive queries try the same
    // players in the same order.
    std::sort(found.begin(), found.end());
    return found;
}

bool MprisMusicApplication::isRunning()
{
    Error error;
    const auto found = players(&error);
    // A bus that does not answer in time may still have a player: the selection calls then tell.
    return !found || !found->isEmpty();
}

// Goes through the players twice: first for a track list, then, only if none has one, for a
// current track. A player whose track list is empty still wins the first pass, leaving
// hasTrackList true and no ids.
std::optional<MprisMusicApplication::Selection> MprisMusicApplication::selection(Error* error)
{
    Selection result;
    const auto found = players(error);
    if (!found)
        return std::nullopt;
    for (const QString& player : *found) {
        Error e;
        const auto has = property(player, kRootInterface, QStringLiteral("HasTrackList"), &e);
        // A silent player can already have blocked the caller for the whole timeout, 20 seconds by
        // default, so the search stops here instead of risking the same wait with the next one.
        // Other errors stay in the local e and never reach the caller.
        if (!has && timedOut(e)) {
            setError(error, e);
            return std::nullopt;
        }
        // A player that has left since the listing, or lacks the property, has no track list.
        if (!has || !has->toBool())
            continue;
        // The player is settled from here on: failing to read its tracks fails the whole query,
        // and no other player is tried.
        const auto tracks = property(player, kTrackListInterface, QStringLiteral("Tracks"), error);
        if (!tracks)
            return std::nullopt;
        const auto ids = objectPaths(*tracks);
        if (!ids) {
            setError(error, malformedReply(QStringLiteral("track list")));
            return std::nullopt;
        }
        result.service = player;
        result.hasTrackList = true;
        result.trackIds = *ids;
        return result;
    }

    // No track list anywhere: the current track of the first player that has one.
    for (const QString& player : *found) {
        Error e;
        const auto metadata = property(player, kPlayerInterface, QStringLiteral("Metadata"), &e);
        if (!metadata && timedOut(e)) {
            setError(error, e);
            return std::nullopt;
        }
        // Metadata that is missing, unreadable or empty, or that carries the NoTrack id, means
        // nothing is current in this player, and the next one is asked.
        const auto map = metadata ? metadataMap(*metadata) : std::nullopt;
        if (!map || map->isEmpty() || pathText(map->value(QStringLiteral("mpris:trackid"))) == kNoTrack)
            continue;
        result.service = player;
        result.current = *map;
        return result;
    }
    // No player, or none with a track: an empty Selection, which counts as 0 tracks.
    return result;
}

std::optional<QList<QVariantMap>> MprisMusicApplication::tracksMetadata(const QString& service, const QStringList& ids,
                                                                        Error* error)
{
    QList<QVariantMap> maps;
    // An empty track list needs no call to the player.
    if (ids.isEmpty())
        return maps;
    // Marshalled here, so that no list of ours is left for the bus thread to destroy.
    QDBusArgument paths;
    // The element type is named up front because the array's signature, "ao", must be right even
    // before an element is written.
    paths.beginArray(QMetaType::fromType<QDBusObjectPath>());
    for (const QString& id : ids)
        paths << QDBusObjectPath(id);
    paths.endArray();
    QDBusMessage message = QDBusMessage::createMethodCall(service, kObjectPath, kTrackListInterface, QStringLiteral("GetTracksMetadata"));
    message << QVariant::fromValue(paths);
    const auto reply = call(message, error);
    if (!reply)
        return std::nullopt;
    const QVariant value = reply->arguments().value(0);
    const QDBusArgument arg = value.value<QDBusArgument>();
    // The type test stands first so that the signature is asked only of an argument that really
    // came out of the value.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>() || arg.currentSignature() != QLatin1String("aa{sv}")) {
        setError(error, malformedReply(QStringLiteral("track metadata")));
        return std::nullopt;
    }
    arg.beginArray();
    while (!arg.atEnd())
        maps.append(readMap(arg));
    arg.endArray();
    return maps;
}

// An empty selection answers true: the current-track branch tests for it, and all_of() over no
// maps is true.
std::optional<bool> MprisMusicApplication::selectionIsAllFileTracks(Error* error)
{
    resetError(error);
    const auto s = selection(error);
    if (!s)
        return std::nullopt;
    if (!s->hasTrackList)
        return s->current.isEmpty() || trackFromMetadata(s->current).isFileTrack();
    const auto maps = tracksMetadata(s->service, s->trackIds, error);
    if (!maps)
        return std::nullopt;
    // Looks at the URL alone, as trackFromMetadata() would also load the artwork of each track.
    return std::all_of(maps->cbegin(), maps->cend(), [](const QVariantMap& m) {
        return QUrl(m.value(QStringLiteral("xesam:url")).toString()).isLocalFile();
    });
}

std::optional<qint64> MprisMusicApplication::selectionCount(Error* error)
{
    resetError(error);
    const auto s = selection(error);
    if (!s)
        return std::nullopt;
    // The ids are enough for a count, so no track metadata is requested.
    return s->hasTrackList ? qint64(s->trackIds.size()) : qint64(s->current.isEmpty() ? 0 : 1);
}

std::optional<QList<MusicTrack>> MprisMusicApplication::selectionItems(qint64 first, qint64 last, Error* error)
{
    resetError(error);
    const auto s = selection(error);
    if (!s)
        return std::nullopt;
    QList<MusicTrack> tracks;
    const qint64 count = s->hasTrackList ? s->trackIds.size() : (s->current.isEmpty() ? 0 : 1);
    // The range is 1-based and includes both ends, and is cut to the tracks there are: of 5
    // tracks, 4 to 9 becomes 4 to 5 and 0 to 2 becomes 1 to 2. A range wholly past the end gives
    // an empty list, not an error.
    first = std::max<qint64>(first, 1);
    last = std::min(last, count);
    if (first > last)
        return tracks;
    // Without a track list the count is at most 1, so a range that gets this far is exactly 1 to
    // 1.
    if (!s->hasTrackList) {
        tracks.append(trackFromMetadata(s->current));
        return tracks;
    }
    // mid() counts from 0 and takes a length: tracks 4 to 5 are mid(3, 2). Only these ids are sent
    // to the player.
    const auto maps = tracksMetadata(s->service, s->trackIds.mid(first - 1, last - first + 1), error);
    if (!maps)
        return std::nullopt;
    for (const QVariantMap& map : *maps)
        tracks.append(trackFromMetadata(map));
    return tracks;
}

QString MprisMusicApplication::lyrwellPlaylist(Error* error)
{
    // The folder is asked for on each call, so a changed media folder takes effect at once;
    // without a callback an empty path is passed.
    return MusicPlaylist::lyrwellPlaylist(m_mediaFolder ? m_mediaFolder() : QString(), error);
}

bool MprisMusicApplication::addFilesToPlaylist(const QStringList& paths, const QString& playlist, Error* error)
{
    return MusicPlaylist::appendFiles(playlist, paths, error);
}

bool MprisMusicApplication::showPlaylist(const QString& playlist)
{
    // A playlist that is missing or is a folder gives false without reaching the opener.
    return QFileInfo(playlist).isFile() && m_opener.openFile(playlist);
}

} // namespace platform
