#pragma once
// A media file opened for inspection: duration, tracks with their formats, common metadata, chapter
// markers, packet statistics and still pictures. Opening reads the headers once and keeps the answers; the
// file is not held open. Readers and export sessions open the file again for themselves.
#include "platform/core/Error.h"
#include "platform/media/AudioFormat.h"
#include "platform/media/MediaTime.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace platform {

enum class MediaType { Unknown, Audio, Video, Text, Subtitle, Data };

// Track association types between tracks of QuickTime/MPEG-4 files (the 'tref' reference types).
namespace TrackAssociation {
inline const QString ChapterList = QStringLiteral("chap");
inline const QString Timecode = QStringLiteral("tmcd");
inline const QString AudioFallback = QStringLiteral("fall");
inline const QString ForcedSubtitlesOnly = QStringLiteral("forc");
inline const QString SelectionFollower = QStringLiteral("folw");
} // namespace TrackAssociation

struct AssetTrack {
    int trackID = 0;     // the container's track number ('tkhd' track ID in MPEG-4), else stream index + 1
    int streamIndex = 0; // libavformat's stream index
    MediaType mediaType = MediaType::Unknown;
    bool isAudible = false; // audio that a decoder can render
    bool isEnabled = true;
    bool isChapterTrack = false; // the text or picture track that carries chapter titles or images
    FourCharCode formatCode = 0; // media subtype; 0 when unknown
    QString codecName;           // libavcodec's short name
    int formatDescriptionCount = 0; // 1 for a track with a known format, else 0

    // Audio.
    int sampleRate = 0;
    int channels = 0;
    int framesPerPacket = 0;       // samples per channel in one packet, 0 when it varies or is unknown
    int encoderDelay = 0;          // priming samples to drop at the start
    int encoderPadding = 0;        // padding samples after the last played one
    // timeRange is the played audio, from the first sample after the priming to the last before the
    // padding, counted exactly (false: the container's figure, possibly estimated).
    bool isTimingExact = false;
    // The played length its header states where the track plays otherwise (an MP3 whose Xing/Info frame
    // counts fewer frames than follow it, or more than its bytes can hold: timeRange is what its packets
    // play); invalid otherwise.
    MediaTime statedDuration = MediaTime::invalid();
    int aacObjectType = 0;         // MPEG-4 audio object type of AAC (2 LC, 5 SBR, 29 PS), else 0
    QByteArray audioSpecificConfig; // MPEG-4 AudioSpecificConfig of AAC tracks
    QByteArray elementaryStreamDescriptor; // the ES_Descriptor body of 'esds' (from tag 3 on), for AAC
    qint64 averageBitRate = 0;     // bits per second, 0 when unknown
    qint64 maxBitRate = 0;

    // Video.
    int width = 0;
    int height = 0;

    double estimatedDataRate = 0; // bits per second over the track's duration
    qint32 naturalTimeScale = 0;  // the track's media timescale
    MediaTimeRange timeRange;     // in the natural timescale
    QString languageCode;         // ISO 639-2/T, empty when none
    QMap<QString, QList<int>> associatedTrackIDs; // association type → track IDs this track refers to

    // Packet statistics (Asset::loadPacketStatistics); -1 until loaded.
    qint64 packetCount = -1;
    qint64 totalSampleDataLength = -1;
};

namespace MetadataKeySpace {
inline const QString Common = QStringLiteral("comn");
inline const QString iTunes = QStringLiteral("itsk");
inline const QString QuickTimeUserData = QStringLiteral("udta");
inline const QString ISOUserData = QStringLiteral("uiso");
inline const QString QuickTimeMetadata = QStringLiteral("mdta");
inline const QString ID3 = QStringLiteral("org.id3");
inline const QString VorbisComment = QStringLiteral("org.xiph.vorbis-comment");
inline const QString RIFFInfo = QStringLiteral("riff");
inline const QString ASF = QStringLiteral("asf");
inline const QString APE = QStringLiteral("ape");
inline const QString Other = QStringLiteral("other");
} // namespace MetadataKeySpace

namespace MetadataCommonKey {
inline const QString Title = QStringLiteral("title");
inline const QString Artist = QStringLiteral("artist");
inline const QString AlbumName = QStringLiteral("albumName");
inline const QString Creator = QStringLiteral("creator");
inline const QString Type = QStringLiteral("type");
inline const QString Description = QStringLiteral("description");
inline const QString Publisher = QStringLiteral("publisher");
inline const QString CreationDate = QStringLiteral("creationDate");
inline const QString Copyrights = QStringLiteral("copyrights");
inline const QString Language = QStringLiteral("language");
inline const QString Software = QStringLiteral("software");
inline const QString Artwork = QStringLiteral("artwork");
} // namespace MetadataCommonKey

struct MetadataItem {
    QString keySpace;  // MetadataKeySpace
    QString key;       // the container's own key, as libavformat names it ("title", "album_artist", ...)
    QString commonKey; // MetadataCommonKey, empty when the key has no common meaning
    QVariant value;    // QString, or QByteArray of encoded image data for artwork
    QString dataType;  // "text", "jpeg", "png", "bmp"
};

struct ChapterMarker {
    MediaTimeRange timeRange; // in the chapter's own timescale
    QString title;
};

// The asset-options key that asks for a measured rather than an estimated duration.
inline const QString AVURLAssetPreferPreciseDurationAndTimingKey = QStringLiteral("AVURLAssetPreferPreciseDurationAndTimingKey");

struct AssetOptions {
    // When the container only estimates the duration (from the bit rate, as for MP3 without a frame
    // count), read the file once at opening to measure it exactly (packets are counted, not decoded).
    bool preferPreciseDurationAndTiming = false;
};

class Asset {
public:
    // Opens and inspects a file. A missing file, a file of no known media format, or one whose header is
    // damaged fails with an error naming the file.
    static std::shared_ptr<Asset> open(const QString& path, Error* error = nullptr);
    static std::shared_ptr<Asset> open(const QString& path, const AssetOptions& options, Error* error = nullptr);
    ~Asset();
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    QString path() const;
    QString containerName() const; // libavformat's demuxer name ("mov,mp4,m4a,3gp,3g2,mj2", "mp3", ...)
    // The longest track's duration, or the container's; in the timescale of that track.
    MediaTime duration() const;
    // True when the duration was estimated from the bit rate and may be inaccurate.
    bool isDurationEstimated() const;
    bool hasProtectedContent() const;

    const QList<AssetTrack>& tracks() const;
    QList<AssetTrack> tracksWithMediaType(MediaType type) const;
    QList<AssetTrack> audibleTracks() const;
    std::optional<AssetTrack> trackWithTrackID(int trackID) const;
    std::optional<AssetTrack> firstAudibleTrack() const;
    // Association types of all tracks, each once, in order of appearance.
    QStringList availableTrackAssociationTypes() const;

    const QList<MetadataItem>& metadata() const;
    // Items of one key space with a common key (or any key space when `keySpace` is empty).
    QList<MetadataItem> metadataWithCommonKey(const QString& commonKey, const QString& keySpace = {}) const;
    const QList<ChapterMarker>& chapters() const;

    // Counts packets and their bytes per track, from the container's index where it has one, else by
    // reading the file once without decoding. Fills packetCount and totalSampleDataLength of tracks().
    // Not to be called on one asset from two threads at once.
    bool loadPacketStatistics(Error* error = nullptr);
    // Sum of the sample data of all tracks (loads the statistics when needed; 0 on failure).
    quint64 totalSampleDataLength();

    // The picture of the first video track shown at `time` (a chapter picture, or a movie frame), at its
    // pixel size; a null image when there is no video track or no frame comes.
    QImage imageAtTime(const MediaTime& time, Error* error = nullptr) const;

private:
    Asset();
    struct Private;
    std::unique_ptr<Private> d;
    friend struct AssetInspector;
};

} // namespace platform
