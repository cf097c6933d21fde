// Copying the packets of an export: each stream's range, to the tick, with the encoder's padding trimmed
// once and a last packet that plays nothing left out.
#include "platform/media/ExportSessionPrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace platform {

using namespace media_detail;
using namespace export_session;

namespace {

// What of a packet plays by its side data: what the demuxer marks to be skipped at its start and
// dropped at its end (MP3 after its LAME tag's figures), in stream ticks.
struct SkippedTicks {
    qint64 atStart = 0;
    qint64 atEnd = 0;
};

SkippedTicks skippedTicksOf(const AVPacket* packet, const StreamMap& m)
{
    size_t size = 0;
    const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!m.isAudio || !side || size < 8 || m.sampleRate <= 0)
        return {};
    const auto ticks = [&](const uint8_t* field) {
        return av_rescale_q(qint64(qFromLittleEndian<quint32>(field)), AVRational{1, m.sampleRate}, m.inputTimeBase);
    };
    return {ticks(side), ticks(side + 4)};
}

} // namespace

bool ExportSession::Private::copyPackets(AVFormatContext* in, AVFormatContext* out, QList<StreamMap>& maps,
                                         qint64 lengthMicros)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return fail(writeError(outputPath, QStringLiteral("Out of memory."), AVERROR(ENOMEM)));
    // Per stream, a packet of sound whose padding covers it whole: written when more of its stream
    // follows, left out when nothing does (a last frame that is all padding plays nothing).
    std::vector<PacketPtr> heldBack(size_t(maps.size()));
    Progress done{lengthMicros};
    int failures = 0;
    for (;;) {
        if (cancelRequested)
            return cancelled();
        int ret = av_read_frame(in, packet.get());
        if (ret == AVERROR_EOF || (ret < 0 && avio_feof(in->pb))) {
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
        PacketPtr& held = heldBack[size_t(packet->stream_index)];
        qint64 pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE)
            pts = m->lastDts != AV_NOPTS_VALUE ? m->lastDts + 1 : m->offset;
        if (pts >= m->end) {
            m->finished = true;
            held.reset();
            av_packet_unref(packet.get());
            if (std::all_of(maps.cbegin(), maps.cend(), [](const StreamMap& s) { return s.outputIndex < 0 || s.finished; }))
                return true;
            continue;
        }
        if (held) {
            if (!writeCopied(out, *m, held.get(), nullptr, done))
                return false;
            held.reset();
        }
        if (!writeCopied(out, *m, packet.get(), &held, done))
            return false;
    }
}

// Writes one packet of the source at its place in the copy, or moves it to `held` (see copyPackets)
// where one is given; false when writing failed or the export was cancelled.
bool ExportSession::Private::writeCopied(AVFormatContext* out, StreamMap& m, AVPacket* packet, PacketPtr* held, Progress& done)
{
    qint64 pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (pts == AV_NOPTS_VALUE)
        pts = m.lastDts != AV_NOPTS_VALUE ? m.lastDts + 1 : m.offset;
    const qint64 duration = packet->duration > 0 ? packet->duration : 0;
    // Before the range: keep one packet of audio pre-roll (its decoder needs it; the edit list hides
    // it), drop the rest.
    if (pts + duration <= m.offset && (!m.isAudio || pts + 2 * qMax<qint64>(duration, 1) <= m.offset)) {
        av_packet_unref(packet);
        return true;
    }
    // Where its sound ends: at the range's end, and before the encoder's padding that the demuxer
    // marks (MP3 after its LAME tag's figure) — the one or the other, never the two one after the
    // other. The shorter last sample makes the copy's edit list end with the source's audio.
    const SkippedTicks skipped = skippedTicksOf(packet, m);
    bool plays = true;
    if (duration > 0) {
        const qint64 playedEnd = qMin(m.end, pts + duration - skipped.atEnd);
        if (playedEnd <= pts && skipped.atEnd > 0 && held) {
            held->reset(av_packet_alloc());
            if (!*held)
                return fail(writeError(outputPath, QStringLiteral("Out of memory."), AVERROR(ENOMEM)));
            av_packet_move_ref(held->get(), packet);
            return true;
        }
        if (playedEnd < pts + duration)
            packet->duration = qMax<qint64>(1, playedEnd - pts);
        // A packet skipped whole plays nothing: the audio has not reached beyond it (an edit list that
        // points past the media leaves only such a packet).
        plays = skipped.atStart < packet->duration;
    }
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
