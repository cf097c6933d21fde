#include "platform/media/AudioSegmentSource.h"

#include "platform/media/AudioTiming.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <QtEndian>

namespace platform::media_detail {

namespace {

// A damaged file can make the demuxer or decoder fail again and again without moving on; this many
// failures in a row end reading with an error instead of looping.
constexpr int kMaxConsecutiveFailures = 64;
// Lost audio longer than this is not bridged with silence (a timestamp jump, not a lost packet).
constexpr double kMaxGapSeconds = 10.0;
// Audio that ends this close to its stated end (a codec frame) has lost nothing worth a word.
qint64 endTolerance(int frameSize)
{
    return qMax(frameSize, 2048);
}
// Jumps over damaged stretches that stop a demuxer: at most this many per segment, this many bytes each.
constexpr int kMaxResyncs = 64;
constexpr qint64 kResyncStep = 4096;

} // namespace

struct AudioSegmentSource::Private {
    AudioSegment segment;
    bool decode = false;
    InputFormatContextPtr format;
    CodecContextPtr codec;
    PacketPtr packet;
    AVStream* stream = nullptr;
    int sampleRate = 0;
    qint32 timescale = 0;
    bool durationEstimated = false;
    qint64 originTicks = 0; // stream ticks of the first played sample
    bool lengthExact = false; // trackLength is the played length, to be delivered in full
    bool primingBeforeOrigin = false;
    qint64 ptsLead = 0; // how much later than their place the decoder stamps its frames, in samples

    // The range in samples of the source rate, relative to the track's start; end may be "open".
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    bool rangeOpenEnded = false;
    qint64 trackLength = 0; // samples, as the container states it

    // Decoding state.
    qint64 position = -1; // sample position of the next decoded sample; -1 before the first frame
    bool draining = false;
    bool decoderDone = false;
    qint64 framesOut = 0;
    int resyncs = 0;
    qint64 lastResyncPosition = -1;
    FramePtr pending;
    bool indexed = false; // packets come from the container's index, not the demuxer
    int nextIndexEntry = 0; // a decoded frame held back while the silence before it goes out
    qint64 skipped = 0;
    int consecutiveFailures = 0;
    qint64 skippedReported = 0;      // skipped packets that a warning already covers
    qint64 firstUnreportedSkip = -1; // position where skipping began that no warning covers yet
    bool shortfallReported = false;
    bool cutShort = false;   // the container says the file breaks off (AudioTiming)
    qint64 playedEnd = -1;   // pass-through: where the played samples of the packets so far end
    // Pass-through of an MPEG-4 track: the next index entry to read straight from the file once the
    // demuxer has shown that its packets are its index entries (-1 until then), and how many more of its
    // packets may be checked for that.
    int indexNext = -1;
    int indexChecks = 4;
    QList<ReadWarning> warnings;
    // A piece of the segment reports the damage between these positions only (AssetReader's pieces).
    qint64 reportFrom = 0;
    qint64 reportUntil = -1;
    // A piece that seeks checks where it landed: the first packet at this byte position and these
    // ticks, or else the first frame at or before this position.
    qint64 expectedPacketPosition = -1;
    qint64 expectedPacketTicks = 0;
    qint64 latestLanding = -1;

    bool reported(qint64 atPosition) const
    {
        return atPosition >= reportFrom && (reportUntil < 0 || atPosition < reportUntil);
    }
    void warn(qint64 atPosition, const QString& reason)
    {
        if (reported(qMax<qint64>(0, atPosition)))
            warnings.append({segment.path, MediaTime(qMax<qint64>(0, atPosition), sampleRate), reason});
        skippedReported = skipped;
        firstUnreportedSkip = -1;
    }
    void noteSkip()
    {
        if (!reported(qMax<qint64>(0, position)))
            return;
        ++skipped;
        if (firstUnreportedSkip < 0)
            firstUnreportedSkip = qMax<qint64>(0, position);
    }

    // At the end of the audio, which has been delivered as far as the file holds it: a file that holds
    // less than it states, or that breaks off where its container marks no end, is cut short.
    void checkEnd(qint64 reached, int frameSize)
    {
        const qint64 tolerance = endTolerance(frameSize);
        if (shortfallReported)
            return;
        const qint64 expectedEnd = rangeOpenEnded ? trackLength : qMin(rangeEnd, trackLength);
        if (!durationEstimated && trackLength > 0 && expectedEnd - reached > tolerance) {
            shortfallReported = true;
            warn(reached, QStringLiteral("Its audio ends at %1 seconds instead of %2 seconds; the file may be truncated.")
                              .arg(secondsText(reached), secondsText(expectedEnd)));
        } else if (cutShort && (rangeOpenEnded || rangeEnd >= trackLength)) {
            shortfallReported = true;
            warn(reached, QStringLiteral("Its audio breaks off at %1 seconds without the end that its format marks; the file "
                                         "may be truncated.")
                              .arg(secondsText(reached)));
        }
    }
    // Audio that resumes later than where it left off: what lies between was lost.
    void warnOfGap(qint64 gap) { warnOfGapAt(position, gap); }
    void warnOfGapAt(qint64 at, qint64 gap)
    {
        warn(at, QStringLiteral("%1 seconds of its audio are damaged or missing.").arg(secondsText(gap)));
    }
    QString secondsText(qint64 samples) const { return QString::number(double(samples) / qMax(1, sampleRate), 'f', 2); }
    // How far timestamps may wobble before a jump counts as lost audio (coarse time bases round to the
    // millisecond).
    qint64 gapTolerance() const { return sampleRate / 500 + 1; }

    qint64 ticksToSamples(qint64 ticks) const
    {
        return rescale(ticks, stream->time_base.num, stream->time_base.den, 1, sampleRate);
    }
    qint64 samplesToTicks(qint64 samples) const
    {
        return rescale(samples, 1, sampleRate, stream->time_base.num, stream->time_base.den);
    }
    qint64 startTicks() const { return originTicks; }

    Error damaged(const QString& reason, int averror) const
    {
        return readError(segment.path, reason, NSFileReadCorruptFileError, kMediaStatusDamagedData, averror);
    }

    // The device or file under the demuxer failed (an I/O error, not the end of the data): what follows
    // cannot be trusted, so reading fails instead of treating it as the end. The POSIX error travels as
    // an underlying error so that callers can tell a failing medium from damaged data.
    int inputFailure() const
    {
        const AVIOContext* pb = format ? format->pb : nullptr;
        return pb && pb->error < 0 && pb->error != AVERROR_EOF ? pb->error : 0;
    }
    Error inputFailed(int averror) const
    {
        Error e = readError(segment.path, QStringLiteral("Its data could not be read: %1.").arg(ffmpegErrorText(averror)),
                            NSFileReadUnknownError, 0, averror);
        if (averror < 0 && averror > -4096)
            e.addUnderlyingError(Error::fromErrno(-averror, segment.path));
        return e;
    }
};

AudioSegmentSource::AudioSegmentSource() : d(std::make_unique<Private>()) {}
AudioSegmentSource::~AudioSegmentSource() = default;

std::unique_ptr<AudioSegmentSource> AudioSegmentSource::open(const AudioSegment& segment, bool decode, Error* error)
{
    return openWith(segment, decode, nullptr, error);
}

std::unique_ptr<AudioSegmentSource> AudioSegmentSource::openPiece(const AudioSegment& segment, const SegmentPieceStart& piece,
                                                                  Error* error)
{
    return openWith(segment, true, &piece, error);
}

static bool isAudio(const AVCodecParameters* par)
{
    return par && par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->ch_layout.nb_channels > 0;
}

// The segment's track: the one it names, else the file's best audio stream (with its decoder when
// decoding); every other stream is discarded. False with the error when there is none to read.
static bool chooseStream(AudioSegmentSource::Private& p, const AVCodec** decoder, Error* error)
{
    const AudioSegment& segment = p.segment;
    int index = -1;
    if (segment.trackID > 0) {
        for (unsigned i = 0; i < p.format->nb_streams && index < 0; ++i)
            if (trackIDOfStream(p.format.get(), int(i)) == segment.trackID)
                index = int(i);
        if (index < 0) {
            setError(error, readError(segment.path, QStringLiteral("It has no track %1.").arg(segment.trackID),
                                      NSFileReadCorruptFileError, kMediaStatusUnsupported));
            return false;
        }
        if (p.decode)
            *decoder = avcodec_find_decoder(p.format->streams[index]->codecpar->codec_id);
    } else {
        index = av_find_best_stream(p.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, p.decode ? decoder : nullptr, 0);
    }
    const AVCodecParameters* par = index >= 0 ? p.format->streams[index]->codecpar : nullptr;
    if (!par || (!isAudio(par) && (p.decode || segment.trackID <= 0))) {
        setError(error, readError(segment.path, QStringLiteral("The file holds no audio."), NSFileReadCorruptFileError,
                                  kMediaStatusUnsupported, index));
        return false;
    }
    p.stream = p.format->streams[index];
    for (unsigned i = 0; i < p.format->nb_streams; ++i)
        p.format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

// Where the track's played samples begin and how many it states (AudioTiming), in samples of its rate.
static void learnTiming(AudioSegmentSource::Private& p)
{
    const AVCodecParameters* par = p.stream->codecpar;
    const bool audio = isAudio(par);
    // Positions count samples of audio; other tracks count ticks of their timescale.
    p.timescale = p.stream->time_base.num == 1 ? p.stream->time_base.den
                                               : (audio ? par->sample_rate : MediaTime::kDefaultTimescale);
    p.sampleRate = audio ? par->sample_rate : p.timescale;
    p.indexed = !audio && QByteArray(p.format->iformat->name).startsWith("mov,mp4")
        && avformat_index_get_entries_count(p.stream) > 0;
    p.originTicks = p.stream->start_time != AV_NOPTS_VALUE ? p.stream->start_time : 0;
    if (audio) {
        const AudioTiming timing = audioTimingOf(p.format.get(), p.stream, p.segment.path, true);
        p.originTicks = timing.originTicks;
        p.lengthExact = timing.frames >= 0;
        p.primingBeforeOrigin = timing.primingBeforeOrigin;
        p.trackLength = qMax<qint64>(0, timing.frames);
        p.cutShort = timing.cutShort;
    }
    p.durationEstimated = !p.lengthExact && p.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (!p.lengthExact && p.stream->duration != AV_NOPTS_VALUE && p.stream->duration > 0)
        p.trackLength = p.ticksToSamples(p.stream->duration);
    else if (!p.lengthExact && p.format->duration != AV_NOPTS_VALUE && p.format->duration > 0)
        p.trackLength = rescale(p.format->duration, 1, AV_TIME_BASE, 1, p.sampleRate);
}

// The segment's range in samples of the track; without one, the whole track.
static void setRange(AudioSegmentSource::Private& p)
{
    const MediaTimeRange& r = p.segment.timeRange;
    if (r.isValid() && r.start.isNumeric() && r.duration.isNumeric()) {
        p.rangeStart = qMax<qint64>(0, rescale(r.start.value, 1, r.start.timescale, 1, p.sampleRate));
        p.rangeEnd = p.rangeStart + qMax<qint64>(0, rescale(r.duration.value, 1, r.duration.timescale, 1, p.sampleRate));
        if (p.lengthExact)
            p.rangeEnd = qMin(p.rangeEnd, qMax(p.rangeStart, p.trackLength));
    } else {
        p.rangeStart = 0;
        p.rangeEnd = p.trackLength;
        // Without a known length the segment lasts as long as the file delivers audio.
        p.rangeOpenEnded = !p.lengthExact;
    }
}

static bool openDecoder(AudioSegmentSource::Private& p, const AVCodec* decoder, Error* error)
{
    if (!decoder) {
        setError(error, readError(p.segment.path, QStringLiteral("Its audio format (%1) cannot be decoded.")
                                                      .arg(QString::fromUtf8(avcodec_get_name(p.stream->codecpar->codec_id))),
                                  NSFileReadCorruptFileError, kMediaStatusUnsupported));
        return false;
    }
    p.codec.reset(avcodec_alloc_context3(decoder));
    int ret = p.codec ? avcodec_parameters_to_context(p.codec.get(), p.stream->codecpar) : AVERROR(ENOMEM);
    if (ret >= 0) {
        p.codec->pkt_timebase = p.stream->time_base;
        ret = avcodec_open2(p.codec.get(), decoder, nullptr);
    }
    if (ret < 0) {
        setError(error, p.damaged(QStringLiteral("Its audio decoder could not be opened: %1.").arg(ffmpegErrorText(ret)), ret));
        return false;
    }
    return true;
}

// Reading lands where the piece's decoder starts (at the packet the piece names, or by time), or a
// little before a range that starts later than the track.
static bool seekToStart(AudioSegmentSource::Private& p, const SegmentPieceStart* piece, Error* error)
{
    if (piece) {
        p.reportFrom = piece->reportFrom;
        p.reportUntil = piece->reportUntil;
    }
    if (piece && piece->start > 0) {
        p.rangeStart = qMin(p.rangeStart + piece->start, p.rangeEnd);
        const qint64 landing = qMax<qint64>(0, p.rangeStart - piece->preroll);
        int ret = 0;
        if (piece->seekPosition >= 0) {
            // The demuxer goes to an index entry as it stands, taking its ticks for the packet there.
            ret = av_add_index_entry(p.stream, piece->seekPosition, piece->seekTicks, 0, 0, AVINDEX_KEYFRAME);
            if (ret >= 0)
                ret = av_seek_frame(p.format.get(), p.stream->index, piece->seekTicks, AVSEEK_FLAG_BACKWARD);
            p.expectedPacketPosition = piece->seekPosition;
            p.expectedPacketTicks = piece->seekTicks;
        } else {
            ret = av_seek_frame(p.format.get(), p.stream->index, p.startTicks() + p.samplesToTicks(landing), AVSEEK_FLAG_BACKWARD);
            p.latestLanding = landing;
        }
        if (ret < 0) {
            setError(error, readError(p.segment.path, QStringLiteral("Its audio could not be read from the middle: %1.")
                                                          .arg(ffmpegErrorText(ret)),
                                      NSFileReadUnknownError, kMediaStatusUnsupported, ret));
            return false;
        }
    } else if (p.rangeStart > 0) {
        // Land before the range and decode up to it: seeking is accurate only to a packet or a key frame.
        // What lies before the range is not the segment's: a decoder that fails on the packets it starts
        // with there has met no damage of the segment.
        p.reportFrom = qMax(p.reportFrom, p.rangeStart);
        // Start two packets early: a decoder needs the packet before the range for its overlap.
        const qint64 preroll = 2 * qMax(p.stream->codecpar->frame_size, 1152);
        const qint64 target = p.startTicks() + p.samplesToTicks(qMax<qint64>(0, p.rangeStart - preroll));
        av_seek_frame(p.format.get(), p.stream->index, target, AVSEEK_FLAG_BACKWARD);
    }
    return true;
}

std::unique_ptr<AudioSegmentSource> AudioSegmentSource::openWith(const AudioSegment& segment, bool decode,
                                                                 const SegmentPieceStart* piece, Error* error)
{
    std::unique_ptr<AudioSegmentSource> s(new AudioSegmentSource());
    Private& p = *s->d;
    p.segment = segment;
    p.decode = decode;
    p.format = openInput(segment.path, error);
    const AVCodec* decoder = nullptr;
    if (!p.format || !chooseStream(p, &decoder, error))
        return {};
    learnTiming(p);
    p.packet.reset(av_packet_alloc());
    if (!p.packet) {
        setError(error, readError(segment.path, QStringLiteral("Out of memory."), NSFileReadUnknownError, 0, AVERROR(ENOMEM)));
        return {};
    }
    setRange(p);
    if ((decode && !openDecoder(p, decoder, error)) || !seekToStart(p, piece, error))
        return {};
    return s;
}

int AudioSegmentSource::sampleRate() const { return d->sampleRate; }
const AVFormatContext* AudioSegmentSource::formatContext() const { return d->format.get(); }
const AVStream* AudioSegmentSource::stream() const { return d->stream; }
const AVCodecContext* AudioSegmentSource::codecContext() const { return d->codec.get(); }
qint64 AudioSegmentSource::rangeStart() const { return d->rangeStart; }
bool AudioSegmentSource::lengthExact() const { return d->lengthExact; }
qint64 AudioSegmentSource::ptsLead() const { return d->ptsLead; }
qint64 AudioSegmentSource::originTicks() const { return d->originTicks; }
qint32 AudioSegmentSource::packetTimescale() const { return d->timescale; }
qint64 AudioSegmentSource::skippedPackets() const { return d->skipped; }
qint64 AudioSegmentSource::indexEntries() const { return avformat_index_get_entries_count(d->stream); }

qint64 AudioSegmentSource::lengthInSamples() const
{
    return qMax<qint64>(0, d->rangeEnd - d->rangeStart);
}

MediaTime AudioSegmentSource::duration() const
{
    return MediaTime(lengthInSamples(), d->sampleRate);
}

qint64 AudioSegmentSource::heldLengthInSamples() const
{
    const Private& p = *d;
    const bool wholeTrack = p.rangeStart == 0 && (p.rangeOpenEnded || p.rangeEnd >= p.trackLength);
    if (!p.lengthExact || !wholeTrack)
        return lengthInSamples();
    const qint64 held = heldFramesOf(p.format.get(), p.stream, p.segment.path, p.trackLength);
    // Further short is damage, which reading reports; the stated length stands for that.
    return held >= 0 && p.trackLength - held <= endTolerance(p.stream->codecpar->frame_size) ? held : lengthInSamples();
}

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
