#pragma once
// A writer input that remembers having been marked finished, so that a writer fed by several inputs
// can tell when all of them are done. It stands in front of an input that the writer owns.
#include "platform/media/Mp4Writer.h"

#include <QVariantMap>
#include <optional>

namespace platform {
struct AssetTrack;
}

class LYRAssetWriterInput {
public:
    // `input` is owned by its writer and must outlive this object.
    explicit LYRAssetWriterInput(platform::Mp4WriterInput* input) : m_input(input) {}

    platform::Mp4WriterInput* input() const { return m_input; }
    platform::Mp4WriterInput* operator->() const { return m_input; }

    // Records the mark, then marks the writer's input finished.
    void markAsFinished();
    bool isFinished() const { return m_finished; }

private:
    platform::Mp4WriterInput* m_input = nullptr;
    bool m_finished = false;
};

// The encoder settings of an output-settings dictionary: AVFormatIDKey 'aac ' or 'aach' with a sample
// rate, a channel count and a bit rate; nullopt for anything else.
std::optional<platform::AacEncoder::Settings> LYRAacEncoderSettings(const QVariantMap& outputSettings);

// The format in which the AAC packets of `track` are copied unchanged into a track of `timescale` ticks a
// second: its AudioSpecificConfig and channels, and 1024 frames a packet unless the track names its own.
platform::Mp4AudioFormat LYRPassthroughAudioFormat(const platform::AssetTrack& track, int timescale);

// Encoder threads for a part: one per processor core, fewer when the user's default asks for fewer.
int LYREncoderThreads();
