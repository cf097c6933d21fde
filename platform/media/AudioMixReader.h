#pragma once
// Decoded audio of several tracks mixed into one stream: each track is read by its own decoding reader in
// the same output format on the same timeline, and the samples are summed (clipped to full scale). A
// track that ends early contributes silence for the rest.
#include "platform/media/AssetReader.h"

#include <QList>
#include <atomic>
#include <memory>
#include <vector>

namespace platform {

class AudioMixReader {
public:
    // One list of segments per track; the format's sample format must be Float32.
    static std::unique_ptr<AudioMixReader> create(const QList<QList<AudioSegment>>& tracks, const PcmFormat& format,
                                                  Error* error = nullptr);

    bool startReading(Error* error = nullptr);
    // The next mixed chunk of at most `maxFrames` frames; false at the end, on failure or on cancel.
    bool copyNextBuffer(PcmBuffer* buffer, int maxFrames = 4096);
    // Any thread.
    void cancelReading();
    AssetReader::Status status() const;
    // The warnings of every track's reader since the last call.
    QList<ReadWarning> takeWarnings();
    Error error() const;

private:
    AudioMixReader() = default;
    struct Input {
        std::unique_ptr<AssetReader> reader;
        std::vector<float> pending; // interleaved samples read but not yet mixed
        bool ended = false;
    };
    std::vector<Input> m_inputs;
    PcmFormat m_format;
    qint64 m_deliveredFrames = 0;
    std::atomic<bool> m_cancelled{false}; // set by cancelReading() from any thread
};

} // namespace platform
