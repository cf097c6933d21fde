/*
 * Keeps the finished mark of a writer input and translates between settings and formats for the
 * AAC writer: a settings dictionary into encoder settings, a source track into a pass-through
 * format, and the core count with the user's limit into a number of threads.
 */
#include "audiobook/LYRAssetWriterInput.h"

#include "platform/media/Asset.h"
#include "platform/media/AudioFormat.h"
#include "platform/media/AudioSettings.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"

#include <QThread>
#include <algorithm>

void LYRAssetWriterInput::markAsFinished()
{
    m_finished = true;
    if (m_input)
        m_input->markAsFinished();
}

std::optional<platform::AacEncoder::Settings> LYRAacEncoderSettings(const QVariantMap& settings)
{
    const quint32 format = settings.value(platform::AVFormatIDKey).toUInt();
    platform::AacEncoder::Settings s;
    if (format == platform::AudioFormat::MPEG4AAC)
        s.profile = platform::AacEncoder::Profile::AacLc;
    else if (format == platform::AudioFormat::MPEG4AAC_HE)
        s.profile = platform::AacEncoder::Profile::HeAac;
    else
        return std::nullopt;
    // Only the presence of the three keys is tested; the values are passed on unchecked, and one
    // that is no number becomes 0.
    for (const QString& key : {platform::AVSampleRateKey, platform::AVNumberOfChannelsKey, platform::AVEncoderBitRateKey})
        if (!settings.contains(key))
            return std::nullopt;
    s.sampleRate = settings.value(platform::AVSampleRateKey).toInt();
    s.channels = settings.value(platform::AVNumberOfChannelsKey).toInt();
    s.bitRate = settings.value(platform::AVEncoderBitRateKey).toLongLong();
    return s;
}

platform::Mp4AudioFormat LYRPassthroughAudioFormat(const platform::AssetTrack& track, int timescale)
{
    platform::Mp4AudioFormat format;
    format.audioSpecificConfig = track.audioSpecificConfig;
    format.sampleRate = timescale;
    format.channels = track.channels;
    format.framesPerPacket = track.framesPerPacket > 0 ? track.framesPerPacket : 1024;
    return format;
}

int LYREncoderThreads()
{
    const int cores = std::max(1, QThread::idealThreadCount());
    const qint64 limit = platform::UserDefaults::standard().integerForKey(platform::UserDefaultKeys::maximumEncoderThreads);
    // With 8 cores a limit of 4 gives 4 threads and a limit of 16 gives 8; zero or a negative
    // limit means no limit.
    return limit > 0 ? int(std::min<qint64>(cores, limit)) : cores;
}
