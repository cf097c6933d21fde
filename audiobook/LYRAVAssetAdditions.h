#pragma once
// What the program asks of any audio source: a file opened as an asset (LYRAsset), a composition of
// pieces of files (LYRComposition) or a movie made from a range. LYRAVAsset is the common face; the
// LYRAVAssetAdditions functions are the queries every part of the program asks of it.
#include "platform/core/Error.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/MediaTime.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// A stretch of one track of a source file placed on an asset's timeline.
struct LYRAssetPiece {
    std::shared_ptr<platform::Asset> file;
    int sourceTrackID = 0;
    platform::MediaTimeRange sourceRange; // in the source track's time
    platform::MediaTime start;            // where the piece begins on the asset's timeline
    platform::MediaTime end() const { return start + sourceRange.duration; }
};

class LYRAVAsset {
public:
    virtual ~LYRAVAsset() = default;

    virtual platform::MediaTime duration() const = 0;
    // Descriptions of the tracks; a track's timeRange is in the asset's own time.
    virtual QList<platform::AssetTrack> tracks() const = 0;
    virtual QList<platform::MetadataItem> metadata() const = 0;
    // The file the asset stands for; empty for an asset made of pieces.
    virtual QString url() const { return {}; }
    // The pieces of one track that overlap `range` (an invalid range: the whole track), cut to it.
    virtual QList<LYRAssetPiece> piecesOfTrack(int trackID, const platform::MediaTimeRange& range = {}) const = 0;
    // The title: the first title item of the metadata by key space (iTunes, QuickTime metadata,
    // QuickTime user data, ID3, any), else for a file its ID3v1 title or its name without extension,
    // else "Untitled". LYRComposition answers its own stored name instead.
    virtual QString name() const;

    QList<platform::AssetTrack> tracksWithMediaType(platform::MediaType type) const;
    QList<platform::AssetTrack> audibleTracks() const;
    std::optional<platform::AssetTrack> trackWithTrackID(int trackID) const;
    // The file pieces of the track (the first audio track when trackID is 0) over `range`, for a reader;
    // each names its source track.
    QList<platform::AudioSegment> audioSegments(int trackID = 0, const platform::MediaTimeRange& range = {}) const;
};

namespace LYRAVAssetAdditions {

// Sum of the sample data of all tracks, in bytes.
quint64 totalSampleDataLength(const LYRAVAsset& asset);
// Per audible track: its largest sample rate times its duration in seconds, summed.
quint64 approximateNumberOfAudioSamples(const LYRAVAsset& asset);
// True when the audio is exactly one AAC-LC stream of at most two channels with a parsable descriptor.
bool canPassthroughAAC(const LYRAVAsset& asset);
// "%02i:%02i:%02i" of the duration.
QString lengthDescription(const LYRAVAsset& asset);
// Format code of the first audible track that has a format; 0 when none.
quint32 audioCodec(const LYRAVAsset& asset);
// Display name of audioCodec(); "Not available" for codes outside the table.
QString audioCodecDescription(const LYRAVAsset& asset);
// "64 Kbps, Mono, 22.05 kHz" of the first audible track; "Not available" without one.
QString audioFormatDescription(const LYRAVAsset& asset);
// Association types of all tracks, each once.
QStringList availableTrackAssociationTypes(const LYRAVAsset& asset);
// The picture shown at `time` at its pixel size; a null image when no frame comes.
QImage imageAtTime(const LYRAVAsset& asset, const platform::MediaTime& time);
QString name(const LYRAVAsset& asset);

// The process-wide cache of titles read from ID3v1 tags, by file path (main thread only).
QVariantMap& namesDictionary();
// The cached title for a path; a null string when none.
QString nameForAssetAtPath(const QString& path);

// The first title item among `items` by key-space preference; nullopt when none has a value.
std::optional<QString> preferredTitle(const QList<platform::MetadataItem>& items);

} // namespace LYRAVAssetAdditions
