#pragma once
// Internal to platform/media: whether a file's decoded audio can be read from the middle so that it is
// the reading from its start, sample for sample, and where a piece's reading begins.
//
// A decoder restarted a few packets early reaches the state of the reading from the start where its
// state depends on those packets alone: PCM and FLAC frames stand alone; the MP3 decoder (floating
// point) holds the bit reservoir (at most 511 bytes back) and one granule of overlap and synthesis;
// AAC-LC holds one frame of overlap and the window shape, but also the random state of its noise bands
// (PNS), which every noise band since the first frame moves on: only a stream proven to hold none is
// cut (a mono stream, whose section data lies in reach at the start of each block). SBR, Opus and
// Vorbis keep longer state and are not cut.
//
// The resampler is exact when restarted on its own grid: it resamples with an integral phase and
// position (a rational step of in/out), so a fresh one that starts at an input sample whose output
// position is integral (a multiple of in / gcd(in, out)) and is fed far enough ahead of the first output
// kept (beyond half its filter) computes each later output from the same samples with the same phase.
#include "platform/media/AssetReader.h"

#include <QString>

#include <memory>

namespace platform::media_detail {

// An exact place of a packet, for demuxers that find a time only by reading from the start.
struct PacketPlace {
    qint64 position = -1; // byte offset of the packet
    qint64 ticks = 0;     // its timestamp as reading from the start gives it
    qint64 sample = 0;    // where it starts, in samples from the first played one
};

struct PieceCut {
    int sampleRate = 0; // of the source
    bool exact = false;
    QString reason; // why not, for the log
    // Samples decoded before a piece's first sample and dropped, for the decoder to reach its state.
    qint64 preroll = 0;
    // Demuxers without an index of their own: every so many packets, their places (empty otherwise).
    QList<PacketPlace> places;
    qint64 minimumPrerollBytes = 0; // for the MP3 bit reservoir
};

// What the segment's file allows (cached for unchanged files; thread-safe). The segment's range does not
// matter: the answer is about the file and its track.
std::shared_ptr<const PieceCut> pieceCutOf(const AudioSegment& segment);

// The place a piece's reading seeks to: the last packet that starts at or before `sample` and also
// lies `minimumBytes` before the packet there; none (position -1) when there is no such place.
PacketPlace placeBefore(const PieceCut& cut, qint64 sample, qint64 minimumBytes);

// The input sample (from the segment's start) at which a piece's resampler starts, and the output frame
// that the resampler's first output is, for a piece whose first output frame is `firstFrame`.
struct ResamplerStart {
    qint64 input = 0;
    qint64 output = 0;
};
ResamplerStart resamplerStartFor(qint64 firstFrame, int inputRate, int outputRate);

} // namespace platform::media_detail
