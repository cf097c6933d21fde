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

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>

namespace platform::media_detail {

void InputFormatContextDeleter::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void OutputFormatContextDeleter::operator()(AVFormatContext* p) const
{
    if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
        avio_closep(&p->pb);
    avformat_free_context(p);
}
void CodecContextDeleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void PacketDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void FrameDeleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void SwrContextDeleter::operator()(SwrContext* p) const { swr_free(&p); }
void SwsContextDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void AudioFifoDeleter::operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }

QString ffmpegErrorText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

static QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

static Error statusError(qint64 status, int averror, const QString& reason)
{
    QString text = reason;
    if (status != 0)
        text += QStringLiteral(" (OSStatus error %1.)").arg(status);
    Error underlying = Error::make(NSOSStatusErrorDomain, status != 0 ? status : averror, text);
    if (averror != 0)
        underlying.setUserInfoValue(QStringLiteral("FFmpegError"), averror);
    return underlying;
}

Error readError(const QString& path, const QString& reason, qint64 cocoaCode, qint64 status, int averror)
{
    QString why = reason;
    if (status != 0)
        why += QStringLiteral(" (OSStatus error %1.)").arg(status);
    Error e = Error::make(NSCocoaErrorDomain, cocoaCode,
                          QStringLiteral("The file “%1” couldn’t be read.").arg(displayName(path)), why,
                          {statusError(status, averror, reason)});
    e.setUserInfoValue(NSFilePathErrorKey, path);
    return e;
}

Error writeError(const QString& path, const QString& reason, int averror)
{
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
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

InputFormatContextPtr openInput(const QString& path, Error* error)
{
    quietFfmpegLog();
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, readError(path, QStringLiteral("The file doesn’t exist."), NSFileNoSuchFileError, 0,
                                  AVERROR(ENOENT)));
        return {};
    }
    if (info.isDir()) {
        setError(error, readError(path, QStringLiteral("The item is a folder, not a media file."),
                                  NSFileReadCorruptFileError, kMediaStatusUnsupported));
        return {};
    }
    if (info.size() == 0) {
        setError(error, readError(path, QStringLiteral("The file is empty.")));
        return {};
    }
    AVFormatContext* raw = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int ret = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr);
    if (ret < 0) {
        if (ret == AVERROR(EACCES) || ret == AVERROR(EPERM))
            setError(error, readError(path, QStringLiteral("You don’t have permission to read it."),
                                      NSFileReadNoPermissionError, 0, ret));
        else if (ret == AVERROR_EOF)
            setError(error, readError(path, QStringLiteral("The file ends inside its header; it may be truncated."),
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        else if (ret == AVERROR_INVALIDDATA)
            setError(error, readError(path, QStringLiteral("The file is not in a media format that can be read, or its header is damaged."),
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        else
            setError(error, readError(path, QStringLiteral("The media data could not be opened: %1.").arg(ffmpegErrorText(ret)),
                                      NSFileReadUnknownError, kMediaStatusDamagedData, ret));
        return {};
    }
    InputFormatContextPtr context(raw);
    ret = avformat_find_stream_info(context.get(), nullptr);
    if (ret < 0) {
        setError(error, readError(path, QStringLiteral("The stream information could not be read: %1.").arg(ffmpegErrorText(ret)),
                                  NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
        return {};
    }
    return context;
}

int readNextPacket(AVFormatContext* format, AVPacket* packet)
{
    for (int failures = 0; failures <= 64; ++failures) {
        const int ret = av_read_frame(format, packet);
        if (ret >= 0)
            return 0;
        if (ret == AVERROR_EOF || avio_feof(format->pb))
            return AVERROR_EOF;
    }
    return AVERROR_EOF;
}

int trackIDOfStream(const AVFormatContext* format, int streamIndex)
{
    const AVStream* st = format->streams[streamIndex];
    const bool iso = QByteArray(format->iformat->name).startsWith("mov,mp4");
    return iso && st->id > 0 ? st->id : streamIndex + 1;
}

qint64 rescale(qint64 value, int fromNum, int fromDen, int toNum, int toDen)
{
    return av_rescale_q_rnd(value, AVRational{fromNum, fromDen}, AVRational{toNum, toDen},
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

} // namespace platform::media_detail
