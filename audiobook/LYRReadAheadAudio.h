#pragma once
// The part writer's audio source: the composition's audio read ahead of the consumer on threads of its
// own, so that decoding runs while the encoder works. Decoded PCM (every audible track mixed, resampled
// once from each source's rate to the output's, as Float32; or as 16-bit samples made from those floats
// as the encoder makes them, on the reading threads and in half the memory) or the compressed packets of
// the first track,
// handed over in blocks of up to `kPacketsPerChunk` so that the hand-over costs little beside copying
// them, their bytes copied once, into one block per chunk. Damage the reader goes past travels with the
// chunk at which it was found, so that the consumer hears of it in the audio's order.
//
// A single decoded track is read file by file: each file has a reader of its own, and up to `decoders`
// threads decode the next files at once, a thread per file. Chunks reach the consumer in the audio's
// order, and the frames are the same whatever the number of threads. Memory holds at most
// `kBytesAhead` of queued PCM and `kChunksAhead` chunks more for the file being handed over; the
// files after the nearest one not yet read fill half the room at most, so that the file needed first
// never waits for their audio. When that nearest file's audio is longer than `kBytesAhead`, the room
// is `kBytesAheadOfLongFile`: such a file never lies whole in it, and more of it read early would only
// wait there, since its one thread, not the room, sets the pace. A thread that has filled its room
// sleeps until half of it is free again, not after every chunk.
#include "platform/media/AssetReader.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class LYRReadAheadAudio {
public:
    static constexpr size_t kChunksAhead = 16;
    static constexpr int kFramesPerChunk = 8192;
    static constexpr qsizetype kBytesAhead = qsizetype(32) << 20;
    static constexpr qsizetype kBytesAheadOfLongFile = kBytesAhead / 2;
    // Beside the encoders a few decoding threads keep up with every core's encoding.
    static constexpr int kMostDecoders = 4;
    static constexpr int kPacketsPerChunk = 256;
    // The bytes of a chunk's packets in one block; a chunk ends early when the room left may not hold
    // the next packet (a packet that does not fit has bytes of its own).
    static constexpr qsizetype kPacketBytesPerChunk = 128 * 1024;
    static constexpr qsizetype kPacketRoomKept = 16 * 1024;

    struct Chunk {
        platform::PcmBuffer pcm;       // when decoding; its time is on the whole audio's timeline
        QList<platform::MediaPacket> packets; // when copying packets, in order
        platform::PacketBlock payload;         // their bytes, which they view: moved along with them
        // Damage the reader went past up to this chunk, in the order found. The last chunk of a file
        // may carry warnings alone (no audio): damage found at its very end, such as a file cut short.
        QList<platform::ReadWarning> warnings;
    };

    // One list of segments per audible track (decoding), or the first track's segments (packets).
    // `decoders` threads decode the files of a single track (several tracks are mixed on one). A
    // `format` of Int16 samples reads Float32 and hands over AacEncoder::convertFloat's samples.
    static std::unique_ptr<LYRReadAheadAudio> createDecoding(const QList<QList<platform::AudioSegment>>& tracks,
                                                             const platform::PcmFormat& format,
                                                             platform::Error* error = nullptr, int decoders = 1);
    static std::unique_ptr<LYRReadAheadAudio> createPackets(const QList<platform::AudioSegment>& segments,
                                                            platform::Error* error = nullptr);
    ~LYRReadAheadAudio();
    LYRReadAheadAudio(const LYRReadAheadAudio&) = delete;
    LYRReadAheadAudio& operator=(const LYRReadAheadAudio&) = delete;

    bool startReading(platform::Error* error = nullptr);
    // Waits for the next chunk; false at the end of the audio, on failure or on cancel (see status()).
    // The PCM buffer `chunk` held is kept for a chunk to come: reading threads that allocate and a
    // consumer that frees would each leave their own heap holding what the other gave back.
    bool copyNext(Chunk* chunk);
    // Stops the reading threads; copyNext() answers false from then on. Any thread.
    void cancelReading();
    platform::AssetReader::Status status() const;
    platform::Error error() const;
    // Packet timescale (packets) or the output rate (decoding).
    qint32 timescale() const { return m_timescale; }
    bool isDecoding() const { return m_decoding; }
    // Of the PCM handed over.
    platform::SampleFormat sampleFormat() const { return m_sixteenBit ? platform::SampleFormat::Int16 : m_readFormat; }
    // Threads that read (at most one per file).
    int readingThreads() const { return m_threadCount; }
    // PCM queued and not yet handed over, and the threads reading now (neither asleep until there is
    // room nor out of files): with none, the queue holds what the room lets the readers read ahead.
    qsizetype queuedBytes() const;
    int threadsAtWork() const;

private:
    struct Source;

    LYRReadAheadAudio() = default;
    void run();
    void readSource(size_t index);
    // `decoded`: the reading thread's own buffer, for the floats that become 16-bit samples.
    bool readOne(Source& source, Chunk* chunk, platform::PcmBuffer* decoded);
    // Packets up to a block; a packet that comes with damage goes alone in a chunk of its own, after
    // the block before it.
    bool readPackets(Source& source, Chunk* chunk);
    // Queues the chunk once there is room; false when reading was cancelled meanwhile. Under `lock`.
    bool push(std::unique_lock<std::mutex>& lock, size_t index, Chunk&& chunk);
    bool hasRoom(size_t index, qsizetype bytes, bool waking) const;
    // The first file after the head not yet read to its end: the one needed first.
    size_t nearestUnread() const;
    // The queued PCM a file after the head may fill up to, and where a thread that filled it wakes:
    // the nearest file not yet read to its end may fill the whole room, the files after it half.
    qsizetype room(bool nearest) const;
    qsizetype wakeMark(bool nearest) const { return room(nearest) / 2; }

    // In the audio's order: the files of a decoded track, or one source for the whole audio.
    std::vector<std::unique_ptr<Source>> m_sources;
    bool m_decoding = false;
    bool m_sixteenBit = false;
    platform::SampleFormat m_readFormat = platform::SampleFormat::Float32;
    int m_channels = 0;
    qint32 m_timescale = 0;
    int m_threadCount = 1;

    mutable std::mutex m_mutex;
    std::condition_variable m_room;     // reading threads wait here
    std::condition_variable m_arrived;  // the consumer waits here
    size_t m_head = 0;          // the source the consumer reads
    size_t m_nextToRead = 0;    // the next source a thread takes
    int m_threadsAtWork = 0;
    // PCM queued, the head's included: what the head took in while it was ahead stays counted until
    // it is handed over, so that the files after it cannot queue that much again meanwhile.
    qsizetype m_bytesQueued = 0;
    qint64 m_framesTaken = 0;   // frames handed over, for the chunks' times
    std::vector<QByteArray> m_spare; // PCM buffers handed back, for chunks to come
    std::optional<Chunk> m_held; // packets: a damaged packet that waits for the next chunk
    bool m_packetsEnded = false; // packets: the packet reader has answered its last
    bool m_ended = false;
    // Written under m_mutex, and atomic as well: ThreadSanitizer reported its reads after a cancel that
    // came while the reader waited for room, though both sides held the mutex.
    std::atomic<bool> m_cancelled{false};
    platform::AssetReader::Status m_status = platform::AssetReader::Status::Unknown;
    platform::Error m_error;
    std::vector<std::thread> m_threads;
};
