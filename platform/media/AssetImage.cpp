// Still pictures of an asset: chapter pictures of a picture track, or frames of a movie.
#include "platform/media/Asset.h"

#include "platform/media/AssetPrivate.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform {

using namespace media_detail;

namespace {

// Frames decoded at most while looking for the one at the asked time (a movie with long key-frame intervals).
constexpr int kMaxFramesToDecode = 2000;

// Converts at the frame's own size, so only the pixel layout changes. Returns a null image for an
// empty frame or when any step fails; callers need no other error check.
QImage toImage(const AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0)
        return {};
    SwsContextPtr sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // RGB32 is packed, so only the first plane is used. The stride comes from the image because
    // QImage may pad its rows.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
        return {};
    return image;
}

// Sends one packet (or the flush when null) and takes the frames out; answers the first frame whose time
// is at or after `target` (in stream ticks), or the last one before it when the stream ends.
struct FrameSearch {
    // Borrowed; the codec context must outlive the search.
    AVCodecContext* codec;
    // In ticks of the stream's time base, like the frame timestamps it is compared with.
    qint64 target;
    FramePtr best;
    bool done = false;
    int decoded = 0;
    int failures = 0;

    // Returns 0 when the decoder wants more input or the target was reached, negative on a hard
    // error. Damaged data does not end the search: frames already in the decoder are still taken
    // out.
    int feed(const AVPacket* packet)
    {
        int ret = avcodec_send_packet(codec, packet);
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF && ret != AVERROR_INVALIDDATA)
            return ret;
        for (;;) {
            FramePtr frame(av_frame_alloc());
            if (!frame)
                return AVERROR(ENOMEM);
            ret = avcodec_receive_frame(codec, frame.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return 0;
            // The count runs over the whole search, not per packet: 63 damaged results are
            // skipped, the 64th ends it.
            if (ret == AVERROR_INVALIDDATA && ++failures < 64)
                continue;
            if (ret < 0)
                return ret;
            ++decoded;
            // Copied out first, because the frame may be moved into best before the time is tested
            // again.
            const qint64 pts = frame->best_effort_timestamp;
            // Keeps the frame on display at the target. With frames at 0, 40 and 80 and target 50,
            // 40 replaces 0, then 80 ends the search and 40 stays. The very first frame is taken
            // whatever its time, so a target before it still gives a picture.
            if (!best || pts == AV_NOPTS_VALUE || pts <= target)
                best = std::move(frame);
            if (pts != AV_NOPTS_VALUE && pts >= target) {
                if (!best)
                    best = std::move(frame);
                done = true;
                return 0;
            }
        }
    }
};

AVStream* pictureStream(const AVFormatContext* fc)
{
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        AVStream* st = fc->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        // Cover art is exposed as a video stream but has no timeline; timed thumbnails carry the
        // same flag and are kept.
        if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && !(st->disposition & AV_DISPOSITION_TIMED_THUMBNAILS))
            continue;
        return st;
    }
    return nullptr;
}

} // namespace

// Only a failure to open is reported through `error`; later failures just give a null image.
QImage Asset::imageAtTime(const MediaTime& time, Error* error) const
{
    resetError(error);
    InputFormatContextPtr fc = openInput(d->path, error);
    if (!fc)
        return {};
    AVStream* st = pictureStream(fc.get());
    if (!st)
        return {};
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder)
        return {};
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), st->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};
    // Lets the demuxer drop the packets of other streams early.
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        fc->streams[i]->discard = int(i) == st->index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const MediaTime t = time.isNumeric() ? time : MediaTime::zero();
    // For example 3/2 s in a stream with time base 1/600 becomes tick 900. A time that is not
    // numeric means the start.
    const qint64 target = time.isNumeric()
        ? rescale(t.value, 1, t.timescale, st->time_base.num, st->time_base.den) : 0;
    FrameSearch search{codec.get(), target, {}};
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return {};

    // A picture track (chapter images) has one sample per picture: read the sample shown at the time
    // straight from its index entry.
    const int entries = avformat_index_get_entries_count(st);
    if (entries > 0 && (st->disposition & AV_DISPOSITION_TIMED_THUMBNAILS)) {
        int chosen = 0;
        // The last entry at or before the target wins: with entries at 0, 600 and 1200, target 900
        // picks 600. A target before all of them leaves entry 0.
        for (int k = 0; k < entries; ++k) {
            const AVIndexEntry* e = avformat_index_get_entry(st, k);
            if (e && e->timestamp <= target)
                chosen = k;
        }
        const AVIndexEntry* e = avformat_index_get_entry(st, chosen);
        if (!e || e->size <= 0 || avio_seek(fc->pb, e->pos, SEEK_SET) < 0 || av_new_packet(packet.get(), e->size) < 0)
            return {};
        if (avio_read(fc->pb, packet->data, e->size) != e->size)
            return {};
        packet->pts = packet->dts = e->timestamp;
        // The sample's own time becomes the target, so its frame counts as a match.
        search.target = e->timestamp;
        search.feed(packet.get());
        // The flush brings out a picture the decoder still holds back.
        search.feed(nullptr);
        return search.best ? toImage(search.best.get()) : QImage();
    }

    // Seeks backward to a key frame, since later frames cannot be decoded without it; feed() then
    // discards those before the target.
    if (target > 0)
        av_seek_frame(fc.get(), st->index, target, AVSEEK_FLAG_BACKWARD);
    while (!search.done && search.decoded < kMaxFramesToDecode) {
        if (readNextPacket(fc.get(), packet.get()) < 0)
            break;
        if (packet->stream_index == st->index && search.feed(packet.get()) < 0) {
            av_packet_unref(packet.get());
            break;
        }
        av_packet_unref(packet.get());
    }
    // Reordering decoders hold back their last frames, which matters when the target lies near or
    // past the end.
    if (!search.done)
        search.feed(nullptr);
    return search.best ? toImage(search.best.get()) : QImage();
}

} // namespace platform
