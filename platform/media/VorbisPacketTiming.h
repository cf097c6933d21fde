#pragma once
// Internal to platform/media: the timestamps of a Vorbis track's packets put right where the demuxer
// misstates them. A Vorbis packet plays from the centre of the window before it to the centre of its own
// (Vorbis I 1.3.2: a quarter of each block size), which only its block sizes tell. libavformat's Ogg
// demuxer gives some packets after a long block a short block's length instead, and starts them that
// much later, so that each ends where it truly does: read as they stand they would seem to leave gaps.
// And where pages were lost before the last, it stamps the last packet with all the time up to the end
// granule, as if that packet played it: the loss shows only once it is put where its blocks end.
#include <QtGlobal>

#include <memory>

struct AVPacket;
struct AVStream;
struct AVVorbisParseContext;

namespace platform::media_detail {

class VorbisPacketTiming {
public:
    // Puts right the packets of `stream` when it is Vorbis with its headers; leaves every other as it is.
    explicit VorbisPacketTiming(const AVStream* stream);
    ~VorbisPacketTiming();
    VorbisPacketTiming(const VorbisPacketTiming&) = delete;
    VorbisPacketTiming& operator=(const VorbisPacketTiming&) = delete;

    // The next packet read. Where it states another length than its blocks play, and its stated end is
    // where it truly ends (where its blocks end after the packet before it, or the stream's end granule
    // for one that states more than its blocks can play), it is stamped to end there and last as long
    // as its blocks play. Packets follow in order from the start or from where reading last landed
    // (forget()); the first says nothing of the one before it and stays as it is.
    void restamp(AVPacket* packet);
    // Reading jumped: the packet before the next is not known.
    void forget();

private:
    struct ParserFree {
        void operator()(AVVorbisParseContext* parser) const;
    };
    std::unique_ptr<AVVorbisParseContext, ParserFree> m_parser;
    qint64 m_endTicks;    // where the packet before ended; none before the first
    qint64 m_streamEnd;   // ticks of the end granule; none where the container does not say
};

} // namespace platform::media_detail
