#pragma once
// Audio CDs in the drives, shown as mounted volumes of the file-system type "cddafs": each disc gets a
// volume folder named after it (its CD-TEXT title, else "Audio CD", made unique with a number) whose
// track files ("1 Audio Track.aiff", or "1 Title.aiff" with CD-TEXT) exist only for this program's media
// readers (AudioCDTrackFile). The folder itself is real and declared to platform::Volumes as "cddafs" on
// the drive's device, so the file-system questions about it answer as for a mounted disc.
//
// Discs arrive and leave by polling the drives; a drive that a track reader holds is never touched and
// keeps its last known state. The drives polled are a function, so that tests hand disc images instead.
// Main thread.
#include "platform/apps/AudioCDDisc.h"
#include "platform/core/Error.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct AudioCDVolume {
    QString path;              // the volume folder; its last component is the name
    QString name;
    QString device;            // the drive
    QStringList files;         // full paths of the track files, in track order
    QList<quint64> fileSizes;  // the size of each track file, in the same order
    AudioCDDisc disc;
};

class AudioCDDrives : public QObject {
    Q_OBJECT
public:
    using DriveList = std::function<QStringList()>;

    // The system's CD drives (device nodes).
    static QStringList systemDrives();

    // `drives` answers the drives to examine on every poll; `volumesFolder` is where volume folders are
    // made (empty: a new private folder in the runtime folder, removed again with this object).
    explicit AudioCDDrives(DriveList drives = systemDrives, const QString& volumesFolder = {}, QObject* parent = nullptr);
    ~AudioCDDrives() override;

    // The mounted discs, in the order of the drive list.
    QList<AudioCDVolume> volumes() const;
    std::optional<AudioCDVolume> volumeAtPath(const QString& path) const;

    // Examines every drive once: announces discs that left (volumeUnmounted) before discs that arrived
    // (volumeMounted). A disc exchanged between two polls leaves and arrives.
    void poll();
    void startPolling(int intervalMilliseconds = 2000);
    void stopPolling();

    // Ejects the disc of the volume at `path`: the volume leaves at once (volumeUnmounted). A drive being
    // read refuses (EBUSY). A disc image cannot leave its "drive"; it counts as ejected until the drive
    // list stops naming it, and comes back when it names it again.
    bool eject(const QString& path, Error* error = nullptr);

    struct TrackLocation {
        QString device;
        int trackNumber = 0;
        QByteArray discIdentity; // the disc's identity when it was mounted
    };
    // The drive and track of a track file of any mounted volume of any AudioCDDrives.
    static std::optional<TrackLocation> trackAtPath(const QString& path);

signals:
    void volumeMounted(const QString& path);
    void volumeUnmounted(const QString& path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
