#pragma once
// Internal to platform/media: one segment of a reader, opened on its file's first audio track. It gives
// either decoded frames (the played audio of the segment's range, with lost packets replaced by silence
// so that the timeline stays exact; damage and a file ending before its stated length give warnings) or
// the compressed packets inside the range. Positions count played samples (AudioTiming).
#include "platform/media/AssetReader.h"
#include "platform/media/FfmpegSupport.h"

namespace platform::media_detail {

class AudioSegmentSource {
public:
    // Opens the file and its first audio track; nullptr with the error when it has none.
    static std::unique_ptr<AudioSegmentSource> open(const AudioSegment& segment, bool decode, Error* error);
    ~AudioSegmentSource();

    int sampleRate() const;
    qint32 packetTimescale() const;
    // Length of the segment in samples at the source rate (its range, or the whole track).
    qint64 lengthInSamples() const;
    MediaTime duration() const;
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

    struct Private;

private:
    AudioSegmentSource();
    int finish(Error* error);
    std::unique_ptr<Private> d;
};

} // namespace platform::media_detail
