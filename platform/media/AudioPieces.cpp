#include "platform/media/AudioPieces.h"

#include "platform/apps/AudioCDTrackFile.h"
#include "platform/media/AacNoiseCheck.h"
#include "platform/media/AudioPacketScan.h"
#include "platform/media/AudioSegmentSource.h"
#include "platform/media/BoxReader.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/FileResultCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace platform::media_detail {

namespace {

// MP3: the bit reservoir reaches at most 511 bytes back (ISO/IEC 11172-3 2.4.1.7), and the overlap and
// the synthesis filter one granule; this is well past both.
constexpr int kMp3PrerollFrames = 16;
constexpr qint64 kMp3PrerollBytes = 4096;
// AAC-LC: the overlap of one frame and the window shape of the frame before.
constexpr int kAacPrerollFrames = 4;
// What is kept of the files asked about: the most recent ones, up to about 1.5 MB of packet places
// (some ten files of ninety minutes). A cut in use stays with its readers; what is kept beyond them
// only spares a file's reading through when it is cut again, and would grow with the book.
constexpr qsizetype kCachedFiles = 32;
constexpr qsizetype kCachedPlaces = 1 << 16;

enum class Kind { Pcm, Flac, Mp3, AacMp4, AacAdts };

bool isPcm(AVCodecID id)
{
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// The edit list of an MPEG-4 file's sound tracks: at most one edit each, which starts in the media.
QString mp4EditsReason(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it could not be opened again");
    const BoxReader reader(&file);
    const std::optional<BoxHeader> moov = reader.find(u"moov");
    if (!moov)
        return QStringLiteral("its movie header was not found");
    if (reader.child(*moov, fourCC("mvex")))
        return QStringLiteral("it is fragmented");
    for (const BoxHeader& trak : reader.children(*moov).value_or(QList<BoxHeader>())) {
        if (trak.type != fourCC("trak"))
            continue;
        const std::optional<BoxHeader> elst = reader.find(trak, u"edts/elst");
        if (reader.handlerType(trak) != fourCC("soun") || !elst)
            continue;
        const std::optional<QList<EditListEntry>> edits = reader.editList(*elst);
        if (!edits || edits->size() > 1)
            return QStringLiteral("its edit list has several edits");
        if (!edits->isEmpty() && edits->first().mediaTime < 0)
            return QStringLiteral("its edit list starts with an empty edit");
    }
    return {};
}

// The sample table of an MPEG-4 AAC track: inside the file, one frame apart, discarded only at the start;
// and no block's single channel uses noise substitution.
QString mp4SamplesReason(const QString& path, const AVStream* st)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it could not be opened again");
    const qint64 fileSize = file.size();
    AVStream* stream = const_cast<AVStream*>(st);
    const int count = avformat_index_get_entries_count(stream);
    if (count <= 0)
        return QStringLiteral("it has no sample table");
    // The samples lie one after the other in the file: read it in blocks, not sample by sample.
    QByteArray block;
    qint64 blockStart = 0;
    bool played = false;
    for (int k = 0; k < count; ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(stream, k);
        const AVIndexEntry* next = avformat_index_get_entry(stream, k + 1);
        if (!e || e->pos < 0 || e->size <= 0 || e->pos + e->size > fileSize)
            return QStringLiteral("its sample table points outside the file");
        if (next && next->timestamp - e->timestamp != 1024)
            return QStringLiteral("its samples are not one frame apart");
        if (e->flags & AVINDEX_DISCARD_FRAME) {
            if (played)
                return QStringLiteral("its edits drop samples in the middle");
        } else {
            played = true;
        }
        const qint64 wanted = qMin<qint64>(e->size, kAacSectionBytes);
        if (e->pos < blockStart || e->pos + wanted > blockStart + block.size()) {
            blockStart = e->pos;
            if (!file.seek(blockStart))
                return QStringLiteral("it could not be read");
            block = file.read(qMax<qint64>(wanted, 1 << 20));
            if (block.size() < wanted)
                return QStringLiteral("it could not be read");
        }
        const auto* data = reinterpret_cast<const uint8_t*>(block.constData() + (e->pos - blockStart));
        if (aacBlockUsesNoise(data, int(wanted)) != AacNoise::None)
            return QStringLiteral("its AAC uses noise substitution, whose random state a reading from the middle cannot rebuild");
    }
    return {};
}

// Which kind of decoding the source is, where its state can be rebuilt from a few packets before a
// cut; nothing, with the reason, where it cannot.
std::optional<Kind> kindOf(const AudioSegmentSource& source, QString* reason)
{
    const AVCodecParameters* par = source.stream()->codecpar;
    const QByteArray demuxer(source.formatContext()->iformat->name);
    const QByteArray decoder(source.codecContext()->codec->name);
    Kind kind = Kind::Pcm;
    if ((demuxer == "wav" || demuxer == "aiff") && isPcm(par->codec_id))
        kind = Kind::Pcm;
    else if (demuxer == "flac" && par->codec_id == AV_CODEC_ID_FLAC)
        kind = Kind::Flac;
    else if (demuxer == "mp3" && par->codec_id == AV_CODEC_ID_MP3 && decoder == "mp3float")
        kind = Kind::Mp3;
    else if (demuxer.startsWith("mov,mp4") && par->codec_id == AV_CODEC_ID_AAC)
        kind = Kind::AacMp4;
    else if (demuxer == "aac" && par->codec_id == AV_CODEC_ID_AAC)
        kind = Kind::AacAdts;
    else {
        *reason = QStringLiteral("its decoder (%1 in %2) keeps state that a reading from the middle cannot rebuild")
                      .arg(QString::fromLatin1(decoder), QString::fromLatin1(demuxer));
        return std::nullopt;
    }
    const bool aac = kind == Kind::AacMp4 || kind == Kind::AacAdts;
    if (aac && (par->profile != FF_PROFILE_AAC_LOW || par->frame_size != 1024)) {
        *reason = QStringLiteral("its AAC is not AAC-LC: spectral band replication keeps longer state");
        return std::nullopt;
    }
    if (aac && par->ch_layout.nb_channels != 1) {
        *reason = QStringLiteral("its AAC has more than one channel: whether it uses noise substitution cannot be told "
                                 "without decoding it");
        return std::nullopt;
    }
    return kind;
}

// The first frame, as the reading from the start gives it, where its timestamp puts it.
bool firstFrameIsInPlace(AudioSegmentSource& source, Kind kind)
{
    const AVCodecParameters* par = source.stream()->codecpar;
    const bool aac = kind == Kind::AacMp4 || kind == Kind::AacAdts;
    FramePtr frame;
    Error error;
    return source.nextFrame(frame, &error) == 0 && frame->sample_rate == source.sampleRate()
        && frame->ch_layout.nb_channels == par->ch_layout.nb_channels && source.ptsLead() == 0
        && (!aac || frame->nb_samples == 1024);
}

// How far before a cut its decoder starts.
void setPreroll(PieceCut* cut, Kind kind, const AVCodecParameters* par)
{
    switch (kind) {
    case Kind::Pcm:
    case Kind::Flac:
        break;
    case Kind::Mp3:
        cut->preroll = qint64(kMp3PrerollFrames) * qMax(par->frame_size, 576);
        cut->minimumPrerollBytes = kMp3PrerollBytes;
        break;
    case Kind::AacMp4:
    case Kind::AacAdts:
        cut->preroll = qint64(kAacPrerollFrames) * 1024;
        break;
    }
}

// An MP3 or ADTS file's packets read through, their places kept in `cut`: why they cannot be, or an
// empty text.
QString packetsReason(const AudioSegment& segment, Kind kind, PieceCut* cut)
{
    Error error;
    std::unique_ptr<AudioSegmentSource> whole = AudioSegmentSource::open({segment.path, {}, segment.trackID}, false, &error);
    if (!whole)
        return error.localizedFailureReason();
    return scanPackets(segment.path, whole->stream()->index, kind == Kind::Mp3 ? PacketCheck::Mp3 : PacketCheck::MonoAdts,
                       whole->originTicks(), whole->lengthInSamples(), &cut->places);
}

std::shared_ptr<const PieceCut> analyse(const AudioSegment& segment)
{
    auto cut = std::make_shared<PieceCut>();
    const auto keepWhole = [&](const QString& reason) {
        cut->exact = false;
        cut->reason = reason;
        cut->places.clear();
        return cut;
    };
    if (AudioCDTrackFile::isTrackFilePath(segment.path))
        return keepWhole(QStringLiteral("it is read from a disc"));
    Error error;
    std::unique_ptr<AudioSegmentSource> source = AudioSegmentSource::open({segment.path, {}, segment.trackID}, true, &error);
    if (!source)
        return keepWhole(error.localizedFailureReason());
    const AVStream* st = source->stream();
    const int rate = source->sampleRate();
    cut->sampleRate = rate;
    if (!source->lengthExact())
        return keepWhole(QStringLiteral("its length is known only by reading it"));
    // Positions after a seek come from timestamps: they must count whole samples.
    if (st->time_base.num <= 0 || st->time_base.den % (qint64(rate) * st->time_base.num) != 0)
        return keepWhole(QStringLiteral("its timestamps do not count whole samples"));
    QString reason;
    const std::optional<Kind> kind = kindOf(*source, &reason);
    if (!kind)
        return keepWhole(reason);
    if (!firstFrameIsInPlace(*source, *kind))
        return keepWhole(QStringLiteral("its first frame is not where its timestamp puts it"));
    setPreroll(cut.get(), *kind, st->codecpar);
    if (*kind == Kind::AacMp4) {
        QString why = mp4EditsReason(segment.path);
        if (why.isEmpty())
            why = mp4SamplesReason(segment.path, st);
        if (!why.isEmpty())
            return keepWhole(why);
    }
    if (*kind == Kind::Mp3 || *kind == Kind::AacAdts) {
        source.reset(); // read through on its own
        if (QString why = packetsReason(segment, *kind, cut.get()); !why.isEmpty())
            return keepWhole(why);
    }
    cut->exact = true;
    return cut;
}

} // namespace

std::shared_ptr<const PieceCut> pieceCutOf(const AudioSegment& segment)
{
    static FileResultCache<PieceCut> cuts(kCachedFiles, kCachedPlaces);
    const QFileInfo info(segment.path);
    // One analysis per file at a time: the pieces of one file ask together.
    return cuts.get(QStringLiteral("%1#%2").arg(info.absoluteFilePath()).arg(segment.trackID), info,
                    [&] { return analyse(segment); });
}

PacketPlace placeBefore(const PieceCut& cut, qint64 sample, qint64 minimumBytes)
{
    const auto after = std::upper_bound(cut.places.cbegin(), cut.places.cend(), sample,
                                        [](qint64 at, const PacketPlace& place) { return at < place.sample; });
    if (after == cut.places.cbegin())
        return {};
    const qint64 limit = std::prev(after)->position - minimumBytes;
    for (auto it = std::prev(after);; --it) {
        if (it->position <= limit)
            return *it;
        if (it == cut.places.cbegin())
            return {};
    }
}

ResamplerStart resamplerStartFor(qint64 firstFrame, int inputRate, int outputRate)
{
    if (inputRate == outputRate)
        return {firstFrame, firstFrame}; // no resampler: the conversion holds no state
    const qint64 g = std::gcd(inputRate, outputRate);
    const qint64 inputStep = inputRate / g;
    const qint64 outputStep = outputRate / g;
    // libswresample's filter spans filter_size (32) taps at the input rate, more by the ratio when it
    // lowers the rate (its cutoff at 0.97 of the output's Nyquist); kept twice over, and some.
    const double factor = std::min(1.0, double(outputRate) * 0.97 / inputRate);
    const qint64 margin = 2 * qint64(std::ceil(32.0 / factor)) + 64;
    const qint64 at = firstFrame * inputRate / outputRate; // firstFrame < 2^40: no overflow
    if (at <= margin)
        return {};
    const qint64 steps = (at - margin) / inputStep;
    return {steps * inputStep, steps * outputStep};
}

} // namespace platform::media_detail
