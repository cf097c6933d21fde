#pragma once
// Reads one track of an audio CD as PCM (44.1 kHz, two channels, signed 16-bit, interleaved, native byte
// order) through the paranoia layer, which re-reads and verifies overlapping stretches. A sector that still
// fails after the retries ends reading with an EIO error instead of being skipped or filled with silence.
// While a reader lives its drive counts as busy: discovery does not touch it and it cannot be ejected.
// One thread reads; cancelReading() may be called from any thread.
#include "platform/apps/AudioCDDisc.h"
#include "platform/core/Error.h"
#include "platform/media/AudioFormat.h"

#include <QByteArray>
#include <memory>

namespace platform {

class AudioCDTrackReader {
public:
    // Failed reads of a drive in one stretch before the sectors concerned count as unreadable.
    static constexpr int kMaxReadFailures = 20;

    // Opens track `trackNumber` of the disc in `device`; nullptr with the error when the drive or the
    // track cannot be read.
    static std::unique_ptr<AudioCDTrackReader> open(const QString& device, int trackNumber, Error* error = nullptr);
    ~AudioCDTrackReader();
    AudioCDTrackReader(const AudioCDTrackReader&) = delete;
    AudioCDTrackReader& operator=(const AudioCDTrackReader&) = delete;

    const AudioCDDisc& disc() const;
    const AudioCDTrack& track() const;
    static PcmFormat outputFormat();
    qint64 frameCount() const;
    // The next frame read() delivers, 0 to frameCount().
    qint64 position() const;
    // Moves to `frame` (clamped to the track); reading goes on from there.
    void seek(qint64 frame);

    // Reads up to `maxFrames` frames into `data` (room for maxFrames × 4 bytes). Answers the frames read,
    // 0 at the end of the track, -1 after a failure or a cancel (see error()).
    qint64 read(char* data, qint64 maxFrames);
    void cancelReading();
    bool isCancelled() const;
    Error error() const;

    struct Private;

private:
    AudioCDTrackReader();
    std::unique_ptr<Private> d;
};

} // namespace platform
