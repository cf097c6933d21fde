#pragma once
// The grid that the parallel AAC encoder cuts a stream into, and the encoding of one of its segments on
// a fresh encoder, wherever and whenever its audio is at hand: the access units kept of a segment are
// the same whichever thread encodes it and whatever was encoded before, so the segments of a stream,
// laid end to end, are the stream's packets (ParallelAacEncoder.h says why they join without a seam).
//
// Units: frames are PCM frames at the settings' sample rate, counted from the stream's first frame.
#include "platform/media/AacEncoder.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

struct AacSegmentGrid {
    int frameLength = 1024;  // frames per access unit
    int segmentPackets = 1;  // access units a segment stands for
    int prerollPackets = 0;  // access units its encoder hears before it, where the stream has them

    qint64 segmentFrames() const { return qint64(segmentPackets) * frameLength; }
    qint64 prerollFrames() const { return qint64(prerollPackets) * frameLength; }
    // Segment `s` stands for frames [start(s), start(s + 1)); the last one for those from start(s) to the
    // stream's end, which may be none but its pre-roll (it carries the stream's padding).
    qint64 start(qint64 s) const { return s * segmentFrames(); }
    // The first frame its encoder hears: the pre-roll's start.
    qint64 begin(qint64 s) const { return std::max<qint64>(0, start(s) - prerollFrames()); }
    qint64 segmentOf(qint64 frame) const { return frame / segmentFrames(); }
    // The last segment of a stream of `frames` frames.
    qint64 lastSegment(qint64 frames) const { return frames / segmentFrames(); }
    // The frame after the segment: its end, or the stream's for the last one.
    qint64 end(qint64 s, qint64 streamFrames) const { return s >= lastSegment(streamFrames) ? streamFrames : start(s + 1); }
};

// The access units of one segment, back to back, and their sizes.
struct AacSegmentPackets {
    std::vector<uchar> bytes;
    std::vector<int> sizes;
    void clear()
    {
        bytes.clear();
        sizes.clear();
    }
};

// Encodes segment `s` of `grid` from its PCM: `frames` interleaved frames from grid.begin(s) to its end
// (the stream's end when `last`). Appends its kept access units to `out`. False with `error` filled when
// the encoder fails, or without an error when `cancelled` became true meanwhile.
bool encodeAacSegment(const AacEncoder::Settings& settings, const AacSegmentGrid& grid, qint64 s, const qint16* pcm,
                      qint64 frames, bool last, AacSegmentPackets* out, const std::atomic<bool>* cancelled = nullptr,
                      Error* error = nullptr);

} // namespace platform
