#pragma once
// Internal to platform/media: the state behind Asset.
#include "platform/media/Asset.h"

namespace platform {

struct Asset::Private {
    QString path;
    QString containerName;
    MediaTime duration;
    bool durationEstimated = false;
    bool containerEstimated = false; // the container's own figure came from the bit rate
    // Stream indexes of audio tracks whose played length is known exactly (not to be replaced by packet sums).
    QList<int> exactAudioStreams;
    bool hasProtectedContent = false;
    QString impossibleLength; // why the length an audio track's header states cannot be right
    bool statisticsLoaded = false;
    QList<AssetTrack> tracks;
    QList<MetadataItem> metadata;
    QList<ChapterMarker> chapters;
    // Per stream index: the summed packet durations in ticks of the stream, when the file was read.
    QMap<int, qint64> measuredDurationTicks;
    // Replaces estimated durations by the measured ones.
    void applyMeasuredDurations();
};

} // namespace platform
