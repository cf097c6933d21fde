#pragma once
// The music application as the program sees it: a selection of tracks to add, and a playlist named
// after the product that finished part files go into. The real one speaks MPRIS over D-Bus
// (MprisMusicApplication); callers hold this interface so that their tests can hand in a fake.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Error codes of the selection calls, in NSOSStatusErrorDomain with the same number under the user-info
// key NSAppleScriptErrorNumberKey, so callers can treat them as a failed script's reply.
inline constexpr qint64 MusicApplicationTimedOutError = -1712;     // the player did not answer in time
inline constexpr qint64 MusicApplicationNotRunningError = -600;    // the player left the bus meanwhile
inline constexpr qint64 MusicApplicationUnknownError = -2700;      // any other failed reply
inline const QString NSAppleScriptErrorNumberKey = QStringLiteral("NSAppleScriptErrorNumber");
inline const QString NSAppleScriptErrorMessageKey = QStringLiteral("NSAppleScriptErrorMessage");

// One item of the selection.
struct MusicTrack {
    QString persistentID;   // the player's track id
    QString url;            // the track's location as the player gives it
    QString location;       // the local file path; empty when the track is not a file track
    double start = 0;       // seconds
    double finish = 0;      // seconds
    double duration = 0;    // seconds
    QString name;
    QByteArray artworkData; // the first artwork's bytes; empty when there is none or it cannot be read

    bool isFileTrack() const { return !location.isEmpty(); }
};

class MusicApplication {
public:
    virtual ~MusicApplication() = default;

    // Whether a player is there to give a selection at all (with none, the selection is empty).
    virtual bool isRunning() = 0;

    // The three selection scripts. Each looks the player up anew; with no player the selection is
    // empty. On failure they answer nothing and fill `error` (MusicApplicationTimedOutError when the
    // player did not answer in time).
    // True when every item of the selection is a file track (also for an empty selection).
    virtual std::optional<bool> selectionIsAllFileTracks(Error* error) = 0;
    virtual std::optional<qint64> selectionCount(Error* error) = 0;
    // Items `first` to `last` of the selection, counted from 1, both included; clamped to the selection.
    virtual std::optional<QList<MusicTrack>> selectionItems(qint64 first, qint64 last, Error* error) = 0;

    // The product's playlist: its path, made when missing; empty with `error` filled when it cannot be.
    virtual QString lyrwellPlaylist(Error* error) = 0;
    // Appends the files to the playlist: all of them or, on failure, none.
    virtual bool addFilesToPlaylist(const QStringList& paths, const QString& playlist, Error* error) = 0;
    // Opens the playlist with the desktop's handler; false when it cannot be opened.
    virtual bool showPlaylist(const QString& playlist) = 0;
};

} // namespace platform
