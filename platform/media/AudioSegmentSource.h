#pragma once
// Internal to platform/media: one segment of a reader, opened on its file's first audio track. It gives
// either decoded frames (the played audio of the segment's range, with lost packets replaced by silence
// so that the timeline stays exact; damage and a file ending before its stated length give warnings) or
// the compressed packets inside the range. Positions count played samples (AudioTiming).
#include "platform/media/AssetReader.h"
#include "platform/media/FfmpegSupport.h"

struct AVCodecContext;

namespace platform::media_detail {

// Where a decoding source for a piece of a segment starts: its audio from `start` samples after the
// segment's start, the decoder started `preroll` samples before that so that its state is by then what
// it is when the segment is read from its start. Damage is reported only where it lies in
// [reportFrom, reportUntil) (samples of the file, as warnings count them): what lies outside is reported
// by the pieces before and after.
struct SegmentPieceStart {
    qint64 start = 0;
    qint64 preroll = 0;
    qint64 reportFrom = 0;
    qint64 reportUntil = -1; // -1: to the end
    // Demuxers that find a time by reading from the file's start (MP3, ADTS) land here instead: the
    // byte position and stream ticks of a packet, as reading from the start found them; -1 for none.
    qint64 seekPosition = -1;
    qint64 seekTicks = 0;
};

class AudioSegmentSource {
public:
    // Opens the file and its first audio track; nullptr with the error when it has none.
    static std::unique_ptr<AudioSegmentSource> open(const AudioSegment& segment, bool decode, Error* error);
    // A decoding source of the segment from a piece's start (start 0 and no preroll: the segment's own
    // reading, with damage reported only inside the window).
    static std::unique_ptr<AudioSegmentSource> openPiece(const AudioSegment& segment, const SegmentPieceStart& piece,
                                                         Error* error);
    ~AudioSegmentSource();

    int sampleRate() const;
    qint32 packetTimescale() const;
    // Length of the segment in samples at the source rate (its range, or the whole track).
    qint64 lengthInSamples() const;
    MediaTime duration() const;
    // A whole track's played samples as its data holds them: fewer than it states where the file breaks
    // off a little early, by no more than reading lets pass without calling it damage (an MP3 without
    // the end of its last frames, a WAV whose data stops short of its header's size); else
    // lengthInSamples().
    qint64 heldLengthInSamples() const;
    // Entries of the demuxer's packet index held in memory (an MPEG-4 file's whole sample table).
    qint64 indexEntries() const;

    // Decoding. The next frame of the range: 0 and a frame, AVERROR_EOF at the end, another negative
    // code on failure (with the error filled).
    int nextFrame(FramePtr& frame, Error* error);
    // Pass-through. The next packet overlapping the range: 0, AVERROR_EOF or a failure as above.
    // Times are in packetTimescale() relative to the segment's start.
    int nextPacket(MediaPacket& packet, Error* error, PacketBlock* block = nullptr);

    qint64 skippedPackets() const;
    // Damage read past since the last call.
    QList<ReadWarning> takeWarnings();
    // A piece read no further: damaged packets skipped so far and not yet reported are reported now.
    void endPiece();

    // What the decoding is made of, for deciding whether it can be read in pieces.
    const AVFormatContext* formatContext() const;
    const AVStream* stream() const;
    const AVCodecContext* codecContext() const;
    // Where the segment starts in the file (samples from its first played sample) and whether its length
    // is the one the file states (not what reading finds).
    qint64 rangeStart() const;
    bool lengthExact() const;
    // Stream ticks of the first played sample.
    qint64 originTicks() const;
    // After the first frame: how much later than its place the decoder stamped it, in samples.
    qint64 ptsLead() const;

    struct Private;

private:
    AudioSegmentSource();
    static std::unique_ptr<AudioSegmentSource> openWith(const AudioSegment& segment, bool decode, const SegmentPieceStart* piece,
                                                        Error* error);
    int finish(Error* error);
    std::unique_ptr<Private> d;
};

} // namespace platform::media_detail
