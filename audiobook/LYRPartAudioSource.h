#pragma once
// Internal to LYRPartAudioPipeline: one reader's share of a part, a whole file or a piece of one, and
// where its frames go on the part's timeline. The pipeline's lock guards every field but the reader,
// which only the thread that reads the source uses (it is set and reset under the lock).
#include "platform/media/AssetReader.h"

#include <QList>

#include <deque>
#include <memory>
#include <optional>

struct LYRPartAudioSource {
    size_t file = 0;       // of the part's segments
    size_t order = 0;      // in the pipeline's list, which is in the audio's order
    bool planned = false;  // cut into pieces, or found whole
    bool endsFile = true;  // its last frame is its file's last
    // A whole file is read by its own reader of AssetReader::createAudioReaders(); a piece by a reader
    // made from that one (`file`), when it starts.
    std::unique_ptr<platform::AssetReader> reader;
    std::shared_ptr<const platform::AssetReader> fileReader;
    std::optional<platform::AudioPiece> piece;

    qint64 start = 0;     // on the part's timeline, in frames of the output rate
    qint64 expected = 0;  // frames its file states for it
    qint64 delivered = 0; // frames placed
    bool started = false; // its reader was started (it holds a file open and buffers)
    // A thread reads it (or cuts it into pieces) now; another may place what it read meanwhile, so that
    // converting and copying its frames is off the path of its decoding.
    bool reading = false, placing = false;
    bool ended = false;   // nothing more comes of it
    bool dead = false;    // what comes of it is not wanted (it lies after a stop, or moved)
    bool readerDone = false; // read to its end; how it ended follows
    platform::AssetReader::Status endStatus = platform::AssetReader::Status::Unknown;
    platform::Error endError;
    QList<platform::ReadWarning> endWarnings;

    struct Chunk {
        platform::PcmBuffer pcm; // Float32
        QList<platform::ReadWarning> warnings;
    };
    std::deque<Chunk> read; // read, and not yet placed, in order: at most kChunksAhead
    static constexpr size_t kChunksAhead = 4;

    qint64 position() const { return start + delivered; }
    bool busy() const { return reading || placing; }
    bool canRead() const { return !reading && !readerDone && read.size() < kChunksAhead; }
};
