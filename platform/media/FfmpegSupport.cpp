/*
 * Opens media files for demuxing, reads their packets and turns failures into errors a user can
 * read. openInput sends the track files of an audio CD through a custom I/O context over their
 * device, and hands other paths to FFmpeg after checking the file itself. Both routes end in the
 * same owning pointer, whose deleter tells them apart by the custom I/O flag on the context.
 * Failures go through readError or writeError, which nest the status and the FFmpeg code in an
 * underlying error.
 */
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/apps/AudioCDTrackFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>

namespace platform::media_detail {

// Input contexts with custom I/O are only made by openDeviceInput: their opaque is the track file.
static void freeCustomInput(AVIOContext* pb)
{
    if (!pb)
        return;
    // The opaque is a bare pointer whose ownership was handed over when the context was made, so
    // the device is deleted here.
    delete static_cast<AudioCDTrackFile*>(pb->opaque);
    // avio_context_free leaves the buffer alone, and FFmpeg may have replaced the one first given,
    // so the context's current pointer is freed.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

void InputFormatContextDeleter::operator()(AVFormatContext* p) const
{
    // Taken before closing, because avformat_close_input frees p and leaves a custom pb to its
    // owner. The device goes last, as a demuxer may still use it while it closes.
    AVIOContext* custom = p && (p->flags & AVFMT_FLAG_CUSTOM_IO) ? p->pb : nullptr;
    avformat_close_input(&p);
    freeCustomInput(custom);
}
void OutputFormatContextDeleter::operator()(AVFormatContext* p) const
{
    // Must come before the context is freed, since pb is reached through it. Formats flagged
    // AVFMT_NOFILE do their own I/O, so their pb is not closed here.
    if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
        avio_closep(&p->pb);
    avformat_free_context(p);
}
// FFmpeg's free functions that take a pointer's address null only this local copy; the unique_ptr
// drops its own.
void CodecContextDeleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void PacketDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void FrameDeleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void SwrContextDeleter::operator()(SwrContext* p) const { swr_free(&p); }
void SwsContextDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void AudioFifoDeleter::operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }

QString ffmpegErrorText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code FFmpeg doesn't know still gets a generic text, so the result needs no check.
    av_strerror(averror, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// A file that no demuxer makes out: what the user can tell from it is that it holds no audio that can
// be read, whatever its name says.
const QString kNotReadableAsAudio = QStringLiteral(
    "It can’t be read as audio: it is not in a sound or video format that can be read, or it is damaged.");

static QString displayName(const QString& path)
{
    // A path ending in a slash, such as "/music/", has no file name; the whole path is shown then.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// The codes travel in the underlying error, not in its text: what the user reads says what is wrong
// with the file, and Error::codes() gives the numbers for the log.
static Error statusError(qint64 status, int averror, const QString& reason)
{
    // A given status wins over the FFmpeg code: with 'bada' and AVERROR_INVALIDDATA the code is
    // 'bada', and the FFmpeg one is kept only in the user info below.
    Error underlying = Error::make(NSOSStatusErrorDomain, status != 0 ? status : averror, reason);
    if (averror != 0) {
        underlying.setUserInfoValue(QStringLiteral("FFmpegError"), averror);
        underlying.setUserInfoValue(NSDebugDescriptionErrorKey, QStringLiteral("FFmpeg %1: %2").arg(averror).arg(ffmpegErrorText(averror)));
    }
    return underlying;
}

Error readError(const QString& path, const QString& reason, qint64 cocoaCode, qint64 status, int averror)
{
    Error e = Error::make(NSCocoaErrorDomain, cocoaCode,
                          QStringLiteral("The file “%1” couldn’t be read.").arg(displayName(path)), reason,
                          {statusError(status, averror, reason)});
    e.setUserInfoValue(NSFilePathErrorKey, path);
    return e;
}

Error writeError(const QString& path, const QString& reason, int averror)
{
    // Only a full disk and refused access get codes of their own; anything else, including no
    // FFmpeg code at all, stays unknown.
    qint64 code = NSFileWriteUnknownError;
    if (averror == AVERROR(ENOSPC))
        code = NSFileWriteOutOfSpaceError;
    else if (averror == AVERROR(EACCES) || averror == AVERROR(EPERM) || averror == AVERROR(EROFS))
        code = NSFileWriteNoPermissionError;
    Error e = Error::make(NSCocoaErrorDomain, code,
                          QStringLiteral("The file “%1” couldn’t be written.").arg(displayName(path)), reason,
                          {statusError(0, averror, reason)});
    e.setUserInfoValue(NSFilePathErrorKey, path);
    return e;
}

// FFmpeg's own log goes quiet: damaged input is reported through our errors, not on standard error.
static void quietFfmpegLog()
{
    // The log level is global to the process, so it is set a single time, even when several
    // threads open files at once.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// Files that exist only inside the program (the track files of an audio CD) are read through their
// device instead of the file system.
static int readDevice(void* opaque, uint8_t* buffer, int size)
{
    const qint64 n = static_cast<AudioCDTrackFile*>(opaque)->read(reinterpret_cast<char*>(buffer), size);
    // FFmpeg expects AVERROR_EOF at the end, not a count of 0. The cast can't overflow, as n is at
    // most size.
    return n < 0 ? AVERROR(EIO) : n == 0 ? AVERROR_EOF : int(n);
}

static int64_t seekDevice(void* opaque, int64_t offset, int whence)
{
    auto* device = static_cast<AudioCDTrackFile*>(opaque);
    // FFmpeg may add AVSEEK_FORCE to whence as a flag; left in, it would match no case.
    // AVSEEK_SIZE asks for the length and must not move the device.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return device->size();
    case SEEK_CUR: offset += device->pos(); break;
    case SEEK_END: offset += device->size(); break;
    case SEEK_SET: break;
    default: return AVERROR(EINVAL);
    }
    // The answer is the new absolute position: SEEK_END with -100 on 1000 bytes gives 900.
    return device->seek(offset) ? offset : AVERROR(EINVAL);
}

static InputFormatContextPtr openDeviceInput(const QString& path, Error* error)
{
    Error openError;
    std::unique_ptr<AudioCDTrackFile> device = AudioCDTrackFile::openPath(path, &openError);
    if (!device) {
        setError(error, readError(path, openError.localizedDescription(), NSFileReadUnknownError, 0, AVERROR(EIO)));
        return {};
    }
    constexpr int kBufferSize = 64 * 1024;
    // Must come from av_malloc, because FFmpeg may free or replace the buffer itself.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, device.get(), readDevice, nullptr, seekDevice) : nullptr;
    // Without a context the buffer still belongs to this function, and the device to its
    // unique_ptr.
    if (!pb)
        av_free(buffer);
    else
        device.release(); // owned by pb from here on
    AVFormatContext* raw = pb ? avformat_alloc_context() : nullptr;
    if (!raw) {
        // Does nothing for a null pb; otherwise it also deletes the device released above.
        freeCustomInput(pb);
        setError(error, readError(path, QStringLiteral("Out of memory."), NSFileReadUnknownError, 0, AVERROR(ENOMEM)));
        return {};
    }
    // Set before opening, so that FFmpeg reads through pb and doesn't open the path, which then
    // serves only as a name.
    raw->pb = pb;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    const QByteArray encoded = QFile::encodeName(path);
    int ret = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr); // frees raw on failure
    InputFormatContextPtr context(ret < 0 ? nullptr : raw);
    // The stream information is read only if opening succeeded, and ret ends up holding the code
    // of whichever step failed.
    if (ret < 0 || (ret = avformat_find_stream_info(context.get(), nullptr)) < 0) {
        // A failed open frees the format context but not the custom pb. If only the stream
        // information failed, context still owns both, and freeing pb here would free it twice.
        if (!context)
            freeCustomInput(pb);
        setError(error, readError(path, QStringLiteral("The audio of the disc could not be read."),
                                  NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        return {};
    }
    return context;
}

InputFormatContextPtr openInput(const QString& path, Error* error)
{
    quietFfmpegLog();
    // Comes before the checks below, which ask the file system, where these tracks don't exist.
    if (AudioCDTrackFile::isTrackFilePath(path))
        return openDeviceInput(path, error);
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, readError(path, QStringLiteral("The file doesn’t exist."), NSFileNoSuchFileError, 0,
                                  AVERROR(ENOENT)));
        return {};
    }
    // Tested before isFile, which is false for a folder too and would give the vaguer reason.
    if (info.isDir()) {
        setError(error, readError(path, QStringLiteral("The item is a folder, not a media file."),
                                  NSFileReadCorruptFileError, kMediaStatusUnsupported));
        return {};
    }
    // A FIFO or a device could keep the demuxer waiting for ever.
    if (!info.isFile()) {
        setError(error, readError(path, QStringLiteral("The item is not a regular file."), NSFileReadCorruptFileError,
                                  kMediaStatusUnsupported));
        return {};
    }
    if (info.size() == 0) {
        setError(error, readError(path, QStringLiteral("The file is empty.")));
        return {};
    }
    // Null makes avformat_open_input allocate the context. On failure it frees it again, so the
    // error branches have nothing to release.
    AVFormatContext* raw = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int ret = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr);
    if (ret < 0) {
        if (ret == AVERROR(EACCES) || ret == AVERROR(EPERM))
            setError(error, readError(path, QStringLiteral("You don’t have permission to read it."),
                                      NSFileReadNoPermissionError, 0, ret));
        else if (ret == AVERROR_EOF)
            setError(error, readError(path, QStringLiteral("It ends before its audio begins; it may have been cut short."),
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        else if (ret == AVERROR_INVALIDDATA)
            setError(error, readError(path, kNotReadableAsAudio,
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        else
            setError(error, readError(path, kNotReadableAsAudio,
                                      NSFileReadUnknownError, kMediaStatusDamagedData, ret));
        return {};
    }
    InputFormatContextPtr context(raw);
    ret = avformat_find_stream_info(context.get(), nullptr);
    if (ret < 0) {
        setError(error, readError(path, kNotReadableAsAudio,
                                  NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        return {};
    }
    return context;
}

int readNextPacket(AVFormatContext* format, AVPacket* packet)
{
    // The count starts afresh with each call, so a packet read in between clears earlier failures.
    // The limit keeps a demuxer that fails without advancing from looping for ever.
    for (int failures = 0; failures <= 64; ++failures) {
        const int ret = av_read_frame(format, packet);
        if (ret >= 0)
            return 0;
        // A read error with the input already at its end counts as the end, since trying again
        // can't yield more.
        if (ret == AVERROR_EOF || avio_feof(format->pb))
            return AVERROR_EOF;
    }
    return AVERROR_EOF;
}

int trackIDOfStream(const AVFormatContext* format, int streamIndex)
{
    const AVStream* st = format->streams[streamIndex];
    // The demuxer's name is a comma-separated list that begins this way for the QuickTime and
    // MPEG-4 family. An ID of 0 or less there falls back to the index, so stream 0 becomes track
    // 1.
    const bool iso = QByteArray(format->iformat->name).startsWith("mov,mp4");
    return iso && st->id > 0 ? st->id : streamIndex + 1;
}

qint64 rescale(qint64 value, int fromNum, int fromDen, int toNum, int toDen)
{
    // Computes value × from / to without overflow in between: 44100 ticks of 1/44100 become 48000
    // of 1/48000, and 3 halves become 2 wholes, -3 become -2. PASS_MINMAX lets the smallest and
    // largest 64-bit values through unchanged, which keeps AV_NOPTS_VALUE recognisable.
    return av_rescale_q_rnd(value, AVRational{fromNum, fromDen}, AVRational{toNum, toDen},
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

} // namespace platform::media_detail
