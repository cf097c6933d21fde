#include "audiobook/LYRReadAheadAudio.h"

#include "platform/media/AudioMixReader.h"

using platform::AssetReader;

struct LYRReadAheadAudio::Source {
    std::unique_ptr<AssetReader> reader;         // packets, or one decoded track
    std::unique_ptr<platform::AudioMixReader> mix; // several decoded tracks
};

std::unique_ptr<LYRReadAheadAudio> LYRReadAheadAudio::createDecoding(const QList<QList<platform::AudioSegment>>& tracks,
                                                                     const platform::PcmFormat& format,
                                                                     platform::Error* error)
{
    std::unique_ptr<LYRReadAheadAudio> audio(new LYRReadAheadAudio);
    audio->m_source = std::make_unique<Source>();
    audio->m_decoding = true;
    audio->m_timescale = format.sampleRate;
    if (tracks.size() == 1)
        audio->m_source->reader = AssetReader::createAudioReader(tracks.first(), format, error);
    else
        audio->m_source->mix = platform::AudioMixReader::create(tracks, format, error);
    if (!audio->m_source->reader && !audio->m_source->mix)
        return nullptr;
    return audio;
}

std::unique_ptr<LYRReadAheadAudio> LYRReadAheadAudio::createPackets(const QList<platform::AudioSegment>& segments,
                                                                    platform::Error* error)
{
    std::unique_ptr<LYRReadAheadAudio> audio(new LYRReadAheadAudio);
    audio->m_source = std::make_unique<Source>();
    audio->m_source->reader = AssetReader::createPacketReader(segments, error);
    if (!audio->m_source->reader)
        return nullptr;
    audio->m_timescale = audio->m_source->reader->timescale();
    return audio;
}

LYRReadAheadAudio::~LYRReadAheadAudio()
{
    cancelReading();
    if (m_thread.joinable())
        m_thread.join();
}

bool LYRReadAheadAudio::startReading(platform::Error* error)
{
    const bool started = m_source->mix ? m_source->mix->startReading(error) : m_source->reader->startReading(error);
    if (!started)
        return false;
    m_status = AssetReader::Status::Reading;
    m_thread = std::thread([this] { run(); });
    return true;
}

bool LYRReadAheadAudio::readOne(Chunk* chunk)
{
    bool more = false;
    if (m_source->mix)
        more = m_source->mix->copyNextBuffer(&chunk->pcm, kFramesPerChunk);
    else if (m_decoding)
        more = m_source->reader->copyNextBuffer(&chunk->pcm, kFramesPerChunk);
    else
        return readPackets(chunk);
    chunk->warnings = m_source->mix ? m_source->mix->takeWarnings() : m_source->reader->takeWarnings();
    return more;
}

bool LYRReadAheadAudio::readPackets(Chunk* chunk)
{
    if (m_held) {
        *chunk = std::move(*m_held);
        m_held.reset();
        return true;
    }
    AssetReader& reader = *m_source->reader;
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

bool LYRReadAheadAudio::push(std::unique_lock<std::mutex>& lock, Chunk&& chunk)
{
    m_changed.wait(lock, [this] { return m_cancelled || m_chunks.size() < kChunksAhead; });
    if (m_cancelled)
        return false;
    m_chunks.push_back(std::move(chunk));
    m_changed.notify_all();
    return true;
}

void LYRReadAheadAudio::run()
{
    for (;;) {
        Chunk chunk;
        const bool more = readOne(&chunk);
        std::unique_lock lock(m_mutex);
        // Damage found as the audio ended comes in a chunk of its own, ahead of the end.
        const bool delivered = (more || !chunk.warnings.isEmpty()) && push(lock, std::move(chunk));
        if (!more || !delivered) {
            m_ended = true;
            m_status = m_source->mix ? m_source->mix->status() : m_source->reader->status();
            m_error = m_source->mix ? m_source->mix->error() : m_source->reader->error();
            if (m_cancelled)
                m_status = AssetReader::Status::Cancelled;
            m_changed.notify_all();
            return;
        }
    }
}

bool LYRReadAheadAudio::copyNext(Chunk* chunk)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_cancelled || m_ended || !m_chunks.empty(); });
    if (m_cancelled || m_chunks.empty())
        return false;
    *chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_changed.notify_all();
    return true;
}

void LYRReadAheadAudio::cancelReading()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_chunks.clear();
        m_changed.notify_all();
    }
    // The reader stops at its next chunk; the thread then sees the flag.
    if (m_source && m_source->mix)
        m_source->mix->cancelReading();
    else if (m_source && m_source->reader)
        m_source->reader->cancelReading();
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
