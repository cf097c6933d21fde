/*
 * Corrects the pts, dts and duration of Vorbis packets from the length their blocks play, as
 * libavcodec's Vorbis parser works it out. The constructor decides whether the stream qualifies;
 * without a parser restamp() changes nothing. Otherwise restamp() keeps each packet's stated end
 * to judge the next one by, so packets must pass through it in reading order, with forget() called
 * after a jump.
 */
#include "platform/media/VorbisPacketTiming.h"

extern "C" {
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
}

namespace platform::media_detail {

void VorbisPacketTiming::ParserFree::operator()(AVVorbisParseContext* parser) const
{
    av_vorbis_parse_free(&parser);
}

VorbisPacketTiming::VorbisPacketTiming(const AVStream* stream) : m_endTicks(AV_NOPTS_VALUE), m_streamEnd(AV_NOPTS_VALUE)
{
    const AVCodecParameters* par = stream ? stream->codecpar : nullptr;
    // Only where a tick is a sample (as in Ogg): a coarser time base rounds what the blocks play.
    if (!par || par->codec_id != AV_CODEC_ID_VORBIS || !par->extradata || par->extradata_size <= 0 || par->sample_rate <= 0
        || stream->time_base.num != 1 || stream->time_base.den != par->sample_rate)
        return;
    m_parser.reset(av_vorbis_parse_init(par->extradata, par->extradata_size));
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_streamEnd = (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) + stream->duration;
}

VorbisPacketTiming::~VorbisPacketTiming() = default;

void VorbisPacketTiming::restamp(AVPacket* packet)
{
    if (!m_parser || !packet->data || packet->size <= 0)
        return;
    int flags = 0;
    const qint64 played = av_vorbis_parse_frame_flags(m_parser.get(), packet->data, packet->size, &flags);
    const qint64 before = m_endTicks;
    const bool timed = packet->pts != AV_NOPTS_VALUE && packet->duration > 0;
    const qint64 end = timed ? packet->pts + packet->duration : AV_NOPTS_VALUE;
    // Kept even when the packet stays as it is. An untimed packet clears it, so the next one has
    // nothing to be judged by.
    m_endTicks = end;
    // A header packet or a damaged one says nothing of the blocks around it.
    if (played <= 0 || flags != 0 || !timed || before == AV_NOPTS_VALUE || played == packet->duration)
        return;
    // With the packet before ending at 1000 and 576 ticks played, a packet stated as 1448 plus 128
    // ends at 1576, which is 1000 + 576: it becomes 1000 plus 576.
    const bool followsOn = end == before + played;
    const bool endsTheStream = packet->duration > played && m_streamEnd != AV_NOPTS_VALUE && end <= m_streamEnd;
    if (!followsOn && !endsTheStream)
        return;
    // Shifts dts by as much as pts moves, so this must come before pts is overwritten.
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += end - played - packet->pts;
    packet->pts = end - played;
    packet->duration = played;
}

void VorbisPacketTiming::forget()
{
    m_endTicks = AV_NOPTS_VALUE;
    if (m_parser)
        av_vorbis_parse_reset(m_parser.get());
}

} // namespace platform::media_detail
