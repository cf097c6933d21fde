#pragma once
// AAC encoding of one stream on several encoder instances at once, joined so that the packets decode to
// the audio of one continuous encode: the same number of access units, one priming at the start, one
// padding at the end, and no click where the pieces meet.
//
// The stream is cut into segments whose starts are multiples of the access unit's frame length. Each
// segment goes to a worker with a fresh encoder that first hears `prerollPackets` access units of the
// real audio before the segment, so that at the segment's first kept access unit its transform overlap,
// block switching and psychoacoustic state are those of a continuous stream; the access units of the
// pre-roll are dropped. An encoder that starts at frame `a` (a multiple of the frame length) hands out
// access unit `w` at the place of access unit `a / frameLength + w` of a continuous encode, so the kept
// units slot into the timeline exactly. The last segment is flushed and carries the stream's padding.
//
// With one worker it is one AacEncoder, called directly. Memory: about one segment of PCM per worker and
// one more, and the packets of two segments per worker, whatever the stream's length. Packets reach the handler in order, on the thread
// that calls encode…() or flush(); workers never call it.
#include "platform/media/AacEncoder.h"
#include "platform/media/AacSegmentEncoder.h"

#include <memory>

namespace platform {

class ParallelAacEncoder {
public:
    struct Options {
        int workers = 1;          // encoder threads; 1 (or less) encodes on the calling thread
        int segmentPackets = 0;   // access units a segment stands for; 0: about six seconds
        int prerollPackets = -1;  // access units heard before each segment; -1: enough to cover the delay
    };

    // Null with `error` filled when the library refuses the settings.
    static std::unique_ptr<ParallelAacEncoder> create(const AacEncoder::Settings& settings, const Options& options,
                                                      Error* error = nullptr);
    ~ParallelAacEncoder();
    ParallelAacEncoder(const ParallelAacEncoder&) = delete;
    ParallelAacEncoder& operator=(const ParallelAacEncoder&) = delete;

    const AacEncoder::Settings& settings() const;
    int workers() const;
    int segmentPackets() const;
    int prerollPackets() const;
    // The segments it cuts the stream into, which encodeAacSegment() encodes one by one alike.
    AacSegmentGrid grid() const;
    // As AacEncoder's: the stream's figures are those of one encoder.
    int frameLength() const;
    int encoderDelay() const;
    QByteArray audioSpecificConfig() const;
    int maxPacketSize() const;

    // As AacEncoder's encode…() and flush(); the handler may be called for packets of earlier calls.
    bool encode(const qint16* interleaved, qint64 frames, const AacEncoder::PacketHandler& onPacket, Error* error = nullptr);
    bool encodeFloat(const float* interleaved, qint64 frames, const AacEncoder::PacketHandler& onPacket,
                     Error* error = nullptr);
    bool flush(const AacEncoder::PacketHandler& onPacket, Error* error = nullptr);
    // Stops the workers and makes every waiting or later call answer false. Any thread.
    void cancel();

    qint64 framesConsumed() const;
    qint64 packetsProduced() const;

private:
    struct Private;
    explicit ParallelAacEncoder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace platform
