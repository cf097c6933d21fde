#pragma once
// Internal to platform/media: the state behind Asset.
#include "platform/media/Asset.h"

namespace platform {

struct Asset::Private {
    QString path;
    QString containerName;
    MediaTime duration;
    bool durationEstimated = false;
    bool hasProtectedContent = false;
    bool statisticsLoaded = false;
    QList<AssetTrack> tracks;
    QList<MetadataItem> metadata;
    QList<ChapterMarker> chapters;
};

} // namespace platform
