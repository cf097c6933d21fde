#pragma once
// Reads the audio of one or more file pieces, one after the other on one timeline (a composition of
// segments): either decoded to PCM in the caller's sample rate, channel count and sample layout, with one
// resampling step from each source's rate straight to the target's; or as the compressed packets of the
// first audio track, unchanged, with their timing, for pass-through. Streams in chunks: memory stays
// bounded by a few seconds of audio whatever the length. One thread reads; cancelReading() may be called
// from any thread.
#include "platform/core/Error.h"
#include "platform/media/AudioFormat.h"
#include "platform/media/MediaTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace media_detail {
struct SegmentPieceStart;
}

struct AudioSegment {
    QString path;
    // The piece of the source, in the source's time; an invalid range (the default) means the whole file.
    MediaTimeRange timeRange;
    // The track to read (AssetTrack::trackID); 0 reads the first audio track. A packet reader can read a
    // track of any kind (text samples of chapter titles, pictures); a decoding reader only audio.
    int trackID = 0;
};

// A stretch of one segment's decoded audio, in output frames on the segment's own timeline (0 is the
// segment's first frame).
struct AudioPiece {
    qint64 firstFrame = 0;
    qint64 frameCount = 0;
};

// A chunk of decoded audio: interleaved frames in the reader's PcmFormat.
struct PcmBuffer {
    QByteArray data;
    qint64 frameCount = 0;
    // On the reader's timeline, in ticks of the output sample rate.
    MediaTime presentationTime;
    MediaTime duration;
};

// Room for the bytes of many packets in one allocation, so that reading a packet allocates nothing.
// Packets read into it view its bytes: it must outlive them, and is never resized while they do.
struct PacketBlock {
    QByteArray bytes; // sized once by its owner
    qsizetype used = 0;
    // A view of `size` bytes copied in after those before; a null array when they do not fit.
    QByteArray take(const char* data, qsizetype size);
    // Room for `size` bytes after those before, to be filled by the caller; nullptr when they do not fit.
    char* claim(qsizetype size);
    qsizetype room() const { return bytes.size() - used; }
};

// One compressed packet, its bytes as the container holds them.
struct MediaPacket {
    QByteArray data;
    // On the reader's timeline (segments laid end to end), in the packet timescale of the reader.
    MediaTime presentationTime;
    MediaTime decodeTime;
    MediaTime duration;
    int segmentIndex = 0;
    bool isKeyFrame = true;
    // Samples of this packet not to be played: encoder priming, or audio before or after the segment's range.
    qint64 trimAtStart = 0;
    qint64 trimAtEnd = 0;
};

// Damage that reading went past: the audio was delivered as far as it could be read, with silence in
// place of what was lost, so that later audio keeps its time.
struct ReadWarning {
    QString path;
    MediaTime time; // where the damage lies, in the source file's played time
    QString reason; // what happened
    // "The file “NAME” is damaged at 0:04.2: REASON" as an error of the damaged-data kind.
    Error error() const;
};

class AssetReader {
public:
    // The statuses, numbered as the platform's asset reader numbers them.
    enum class Status { Unknown = 0, Reading = 1, Completed = 2, Failed = 3, Cancelled = 4 };

    // A reader of decoded audio. Every segment must open and hold an audio track; else nullptr with the
    // error naming the file. The format's rate must be 8000 to 384000 Hz and the channels 1 to 8.
    static std::unique_ptr<AssetReader> createAudioReader(const QList<AudioSegment>& segments, const PcmFormat& format,
                                                          Error* error = nullptr);
    // One reader per segment, to be read one after the other or at the same time: each resamples its
    // own source, and ends where the lengths the files state put the segment's end on the timeline of
    // them all, so that their frames laid end to end are the same whichever thread read which.
    static std::vector<std::unique_ptr<AssetReader>> createAudioReaders(const QList<AudioSegment>& segments,
                                                                        const PcmFormat& format, Error* error = nullptr);
    // Cuts one segment's decoded audio (at `format`) into about `pieces` pieces of at least
    // `minimumFrames` frames each, laid end to end over the whole segment: their frame counts sum to the
    // frames that the segment's reader gives (createAudioReader, or the first of createAudioReaders).
    // One piece when the file's codec, its timing or the resampling cannot be cut exactly (the reason is
    // logged under lyrwell.media.pieces). Reads the file's index, not its audio; MP3 and ADTS files are
    // read through without decoding (on several threads) to learn where their packets lie, once with the
    // counting of an MP3's played samples (heldLength, its length at opening), and mono AAC in MPEG-4 the
    // start of each sample; what is learnt is kept for the pieces' readers.
    static QList<AudioPiece> planAudioPieces(const AudioSegment& segment, const PcmFormat& format, int pieces,
                                             qint64 minimumFrames, Error* error = nullptr);
    // A reader of one piece: its frames are frames [firstFrame, firstFrame + frameCount) of the segment's
    // reader, bit for bit, in every sample format; its buffers' times are on the segment's timeline;
    // damage inside the piece gives the warnings that the segment's reader gives for it. It reads from a
    // few packets before the piece where the file can be cut, else from the segment's start. The last
    // piece ends where the segment's audio ends, as the segment's reader does. Where the file proves
    // otherwise than planned (its packets elsewhere, its format changing), reading fails rather than give
    // other samples.
    static std::unique_ptr<AssetReader> createAudioPieceReader(const AudioSegment& segment, const PcmFormat& format,
                                                               const AudioPiece& piece, Error* error = nullptr);
    // The same for one reader of createAudioReaders, not started: the segment on the timeline of those
    // before it, so that the last piece ends where that reader ends. Plans and pieces' readers may be made
    // on any threads at once (the segment's reader is only looked at); each piece's reader is read by one.
    static QList<AudioPiece> planAudioPieces(const AssetReader& segmentReader, int pieces, qint64 minimumFrames,
                                             Error* error = nullptr);
    static std::unique_ptr<AssetReader> createAudioPieceReader(const AssetReader& segmentReader, const AudioPiece& piece,
                                                               Error* error = nullptr);
    // The played length of a file's first audio track as it states it and as its data holds it, at the
    // track's rate. The two differ where the file breaks off a little early, too little for reading to
    // call it damage (an MP3 without the end of its last frames, a WAV whose data stops short of its
    // header's size): reading ends at what it holds, and whatever follows it plays that much earlier;
    // and where an MP3's header counts fewer frames than follow it: from then on it is read to its last.
    // Counted without decoding (an MP3's packets read through once, on several threads, for its pieces
    // too); nullopt with the error when the file does not open.
    struct HeldLength {
        MediaTime stated;
        MediaTime held;
    };
    static std::optional<HeldLength> heldLength(const QString& path, Error* error = nullptr);
    // A reader of compressed packets of each segment's track (first audio track unless the segment names one).
    static std::unique_ptr<AssetReader> createPacketReader(const QList<AudioSegment>& segments, Error* error = nullptr);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    bool isDecoding() const;
    PcmFormat outputFormat() const;
    // The timescale of packet times (the first segment's track timescale); the output rate when decoding.
    qint32 timescale() const;
    // The sum of the segments' durations (the range's, or the whole file's for an invalid range).
    MediaTime expectedDuration() const;
    // Decoding: where the frames of this reader lie on the timeline of the segments laid end to end, as
    // their files state their lengths, in frames of the output rate: for a reader of createAudioReaders()
    // after the frames of the readers before it; from 0 for others. A reader that delivers as many frames
    // as its files state ends there.
    qint64 timelineStartFrame() const;
    qint64 timelineEndFrame() const;

    bool startReading(Error* error = nullptr);
    // The next chunk of at most `maxFrames` frames. False when the audio has ended (status Completed) or
    // reading failed (Failed, see error()) or was cancelled (Cancelled).
    bool copyNextBuffer(PcmBuffer* buffer, int maxFrames = 4096);
    // The next packet; false as copyNextBuffer.
    bool copyNextPacket(MediaPacket* packet);
    // The same, its bytes in `block` where they fit there.
    bool copyNextPacket(MediaPacket* packet, PacketBlock* block);
    void cancelReading();

    Status status() const;
    Error error() const;
    // Frames delivered so far (decoding) or packets delivered (pass-through).
    qint64 deliveredCount() const;
    // Damaged packets skipped so far.
    qint64 skippedPacketCount() const;
    // The warnings gathered since the last call, in the order they arose; the list is emptied.
    QList<ReadWarning> takeWarnings();

private:
    AssetReader();
    struct Private;
    static void startInTheMiddle(Private& d, qint64 firstFrame, media_detail::SegmentPieceStart* start);
    std::unique_ptr<Private> d;
};

} // namespace platform
