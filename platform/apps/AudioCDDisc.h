#pragma once
// An audio CD as its table of contents describes it: the audio tracks with their sectors and CD-TEXT
// titles, and the disc's identity. A "drive" is a device node (/dev/sr0) or a disc image that libcdio
// reads (a .cue sheet with its .bin data), which is how tests stand in for a drive.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// Red Book audio: 44.1 kHz, two channels of signed 16-bit samples, 588 frames in a 2352-byte sector,
// 75 sectors a second.
namespace AudioCD {
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
inline constexpr int kBytesPerFrame = 4;
inline constexpr int kFramesPerSector = 588;
inline constexpr int kBytesPerSector = 2352;
inline constexpr int kSectorsPerSecond = 75;
} // namespace AudioCD

struct AudioCDTrack {
    int number = 0;          // the track number on the disc, 1 to 99
    qint32 firstSector = 0;  // logical sector number of its first sector
    qint32 sectorCount = 0;
    QString title;           // its CD-TEXT title; empty when the disc has none for it

    qint64 frameCount() const { return qint64(sectorCount) * AudioCD::kFramesPerSector; }
    quint64 byteCount() const { return quint64(sectorCount) * AudioCD::kBytesPerSector; }
    double durationInSeconds() const { return double(sectorCount) / AudioCD::kSectorsPerSecond; }
};

struct AudioCDDisc {
    QString device;              // the drive the disc was read from
    bool isImage = false;        // the "drive" is a disc image file
    QString title;               // the disc's CD-TEXT title; empty when it has none
    QList<AudioCDTrack> tracks;  // audio tracks only (data tracks of mixed discs are left out), in disc order
    qint32 leadOutSector = 0;

    // The table of contents as bytes: first and last track number, every track's start sector and kind,
    // and the lead-out. Equal for the same disc read twice; different whenever the layout differs.
    QByteArray identity;

    // Reads the table of contents and CD-TEXT of the disc in `device`. Fails with a clear error when the
    // drive cannot be opened, holds no disc, or the disc has no audio track.
    static std::optional<AudioCDDisc> read(const QString& device, Error* error = nullptr);

    std::optional<AudioCDTrack> trackWithNumber(int number) const;
};

} // namespace platform
