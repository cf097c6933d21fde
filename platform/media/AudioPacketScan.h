#pragma once
// Internal to platform/media: a track's packets read through without decoding, for demuxers that find a
// time only by reading from the file's start (MP3, ADTS). What reading from the start gives every packet
// (its place and timestamp) is kept every so many packets, so that a piece can land on one with the
// timestamp it has there. A long file is read in stretches on several threads at once: a demuxer that
// starts at a byte finds the packets of the reading from the start once it meets a packet start that the
// stretch before also found, and from there on its packets are theirs, counted on from the stretch before.
#include "platform/media/AudioPieces.h"

#include <memory>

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

// What reading the packets of a track through found. They must all pass the check, last as long as the
// first and follow each other with timestamps that count them; else `reason` says why not, and nothing
// else is known.
struct PacketScan {
    QString reason;
    QList<PacketPlace> places; // every so many packets
    qint64 packets = 0;
    // The samples they play as decoding trims them: their timestamps' count from the first played one,
    // and what the demuxer marks at the end. (Padding it marks inside the track, where a header counts
    // too few frames, shows as packets that play less than their timestamps count, or, where the reading
    // from the start meets audio after it, as the reason.)
    qint64 played = -1;
};

// The packets of stream `streamIndex` read through, once for an unchanged file: what the length of a
// file and the places of its pieces both need (the most recent files' are kept; thread-safe).
std::shared_ptr<const PacketScan> scannedPackets(const QString& path, int streamIndex, PacketCheck check, qint64 originTicks,
                                                 const ScanStretches& stretches = {});

// The scan of the packets (scannedPackets), which must also play exactly `statedLength` samples. Fills
// `places` and answers an empty text, or answers why not.
QString scanPackets(const QString& path, int streamIndex, PacketCheck check, qint64 originTicks, qint64 statedLength,
                    QList<PacketPlace>* places, const ScanStretches& stretches = {});

} // namespace platform::media_detail
