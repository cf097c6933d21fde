#pragma once
// The music application on Linux: the media player on the session bus that speaks MPRIS.
// "The selection" is the track list of the first player (in bus-name order) that has one, else the
// current track of the first player that has one; the library is the media folder, and the product's playlist is
// an M3U file in it (MusicPlaylist).
#include "platform/apps/DesktopOpener.h"
#include "platform/apps/MusicApplication.h"

#include <QDBusConnection>
#include <functional>

class QDBusMessage;

namespace platform {

class MprisMusicApplication final : public MusicApplication {
public:
    // `mediaFolder` answers the media folder at the moment it is needed (empty when unknown); the
    // opener is not owned and must outlive this object.
    MprisMusicApplication(QDBusConnection connection, std::function<QString()> mediaFolder,
                          DesktopOpener& opener = DesktopOpener::system());

    // How long one call waits for a player's reply before it counts as not answering.
    static constexpr int DefaultTimeoutMilliseconds = 20000;
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int timeout() const { return m_timeout; }

    bool isRunning() override;
    std::optional<bool> selectionIsAllFileTracks(Error* error) override;
    std::optional<qint64> selectionCount(Error* error) override;
    std::optional<QList<MusicTrack>> selectionItems(qint64 first, qint64 last, Error* error) override;

    QString lyrwellPlaylist(Error* error) override;
    bool addFilesToPlaylist(const QStringList& paths, const QString& playlist, Error* error) override;
    bool showPlaylist(const QString& playlist) override;

    // A track from an MPRIS metadata map (xesam:url, xesam:title, mpris:length, mpris:artUrl, mpris:trackid).
    static MusicTrack trackFromMetadata(const QVariantMap& metadata);

private:
    struct Selection {
        QString service;       // empty: no player
        bool hasTrackList = false;
        QStringList trackIds;  // the track list's ids, in order
        QVariantMap current;   // the current track's metadata when there is no track list
    };
    std::optional<Selection> selection(Error* error);
    // The players' bus names, sorted; nothing when the bus does not answer.
    std::optional<QStringList> players(Error* error);
    std::optional<QList<QVariantMap>> tracksMetadata(const QString& service, const QStringList& ids, Error* error);
    std::optional<QVariant> property(const QString& service, const QString& interface, const QString& name,
                                     Error* error);
    std::optional<QDBusMessage> call(const QDBusMessage& message, Error* error);

    QDBusConnection m_connection;
    std::function<QString()> m_mediaFolder;
    DesktopOpener& m_opener;
    int m_timeout = DefaultTimeoutMilliseconds;
};

} // namespace platform
