#pragma once
// GStreamer as an independent player of MPEG-4 / QuickTime files: the first audio track decoded whole by
// `gst-launch-1.0 filesrc ! qtdemux ! decodebin`, the way GStreamer-based players on the desktop read it
// (edit list included, as its demuxer applies it).
#include <QString>
#include <QVector>

namespace Gstreamer {

struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    QVector<float> samples; // interleaved, at the track's own rate and channel count

    bool isValid() const { return sampleRate > 0 && channels > 0; }
    // Frames (samples per channel); -1 when decoding failed.
    qint64 frames() const { return isValid() ? samples.size() / channels : -1; }
};

// Decodes the first audio track of the file; an invalid result on failure, with gst-launch's error output
// in `log`.
Decoded decode(const QString& path, QString* log = nullptr);
// The frames of the first audio track decoded whole; -1 on failure.
qint64 decodedFrameCount(const QString& path, QString* log = nullptr);

} // namespace Gstreamer
