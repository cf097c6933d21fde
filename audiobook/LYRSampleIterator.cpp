/*
 * Steps through one track's samples by pulling buffers from an asset reader and keeping an index
 * into the current one. makeReader() turns the track and time range into segments and starts a
 * packet or PCM reader, nextBuffer() brings both kinds into the same Buffer shape, and step()
 * moves the index or takes the next buffer. The accessors for the current sample read what the
 * last step() left, so a successful step() must come before them. hasSamples() works on a reader
 * of its own and leaves that position alone.
 */
#include "audiobook/LYRSampleIterator.h"

#include "foundation/QKErrorParameters.h"
#include "foundation/QKLog.h"
#include "platform/media/AudioSettings.h"

using platform::MediaTime;
using platform::MediaTimeRange;

LYRSampleIterator::LYRSampleIterator(const LYRAVAsset* asset, const platform::AssetTrack& track)
    : LYRSampleIterator(asset, track, MediaTimeRange(MediaTime::zero(), MediaTime::positiveInfinity()), {})
{
}

LYRSampleIterator::LYRSampleIterator(const LYRAVAsset* asset, const std::optional<platform::AssetTrack>& track,
                                     const MediaTimeRange& timeRange, const QVariantMap& outputSettings)
    : m_asset(asset), m_track(track), m_timeRange(timeRange), m_outputSettings(outputSettings)
{
}

LYRSampleIterator::~LYRSampleIterator() = default;

std::unique_ptr<LYRSampleIterator> LYRSampleIterator::sampleIteratorWithAsset(const LYRAVAsset* asset,
                                                                              const platform::AssetTrack& track)
{
    return asset ? std::make_unique<LYRSampleIterator>(asset, track) : nullptr;
}

std::unique_ptr<LYRSampleIterator> LYRSampleIterator::sampleIteratorWithAsset(
    const LYRAVAsset* asset, const std::optional<platform::AssetTrack>& track, const MediaTimeRange& timeRange,
    const QVariantMap& outputSettings)
{
    if (!asset || !track)
        return nullptr;
    return std::make_unique<LYRSampleIterator>(asset, track, timeRange, outputSettings);
}

// Dereferences m_asset and m_track without a test, so callers check both first. The reader
// returned has already been started; nullptr means no segments in the range, or a reader that
// could not be made or started.
std::unique_ptr<platform::AssetReader> LYRSampleIterator::makeReader(platform::Error* error) const
{
    // A range that runs on to infinity ends with the track.
    MediaTimeRange range = m_timeRange;
    if (range.isValid() && !range.duration.isNumeric()) {
        // The asset's duration stands in where the track has no valid range.
        const MediaTime end = m_track->timeRange.isValid() ? m_track->timeRange.end() : m_asset->duration();
        // From 2 s in a track that ends at 10 s this leaves 8 s; a start at or after the end gives
        // zero, not a negative duration.
        range.duration = end > range.start ? end - range.start : MediaTime::zero();
    }
    const QList<platform::AudioSegment> segments = m_asset->audioSegments(m_track->trackID, range);
    if (segments.isEmpty()) {
        QKLog(QStringLiteral("LYRSampleIterator couldn't initialize asset reader output.  %@"),
              QKErrorParameterDescription(error));
        return nullptr;
    }
    std::unique_ptr<platform::AssetReader> reader;
    // One entry under any key is enough to choose decoding, and the samples are then Float32
    // whatever the settings hold.
    if (m_outputSettings.isEmpty()) {
        reader = platform::AssetReader::createPacketReader(segments, QKResetErrorParameter(error));
    } else {
        platform::PcmFormat format;
        format.sampleRate = m_outputSettings.value(platform::AVSampleRateKey, m_track->sampleRate).toInt();
        format.channels = m_outputSettings.value(platform::AVNumberOfChannelsKey, m_track->channels).toInt();
        format.sampleFormat = platform::SampleFormat::Float32;
        reader = platform::AssetReader::createAudioReader(segments, format, QKResetErrorParameter(error));
    }
    if (!reader || !reader->startReading(error)) {
        QKLog(QStringLiteral("LYRSampleIterator couldn't initialize asset reader.  %@"),
              QKErrorParameterDescription(error));
        return nullptr;
    }
    return reader;
}

// True promises at least one sample, because empty buffers and packets are passed over: step()
// goes straight to index 0 without looking at the count. False covers both the end and a failure,
// which callers tell apart by the reader's status.
bool LYRSampleIterator::nextBuffer(platform::AssetReader* reader, Buffer* buffer) const
{
    if (reader->isDecoding()) {
        platform::PcmBuffer pcm;
        while (reader->copyNextBuffer(&pcm)) {
            if (pcm.frameCount <= 0)
                continue;
            const qint32 rate = reader->outputFormat().sampleRate;
            buffer->data = pcm.data;
            buffer->sampleCount = pcm.frameCount;
            buffer->sampleSizes = {quint64(reader->outputFormat().bytesPerFrame())};
            buffer->sampleTimings = {{MediaTime(1, rate), pcm.presentationTime, MediaTime::invalid()}};
            buffer->duration = pcm.duration;
            return true;
        }
        return false;
    }
    platform::MediaPacket packet;
    while (reader->copyNextPacket(&packet)) {
        if (packet.data.isEmpty())
            continue;
        buffer->data = packet.data;
        buffer->sampleCount = 1;
        buffer->sampleSizes = {quint64(packet.data.size())};
        buffer->sampleTimings = {{packet.duration, packet.presentationTime, packet.decodeTime}};
        buffer->duration = packet.duration;
        return true;
    }
    return false;
}

bool LYRSampleIterator::hasSamples(platform::Error* error)
{
    if (!m_asset || !m_track)
        return false;
    std::unique_ptr<platform::AssetReader> reader = makeReader(error);
    if (!reader)
        return false;
    Buffer buffer;
    const bool found = nextBuffer(reader.get(), &buffer);
    if (!found && reader->status() == platform::AssetReader::Status::Failed)
        platform::setError(error, reader->error());
    return found;
}

bool LYRSampleIterator::step(platform::Error* error)
{
    if (!m_asset || !m_track)
        return false;
    // Opened at the first step and then kept, so changes made through the setters after that do
    // not reach it. If opening fails, m_reader stays empty and the next call tries again.
    if (!m_reader) {
        m_reader = makeReader(error);
        if (!m_reader)
            return false;
    }
    if (m_buffer && m_sampleIndex < m_buffer->sampleCount - 1) {
        ++m_sampleIndex;
    } else {
        // The old buffer goes before the read, so after the end or a failure there is no current
        // sample: its data is nullptr and its timing empty.
        m_buffer.reset();
        m_sampleIndex = 0;
        m_sampleDataOffset = 0;
        Buffer next;
        if (!nextBuffer(m_reader.get(), &next)) {
            if (m_reader->status() == platform::AssetReader::Status::Failed)
                platform::setError(error, m_reader->error());
            return false;
        }
        // The whole buffer counts as soon as it is taken, before its samples have been walked.
        m_sampleReadDuration = m_sampleReadDuration + next.duration;
        m_buffer = std::move(next);
    }
    ++m_sampleReadCount;
    const QList<quint64>& sizes = m_buffer->sampleSizes;
    if (sizes.size() == 1) {
        m_sampleDataSize = sizes.first();
        // With frames of 8 bytes, index 3 begins at byte 24.
        m_sampleDataOffset = sizes.first() * quint64(m_sampleIndex);
    } else {
        m_sampleDataSize = sizes.value(m_sampleIndex);
        m_sampleDataOffset = 0;
        for (qint64 i = 0; i < m_sampleIndex; ++i)
            m_sampleDataOffset += sizes.value(i);
    }
    return true;
}

const uchar* LYRSampleIterator::currentSampleData() const
{
    // A sample that would end past the buffer's bytes gives nullptr: offset 24 and size 8 need at
    // least 32 bytes. The pointer returned below lasts until a step() replaces the buffer.
    if (!m_buffer || m_sampleDataOffset + m_sampleDataSize > quint64(m_buffer->data.size()))
        return nullptr;
    return reinterpret_cast<const uchar*>(m_buffer->data.constData()) + m_sampleDataOffset;
}

// Where one record serves the whole buffer, its time stamps are those of the first sample,
// whatever the index.
LYRSampleTimingInfo LYRSampleIterator::currentSampleTimingInfo() const
{
    if (!m_buffer || m_buffer->sampleTimings.isEmpty())
        return {};
    const QList<LYRSampleTimingInfo>& timings = m_buffer->sampleTimings;
    return timings.size() == 1 ? timings.first() : timings.value(m_sampleIndex);
}

MediaTime LYRSampleIterator::currentSamplePresentationTime() const
{
    if (!m_buffer || m_buffer->sampleTimings.isEmpty())
        return MediaTime::invalid();
    const QList<LYRSampleTimingInfo>& timings = m_buffer->sampleTimings;
    // At 44100 frames a second, index 441 lies 441/44100 = 0.01 s after the buffer's first frame.
    // A packet has index 0, so its own time comes back.
    if (timings.size() == 1)
        return timings.first().presentationTimeStamp
            + platform::multiply(timings.first().duration, qint32(m_sampleIndex));
    return timings.value(m_sampleIndex).presentationTimeStamp;
}
