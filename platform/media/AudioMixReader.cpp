/*
 * Mixes several tracks by pulling decoded samples from one reader per track into a pending queue,
 * then summing the fronts of the queues into a chunk. After create() and startReading(), the
 * caller repeats copyNextBuffer() until it returns false, then asks status() whether that was the
 * end, a failure or a cancel. Status, errors and warnings are gathered from the track readers,
 * with the cancel flag added.
 */
#include "platform/media/AudioMixReader.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::unique_ptr<AudioMixReader> AudioMixReader::create(const QList<QList<AudioSegment>>& tracks, const PcmFormat& format,
                                                       Error* error)
{
    resetError(error);
    if (tracks.isEmpty() || format.sampleFormat != SampleFormat::Float32) {
        setError(error, Error::make(NSCocoaErrorDomain, NSFileReadUnknownError,
                                    QStringLiteral("The audio cannot be mixed."),
                                    tracks.isEmpty() ? QStringLiteral("There is no audio track.")
                                                     : QStringLiteral("Only floating-point samples are mixed.")));
        return nullptr;
    }
    std::unique_ptr<AudioMixReader> mix(new AudioMixReader);
    mix->m_format = format;
    for (const QList<AudioSegment>& segments : tracks) {
        // One track that cannot be opened fails the whole mix; the reader creation fills in the
        // error.
        std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader(segments, format, error);
        if (!reader)
            return nullptr;
        mix->m_inputs.push_back(Input{std::move(reader), {}, false});
    }
    return mix;
}

bool AudioMixReader::startReading(Error* error)
{
    for (Input& input : m_inputs)
        if (!input.reader->startReading(error))
            return false;
    return true;
}

bool AudioMixReader::copyNextBuffer(PcmBuffer* buffer, int maxFrames)
{
    if (m_cancelled || maxFrames <= 0)
        return false;
    const int channels = std::max(1, m_format.channels);
    const size_t wanted = size_t(maxFrames) * size_t(channels);
    // Fill every input that has not ended up to a whole chunk, so that all move in step.
    for (Input& input : m_inputs) {
        // A reader may deliver fewer frames than asked for, so it is asked again until the chunk
        // is full or it ends.
        while (!input.ended && input.pending.size() < wanted) {
            PcmBuffer chunk;
            if (!input.reader->copyNextBuffer(&chunk, maxFrames)) {
                input.ended = true;
                if (input.reader->status() != AssetReader::Status::Completed)
                    return false; // failed or cancelled: status() and error() tell
                break;
            }
            const auto* samples = reinterpret_cast<const float*>(chunk.data.constData());
            input.pending.insert(input.pending.end(), samples, samples + chunk.frameCount * channels);
        }
    }
    // The longest queue sets the chunk's length. With 4096 stereo frames wanted, an input holding
    // 8192 samples and an ended one holding 2000 still give 4096 frames; the second adds nothing
    // after its 2000 samples.
    size_t available = 0;
    for (const Input& input : m_inputs)
        available = std::max(available, std::min(input.pending.size(), wanted));
    const qint64 frames = qint64(available) / channels;
    if (frames == 0)
        return false;

    std::vector<float> mixed(size_t(frames) * size_t(channels), 0.0f);
    for (Input& input : m_inputs) {
        const size_t n = std::min(input.pending.size(), mixed.size());
        for (size_t i = 0; i < n; ++i)
            mixed[i] += input.pending[i];
        // Samples beyond this chunk stay queued for the next call.
        input.pending.erase(input.pending.begin(), input.pending.begin() + qsizetype(n));
    }
    // Clipping waits until all tracks are summed: 0.8 + 0.7 - 0.6 gives 0.9, where clipping after
    // each addition would give 0.4.
    for (float& s : mixed)
        s = std::clamp(s, -1.0f, 1.0f);

    buffer->data = QByteArray(reinterpret_cast<const char*>(mixed.data()), qsizetype(mixed.size() * sizeof(float)));
    buffer->frameCount = frames;
    // Time is counted in frames delivered before this chunk, so chunks adjoin without rounding
    // drift.
    buffer->presentationTime = MediaTime(m_deliveredFrames, m_format.sampleRate);
    buffer->duration = MediaTime(frames, m_format.sampleRate);
    m_deliveredFrames += frames;
    return true;
}

void AudioMixReader::cancelReading()
{
    m_cancelled = true;
    for (Input& input : m_inputs)
        input.reader->cancelReading();
}

// A failed or cancelled input decides first, in track order, then the mix's own cancel flag.
// Completed needs every input to be completed.
AssetReader::Status AudioMixReader::status() const
{
    bool reading = false;
    for (const Input& input : m_inputs) {
        const AssetReader::Status s = input.reader->status();
        if (s == AssetReader::Status::Failed || s == AssetReader::Status::Cancelled)
            return s;
        reading = reading || s != AssetReader::Status::Completed;
    }
    if (m_cancelled)
        return AssetReader::Status::Cancelled;
    return reading ? AssetReader::Status::Reading : AssetReader::Status::Completed;
}

// Reports the first failed track's error, or a default Error when none failed.
Error AudioMixReader::error() const
{
    for (const Input& input : m_inputs)
        if (input.reader->status() == AssetReader::Status::Failed)
            return input.reader->error();
    return {};
}

QList<ReadWarning> AudioMixReader::takeWarnings()
{
    QList<ReadWarning> taken;
    for (Input& input : m_inputs)
        taken += input.reader->takeWarnings();
    return taken;
}

} // namespace platform
