#pragma once
// Internal to platform/media: ownership of FFmpeg objects and error texts. The FFmpeg types are only
// declared here; their headers stay in the .cpp files.
#include "platform/core/Error.h"

#include <QString>
#include <memory>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;
struct SwsContext;
struct AVAudioFifo;
struct AVStream;

namespace platform::media_detail {

struct InputFormatContextDeleter { void operator()(AVFormatContext* p) const; };   // avformat_close_input
struct OutputFormatContextDeleter { void operator()(AVFormatContext* p) const; };  // avio_closep + avformat_free_context
struct CodecContextDeleter { void operator()(AVCodecContext* p) const; };          // avcodec_free_context
struct PacketDeleter { void operator()(AVPacket* p) const; };                      // av_packet_free
struct FrameDeleter { void operator()(AVFrame* p) const; };                        // av_frame_free
struct SwrContextDeleter { void operator()(SwrContext* p) const; };                // swr_free
struct SwsContextDeleter { void operator()(SwsContext* p) const; };                // sws_freeContext
struct AudioFifoDeleter { void operator()(AVAudioFifo* p) const; };                // av_audio_fifo_free

using InputFormatContextPtr = std::unique_ptr<AVFormatContext, InputFormatContextDeleter>;
using OutputFormatContextPtr = std::unique_ptr<AVFormatContext, OutputFormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// FFmpeg's text for an AVERROR code.
QString ffmpegErrorText(int averror);

// Error status codes of the media layer, as the platform's media framework numbers them. A damaged file
// gives 'bada' as the code of its underlying error, so that callers can recognise it.
inline constexpr qint64 kMediaStatusDamagedData = 0x62616461;    // 'bada'
inline constexpr qint64 kMediaStatusUnsupported = 0x6E6F7065;    // 'nope'
inline constexpr qint64 kMediaStatusBufferTooSmall = 0x21627566; // '!buf'

// An error about a media file: "The file “NAME” couldn’t be read." (or written) with the reason, the
// path, and an underlying status error carrying `status` (0 for none) and the FFmpeg code (with FFmpeg's
// text as its debug description). The texts are for the user and hold no code; Error::codes() gives them.
Error readError(const QString& path, const QString& reason, qint64 cocoaCode = NSFileReadCorruptFileError,
                qint64 status = kMediaStatusDamagedData, int averror = 0);
Error writeError(const QString& path, const QString& reason, int averror = 0);

// Opens a file for demuxing and reads its stream information. Missing files, folders, unreadable files and
// data that no demuxer recognises fail with a readError naming the file.
InputFormatContextPtr openInput(const QString& path, Error* error);

// The next packet of the file, going past read failures of damaged data: 0 with the packet filled,
// AVERROR_EOF at the end of the file or after 64 failures in a row.
int readNextPacket(AVFormatContext* format, AVPacket* packet);

// The track ID of a stream as Asset reports it: the 'tkhd' track ID in QuickTime/MPEG-4 files, else the
// stream's index + 1.
int trackIDOfStream(const AVFormatContext* format, int streamIndex);

// Rescales between rational time bases held as numerator/denominator pairs (round to nearest, halves away).
qint64 rescale(qint64 value, int fromNum, int fromDen, int toNum, int toDen);

} // namespace platform::media_detail
