// Copying the packets of an export: each stream's range, to the tick, with the encoder's padding trimmed
// once at the end and a last packet that plays nothing left out.
#include "platform/media/ExportSessionPrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QtEndian>

#include <algorithm>
#include <deque>
#include <vector>

namespace platform {

using namespace media_detail;
using namespace export_session;

namespace {

// What the demuxer marks of a packet to be skipped at its start (the encoder's delay), in stream ticks.
qint64 skippedAtStartOf(const AVPacket* packet, const StreamMap& m)
{
    size_t size = 0;
    const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!m.isAudio || !side || size < 8 || m.sampleRate <= 0)
        return 0;
    return av_rescale_q(qint64(qFromLittleEndian<quint32>(side)), AVRational{1, m.sampleRate}, m.inputTimeBase);
}

qint64 durationOf(const AVPacket* packet)
{
    return packet->duration > 0 ? packet->duration : 0;
}

// What the packets held back owe at the stream's end: their own padding, and that inside the track.
qint64 owedAtTheEnd(const StreamMap& m, const PacketQueue& queue)
{
    qint64 owed = m.paddingInside;
    for (const QueuedPacket& q : queue)
        owed += q.padding;
    return owed;
}

} // namespace

bool ExportSession::Private::copyPackets(AVFormatContext* in, AVFormatContext* out, QList<StreamMap>& maps,
                                         qint64 lengthMicros)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return fail(writeError(outputPath, QStringLiteral("Out of memory."), AVERROR(ENOMEM)));
    // Per stream, the packets whose end is not settled yet (queueCopied).
    std::vector<PacketQueue> queues(size_t(maps.size()));
    Progress done{lengthMicros};
    int failures = 0;
    for (;;) {
        if (cancelRequested)
            return cancelled();
        int ret = av_read_frame(in, packet.get());
        if (ret == AVERROR_EOF || (ret < 0 && avio_feof(in->pb))) {
            for (qsizetype i = 0; i < maps.size(); ++i)
                if (maps[i].outputIndex >= 0 && !maps[i].finished && !finishCopied(out, maps[i], queues[size_t(i)], done))
                    return false;
            checkShortfall(maps);
            return true;
        }
        if (ret < 0) {
            if (failures == 0)
                for (const StreamMap& m : maps)
                    if (m.isAudio && m.outputIndex >= 0) {
                        warn(m, m.copiedEnd != AV_NOPTS_VALUE ? m.copiedEnd : m.offset,
                             QStringLiteral("Damaged media data could not be read and was left out."));
                        break;
                    }
            if (++failures > kMaxConsecutiveReadFailures)
                return fail(readError(sourcePath, QStringLiteral("Its media data could not be read: %1.").arg(ffmpegErrorText(ret)),
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
            continue;
        }
        failures = 0;
        StreamMap* m = packet->stream_index < maps.size() ? &maps[packet->stream_index] : nullptr;
        if (!m || m->outputIndex < 0 || m->finished) {
            av_packet_unref(packet.get());
            continue;
        }
        PacketQueue& queue = queues[size_t(packet->stream_index)];
        qint64 pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE)
            pts = m->lastPts != AV_NOPTS_VALUE ? m->lastPts + 1 : m->offset;
        packet->pts = m->lastPts = pts;
        if (pts >= m->end) {
            av_packet_unref(packet.get());
            if (!finishCopied(out, *m, queue, done))
                return false;
            if (std::all_of(maps.cbegin(), maps.cend(), [](const StreamMap& s) { return s.outputIndex < 0 || s.finished; }))
                return true;
            continue;
        }
        if (!queueCopied(out, in->streams[packet->stream_index], *m, packet.get(), queue, done))
            return false;
    }
}

// Takes one packet of the source (its pts set) into the stream's queue and writes those before it whose
// end is settled. A packet's sound ends before the encoder's padding that the demuxer marks (MP3 after
// its LAME tag's figure), or at the range's end — the one or the other, never the two one after the
// other — and a last packet that is all padding plays nothing and is left out; the shorter last sample
// makes the copy's edit list end with the source's audio. Padding followed by audio is not the end: its
// packets are copied whole.
bool ExportSession::Private::queueCopied(AVFormatContext* out, const AVStream* st, StreamMap& m, AVPacket* packet, PacketQueue& queue,
                                         Progress& done)
{
    const qint64 pts = packet->pts;
    const qint64 duration = durationOf(packet);
    // Before the range: keep one packet of audio pre-roll (its decoder needs it; the edit list hides
    // it), drop the rest, unless the stream keeps its lead-in.
    const bool preroll = m.isAudio && pts + 2 * qMax<qint64>(duration, 1) > m.offset;
    if (pts + duration <= m.offset && !preroll && !m.keepsLeadIn) {
        av_packet_unref(packet);
        return true;
    }
    QueuedPacket queued{PacketPtr(av_packet_alloc()), pts, 0};
    if (!queued.packet)
        return fail(writeError(outputPath, QStringLiteral("Out of memory."), AVERROR(ENOMEM)));
    if (m.isAudio && m.sampleRate > 0 && duration > 0) {
        const qint64 before = m.decoded.total();
        const qint64 padding = m.decoded.add(st, packet);
        if (m.decoded.total() > before) {
            for (QueuedPacket& q : queue) {
                if (m.end == INT64_MAX)
                    m.paddingInside += q.padding;
                q.padding = 0;
            }
        }
        queued.padding = av_rescale_q(padding, AVRational{1, m.sampleRate}, m.inputTimeBase);
    }
    av_packet_move_ref(queued.packet.get(), packet);
    m.queuedEnd = m.queuedEnd == AV_NOPTS_VALUE ? pts + duration : qMax(m.queuedEnd, pts + duration);
    queue.push_back(std::move(queued));
    // The end can only move later as packets come (each adds more than it may owe): what ends before
    // where it is now is copied as it is.
    const qint64 settled = qMin(m.end, m.queuedEnd - owedAtTheEnd(m, queue));
    while (!queue.empty() && queue.front().pts + durationOf(queue.front().packet.get()) <= settled) {
        if (!writeCopied(out, m, queue.front(), done))
            return false;
        queue.pop_front();
    }
    return true;
}

// The stream's last packets, cut where its sound ends.
bool ExportSession::Private::finishCopied(AVFormatContext* out, StreamMap& m, PacketQueue& queue, Progress& done)
{
    m.finished = true;
    const qint64 end = m.queuedEnd == AV_NOPTS_VALUE ? m.end : qMin(m.end, m.queuedEnd - owedAtTheEnd(m, queue));
    for (QueuedPacket& q : queue) {
        const qint64 duration = durationOf(q.packet.get());
        if (duration > 0 && q.pts + duration > end) {
            if (q.pts >= end && m.isAudio)
                continue;
            q.packet->duration = qMax<qint64>(1, end - q.pts);
        }
        if (!writeCopied(out, m, q, done))
            return false;
    }
    queue.clear();
    return true;
}

// Writes one packet of the source at its place in the copy; false when writing failed or the export was
// cancelled.
bool ExportSession::Private::writeCopied(AVFormatContext* out, StreamMap& m, QueuedPacket& queued, Progress& done)
{
    AVPacket* packet = queued.packet.get();
    const qint64 pts = queued.pts;
    // A packet skipped whole plays nothing: the audio has not reached beyond it (an edit list that points
    // past the media leaves only such a packet).
    const bool plays = packet->duration <= 0 || skippedAtStartOf(packet, m) < packet->duration;
    packet->pts = pts - m.offset;
    packet->dts = (packet->dts != AV_NOPTS_VALUE ? packet->dts : pts) - m.offset;
    if (m.lastDts != AV_NOPTS_VALUE && packet->dts <= m.lastDts) {
        // Keep decode times strictly increasing, as the muxer demands, for damaged or odd sources.
        packet->dts = m.lastDts + 1;
        if (packet->pts < packet->dts)
            packet->pts = packet->dts;
    }
    m.lastDts = packet->dts;
    if (plays)
        m.copiedEnd = qMax(m.copiedEnd == AV_NOPTS_VALUE ? 0 : m.copiedEnd, pts + qMax<qint64>(0, packet->duration));
    const qint64 doneMicros = av_rescale_q(packet->pts, m.inputTimeBase, AV_TIME_BASE_Q);
    AVStream* os = out->streams[m.outputIndex];
    av_packet_rescale_ts(packet, m.inputTimeBase, os->time_base);
    packet->stream_index = m.outputIndex;
    packet->pos = -1;
    const int ret = av_interleaved_write_frame(out, packet);
    av_packet_unref(packet);
    if (ret < 0)
        return fail(writeError(outputPath, QStringLiteral("The movie could not be written: %1.").arg(ffmpegErrorText(ret)), ret));
    if (done.lengthMicros > 0) {
        const float fraction = float(qBound<qint64>(0, doneMicros, done.lengthMicros)) / float(done.lengthMicros);
        if (fraction - done.reported >= 0.01f) {
            done.reported = fraction;
            if (!report(qMin(fraction, 1.0f)))
                return cancelled();
        }
    }
    return true;
}

} // namespace platform
