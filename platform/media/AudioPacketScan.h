#pragma once
// Internal to platform/media: a track's packets read through without decoding, for demuxers that find a
// time only by reading from the file's start (MP3, ADTS). What reading from the start gives every packet
// (its place and timestamp) is kept every so many packets, so that a piece can land on one with the
// timestamp it has there. A long file is read in stretches on several threads at once: a demuxer that
// starts at a byte finds the packets of the reading from the start once it meets a packet start that the
// stretch before also found, and from there on its packets are theirs, counted on from the stretch before.
#include "platform/media/AudioPieces.h"

namespace platform::media_detail {

enum class PacketCheck {
    Mp3,      // MPEG audio layer III frames, all of one version, sampling frequency and channel mode
    MonoAdts, // ADTS frames of one block of mono AAC-LC, none of them with noise bands
};

// How a file is read in stretches: each at least `bytes` long (one thread each, as many as there are
// cores), reading `overlap` bytes into the next.
struct ScanStretches {
    qint64 bytes = 8 << 20;
    qint64 overlap = 256 << 10; // MP3 frames are at most 1441 bytes, ADTS frames 8191
};

// Reads the packets of stream `streamIndex`: they must all pass `check`, last as long as the first, follow
// each other with timestamps that count them, and play at least `statedLength` samples. Fills `places`
// (every so many packets) and answers an empty text, or answers why not.
QString scanPackets(const QString& path, int streamIndex, PacketCheck check, qint64 originTicks, qint64 statedLength,
                    QList<PacketPlace>* places, const ScanStretches& stretches = {});

} // namespace platform::media_detail
