// Compressed packets of a segment, with what of each is played.
#include "platform/media/AudioSegmentSourcePrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QtEndian>

namespace platform::media_detail {

using namespace segment_reading;

// The samples of a track that the demuxer keeps to itself (the chapter text and picture tracks of
// QuickTime/MPEG-4 files) are read straight from its index: position, size and time of each sample.
static int nextIndexedPacket(AudioSegmentSource::Private& p, MediaPacket& out, Error* error)
{
    const int count = avformat_index_get_entries_count(p.stream);
    while (p.nextIndexEntry < count) {
        const int k = p.nextIndexEntry++;
        const AVIndexEntry* e = avformat_index_get_entry(p.stream, k);
        if (!e)
            break;
        const AVIndexEntry* next = k + 1 < count ? avformat_index_get_entry(p.stream, k + 1) : nullptr;
        const qint64 endTicks = next ? next->timestamp
                                     : (p.stream->duration != AV_NOPTS_VALUE ? p.startTicks() + p.stream->duration : e->timestamp);
        const qint64 start = p.ticksToSamples(e->timestamp - p.startTicks());
        const qint64 length = qMax<qint64>(0, p.ticksToSamples(endTicks - e->timestamp));
        if (start + length <= p.rangeStart && length > 0)
            continue;
        if (!p.rangeOpenEnded && start >= p.rangeEnd)
            break;
        if (e->size < 0 || avio_seek(p.format->pb, e->pos, SEEK_SET) < 0) {
            setError(error, p.damaged(QStringLiteral("A sample lies outside the file."), AVERROR_INVALIDDATA));
            return AVERROR_INVALIDDATA;
        }
        out.data.resize(e->size);
        if (e->size > 0 && avio_read(p.format->pb, reinterpret_cast<unsigned char*>(out.data.data()), e->size) != e->size) {
            setError(error, p.damaged(QStringLiteral("A sample lies beyond the end of the file; it may be truncated."),
                                      AVERROR_INVALIDDATA));
            return AVERROR_INVALIDDATA;
        }
        out.isKeyFrame = (e->flags & AVINDEX_KEYFRAME) != 0;
        out.trimAtStart = qMax<qint64>(0, p.rangeStart - start);
        out.trimAtEnd = p.rangeOpenEnded ? 0 : qMax<qint64>(0, start + length - p.rangeEnd);
        const qint64 relative = start - p.rangeStart;
        out.presentationTime = MediaTime(rescale(relative, 1, p.sampleRate, 1, p.timescale), p.timescale);
        out.decodeTime = out.presentationTime;
        out.duration = MediaTime(rescale(length, 1, p.sampleRate, 1, p.timescale), p.timescale);
        return 0;
    }
    return AVERROR_EOF;
}

namespace {

// What one packet of the track says about itself: the demuxer's packet, or its index entry.
struct PacketFields {
    qint64 pts = AV_NOPTS_VALUE;
    qint64 dts = AV_NOPTS_VALUE;
    qint64 duration = 0;
    qint64 pos = -1;
    int size = 0;
    bool key = true;
    const uint8_t* data = nullptr;        // the demuxer's bytes; none for an entry (read when kept)
    const AVPacket* sideDataOf = nullptr; // the demuxer's packet, for its side data
};

// The duration the MPEG-4 demuxer gives the packet of index entry `k`: up to the next entry's time, and
// the last one up to the track's duration.
qint64 entryDuration(const AVStream* stream, int k)
{
    const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(stream), k);
    const AVIndexEntry* next = avformat_index_get_entry(const_cast<AVStream*>(stream), k + 1);
    return next ? next->timestamp - e->timestamp : stream->duration - e->timestamp;
}

} // namespace

// Packets of an MPEG-4 track come from its index, one by one, with an allocation or three each. Once a
// packet is exactly its index entry (place, size, times, no flag and no side data) and every entry after
// it is one the demuxer hands over as it stands (none dropped by an edit, each after the one before,
// inside the file), the rest are read from the file at the entries' places into the caller's block.
// The index entry of `pkt` then, or -1.
static int entryToGoOnFrom(AudioSegmentSource::Private& p, const AVPacket* pkt)
{
    if (p.decode || p.indexNext >= 0 || p.indexChecks <= 0 || !QByteArray(p.format->iformat->name).startsWith("mov,mp4"))
        return -1;
    --p.indexChecks;
    if (pkt->side_data_elems > 0 || (pkt->flags & ~AV_PKT_FLAG_KEY) || pkt->pts == AV_NOPTS_VALUE || pkt->pts != pkt->dts
        || (p.stream->start_time != 0 && p.stream->start_time != AV_NOPTS_VALUE) || p.stream->duration == AV_NOPTS_VALUE)
        return -1;
    const int k = av_index_search_timestamp(p.stream, pkt->dts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* e = k >= 0 ? avformat_index_get_entry(p.stream, k) : nullptr;
    if (!e || e->timestamp != pkt->dts || e->pos != pkt->pos || e->size != pkt->size || (e->flags & AVINDEX_DISCARD_FRAME)
        || !(e->flags & AVINDEX_KEYFRAME) != !(pkt->flags & AV_PKT_FLAG_KEY) || entryDuration(p.stream, k) != pkt->duration)
        return -1;
    const qint64 fileSize = avio_size(p.format->pb);
    const int count = avformat_index_get_entries_count(p.stream);
    for (int j = k + 1; j < count; ++j) {
        const AVIndexEntry* f = avformat_index_get_entry(p.stream, j);
        if (!f || (f->flags & AVINDEX_DISCARD_FRAME) || f->size <= 0 || f->pos < 0 || f->pos + f->size > fileSize
            || f->timestamp <= avformat_index_get_entry(p.stream, j - 1)->timestamp || entryDuration(p.stream, j) <= 0)
            return -1;
    }
    return k;
}

// At the end of a track read as packets: a file that holds less than it states says so.
static void checkPacketEnd(AudioSegmentSource::Private& p)
{
    if (p.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        p.checkEnd(qMax(p.playedEnd, p.rangeStart), p.stream->codecpar->frame_size);
}

// The next packet of the track, from the index once it goes on from there, else from the demuxer (its
// bytes stay in p.packet): 0, AVERROR_EOF at the end, or a failure with the error filled.
static int readPacketFields(AudioSegmentSource::Private& p, PacketFields* f, Error* error)
{
    if (p.indexNext >= 0) {
        if (p.indexNext >= avformat_index_get_entries_count(p.stream)) {
            checkPacketEnd(p);
            return AVERROR_EOF;
        }
        const AVIndexEntry* e = avformat_index_get_entry(p.stream, p.indexNext);
        f->pts = f->dts = e->timestamp;
        f->duration = entryDuration(p.stream, p.indexNext);
        f->pos = e->pos;
        f->size = e->size;
        f->key = (e->flags & AVINDEX_KEYFRAME) != 0;
        ++p.indexNext;
        return 0;
    }
    for (;;) {
        av_packet_unref(p.packet.get());
        const int ret = av_read_frame(p.format.get(), p.packet.get());
        if (const int failure = ret < 0 ? p.inputFailure() : 0) {
            setError(error, p.inputFailed(failure));
            return failure;
        }
        if (ret == AVERROR_EOF || (ret < 0 && avio_feof(p.format->pb))) {
            checkPacketEnd(p);
            return AVERROR_EOF;
        }
        if (ret < 0) {
            if (++p.consecutiveFailures > kMaxConsecutiveFailures) {
                setError(error, p.damaged(QStringLiteral("Its media data could not be read: %1.").arg(ffmpegErrorText(ret)), ret));
                return ret;
            }
            if (p.consecutiveFailures == 1)
                p.warn(p.position, QStringLiteral("Damaged media data was skipped."));
            continue;
        }
        p.consecutiveFailures = 0;
        const AVPacket* pkt = p.packet.get();
        if (pkt->stream_index != p.stream->index || pkt->size <= 0)
            continue;
        p.vorbis->restamp(p.packet.get());
        if (const int k = entryToGoOnFrom(p, pkt); k >= 0)
            p.indexNext = k + 1;
        f->pts = pkt->pts;
        f->dts = pkt->dts;
        f->duration = pkt->duration;
        f->pos = pkt->pos;
        f->size = pkt->size;
        f->key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        f->data = pkt->data;
        f->sideDataOf = pkt;
        return 0;
    }
}

// The packet's bytes into `out`: the demuxer's, or read from the file at the entry's place; in the
// caller's block where there is one.
static int copyPacketData(AudioSegmentSource::Private& p, const PacketFields& f, MediaPacket& out, PacketBlock* block,
                          Error* error)
{
    if (f.data) {
        out.data = block ? block->take(reinterpret_cast<const char*>(f.data), f.size) : QByteArray();
        if (out.data.isNull())
            out.data = QByteArray(reinterpret_cast<const char*>(f.data), f.size);
        return 0;
    }
    char* at = block ? block->claim(f.size) : nullptr;
    if (!at) {
        out.data = QByteArray(f.size, Qt::Uninitialized);
        at = out.data.data();
    }
    if (avio_seek(p.format->pb, f.pos, SEEK_SET) < 0 || avio_read(p.format->pb, reinterpret_cast<unsigned char*>(at), f.size) != f.size) {
        if (const int failure = p.inputFailure()) {
            setError(error, p.inputFailed(failure));
            return failure;
        }
        setError(error, p.damaged(QStringLiteral("A sample lies beyond the end of the file; it may be truncated."),
                                  AVERROR_INVALIDDATA));
        return AVERROR_INVALIDDATA;
    }
    if (block && at != out.data.constData())
        out.data = QByteArray::fromRawData(at, f.size);
    return 0;
}

// What of the packet at `start` (samples, `length` long) is played, and its times in the packet
// timescale relative to the segment's start.
static void stampPacket(AudioSegmentSource::Private& p, const PacketFields& f, qint64 ticks, qint64 start, qint64 length,
                        MediaPacket& out)
{
    out.isKeyFrame = f.key;
    out.trimAtStart = qMax<qint64>(0, p.rangeStart - start);
    out.trimAtEnd = p.rangeOpenEnded ? 0 : qMax<qint64>(0, start + length - p.rangeEnd);
    size_t sideSize = 0;
    qint64 skipAtStart = 0, skipAtEnd = 0;
    if (const uint8_t* skip = f.sideDataOf ? av_packet_get_side_data(f.sideDataOf, AV_PKT_DATA_SKIP_SAMPLES, &sideSize) : nullptr;
        skip && sideSize >= 8) {
        skipAtStart = qFromLittleEndian<quint32>(skip);
        skipAtEnd = qFromLittleEndian<quint32>(skip + 4);
        out.trimAtStart = qMax<qint64>(out.trimAtStart, skipAtStart);
        out.trimAtEnd = qMax<qint64>(out.trimAtEnd, skipAtEnd);
    }
    // A packet that the demuxer marks as wholly skipped plays nothing (an edit that points past the media).
    if (skipAtStart + skipAtEnd < length)
        p.playedEnd = qMax(p.playedEnd, start + length - skipAtEnd);
    const qint64 relative = start - p.rangeStart;
    const qint64 dtsTicks = f.dts != AV_NOPTS_VALUE ? f.dts : ticks;
    out.presentationTime = MediaTime(rescale(relative, 1, p.sampleRate, 1, p.timescale), p.timescale);
    out.decodeTime = MediaTime(rescale(dtsTicks != AV_NOPTS_VALUE ? p.ticksToSamples(dtsTicks - p.startTicks()) - p.rangeStart
                                                                   : relative, 1, p.sampleRate, 1, p.timescale), p.timescale);
    out.duration = MediaTime(rescale(length, 1, p.sampleRate, 1, p.timescale), p.timescale);
}

int AudioSegmentSource::nextPacket(MediaPacket& out, Error* error, PacketBlock* block)
{
    Private& p = *d;
    if (p.indexed)
        return nextIndexedPacket(p, out, error);
    for (;;) {
        PacketFields f;
        if (const int ret = readPacketFields(p, &f, error); ret != 0)
            return ret;
        const qint64 ticks = f.pts != AV_NOPTS_VALUE ? f.pts : f.dts;
        const qint64 start = ticks != AV_NOPTS_VALUE ? p.ticksToSamples(ticks - p.startTicks())
                                                     : (p.position >= 0 ? p.position : 0);
        qint64 length = f.duration > 0 ? p.ticksToSamples(f.duration) : p.stream->codecpar->frame_size;
        if (length <= 0)
            length = 1024;
        const bool audio = p.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (audio && p.position >= p.rangeStart && start > p.position + p.gapTolerance()
            && start - p.position < qint64(kMaxGapSeconds * p.sampleRate))
            p.warnOfGap(start - p.position);
        p.position = start + length;
        // Keep the priming packets before time zero and one packet before a later range start: the
        // decoder of the copy needs them; trimAtStart says what is not to be played.
        const qint64 preroll = p.rangeStart > 0 ? length : 0;
        if (start + length + preroll <= p.rangeStart && !(p.rangeStart == 0 && start < 0))
            continue;
        if (!p.rangeOpenEnded && start >= p.rangeEnd)
            return AVERROR_EOF;
        if (const int ret = copyPacketData(p, f, out, block, error); ret != 0)
            return ret;
        stampPacket(p, f, ticks, start, length, out);
        return 0;
    }
}

} // namespace platform::media_detail
