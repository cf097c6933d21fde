#pragma once
// Internal to platform/media: where the played audio of a track begins and how long it is. A decoder
// gives the encoder's priming (delay) first and its padding last; what is played is what remains: the
// LAME/Xing header of MP3, the edit list (or iTunSMPB comment) of AAC in MPEG-4 and the pre-skip of Opus
// say how much that is, PCM and lossless formats have none. Every time of the media layer for audio is
// measured from the first played sample, so that an asset's duration, its sample estimate and what its
// reader delivers are the same audio.
#include <QString>
#include <QtGlobal>

#include <functional>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace platform::media_detail {

struct AudioTiming {
    // Stream ticks (time base of the stream) of the first played sample as the demuxer stamps it; what
    // lies before it (priming the demuxer does not mark, as an iTunSMPB comment's) is the reader's to drop.
    qint64 originTicks = 0;
    // Played samples at the stream's sample rate; -1 when the file does not say and was not measured.
    qint64 frames = -1;
    // What is removed at the start and the end, in samples, where the file says.
    qint64 priming = 0;
    qint64 padding = 0;
    // Decoded samples before the origin are priming to drop (the container names it, the decoder does not
    // skip it); otherwise timestamps before the origin are a decoder's own offset.
    bool primingBeforeOrigin = false;
    // The file lacks the end its container marks (an Ogg stream whose last page is incomplete or not
    // flagged as the last): it was cut short, and its stated length is only what is left.
    bool cutShort = false;
    // The played samples its header states where the file plays otherwise (an MP3 whose Xing/Info frame
    // counts fewer frames than follow it, or more than its bytes can hold: `frames` is what its packets
    // play); -1 otherwise.
    qint64 statedFrames = -1;
    // Why the length its header states cannot be right (more frames than the file has bytes for), where
    // no packet of it plays either; such a file is refused as damaged. Empty for every other file.
    QString impossibleLength;
};

// The samples a decoder gives of a track's packets, added up packet by packet without decoding, as
// libavcodec trims them by what the demuxer marks: a skip at the start that is longer than a packet
// goes on into the packets after it, and the padding marked at a packet's end is dropped only where
// it lies inside what is left of it.
class PlayedSamples {
public:
    // Answers the padding dropped at the packet's end.
    qint64 add(const AVStream* st, const AVPacket* packet);
    qint64 total() const { return m_total; }

private:
    qint64 m_skip = 0;
    qint64 m_total = 0;
};

// The timing of audio stream `st` of the open file. With `measureEstimated` a length that the container
// only estimates from the bit rate is counted from the packets (the file is read once more, on its own,
// without decoding; `format` is not touched). Results for unchanged files are cached; thread-safe.
AudioTiming audioTimingOf(const AVFormatContext* format, const AVStream* st, const QString& path, bool measureEstimated);

// Called each time the packets of a file are read through to learn their length or their places, with
// the file's path, on the reading thread (for tests, which count them); nothing clears it.
void setPacketReadingObserver(std::function<void(const QString& path)> observer);
void notePacketReading(const QString& path);

// The played samples that the data of a file holds where they may differ from the `stated` its header
// gives: an MP3 whose frame count names frames that do not all follow, or fewer than follow (its packets
// are counted without decoding, the file read once more on its own; from then on its timing is what they
// play), a WAV whose data stops before the size its header promises. -1 for other files and where the
// data holds what is stated. Cached for unchanged files; thread-safe.
qint64 heldFramesOf(const AVFormatContext* format, const AVStream* st, const QString& path, qint64 stated);

} // namespace platform::media_detail
