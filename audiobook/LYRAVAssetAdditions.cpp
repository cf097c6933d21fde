/*
 * Answers what the program asks of an audio source using little more than tracks(),
 * piecesOfTrack(), metadata() and duration(), so that one body of code serves a single file and a
 * composition alike. Track filters feed the codec, format and passthrough queries. Queries about
 * the stored data go from a track to its pieces, and from each piece to the source file's own
 * description of the track. Titles found in ID3v1 tags are kept in a process-wide dictionary by
 * path, which name() asks before it reads the file again.
 */
#include "audiobook/LYRAVAssetAdditions.h"

#include "audiobook/LYRAudioFormats.h"
#include "foundation/QKKitText.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

using platform::AssetTrack;
using platform::MediaTime;
using platform::MediaTimeRange;
using platform::MediaType;

QList<AssetTrack> LYRAVAsset::tracksWithMediaType(MediaType type) const
{
    QList<AssetTrack> result;
    for (const AssetTrack& t : tracks())
        if (t.mediaType == type)
            result.append(t);
    return result;
}

QList<AssetTrack> LYRAVAsset::audibleTracks() const
{
    QList<AssetTrack> result;
    for (const AssetTrack& t : tracks())
        if (t.isAudible)
            result.append(t);
    return result;
}

std::optional<AssetTrack> LYRAVAsset::trackWithTrackID(int trackID) const
{
    for (const AssetTrack& t : tracks())
        if (t.trackID == trackID)
            return t;
    return std::nullopt;
}

QList<platform::AudioSegment> LYRAVAsset::audioSegments(int trackID, const MediaTimeRange& range) const
{
    if (trackID == 0) {
        const QList<AssetTrack> audio = tracksWithMediaType(MediaType::Audio);
        if (audio.isEmpty())
            return {};
        trackID = audio.first().trackID;
    }
    QList<platform::AudioSegment> segments;
    for (const LYRAssetPiece& piece : piecesOfTrack(trackID, range))
        segments.append({piece.file->path(), piece.sourceRange, piece.sourceTrackID});
    return segments;
}

QString LYRAVAsset::name() const
{
    if (const std::optional<QString> title = LYRAVAssetAdditions::preferredTitle(metadata()))
        return *title;
    const QString path = url();
    if (path.isEmpty())
        return QStringLiteral("Untitled");
    const QString cached = LYRAVAssetAdditions::nameForAssetAtPath(path);
    // Tested with isNull() because nameForAssetAtPath() answers a null string for a path that is
    // not in the dictionary.
    if (!cached.isNull())
        return cached;
    // Taggers pad the field with spaces as well as zero bytes: a field of padding alone is no title.
    QString id3Title = QKID3v1TagAtPath(path).value(QStringLiteral("title")).toString();
    while (id3Title.endsWith(QLatin1Char(' ')))
        id3Title.chop(1);
    if (!id3Title.isEmpty()) {
        // Only a title that was found is stored; a file without one has its tag read again at the
        // next call.
        LYRAVAssetAdditions::namesDictionary().insert(path, id3Title);
        return id3Title;
    }
    // Cuts the last suffix alone: "Part 1.2.mp3" becomes "Part 1.2".
    return QFileInfo(path).completeBaseName();
}

namespace LYRAVAssetAdditions {

namespace {

// The source file's own description of a piece's track.
std::optional<AssetTrack> sourceTrack(const LYRAssetPiece& piece)
{
    // A piece without a file and a file without that track both come out as nullopt, so callers
    // test a single result.
    return piece.file ? piece.file->trackWithTrackID(piece.sourceTrackID) : std::nullopt;
}

} // namespace

std::optional<QString> preferredTitle(const QList<platform::MetadataItem>& items)
{
    namespace KS = platform::MetadataKeySpace;
    // The null string at the end matches an item of any key space, so titles from other spaces are
    // considered last. The spaces form the outer loop: an iTunes title wins over an ID3 title that
    // stands earlier in `items`.
    const QStringList order{KS::iTunes, KS::QuickTimeMetadata, KS::QuickTimeUserData, KS::ID3, QString()};
    for (const QString& space : order) {
        for (const platform::MetadataItem& item : items) {
            if (item.commonKey != platform::MetadataCommonKey::Title || (!space.isNull() && item.keySpace != space))
                continue;
            // The first title item by preference decides; without a value there is no title.
            if (!item.value.isValid() || item.value.isNull())
                return std::nullopt;
            return item.value.toString();
        }
    }
    return std::nullopt;
}

// Each piece adds the share of its source track's bytes that matches its share of the track's
// duration, as if the bytes were spread evenly. A 25 s piece of a 100 s track holding 10,000,000
// bytes adds 2,500,000.
quint64 totalSampleDataLength(const LYRAVAsset& asset)
{
    quint64 total = 0;
    for (const AssetTrack& track : asset.tracks()) {
        for (const LYRAssetPiece& piece : asset.piecesOfTrack(track.trackID)) {
            if (!piece.file)
                continue;
            std::optional<AssetTrack> source = sourceTrack(piece);
            // A negative length makes the file load its packet statistics. The description has to
            // be fetched again afterwards, because `source` is a copy taken before.
            if (source && source->totalSampleDataLength < 0 && piece.file->loadPacketStatistics())
                source = sourceTrack(piece);
            if (!source || source->totalSampleDataLength <= 0)
                continue;
            const double whole = source->timeRange.duration.seconds();
            const double part = piece.sourceRange.duration.seconds();
            // The share is 1 when the source has no positive duration, which avoids a division by
            // zero, and when the piece is at least as long as the source.
            const double share = whole > 0 && part < whole ? part / whole : 1.0;
            total += quint64(double(source->totalSampleDataLength) * share);
        }
    }
    return total;
}

quint64 approximateNumberOfAudioSamples(const LYRAVAsset& asset)
{
    quint64 sum = 0;
    for (const AssetTrack& track : asset.audibleTracks()) {
        // Stays 0 for a track without a format description, which then adds nothing to the sum.
        qint64 rate = 0;
        if (track.formatDescriptionCount > 0) {
            rate = track.sampleRate;
            // The pieces of one track can come from files of different rates, and the highest
            // counts: 22050 Hz and 44100 Hz pieces in a 60 s track give 44100 * 60 = 2,646,000.
            for (const LYRAssetPiece& piece : asset.piecesOfTrack(track.trackID))
                if (const std::optional<AssetTrack> source = sourceTrack(piece))
                    rate = std::max<qint64>(rate, source->sampleRate);
        }
        const double seconds = track.timeRange.isValid() ? track.timeRange.duration.seconds() : 0.0;
        const double product = double(rate) * seconds;
        // A product that is NaN, infinite or negative counts as 0, since converting such a value
        // to quint64 would be undefined.
        sum = quint64(double(sum) + (std::isfinite(product) && product > 0 ? product : 0.0));
    }
    return sum;
}

bool canPassthroughAAC(const LYRAVAsset& asset)
{
    const QList<AssetTrack> audio = asset.tracksWithMediaType(MediaType::Audio);
    if (audio.size() != 1)
        return false;
    const AssetTrack& track = audio.first();
    if (track.formatDescriptionCount != 1 || track.formatCode != LYRFourCharCode("aac ") || track.channels > 2
        || track.elementaryStreamDescriptor.isEmpty())
        return false;
    const QVariantMap attributes = LYRESDSAttributesFromMagicCookie(track.elementaryStreamDescriptor);
    // The format code does not settle the AAC profile, so the object type is taken from the
    // descriptor; 2 is AAC-LC in MPEG-4 Audio.
    return !attributes.isEmpty() && attributes.value(LYRESDSObjectTypeAttribute).toLongLong() == 2;
}

QString lengthDescription(const LYRAVAsset& asset)
{
    return QKFormatTimeHMS(asset.duration().seconds());
}

quint32 audioCodec(const LYRAVAsset& asset)
{
    for (const AssetTrack& track : asset.audibleTracks())
        if (track.formatDescriptionCount > 0)
            return track.formatCode;
    return 0;
}

QString audioCodecDescription(const LYRAVAsset& asset)
{
    return LYRAudioCodecName(audioCodec(asset));
}

QString audioFormatDescription(const LYRAVAsset& asset)
{
    // Looks at the first audible track alone, whereas audioCodec() moves on to the next one that
    // has a format. If only the second track has one, this answers "Not available" while
    // audioCodec() gives the second track's code.
    const QList<AssetTrack> audible = asset.audibleTracks();
    if (audible.isEmpty() || audible.first().formatDescriptionCount == 0)
        return QStringLiteral("Not available");
    const AssetTrack& track = audible.first();
    return LYRAudioSettingsDescription(track.channels, track.sampleRate, qint64(track.estimatedDataRate), false);
}

QStringList availableTrackAssociationTypes(const LYRAVAsset& asset)
{
    QStringList types;
    for (const AssetTrack& track : asset.tracks())
        for (auto it = track.associatedTrackIDs.cbegin(); it != track.associatedTrackIDs.cend(); ++it)
            if (!types.contains(it.key()))
                types.append(it.key());
    return types;
}

QImage imageAtTime(const LYRAVAsset& asset, const MediaTime& time)
{
    for (const AssetTrack& track : asset.tracksWithMediaType(MediaType::Video)) {
        for (const LYRAssetPiece& piece : asset.piecesOfTrack(track.trackID)) {
            // A piece includes its start but not its end, so a time on the seam between two pieces
            // belongs to the later one.
            if (!piece.file || time < piece.start || time >= piece.end())
                continue;
            // Converts the asset's time to the file's: for a piece placed at 10 s and taken from
            // 40 s of its file, time 12 s asks for the picture at 42 s.
            return piece.file->imageAtTime(piece.sourceRange.start + (time - piece.start));
        }
    }
    return {};
}

QString name(const LYRAVAsset& asset)
{
    return asset.name();
}

QVariantMap& namesDictionary()
{
    static QVariantMap names;
    return names;
}

QString nameForAssetAtPath(const QString& path)
{
    const auto it = namesDictionary().constFind(path);
    return it == namesDictionary().cend() ? QString() : it->toString();
}

} // namespace LYRAVAssetAdditions
