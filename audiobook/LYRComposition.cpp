/*
 * Keeps a timeline of tracks, each a list of pieces that point into source files, and edits it by
 * moving and cutting those pieces. The factories create an empty object and hand it to an init
 * method, which takes over metadata and url and then inserts the source at time zero.
 * insertTimeRange() asks the source for its pieces, opens a gap with shiftPieces() and fills it.
 * Durations, track descriptions and cut pieces are worked out from the lists on request, so a
 * composition can serve as the source of another. A track's pieces must stay ordered by start,
 * because its end is read from the last one.
 */
#include "audiobook/LYRComposition.h"

#include "audiobook/LYRAsset.h"
#include "platform/core/Bundle.h"
#include "platform/media/AacConfig.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using platform::AssetTrack;
using platform::Error;
using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// A range counts as given when both times are valid and the duration is not negative.
bool isUsableRange(const MediaTimeRange& range)
{
    // Validity is weaker than isNumeric(): a valid but non-numeric duration passes here, and
    // insertTimeRange() then cuts it to the source's end. A zero duration passes as well.
    return range.start.isValid() && range.duration.isValid() && !(range.duration < MediaTime::zero());
}

// Tells formats apart the way a track's format descriptions differ: AAC by the stream its decoder
// configuration describes, not by how the configuration says it.
QString formatKey(const AssetTrack& t)
{
    // tracks() counts distinct keys, so two pieces at 44100 Hz with otherwise equal fields share
    // one format and a piece at 22050 Hz adds a second. Without a decoder configuration that field
    // stays empty and streamKey() is not called.
    return QStringLiteral("%1/%2/%3/%4/%5/%6x%7")
        .arg(t.formatCode)
        .arg(t.codecName)
        .arg(t.sampleRate)
        .arg(t.channels)
        .arg(t.audioSpecificConfig.isEmpty() ? QString() : platform::AacConfig::streamKey(t.audioSpecificConfig))
        .arg(t.width)
        .arg(t.height);
}

} // namespace

Error LYRComposition::makeError(LYRCompositionError code, const QString& description, const QString& reason)
{
    return Error::make(LYRCompositionErrorDomain, code, description, reason);
}

LYRComposition::LYRComposition() = default;

LYRComposition::~LYRComposition() = default;

// --- making ----------------------------------------------------------------------------------------------

bool LYRComposition::initWithAsset(const LYRAVAsset* asset, const MediaTimeRange& timeRange, Error* error)
{
    if (!asset) {
        // Nothing to insert: the range from zero over a zero duration.
        platform::resetError(error);
        return true;
    }
    // Metadata and url are taken before the insertion and for the whole source, however short the
    // range is. They stay set if the insertion fails; the factories then drop the object.
    setMetadata(asset->metadata());
    m_url = asset->url();
    MediaTimeRange range = timeRange;
    if (!isUsableRange(range)) {
        const MediaTime whole = asset->duration();
        // The zero start borrows the source's timescale; a source without a positive one gets 1,
        // so the timescale is never zero.
        range = MediaTimeRange(MediaTime(0, whole.timescale > 0 ? whole.timescale : 1), whole);
    }
    platform::resetError(error);
    return insertTimeRange(range, *asset, MediaTime::zero(), error);
}

bool LYRComposition::initWithComposition(const LYRComposition* composition, const MediaTimeRange& timeRange, Error* error)
{
    if (!composition) {
        platform::resetError(error);
        return true;
    }
    setMetadata(composition->metadata());
    m_url = composition->url();
    MediaTimeRange range = timeRange;
    if (!isUsableRange(range)) {
        const MediaTime whole = composition->duration();
        range = MediaTimeRange(MediaTime(0, whole.timescale > 0 ? whole.timescale : 1), whole);
    }
    platform::resetError(error);
    // Leaves before insertTimeRange() can check the start: an empty range beyond the source's end
    // succeeds here, while initWithAsset() reports an error for the same range.
    if (range.duration == MediaTime::zero())
        return true;
    return insertTimeRange(range, *composition, MediaTime::zero(), error);
}

bool LYRComposition::initWithURL(const QString& path, const QVariantMap& options, const MediaTimeRange& timeRange,
                                 Error* error)
{
    const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(path, options, error);
    if (!asset)
        return false;
    return initWithAsset(asset.get(), timeRange, error);
}

std::shared_ptr<LYRComposition> LYRComposition::compositionWithURL(const QString& path, const QVariantMap& options,
                                                                   const MediaTimeRange& timeRange, Error* error)
{
    auto composition = std::make_shared<LYRComposition>();
    return composition->initWithURL(path, options, timeRange, error) ? composition : nullptr;
}

std::shared_ptr<LYRComposition> LYRComposition::compositionWithURL(const QString& path, const QVariantMap& options,
                                                                   Error* error)
{
    // The invalid range fails isUsableRange(), which makes initWithAsset() take the whole source.
    return compositionWithURL(path, options, MediaTimeRange::invalid(), error);
}

std::shared_ptr<LYRComposition> LYRComposition::compositionWithComposition(const LYRComposition* composition,
                                                                           const MediaTimeRange& timeRange, Error* error)
{
    auto result = std::make_shared<LYRComposition>();
    return result->initWithComposition(composition, timeRange, error) ? result : nullptr;
}

std::shared_ptr<LYRComposition> LYRComposition::compositionWithComposition(const LYRComposition* composition,
                                                                           Error* error)
{
    const MediaTime whole = composition ? composition->duration() : MediaTime::zero();
    // For a null composition this range is only a placeholder, since initWithComposition() returns
    // before looking at it. qMax keeps the timescale at 1 or more.
    return compositionWithComposition(composition, MediaTimeRange(MediaTime(0, qMax(1, whole.timescale)), whole), error);
}

std::shared_ptr<LYRComposition> LYRComposition::compositionWithAsset(const LYRAVAsset* asset,
                                                                     const MediaTimeRange& timeRange, Error* error)
{
    auto result = std::make_shared<LYRComposition>();
    return result->initWithAsset(asset, timeRange, error) ? result : nullptr;
}

std::shared_ptr<LYRComposition> LYRComposition::compositionWithAsset(const LYRAVAsset* asset, Error* error)
{
    const MediaTime whole = asset ? asset->duration() : MediaTime::zero();
    return compositionWithAsset(asset, MediaTimeRange(MediaTime(0, qMax(1, whole.timescale)), whole), error);
}

// --- the mutable composition -------------------------------------------------------------------------------

LYRComposition::Track* LYRComposition::findTrack(int trackID)
{
    // The result points into m_tracks, so it must not be kept across an append or a removal there.
    for (Track& t : m_tracks)
        if (t.trackID == trackID)
            return &t;
    return nullptr;
}

// Opens a gap of length `by` at `from` in every track, not only in those that receive material. A
// piece that ends at `from` stays, one that starts there moves whole, and one that spans it is
// split in two. Order by start is preserved as long as `by` is not negative.
void LYRComposition::shiftPieces(const MediaTime& from, const MediaTime& by)
{
    for (Track& track : m_tracks) {
        QList<LYRAssetPiece> shifted;
        for (LYRAssetPiece piece : track.pieces) {
            if (piece.start < from && piece.end() > from) {
                // Split at the insertion point; the second half moves back.
                LYRAssetPiece head = piece;
                // With a piece at 0 s playing source 100 s to 110 s, `from` 4 s and `by` 3 s, the
                // head keeps source 100 s to 104 s at 0 s and the tail plays source 104 s to 110 s
                // from 7 s. The head's duration comes first because the tail is calculated from
                // it.
                head.sourceRange.duration = from - piece.start;
                LYRAssetPiece tail = piece;
                tail.sourceRange.start = piece.sourceRange.start + head.sourceRange.duration;
                tail.sourceRange.duration = piece.sourceRange.duration - head.sourceRange.duration;
                tail.start = from + by;
                shifted << head << tail;
                continue;
            }
            if (!(piece.start < from))
                piece.start = piece.start + by;
            shifted << piece;
        }
        track.pieces = shifted;
    }
}

// Works in four steps: check and cut the range, collect the source's pieces, open the gap, then
// place the pieces and link new tracks. Each failure is found before the tracks are touched, so
// false leaves the timeline as it was. True can also mean that there was nothing to insert.
bool LYRComposition::insertTimeRange(const MediaTimeRange& timeRange, const LYRAVAsset& asset, const MediaTime& time,
                                     Error* error)
{
    platform::resetError(error);
    // The start must be numeric because positions are calculated from it; the duration only has to
    // be valid, as a non-numeric one is replaced below.
    if (!isUsableRange(timeRange) || !time.isNumeric() || time < MediaTime::zero()
        || !timeRange.start.isNumeric() || timeRange.start < MediaTime::zero()) {
        platform::setError(error, makeError(LYRCompositionInvalidTimeRangeError,
                                                   QStringLiteral("The time range is not valid.")));
        return false;
    }
    // Readers lay the pieces end to end, so a gap before the insertion point would shift what follows.
    if (time > duration()) {
        platform::setError(error, makeError(LYRCompositionInvalidTimeRangeError,
                                                   QStringLiteral("The insertion point lies after the end.")));
        return false;
    }
    const MediaTime sourceDuration = asset.duration();
    // A start exactly at the end passes this test; the cut below then leaves a zero duration and
    // the call succeeds without a change.
    if (timeRange.start > sourceDuration) {
        platform::setError(error, makeError(LYRCompositionInvalidTimeRangeError,
                                                   QStringLiteral("The time range lies outside the media."),
                                                   QStringLiteral("It starts at %1 s; the media ends at %2 s.")
                                                       .arg(timeRange.start.seconds())
                                                       .arg(sourceDuration.seconds())));
        return false;
    }
    // A range running past the source's end is cut there.
    MediaTimeRange range = timeRange;
    // With 10 s of media, a range of 5 s from 8 s becomes 2 s. The numeric test comes first so
    // that end() is not calculated from a non-numeric duration.
    if (!range.duration.isNumeric() || range.end() > sourceDuration)
        range.duration = sourceDuration - range.start;
    if (!(range.duration > MediaTime::zero()))
        return true;

    struct Incoming {
        AssetTrack source;
        QList<LYRAssetPiece> pieces;
    };
    QList<Incoming> incoming;
    // The pieces are collected before anything moves. This also matters when `asset` is this
    // composition itself: its pieces must be read from the timeline as it was before the shift.
    for (const AssetTrack& source : asset.tracks()) {
        QList<LYRAssetPiece> pieces = asset.piecesOfTrack(source.trackID, range);
        if (!pieces.isEmpty())
            incoming.append({source, pieces});
    }
    if (incoming.isEmpty())
        return true;

    // The gap is as long as the cut range, even where a track's pieces cover less of it.
    shiftPieces(time, range.duration);
    QSet<int> used;
    QMap<int, int> sourceToTarget;
    QSet<int> created;
    for (const Incoming& in : incoming) {
        Track* target = nullptr;
        // `used` keeps two source tracks apart: if a source with two audio tracks enters a
        // composition with one, the first joins the existing track and the second gets a new one.
        for (Track& t : m_tracks) {
            if (t.description.mediaType == in.source.mediaType && !used.contains(t.trackID)) {
                target = &t;
                break;
            }
        }
        if (!target) {
            Track t;
            t.trackID = m_nextTrackID++;
            const LYRAssetPiece& first = in.pieces.first();
            // If the source is itself a composition, `in.source` holds calculated values such as a
            // packet count of -1, so the description is taken from the file's own track where it
            // can be found. first() is valid because tracks without pieces were not collected.
            const std::optional<AssetTrack> own = first.file->trackWithTrackID(first.sourceTrackID);
            t.description = own ? *own : in.source;
            m_tracks.append(t);
            // Taken after the append and used only in this pass, as a later append may move the
            // list's elements. The association loop looks its tracks up again by ID for the same
            // reason.
            target = &m_tracks.last();
            created.insert(t.trackID);
        }
        used.insert(target->trackID);
        sourceToTarget.insert(in.source.trackID, target->trackID);
        for (LYRAssetPiece piece : in.pieces) {
            // Converts source time to composition time: with a range starting at 20 s and an
            // insertion at 5 s, a piece at 22 s lands at 7 s.
            piece.start = time + (piece.start - range.start);
            // Inserting before the first later piece keeps the list ordered by start; a piece with
            // an equal start goes after those already there.
            auto at = std::find_if(target->pieces.begin(), target->pieces.end(),
                                   [&](const LYRAssetPiece& p) { return p.start > piece.start; });
            target->pieces.insert(at, piece);
        }
    }
    // New tracks keep the associations their sources had among each other.
    for (const Incoming& in : incoming) {
        const int targetID = sourceToTarget.value(in.source.trackID);
        // Tracks that existed before the call keep their associations as they are; links are made
        // only between two tracks created here.
        if (!created.contains(targetID))
            continue;
        Track* target = findTrack(targetID);
        // IDs are translated from source to composition. A partner that was not inserted maps to
        // -1, which is never a created ID because numbering starts at 1, and the contains() test
        // prevents duplicates.
        for (auto it = in.source.associatedTrackIDs.cbegin(); it != in.source.associatedTrackIDs.cend(); ++it)
            for (int other : it.value())
                if (created.contains(sourceToTarget.value(other, -1)) && !target->associations[it.key()].contains(sourceToTarget.value(other)))
                    target->associations[it.key()].append(sourceToTarget.value(other));
    }
    return true;
}

// Removes one direction only; a link from the other track back to this one stays. An emptied type
// is dropped, so tracks() does not report a type without partners.
void LYRComposition::removeTrackAssociation(int fromTrackID, int toTrackID, const QString& type)
{
    Track* track = findTrack(fromTrackID);
    if (!track || !track->associations.contains(type))
        return;
    track->associations[type].removeAll(toTrackID);
    if (track->associations[type].isEmpty())
        track->associations.remove(type);
}

void LYRComposition::removeTrack(int trackID)
{
    // An unknown ID removes nothing here. The freed number is not given out again, because
    // m_nextTrackID only grows.
    m_tracks.removeIf([trackID](const Track& t) { return t.trackID == trackID; });
    // keys() returns a separate list, so removeTrackAssociation() can drop map entries while the
    // loop runs.
    for (Track& t : m_tracks)
        for (const QString& type : t.associations.keys())
            removeTrackAssociation(t.trackID, trackID, type);
}

void LYRComposition::removeNonAudioTracks()
{
    // The loop walks a copy, because removeTrack() changes m_tracks and the associations held in
    // it.
    QList<Track> inaudible = m_tracks;
    inaudible.removeIf([](const Track& t) { return t.description.isAudible; });
    for (const Track& track : inaudible) {
        for (auto it = track.associations.cbegin(); it != track.associations.cend(); ++it)
            for (int other : it.value())
                removeTrackAssociation(track.trackID, other, it.key());
        removeTrack(track.trackID);
    }
}

// --- the asset face -----------------------------------------------------------------------------------------

MediaTime LYRComposition::duration() const
{
    // The longest track decides, and a composition without pieces answers zero. last() is the
    // latest end only while pieces are ordered and do not overlap.
    MediaTime end = MediaTime::zero();
    for (const Track& track : m_tracks)
        if (!track.pieces.isEmpty())
            end = platform::maximum(end, track.pieces.last().end());
    return end;
}

QList<AssetTrack> LYRComposition::tracks() const
{
    QList<AssetTrack> result;
    for (const Track& track : m_tracks) {
        AssetTrack t = track.description;
        // The stored description comes from one source file. The track gets the composition's ID
        // and associations, and values tied to that file's stream are set to -1.
        t.trackID = track.trackID;
        t.streamIndex = -1;
        t.associatedTrackIDs = track.associations;
        t.packetCount = -1;
        t.totalSampleDataLength = -1;
        const MediaTime end = track.pieces.isEmpty() ? MediaTime::zero() : track.pieces.last().end();
        t.timeRange = MediaTimeRange(MediaTime(0, qMax(1, end.timescale)), end);
        QSet<QString> formats;
        double weightedRate = 0;
        double seconds = 0;
        for (const LYRAssetPiece& piece : track.pieces) {
            if (const std::optional<AssetTrack> source = piece.file->trackWithTrackID(piece.sourceTrackID)) {
                formats.insert(formatKey(*source));
                const double s = piece.sourceRange.duration.seconds();
                // Rates are weighted by playing time: 60 s at 64000 and 30 s at 128000 give
                // 7680000 / 90, about 85333. Pieces whose source track is not found count neither
                // here nor in the formats.
                weightedRate += source->estimatedDataRate * s;
                seconds += s;
            }
        }
        t.formatDescriptionCount = track.description.formatDescriptionCount > 0 ? int(formats.size()) : 0;
        t.estimatedDataRate = seconds > 0 ? weightedRate / seconds : track.description.estimatedDataRate;
        result.append(t);
    }
    return result;
}

QList<LYRAssetPiece> LYRComposition::piecesOfTrack(int trackID, const MediaTimeRange& range) const
{
    QList<LYRAssetPiece> result;
    for (const Track& track : m_tracks) {
        if (track.trackID != trackID)
            continue;
        for (const LYRAssetPiece& piece : track.pieces) {
            // An invalid range, the default argument, asks for the pieces uncut.
            if (!range.isValid()) {
                result.append(piece);
                continue;
            }
            const MediaTime start = platform::maximum(piece.start, range.start);
            // A non-numeric duration leaves the range open, so only its start cuts.
            const MediaTime end = range.duration.isNumeric() ? platform::minimum(piece.end(), range.end()) : piece.end();
            if (!(end > start))
                continue;
            LYRAssetPiece cut = piece;
            // A piece at 10 s that plays source 100 s to 120 s, cut to 15 s to 25 s, yields source
            // 105 s to 115 s at 15 s. The start stays in composition time; insertTimeRange() moves
            // it to its own target.
            cut.sourceRange.start = piece.sourceRange.start + (start - piece.start);
            cut.sourceRange.duration = end - start;
            cut.start = start;
            result.append(cut);
        }
    }
    return result;
}

void LYRComposition::setName(const QString& name)
{
    // Only a null string derives a name; an empty but non-null one is stored as given. The derived
    // name is fixed at this call, so metadata must be set first and a later change does not update
    // it.
    if (!name.isNull()) {
        m_name = name;
        return;
    }
    if (const std::optional<QString> title = LYRAVAssetAdditions::preferredTitle(m_metadata))
        m_name = *title;
    else if (!m_url.isEmpty())
        m_name = QFileInfo(m_url).completeBaseName();
    else
        m_name = platform::Bundle::main().localizedString(QStringLiteral("Untitled"));
}
