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
    // Where it is in its life. Each stage leads to the next; any may end in Dropped, which ends it.
    enum class Stage {
        Uncut,     // a whole file, not yet looked at for where it can be cut into pieces
        Waiting,   // to be read, its reader not started
        Open,      // its reader started: it holds a file open and buffers
        ReadToEnd, // read to its end (how it ended follows); what it read may still wait to be placed
        Ended,     // all it read is placed and its end told
        Dropped,   // what comes of it is not wanted: it lies after a stop, moved, or was cut into pieces
    };
    // The moves the order above allows: on to the next stage, or from any stage but Dropped to Dropped.
    static constexpr bool allowsMove(Stage from, Stage to)
    {
        if (from == Stage::Dropped)
            return false;
        return to == Stage::Dropped || int(to) == int(from) + 1;
    }
    Stage stage() const { return m_stage; }
    // Every change of stage goes through here. A move allowsMove() refuses is a fault of the pipeline: it
    // asserts and, where asserts are off, is logged and refused: the stage stays and the answer is false.
    bool moveTo(Stage to);
    // The threads that hold it, beside its stage: one reads it (or cuts it into pieces) while another
    // may place what it read meanwhile, so that converting and copying its frames is off the path of
    // its decoding. A dropped source lets go of its reader once neither holds it.
    bool reading = false, placing = false;

    size_t file = 0;      // of the part's segments
    size_t order = 0;     // in the pipeline's list, which is in the audio's order
    bool endsFile = true; // fixed when it is made: its last frame is its file's last
    // A whole file is read by its own reader of AssetReader::createAudioReaders(); a piece by a reader
    // made from that one (`file`), when it starts.
    std::unique_ptr<platform::AssetReader> reader;
    std::shared_ptr<const platform::AssetReader> fileReader;
    std::optional<platform::AudioPiece> piece;

    qint64 start = 0;     // on the part's timeline, in frames of the output rate
    qint64 expected = 0;  // frames its file states for it
    qint64 delivered = 0; // frames placed
    // Once read to its end: how.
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
    bool held() const { return reading || placing; }
    // Its reader was started and not yet let go: it counts among the pipeline's open sources.
    bool isOpen() const { return m_stage == Stage::Open || m_stage == Stage::ReadToEnd; }
    bool isOver() const { return m_stage == Stage::Ended || m_stage == Stage::Dropped; }
    // More is to be read of it: a chunk, or its end.
    bool hasMoreToRead() const { return m_stage == Stage::Waiting || m_stage == Stage::Open; }
    bool canRead() const { return !reading && hasMoreToRead() && read.size() < kChunksAhead; }

private:
    Stage m_stage = Stage::Uncut;
};
