#include "audiobook/LYRReadAheadAudio.h"

#include "platform/media/AacEncoder.h"
#include "platform/media/AudioMixReader.h"

#include <algorithm>

using platform::AssetReader;

struct LYRReadAheadAudio::Source {
    std::unique_ptr<AssetReader> reader;           // packets, or one decoded file or track
    std::unique_ptr<platform::AudioMixReader> mix; // several decoded tracks
    bool readerStarted = false;                    // the thread that reads it, once started
    bool longerThanRoom = false;                   // its whole audio, as handed over, beyond kBytesAhead

    // Under m_mutex.
    std::deque<Chunk> chunks;
    qsizetype bytes = 0; // of PCM in `chunks`
    bool ended = false;
    AssetReader::Status status = AssetReader::Status::Unknown;
    platform::Error error;

    AssetReader::Status readerStatus() const { return mix ? mix->status() : reader->status(); }
    platform::Error readerError() const { return mix ? mix->error() : reader->error(); }
};

std::unique_ptr<LYRReadAheadAudio> LYRReadAheadAudio::createDecoding(const QList<QList<platform::AudioSegment>>& tracks,
                                                                     const platform::PcmFormat& format,
                                                                     platform::Error* error, int decoders)
{
    std::unique_ptr<LYRReadAheadAudio> audio(new LYRReadAheadAudio);
    audio->m_decoding = true;
    audio->m_timescale = format.sampleRate;
    audio->m_channels = format.channels;
    audio->m_sixteenBit = format.sampleFormat == platform::SampleFormat::Int16;
    platform::PcmFormat read = format;
    if (audio->m_sixteenBit)
        read.sampleFormat = platform::SampleFormat::Float32;
    audio->m_readFormat = read.sampleFormat;
    if (tracks.size() == 1 && !tracks.first().isEmpty()) {
        std::vector<std::unique_ptr<AssetReader>> readers = AssetReader::createAudioReaders(tracks.first(), read, error);
        if (readers.empty())
            return nullptr;
        const double bytesPerSecond = double(format.sampleRate) * format.bytesPerFrame(); // as handed over
        for (std::unique_ptr<AssetReader>& reader : readers) {
            audio->m_sources.push_back(std::make_unique<Source>());
            audio->m_sources.back()->longerThanRoom = reader->expectedDuration().seconds() * bytesPerSecond > double(kBytesAhead);
            audio->m_sources.back()->reader = std::move(reader);
        }
        audio->m_threadCount = int(std::clamp<qsizetype>(decoders, 1, qsizetype(audio->m_sources.size())));
        return audio;
    }
    auto source = std::make_unique<Source>();
    if (tracks.size() == 1)
        source->reader = AssetReader::createAudioReader(tracks.first(), read, error);
    else
        source->mix = platform::AudioMixReader::create(tracks, read, error);
    if (!source->reader && !source->mix)
        return nullptr;
    audio->m_sources.push_back(std::move(source));
    return audio;
}

std::unique_ptr<LYRReadAheadAudio> LYRReadAheadAudio::createPackets(const QList<platform::AudioSegment>& segments,
                                                                    platform::Error* error)
{
    std::unique_ptr<LYRReadAheadAudio> audio(new LYRReadAheadAudio);
    auto source = std::make_unique<Source>();
    source->reader = AssetReader::createPacketReader(segments, error);
    if (!source->reader)
        return nullptr;
    audio->m_timescale = source->reader->timescale();
    audio->m_sources.push_back(std::move(source));
    return audio;
}

LYRReadAheadAudio::~LYRReadAheadAudio()
{
    cancelReading();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

bool LYRReadAheadAudio::startReading(platform::Error* error)
{
    // The first source starts here, so that a reader that cannot start says so at once; the others
    // start when a thread takes them, as each holds buffers while it reads.
    Source& first = *m_sources.front();
    const bool started = first.mix ? first.mix->startReading(error) : first.reader->startReading(error);
    if (!started)
        return false;
    first.readerStarted = true;
    {
        std::lock_guard lock(m_mutex);
        m_status = AssetReader::Status::Reading;
        m_threadsAtWork = m_threadCount;
    }
    for (int i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this] { run(); });
    return true;
}

void LYRReadAheadAudio::run()
{
    for (;;) {
        size_t index = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled || m_nextToRead >= m_sources.size()) {
                --m_threadsAtWork;
                return;
            }
            index = m_nextToRead++;
        }
        readSource(index);
    }
}

void LYRReadAheadAudio::readSource(size_t index)
{
    Source& source = *m_sources[index];
    if (!source.readerStarted) {
        source.readerStarted = true;
        platform::Error startError;
        if (!source.reader->startReading(&startError)) {
            std::lock_guard lock(m_mutex);
            source.ended = true;
            source.status = AssetReader::Status::Failed;
            source.error = startError;
            m_arrived.notify_all();
            return;
        }
    }
    QByteArray spare;
    platform::PcmBuffer decoded;
    for (;;) {
        Chunk chunk;
        chunk.pcm.data = std::move(spare);
        const bool more = readOne(source, &chunk, &decoded);
        std::unique_lock lock(m_mutex);
        // Damage found as the audio ended comes in a chunk of its own, ahead of the end.
        const bool delivered = (more || !chunk.warnings.isEmpty()) && push(lock, index, std::move(chunk));
        if (delivered && !m_spare.empty()) {
            spare = std::move(m_spare.back());
            m_spare.pop_back();
        }
        if (!more || !delivered) {
            source.ended = true;
            source.status = m_cancelled ? AssetReader::Status::Cancelled : source.readerStatus();
            source.error = source.readerError();
            m_arrived.notify_all();
            m_room.notify_all(); // the file after it may now be the nearest
            return;
        }
    }
}

bool LYRReadAheadAudio::readOne(Source& source, Chunk* chunk, platform::PcmBuffer* decoded)
{
    if (!m_decoding)
        return readPackets(source, chunk);
    platform::PcmBuffer* into = m_sixteenBit ? decoded : &chunk->pcm;
    const bool more = source.mix ? source.mix->copyNextBuffer(into, kFramesPerChunk)
                                 : source.reader->copyNextBuffer(into, kFramesPerChunk);
    chunk->warnings = source.mix ? source.mix->takeWarnings() : source.reader->takeWarnings();
    if (!more) {
        chunk->pcm = {}; // not the spare buffer's old frames
        return false;
    }
    if (m_sixteenBit) {
        const qint64 samples = decoded->frameCount * m_channels;
        chunk->pcm.data.resize(qsizetype(samples * qint64(sizeof(qint16))));
        platform::AacEncoder::convertFloat(reinterpret_cast<const float*>(decoded->data.constData()),
                                           reinterpret_cast<qint16*>(chunk->pcm.data.data()), samples);
        chunk->pcm.frameCount = decoded->frameCount;
        chunk->pcm.presentationTime = decoded->presentationTime;
        chunk->pcm.duration = decoded->duration;
    }
    return true;
}

bool LYRReadAheadAudio::readPackets(Source& source, Chunk* chunk)
{
    if (m_held) {
        *chunk = std::move(*m_held);
        m_held.reset();
        return true;
    }
    AssetReader& reader = *source.reader;
    chunk->packets.reserve(kPacketsPerChunk);
    chunk->payload.bytes.resize(kPacketBytesPerChunk);
    while (!m_packetsEnded && chunk->packets.size() < kPacketsPerChunk && chunk->payload.room() >= kPacketRoomKept
           && !m_cancelled) {
        platform::MediaPacket packet;
        const bool more = reader.copyNextPacket(&packet, &chunk->payload);
        m_packetsEnded = !more;
        QList<platform::ReadWarning> warnings = reader.takeWarnings();
        if (!warnings.isEmpty()) {
            Chunk damaged;
            if (more) {
                // Its own bytes: the block it was read into stays with the chunk before it.
                packet.data = QByteArray(packet.data.constData(), packet.data.size());
                damaged.packets.append(std::move(packet));
            }
            damaged.warnings = std::move(warnings);
            if (chunk->packets.isEmpty()) {
                *chunk = std::move(damaged);
                return true;
            }
            m_held = std::move(damaged);
            return true;
        }
        if (more)
            chunk->packets.append(std::move(packet));
    }
    return !chunk->packets.isEmpty();
}

bool LYRReadAheadAudio::hasRoom(size_t index, qsizetype bytes, bool waking) const
{
    // Room runs out at the full mark; a thread that waits for it goes on once half is free, so that it
    // decodes a batch of chunks per wake-up.
    if (index == m_head)
        return m_sources[index]->chunks.size() < (waking ? kChunksAhead / 2 + 1 : kChunksAhead);
    // The first file after the head not yet read to its end is needed first: it may fill the room, the
    // files after it only half of it, so that their audio never keeps it waiting.
    const bool isNearest = index == nearestUnread();
    // Waking looks at the mark alone: the consumer wakes the threads as the queue falls past it.
    return waking ? m_bytesQueued <= wakeMark(isNearest) : m_bytesQueued + bytes <= room(isNearest);
}

size_t LYRReadAheadAudio::nearestUnread() const
{
    size_t nearest = m_head + 1;
    while (nearest < m_sources.size() && m_sources[nearest]->ended)
        ++nearest;
    return nearest;
}

qsizetype LYRReadAheadAudio::room(bool nearest) const
{
    // Set by the file needed first, so that it changes only as a file ends or the head moves on: both
    // wake every waiting thread.
    const size_t first = nearestUnread();
    const qsizetype whole = first < m_sources.size() && m_sources[first]->longerThanRoom ? kBytesAheadOfLongFile : kBytesAhead;
    return nearest ? whole : whole / 2;
}

bool LYRReadAheadAudio::push(std::unique_lock<std::mutex>& lock, size_t index, Chunk&& chunk)
{
    const qsizetype bytes = chunk.pcm.data.size();
    if (!m_cancelled && !hasRoom(index, bytes, false)) {
        --m_threadsAtWork;
        m_room.wait(lock, [&] { return m_cancelled || hasRoom(index, bytes, true); });
        ++m_threadsAtWork;
    }
    if (m_cancelled)
        return false;
    Source& source = *m_sources[index];
    source.chunks.push_back(std::move(chunk));
    source.bytes += bytes;
    m_bytesQueued += bytes;
    if (index == m_head)
        m_arrived.notify_one();
    return true;
}

bool LYRReadAheadAudio::copyNext(Chunk* chunk)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled || m_ended)
            return false;
        Source& head = *m_sources[m_head];
        if (!head.chunks.empty()) {
            if (m_decoding && chunk->pcm.data.isDetached() && chunk->pcm.data.capacity() > 0)
                m_spare.push_back(std::move(chunk->pcm.data));
            *chunk = std::move(head.chunks.front());
            head.chunks.pop_front();
            head.bytes -= chunk->pcm.data.size();
            const qsizetype before = m_bytesQueued;
            m_bytesQueued -= chunk->pcm.data.size();
            // The head's thread waits for chunks, the others for bytes, each kind at its own mark.
            const auto fell = [&](qsizetype mark) { return before > mark && m_bytesQueued <= mark; };
            if (head.chunks.size() == kChunksAhead / 2 || fell(wakeMark(true)) || fell(wakeMark(false)))
                m_room.notify_all();
            if (m_decoding) {
                chunk->pcm.presentationTime = platform::MediaTime(m_framesTaken, m_timescale);
                m_framesTaken += chunk->pcm.frameCount;
            }
            return true;
        }
        if (head.ended) {
            if (head.status == AssetReader::Status::Completed && m_head + 1 < m_sources.size()) {
                // Its thread is done with it: the decoder and its buffers go now.
                head.reader.reset();
                head.mix.reset();
                ++m_head;
                m_room.notify_all();
                continue;
            }
            m_ended = true;
            m_status = head.status;
            m_error = head.error;
            return false;
        }
        m_arrived.wait(lock);
    }
}

void LYRReadAheadAudio::cancelReading()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    m_cancelled = true;
    for (const std::unique_ptr<Source>& source : m_sources) {
        source->chunks.clear();
        source->bytes = 0;
        // A reader stops at its next chunk; its thread then sees the flag.
        if (source->mix)
            source->mix->cancelReading();
        else if (source->reader)
            source->reader->cancelReading();
    }
    m_bytesQueued = 0;
    if (!m_ended && m_status == AssetReader::Status::Reading)
        m_status = AssetReader::Status::Cancelled;
    m_ended = true;
    m_room.notify_all();
    m_arrived.notify_all();
}

qsizetype LYRReadAheadAudio::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytesQueued;
}

int LYRReadAheadAudio::threadsAtWork() const
{
    std::lock_guard lock(m_mutex);
    return m_threadsAtWork;
}

AssetReader::Status LYRReadAheadAudio::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

platform::Error LYRReadAheadAudio::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
