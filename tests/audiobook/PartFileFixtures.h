#pragma once
// Part-like files written by our own MPEG-4 writer: a mono tone encoded as AAC, with the writer and its
// audio input open to adjustment before writing starts.
#include "platform/media/Mp4Writer.h"
#include "platform_media/WriterTestSupport.h"

#include <functional>

inline bool writeTonePart(const QString& path, platform::AacEncoder::Settings settings, qint64 frames,
                          const std::function<void(platform::Mp4Writer&, platform::Mp4WriterInput&)>& adjust = {})
{
    platform::Mp4Writer writer(path);
    settings.channels = 1;
    platform::Mp4WriterInput* audio = writer.addAudioInput(settings);
    if (!audio)
        return false;
    if (adjust)
        adjust(writer, *audio);
    if (!writer.startWriting())
        return false;
    const std::vector<qint16> pcm = writertest::tone(frames, 1, settings.sampleRate);
    audio->appendPcm(pcm.data(), frames);
    return writer.finishWriting();
}
