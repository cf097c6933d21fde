#pragma once
// The PCM of a part gathered into the segments of the parallel encoder's grid, from decoders that each
// put their frames where they lie on the part's timeline, in any order: a segment is complete once every
// frame its encoder hears (its pre-roll and its own frames) is in, and it then waits for an encoder.
// Frames near a segment's end go to the next segment's pre-roll as well.
//
// Memory is a fixed number of segment buffers, whatever the part's length: a buffer is refused once the
// budget is spent. Where every buffer in use is still gathering (none will be freed by an encoder), the
// segments nearest the first incomplete one are granted theirs beyond it, so that the audio needed first
// can always come in.
//
// Frames count on the part's timeline at the output rate; buffers hold interleaved 16-bit samples.
// Not thread-safe: its owner holds a lock around every call, and copies into the regions it is given
// between reserve() and commit() without it.
#include "platform/media/AacSegmentEncoder.h"

#include <QList>

#include <map>
#include <optional>
#include <vector>

class LYRSegmentAssembly {
public:
    // `bufferBudget`: segment buffers that may be in use (gathering, waiting or being encoded).
    // `largestPlacement`: the most frames placed at once, which sets how many segments near the first
    // incomplete one are always granted a buffer.
    LYRSegmentAssembly(const platform::AacSegmentGrid& grid, int channels, int bufferBudget, qint64 largestPlacement);

    // Where frames [at, at + count) are to be copied: every segment that hears them.
    struct Region {
        qint64 firstFrame = 0; // of the stream
        qint64 frames = 0;
        qint16* samples = nullptr;
    };
    // Whether reserve() would succeed now.
    bool canPlace(qint64 at, qint64 count) const;
    // Makes the buffers the frames go to; false (and nothing made) when one is refused.
    bool reserve(qint64 at, qint64 count, QList<Region>* regions);
    // The frames reserved were copied in: segments that became complete wait for an encoder.
    void commit(qint64 at, qint64 count);

    // The part's length, once known (-1: not yet): its last segment ends there and carries the padding.
    void setStreamFrames(qint64 frames);
    qint64 streamFrames() const { return m_streamFrames; }

    // A complete segment handed to an encoder: its PCM (from grid.begin(s)), and whether it is the last.
    struct Pcm {
        qint64 segment = -1;
        std::vector<qint16> samples;
        qint64 frames = 0;
        bool last = false;
        quint32 generation = 0;
    };
    std::optional<Pcm> takeReady();
    bool hasReady() const { return !m_ready.empty(); }
    // A buffer back from an encoder, for segments to come.
    void giveBack(std::vector<qint16>&& samples);
    // False once the segment's frames were forgotten after it was taken: what was made of it is void.
    bool isCurrent(qint64 segment, quint32 generation) const;

    // Forgets every frame from `frame` on: the audio there is to be placed anew. The frames before it
    // stay; segments holding none before it are dropped.
    void forgetFrom(qint64 frame);

    // The first segment not yet complete.
    qint64 frontier() const { return m_frontier; }
    int buffersInUse() const { return m_inUse; }

private:
    struct Gathering {
        std::vector<qint16> samples; // frames [grid.begin(s), grid.start(s + 1))
        QList<std::pair<qint64, qint64>> placed; // merged ranges of stream frames
    };
    qint64 firstSegmentHearing(qint64 frame) const;
    bool exists(qint64 s) const { return m_streamFrames < 0 || s <= m_grid.lastSegment(m_streamFrames); }
    qint64 neededEnd(qint64 s) const;
    bool isComplete(qint64 s, const Gathering& g) const;
    void markComplete(qint64 s);
    void drop(qint64 s);
    std::vector<qint16> newBuffer();

    const platform::AacSegmentGrid m_grid;
    const int m_channels;
    const int m_budget;
    const qint64 m_nearSegments; // segments from the frontier on that are never refused a buffer
    qint64 m_streamFrames = -1;
    std::map<qint64, Gathering> m_gathering;
    std::vector<qint64> m_ready;       // complete, not yet taken, lowest first
    std::map<qint64, Pcm> m_waiting;   // the PCM of ready segments
    std::vector<char> m_complete;      // by segment: complete (waiting, taken or done)
    std::vector<quint32> m_generation; // by segment: how often its frames were forgotten
    std::vector<std::vector<qint16>> m_spare;
    qint64 m_frontier = 0;
    int m_inUse = 0;
};
