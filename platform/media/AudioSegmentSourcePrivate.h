#pragma once
// Internal to AudioSegmentSource: the state of a segment's reading, shared by AudioSegmentSource.cpp
// (opening), AudioSegmentSourceDecoding.cpp (decoded frames) and AudioSegmentSourcePackets.cpp
// (compressed packets).
#include "platform/media/AudioSegmentSource.h"

#include "platform/media/AudioTiming.h"
#include "platform/media/VorbisPacketTiming.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform::media_detail {

namespace segment_reading {

// A damaged file can make the demuxer or decoder fail again and again without moving on; this many
// failures in a row end reading with an error instead of looping.
inline constexpr int kMaxConsecutiveFailures = 64;
// Lost audio longer than this is not bridged with silence (a timestamp jump, not a lost packet).
inline constexpr double kMaxGapSeconds = 10.0;
// Audio that ends this close to its stated end (a codec frame) has lost nothing worth a word.
inline qint64 endTolerance(int frameSize)
{
    return qMax(frameSize, 2048);
}
// Jumps over damaged stretches that stop a demuxer: at most this many per segment, this many bytes each.
inline constexpr int kMaxResyncs = 64;
inline constexpr qint64 kResyncStep = 4096;

} // namespace segment_reading

struct AudioSegmentSource::Private {
    AudioSegment segment;
    bool decode = false;
    InputFormatContextPtr format;
    CodecContextPtr codec;
    PacketPtr packet;
    AVStream* stream = nullptr;
    std::unique_ptr<VorbisPacketTiming> vorbis; // puts each packet where its blocks play
    int sampleRate = 0;
    qint32 timescale = 0;
    bool durationEstimated = false;
    qint64 originTicks = 0; // stream ticks of the first played sample
    bool lengthExact = false; // trackLength is the played length, to be delivered in full
    bool primingBeforeOrigin = false;
    qint64 ptsLead = 0; // how much later than their place the decoder stamps its frames, in samples
    // Padding the demuxer marks at the end of a packet inside the track (where an MP3 header that counts
    // too few frames puts the end): the decoder drops it, so the frames after it are stamped that much
    // later than their place. The packets' samples as decoding trims them, the ticks of the frame after
    // such padding, and how many samples it is.
    PlayedSamples decoded;
    qint64 droppedBeforeTicks = AV_NOPTS_VALUE;
    qint64 droppedSamples = 0;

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
        const qint64 tolerance = segment_reading::endTolerance(frameSize);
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

} // namespace platform::media_detail
