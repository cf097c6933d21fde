#pragma once
// The part writer's audio source: the composition's audio read on a thread of its own, a few chunks
// ahead of the consumer, so that decoding runs while the encoder works. Decoded PCM (Float32, every
// audible track mixed, resampled once from each source's rate to the output's) or the compressed
// packets of the first track, handed over in blocks of up to `kPacketsPerChunk` so that the hand-over
// costs little beside copying them, their bytes copied once, into one block per chunk. Memory holds at
// most `kChunksAhead` chunks. Damage the reader goes past travels with the chunk at which it was found,
// so that the consumer hears of it in the audio's order.
#include "platform/media/AssetReader.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class LYRReadAheadAudio {
public:
    static constexpr size_t kChunksAhead = 8;
    static constexpr int kFramesPerChunk = 8192;
    static constexpr int kPacketsPerChunk = 256;
    // The bytes of a chunk's packets in one block; a chunk ends early when the room left may not hold
    // the next packet (a packet that does not fit has bytes of its own).
    static constexpr qsizetype kPacketBytesPerChunk = 128 * 1024;
    static constexpr qsizetype kPacketRoomKept = 16 * 1024;

    struct Chunk {
        platform::PcmBuffer pcm;       // when decoding
        QList<platform::MediaPacket> packets; // when copying packets, in order
        platform::PacketBlock payload;         // their bytes, which they view: moved along with them
        // Damage the reader went past up to this chunk, in the order found. The last chunk may carry
        // warnings alone (no audio): damage found at the very end, such as a file cut short.
        QList<platform::ReadWarning> warnings;
    };

    // One list of segments per audible track (decoding), or the first track's segments (packets).
    static std::unique_ptr<LYRReadAheadAudio> createDecoding(const QList<QList<platform::AudioSegment>>& tracks,
                                                             const platform::PcmFormat& format,
                                                             platform::Error* error = nullptr);
    static std::unique_ptr<LYRReadAheadAudio> createPackets(const QList<platform::AudioSegment>& segments,
                                                            platform::Error* error = nullptr);
    ~LYRReadAheadAudio();
    LYRReadAheadAudio(const LYRReadAheadAudio&) = delete;
    LYRReadAheadAudio& operator=(const LYRReadAheadAudio&) = delete;

    bool startReading(platform::Error* error = nullptr);
    // Waits for the next chunk; false at the end of the audio, on failure or on cancel (see status()).
    bool copyNext(Chunk* chunk);
    // Stops the reading thread; copyNext() answers false from then on. Any thread.
    void cancelReading();
    platform::AssetReader::Status status() const;
    platform::Error error() const;
    // Packet timescale (packets) or the output rate (decoding).
    qint32 timescale() const { return m_timescale; }
    bool isDecoding() const { return m_decoding; }

private:
    LYRReadAheadAudio() = default;
    void run();
    bool readOne(Chunk* chunk);
    // Packets up to a block; a packet that comes with damage goes alone in a chunk of its own, after
    // the block before it.
    bool readPackets(Chunk* chunk);
    // Queues the chunk once there is room; false when reading was cancelled meanwhile. Under `lock`.
    bool push(std::unique_lock<std::mutex>& lock, Chunk&& chunk);

    struct Source;
    std::unique_ptr<Source> m_source;
    bool m_decoding = false;
    qint32 m_timescale = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    std::optional<Chunk> m_held; // reader thread: a damaged packet that waits for the next chunk
    bool m_packetsEnded = false; // reader thread: the packet reader has answered its last
    bool m_ended = false;
    // Written under m_mutex, and atomic as well: ThreadSanitizer reported its reads after a cancel that
    // came while the reader waited for room, though both sides held the mutex.
    std::atomic<bool> m_cancelled{false};
    platform::AssetReader::Status m_status = platform::AssetReader::Status::Unknown;
    platform::Error m_error;
    std::thread m_thread;
};
