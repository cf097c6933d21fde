// Opening a segment: its track, timing, range and decoder, and where its reading starts.
#include "platform/media/AudioSegmentSourcePrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::media_detail {

using namespace segment_reading;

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
// False with the error for a length that cannot be right.
static bool learnTiming(AudioSegmentSource::Private& p, Error* error)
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
        if (!timing.impossibleLength.isEmpty()) {
            setError(error, readError(p.segment.path, timing.impossibleLength, NSFileReadCorruptFileError, kMediaStatusDamagedData));
            return false;
        }
    }
    p.durationEstimated = !p.lengthExact && p.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (!p.lengthExact && p.stream->duration != AV_NOPTS_VALUE && p.stream->duration > 0)
        p.trackLength = p.ticksToSamples(p.stream->duration);
    else if (!p.lengthExact && p.format->duration != AV_NOPTS_VALUE && p.format->duration > 0)
        p.trackLength = rescale(p.format->duration, 1, AV_TIME_BASE, 1, p.sampleRate);
    return true;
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
    p.vorbis = std::make_unique<VorbisPacketTiming>(p.stream);
    if (!learnTiming(p, error))
        return {};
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

} // namespace platform::media_detail
