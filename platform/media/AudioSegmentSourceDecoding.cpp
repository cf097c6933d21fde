// Decoded frames of a segment: its played audio, with lost packets bridged by silence.
#include "platform/media/AudioSegmentSourcePrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace platform::media_detail {

using namespace segment_reading;

// Some demuxers give up at a damaged stretch (a page whose checksum fails) although good data follows:
// jump past it by bytes and let the demuxer find its next sync point. Bounded, and only forward.
static bool resync(AudioSegmentSource::Private& p)
{
    AVIOContext* pb = p.format->pb;
    if (!pb || p.resyncs >= kMaxResyncs || (p.format->iformat->flags & AVFMT_NO_BYTE_SEEK))
        return false;
    const qint64 size = avio_size(pb);
    const qint64 from = qMax<qint64>(avio_tell(pb), p.lastResyncPosition + 1);
    if (size <= 0 || from + kResyncStep >= size)
        return false;
    ++p.resyncs;
    p.lastResyncPosition = from + kResyncStep;
    if (av_seek_frame(p.format.get(), -1, p.lastResyncPosition, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0)
        return false;
    p.vorbis->forget();
    p.noteSkip();
    return true;
}

// One decoded frame from the decoder, feeding it packets as it asks: 0 with a frame, AVERROR_EOF when the
// decoder is drained, another negative code on failure.
static int receiveFrame(AudioSegmentSource::Private& p, FramePtr& frame, Error* error);

// `count` samples of silence in the format of `like`.
static FramePtr silenceLike(const AVFrame* like, qint64 count)
{
    FramePtr silence(av_frame_alloc());
    if (!silence || count <= 0 || count > INT_MAX)
        return {};
    silence->format = like->format;
    silence->sample_rate = like->sample_rate;
    if (av_channel_layout_copy(&silence->ch_layout, &like->ch_layout) < 0)
        return {};
    silence->nb_samples = int(count);
    if (av_frame_get_buffer(silence.get(), 0) < 0)
        return {};
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                           AVSampleFormat(silence->format));
    return silence;
}

int AudioSegmentSource::nextFrame(FramePtr& out, Error* error)
{
    Private& p = *d;
    for (;;) {
        if (!p.rangeOpenEnded && p.position >= p.rangeEnd)
            return finish(error);
        FramePtr frame;
        if (p.pending) {
            frame = std::move(p.pending);
        } else {
            const int ret = receiveFrame(p, frame, error);
            if (ret == AVERROR_EOF)
                return finish(error);
            if (ret < 0)
                return ret;
        }
        if (frame->nb_samples <= 0)
            continue;

        // Where the frame lies: its timestamp for the first frame (after a seek), then continuous counting.
        const qint64 pts = frame->best_effort_timestamp;
        const qint64 ptsPosition = pts != AV_NOPTS_VALUE ? p.ticksToSamples(pts - p.startTicks()) - p.ptsLead : p.position;
        if (p.position < 0 && p.latestLanding >= 0 && (pts == AV_NOPTS_VALUE || ptsPosition > p.latestLanding)) {
            setError(error, readError(p.segment.path, QStringLiteral("Its audio could not be read from the middle: it was found "
                                                                     "later than its place."),
                                      NSFileReadUnknownError, kMediaStatusUnsupported, AVERROR_BUG));
            return AVERROR_BUG;
        }
        if (p.position < 0) {
            // Read from the start, the first sample the decoder gives is the first played one (a decoder's
            // own delay can stamp it late), unless the container names priming that the decoder does not
            // skip. After a seek the timestamp says where reading landed.
            if (p.rangeStart == 0)
                p.position = p.primingBeforeOrigin && pts != AV_NOPTS_VALUE ? ptsPosition : 0;
            else
                p.position = pts != AV_NOPTS_VALUE ? ptsPosition : p.rangeStart;
            if (pts != AV_NOPTS_VALUE)
                p.ptsLead = ptsPosition - p.position;
        } else if (pts != AV_NOPTS_VALUE && pts == p.droppedBeforeTicks && ptsPosition - p.position == p.droppedSamples) {
            // The padding was dropped as the demuxer asked, as every player drops it: nothing was lost.
            p.ptsLead += p.droppedSamples;
            p.droppedBeforeTicks = AV_NOPTS_VALUE;
        } else if (ptsPosition > p.position + p.gapTolerance() && ptsPosition - p.position < qint64(kMaxGapSeconds * p.sampleRate)) {
            // Packets were lost: bridge the gap with silence so that later audio keeps its time; the
            // decoded frame follows on the next call. Before the range (where a seek landed, and a
            // decoder may fail on the first packets it is given) only the silence inside it is delivered.
            qint64 gap = ptsPosition - p.position;
            if (!p.rangeOpenEnded)
                gap = qMin(gap, p.rangeEnd - p.position);
            const qint64 from = qMax(p.position, p.rangeStart);
            const qint64 silent = p.position + gap - from;
            if (silent > 0)
                p.warnOfGapAt(from, silent);
            p.position = ptsPosition;
            if (silent > 0) {
                FramePtr silence = silenceLike(frame.get(), silent);
                if (!silence)
                    return AVERROR(ENOMEM);
                p.framesOut += silence->nb_samples;
                p.pending = std::move(frame);
                out = std::move(silence);
                return 0;
            }
        }

        // Trim to the range.
        const qint64 frameStart = p.position;
        const qint64 frameEnd = frameStart + frame->nb_samples;
        p.position = frameEnd;
        const qint64 keepFrom = qMax<qint64>(frameStart, p.rangeStart);
        const qint64 keepTo = p.rangeOpenEnded ? frameEnd : qMin(frameEnd, p.rangeEnd);
        if (keepTo <= keepFrom)
            continue;
        if (keepFrom > frameStart || keepTo < frameEnd) {
            const int offset = int(keepFrom - frameStart);
            const int count = int(keepTo - keepFrom);
            FramePtr part(av_frame_alloc());
            if (!part)
                return AVERROR(ENOMEM);
            part->format = frame->format;
            part->sample_rate = frame->sample_rate;
            if (av_channel_layout_copy(&part->ch_layout, &frame->ch_layout) < 0)
                return AVERROR(ENOMEM);
            part->nb_samples = count;
            if (av_frame_get_buffer(part.get(), 0) < 0
                || av_samples_copy(part->extended_data, frame->extended_data, 0, offset, count,
                                   frame->ch_layout.nb_channels, AVSampleFormat(frame->format)) < 0)
                return AVERROR(ENOMEM);
            frame = std::move(part);
        }
        p.framesOut += frame->nb_samples;
        out = std::move(frame);
        return 0;
    }
}

int AudioSegmentSource::finish(Error* error)
{
    Private& p = *d;
    if (p.framesOut == 0 && p.skipped > 0) {
        setError(error, p.damaged(QStringLiteral("Its audio data is damaged: no audio could be decoded."), AVERROR_INVALIDDATA));
        return AVERROR_INVALIDDATA;
    }
    if (p.skipped > p.skippedReported)
        p.warn(p.firstUnreportedSkip, QStringLiteral("Damaged audio data was skipped."));
    p.checkEnd(qMax(p.position, p.rangeStart), p.codec->frame_size);
    return AVERROR_EOF;
}

void AudioSegmentSource::endPiece()
{
    if (d->skipped > d->skippedReported)
        d->warn(d->firstUnreportedSkip, QStringLiteral("Damaged audio data was skipped."));
}

QList<ReadWarning> AudioSegmentSource::takeWarnings()
{
    QList<ReadWarning> taken;
    taken.swap(d->warnings);
    return taken;
}

static int receiveFrame(AudioSegmentSource::Private& p, FramePtr& frame, Error* error)
{
    for (;;) {
        if (p.decoderDone)
            return AVERROR_EOF;
        if (!frame)
            frame.reset(av_frame_alloc());
        if (!frame)
            return AVERROR(ENOMEM);
        int ret = avcodec_receive_frame(p.codec.get(), frame.get());
        if (ret == 0) {
            p.consecutiveFailures = 0;
            return 0;
        }
        if (ret == AVERROR_EOF) {
            p.decoderDone = true;
            return AVERROR_EOF;
        }
        if (ret == AVERROR_INVALIDDATA) {
            p.noteSkip();
            if (++p.consecutiveFailures > kMaxConsecutiveFailures) {
                setError(error, p.damaged(QStringLiteral("Its audio data is damaged."), ret));
                return ret;
            }
            continue;
        }
        if (ret != AVERROR(EAGAIN)) {
            setError(error, p.damaged(QStringLiteral("Its audio could not be decoded: %1.").arg(ffmpegErrorText(ret)), ret));
            return ret;
        }
        // The decoder wants input: one packet of our stream, or the flush at the end of the file.
        if (p.draining) {
            p.decoderDone = true;
            return AVERROR_EOF;
        }
        ret = av_read_frame(p.format.get(), p.packet.get());
        if (const int failure = ret < 0 ? p.inputFailure() : 0) {
            setError(error, p.inputFailed(failure));
            return failure;
        }
        if ((ret == AVERROR_EOF || (ret < 0 && avio_feof(p.format->pb))) && resync(p))
            continue;
        if (ret == AVERROR_EOF || (ret < 0 && avio_feof(p.format->pb))) {
            p.draining = true;
            ret = avcodec_send_packet(p.codec.get(), nullptr);
            if (ret < 0 && ret != AVERROR_EOF)
                p.decoderDone = true;
            continue;
        }
        if (ret < 0) {
            if (++p.consecutiveFailures > kMaxConsecutiveFailures) {
                setError(error, p.damaged(QStringLiteral("Its media data could not be read: %1.").arg(ffmpegErrorText(ret)), ret));
                return ret;
            }
            continue;
        }
        if (p.packet->stream_index != p.stream->index) {
            av_packet_unref(p.packet.get());
            continue;
        }
        if (p.expectedPacketPosition >= 0) {
            const bool landed = p.packet->pos == p.expectedPacketPosition && p.packet->dts == p.expectedPacketTicks;
            p.expectedPacketPosition = -1;
            if (!landed) {
                av_packet_unref(p.packet.get());
                setError(error, readError(p.segment.path, QStringLiteral("Its audio could not be read from the middle: its "
                                                                         "packets are not where they were found before."),
                                          NSFileReadUnknownError, kMediaStatusUnsupported, AVERROR_BUG));
                return AVERROR_BUG;
            }
        }
        p.vorbis->restamp(p.packet.get());
        if (const qint64 padding = p.decoded.add(p.stream, p.packet.get()); padding > 0 && p.packet->pts != AV_NOPTS_VALUE) {
            p.droppedBeforeTicks = p.packet->pts + p.packet->duration;
            p.droppedSamples = padding;
        }
        ret = avcodec_send_packet(p.codec.get(), p.packet.get());
        av_packet_unref(p.packet.get());
        if (ret == AVERROR(ENOMEM)) {
            setError(error, readError(p.segment.path, QStringLiteral("Out of memory."), NSFileReadUnknownError, 0, ret));
            return ret;
        }
        if (ret < 0 && ret != AVERROR(EAGAIN)) {
            // A damaged packet: skip it and go on with the next one.
            p.noteSkip();
            if (++p.consecutiveFailures > kMaxConsecutiveFailures) {
                setError(error, p.damaged(QStringLiteral("Its audio data is damaged: %1.").arg(ffmpegErrorText(ret)), ret));
                return ret;
            }
        }
    }
}

} // namespace platform::media_detail
