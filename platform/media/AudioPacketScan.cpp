#include "platform/media/AudioPacketScan.h"

#include "platform/media/AacNoiseCheck.h"
#include "platform/media/AudioTiming.h"
#include "platform/media/ConcurrentWork.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/FileResultCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media_detail {

namespace {

// One place kept every so many packets: a piece seeks at most this many packets further back than it needs.
constexpr qint64 kPacketsPerPlace = 32;

// The MP3 frame header fields that must not change for the decoder's output to keep its format
// (ISO/IEC 11172-3 2.4.1.3): version, layer, sampling frequency, and whether the frame is mono.
int mp3FormatOf(const AVPacket* packet)
{
    const uint8_t* d = packet->data;
    if (packet->size < 4 || d[0] != 0xFF || (d[1] & 0xE0) != 0xE0 || ((d[1] >> 1) & 3) != 1)
        return -1;
    return ((d[1] >> 3) & 3) << 3 | ((d[2] >> 2) & 3) << 1 | ((d[3] >> 6) == 3 ? 1 : 0);
}

// The packet's format, or -1 when it fails the check.
int formatOf(PacketCheck check, const AVPacket* p)
{
    if (check == PacketCheck::Mp3)
        return mp3FormatOf(p);
    if (adtsBlockUsesNoise(p->data, p->size) != AacNoise::None)
        return -1;
    return adtsMonoFormatOf(p->data, p->size);
}

// What every packet must be like: as the first one.
struct FirstPacket {
    int format = -1;
    qint64 duration = 0; // ticks
    qint64 ticks = 0;
    AVRational timeBase{0, 1};
    int rate = 0;
};

struct Stretch {
    qint64 from = 0;
    qint64 until = -1; // -1: to the end of the file
    qint64 overlap = 0;
    QList<qint64> positions; // of every packet read
    QList<qint64> failed;    // positions of packets unlike the first
    PlayedSamples played; // the first stretch read to the end
    // Audio follows padding that the demuxer marks (where an MP3 header that counts too few frames puts
    // its end): the packets after it play later than their timestamps say.
    bool paddingInside = false;
    QString reason;
};

// The length of the frame whose header starts at `d` (`size` bytes at hand), or 0 when none starts there:
// MPEG audio layer III (ISO/IEC 11172-3 2.4.2.3, with the half and quarter rates of MPEG-2 and 2.5) or
// ADTS (ISO/IEC 14496-3 1.A.2.2). `kind` is filled with what must stay the same from frame to frame.
qint64 frameLengthAt(PacketCheck check, const uchar* d, qint64 size, quint32* kind)
{
    if (check == PacketCheck::Mp3) {
        if (size < 4 || d[0] != 0xFF || (d[1] & 0xE0) != 0xE0 || ((d[1] >> 1) & 3) != 1)
            return 0;
        const int version = (d[1] >> 3) & 3; // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
        const int bitrateIndex = d[2] >> 4;
        const int rateIndex = (d[2] >> 2) & 3;
        if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return 0;
        static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        static const int rates[] = {44100, 48000, 32000};
        const int rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
        const int kbps = version == 3 ? mpeg1[bitrateIndex] : mpeg2[bitrateIndex];
        *kind = quint32(d[1] & 0xFE) << 8 | (d[2] & 0x0C);
        return (version == 3 ? 144000 : 72000) * qint64(kbps) / rate + ((d[2] >> 1) & 1);
    }
    if (size < 7 || d[0] != 0xFF || (d[1] & 0xF6) != 0xF0)
        return 0;
    *kind = quint32(d[1]) << 8 | (d[2] & 0xFC);
    return qint64((d[3] & 3) << 11 | d[4] << 3 | d[5] >> 5);
}

// The first byte at or after `from` where frames follow each other, four in a row, so that a demuxer
// started there starts on a frame and not inside one; -1 when none is found near.
qint64 frameStartAfter(const QString& path, PacketCheck check, qint64 from)
{
    constexpr int kFramesInARow = 4;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return -1;
    const QByteArray bytes = file.read(256 << 10);
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    for (qint64 i = 0; i + 4 < size; ++i) {
        quint32 first = 0;
        qint64 at = i;
        int frames = 0;
        for (; frames < kFramesInARow; ++frames) {
            quint32 kind = 0;
            const qint64 length = frameLengthAt(check, d + at, size - at, &kind);
            if (length < 7 || (frames > 0 && kind != first))
                break;
            first = kind;
            at += length;
        }
        if (frames == kFramesInARow)
            return from + i;
    }
    return -1;
}

struct OpenTrack {
    InputFormatContextPtr format;
    const AVStream* stream = nullptr;
    PacketPtr packet;
};

OpenTrack openTrack(const QString& path, int streamIndex)
{
    OpenTrack t;
    t.format = openInput(path, nullptr);
    if (!t.format || streamIndex >= int(t.format->nb_streams))
        return {};
    for (unsigned i = 0; i < t.format->nb_streams; ++i)
        t.format->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    t.stream = t.format->streams[streamIndex];
    t.packet.reset(av_packet_alloc());
    if (!t.packet)
        return {};
    return t;
}

// Reads the packets from `from` (the start, or a byte) until one starts `overlap` bytes into the next
// stretch, far enough for a demuxer started inside a frame to have found the frames again. These demuxers stamp no packet themselves: libavformat counts their durations, so the
// timestamp of a packet is the first one's plus its number of packets times their length, as the
// first stretch checks.
void readStretch(const QString& path, int streamIndex, PacketCheck check, const FirstPacket& like, Stretch* s)
{
    OpenTrack t = openTrack(path, streamIndex);
    if (!t.format) {
        s->reason = QStringLiteral("it could not be opened again");
        return;
    }
    // Read straight through, a stretch needs no index of its packets; libavformat keeps up to 1 MiB of one
    // for every stretch of every file being planned.
    t.format->max_index_size = 4096;
    if (s->from > 0) {
        // Started inside a frame, a demuxer can take data for frames for a long while.
        s->from = frameStartAfter(path, check, s->from);
        if (s->from < 0 || av_seek_frame(t.format.get(), -1, s->from, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0) {
            s->reason = QStringLiteral("its frames could not be found from the middle");
            return;
        }
    }
    qint64 nextTicks = AV_NOPTS_VALUE;
    bool padded = false;
    for (;;) {
        const int ret = av_read_frame(t.format.get(), t.packet.get());
        if (ret == AVERROR_EOF)
            return;
        if (ret < 0) {
            s->reason = QStringLiteral("its data is damaged");
            return;
        }
        const AVPacket* p = t.packet.get();
        if (p->stream_index == streamIndex && p->pos >= s->from) {
            if (s->until >= 0 && p->pos >= s->until + s->overlap)
                return;
            if (formatOf(check, p) != like.format || p->duration != like.duration)
                s->failed.append(p->pos);
            if (p->pos < 0 || (!s->positions.isEmpty() && p->pos <= s->positions.last())) {
                s->reason = QStringLiteral("its packets do not follow each other");
                return;
            }
            if (s->from == 0) {
                // From the start the timestamps are the demuxer's own: they must count the packets.
                if (p->dts == AV_NOPTS_VALUE || (nextTicks != AV_NOPTS_VALUE && p->dts != nextTicks)) {
                    s->reason = QStringLiteral("its packets do not follow each other evenly");
                    return;
                }
                nextTicks = p->dts + p->duration;
                const qint64 before = s->played.total();
                const qint64 padding = s->played.add(t.stream, p);
                s->paddingInside = s->paddingInside || (padded && s->played.total() > before);
                padded = padded || padding > 0;
            }
            s->positions.append(p->pos);
        }
        av_packet_unref(t.packet.get());
    }
}

// The samples the packets play from `place` (found by reading from the start) to the end: a demuxer
// that lands there stamps the packets as reading from the start does, and marks the end's padding so.
qint64 playedFrom(const QString& path, int streamIndex, const PacketPlace& place, qint64 expectedPackets)
{
    OpenTrack t = openTrack(path, streamIndex);
    if (!t.format || av_add_index_entry(const_cast<AVStream*>(t.stream), place.position, place.ticks, 0, 0, AVINDEX_KEYFRAME) < 0
        || av_seek_frame(t.format.get(), streamIndex, place.ticks, AVSEEK_FLAG_BACKWARD) < 0)
        return -1;
    PlayedSamples played;
    qint64 packets = 0;
    while (av_read_frame(t.format.get(), t.packet.get()) == 0) {
        const AVPacket* p = t.packet.get();
        if (p->stream_index == streamIndex) {
            if (packets == 0 && (p->pos != place.position || p->dts != place.ticks))
                return -1;
            ++packets;
            played.add(t.stream, p);
        }
        av_packet_unref(t.packet.get());
    }
    return packets == expectedPackets ? place.sample + played.total() : -1;
}

// What every packet must be like: the track's first packet as it is read from the start; nothing when
// it is not understood.
std::optional<FirstPacket> firstPacketOf(const QString& path, int streamIndex, PacketCheck check)
{
    OpenTrack t = openTrack(path, streamIndex);
    while (t.format && av_read_frame(t.format.get(), t.packet.get()) == 0) {
        const bool found = t.packet->stream_index == streamIndex;
        FirstPacket like;
        if (found)
            like = {formatOf(check, t.packet.get()), t.packet->duration, t.packet->dts, t.stream->time_base,
                    t.stream->codecpar->sample_rate};
        av_packet_unref(t.packet.get());
        if (!found)
            continue;
        if (like.format < 0 || like.duration <= 0 || like.ticks == AV_NOPTS_VALUE || like.rate <= 0)
            return std::nullopt;
        return like;
    }
    return std::nullopt;
}

// The file's stretches, each read on a thread of its own.
std::vector<Stretch> readStretches(const QString& path, int streamIndex, PacketCheck check, const FirstPacket& like,
                                   const ScanStretches& stretching)
{
    const qint64 size = QFileInfo(path).size();
    const int count = int(qBound<qint64>(1, size / qMax<qint64>(1, stretching.bytes), qint64(qMax(1, QThread::idealThreadCount()))));
    std::vector<Stretch> stretches(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        stretches[size_t(k)].from = size * k / count;
        stretches[size_t(k)].until = k + 1 < count ? size * (k + 1) / count : -1;
        stretches[size_t(k)].overlap = stretching.overlap;
    }
    forEachConcurrently(count, count, [&](qsizetype k) { readStretch(path, streamIndex, check, like, &stretches[size_t(k)]); });
    return stretches;
}

// The packets of the reading from the start, stretch by stretch: each joins at the first packet start at
// or after its byte that the ones before found too. They are kept as runs of the stretches' own lists, so
// that a long file's packets are held once.
class PacketRuns {
public:
    // Joins the stretches in order; answers why they cannot be, or an empty text.
    QString join(const std::vector<Stretch>& stretches)
    {
        QList<qint64> failed;
        for (const Stretch& s : stretches) {
            if (!s.reason.isEmpty())
                return s.reason;
            qsizetype join = 0;
            if (s.from > 0) {
                join = joinOf(s);
                if (join < 0)
                    return QStringLiteral("its packets could not be followed through the file");
                cutAt(s.positions[join]);
            }
            m_runs.push_back({&s.positions, join, s.positions.size()});
            failed += s.failed;
        }
        for (qint64 at : std::as_const(failed))
            if (found(at))
                return QStringLiteral("its frames change their format or are not all understood");
        return {};
    }

    // Every `kPacketsPerPlace`-th packet's place; answers the number of packets.
    qint64 keepPlaces(const FirstPacket& like, qint64 originTicks, QList<PacketPlace>* places) const
    {
        qint64 packets = 0;
        for (const Run& r : m_runs)
            for (auto it = r.first(); it != r.last(); ++it, ++packets)
                if (packets % kPacketsPerPlace == 0) {
                    const qint64 ticks = like.ticks + packets * like.duration;
                    places->append({*it, ticks, rescale(ticks - originTicks, like.timeBase.num, like.timeBase.den, 1, like.rate)});
                }
        return packets;
    }

private:
    struct Run {
        const QList<qint64>* positions;
        qsizetype begin, end;
        QList<qint64>::const_iterator first() const { return positions->cbegin() + begin; }
        QList<qint64>::const_iterator last() const { return positions->cbegin() + end; }
    };

    bool found(qint64 at) const
    {
        return std::any_of(m_runs.cbegin(), m_runs.cend(), [at](const Run& r) { return std::binary_search(r.first(), r.last(), at); });
    }
    // The first packet of the stretch that the stretches before found too, inside its overlap; -1 for none.
    qsizetype joinOf(const Stretch& s) const
    {
        for (qsizetype j = 0; j < s.positions.size() && s.positions[j] < s.from + s.overlap; ++j)
            if (found(s.positions[j]))
                return j;
        return -1;
    }
    // What the stretches before read from `at` on is the next one's.
    void cutAt(qint64 at)
    {
        while (!m_runs.empty()) {
            Run& r = m_runs.back();
            r.end = std::lower_bound(r.first(), r.last(), at) - r.positions->cbegin();
            if (r.end > r.begin)
                break;
            m_runs.pop_back();
        }
    }

    std::vector<Run> m_runs;
};

} // namespace

namespace {

std::shared_ptr<const PacketScan> readPackets(const QString& path, int streamIndex, PacketCheck check, qint64 originTicks,
                                              const ScanStretches& stretching)
{
    notePacketReading(path);
    auto scan = std::make_shared<PacketScan>();
    const auto fail = [&](const QString& reason) {
        scan->reason = reason;
        scan->places.clear();
        return scan;
    };
    const std::optional<FirstPacket> like = firstPacketOf(path, streamIndex, check);
    if (!like)
        return fail(QStringLiteral("its first packet is not understood"));
    const std::vector<Stretch> stretches = readStretches(path, streamIndex, check, *like, stretching);
    PacketRuns runs;
    if (QString reason = runs.join(stretches); !reason.isEmpty())
        return fail(reason);
    if (stretches.front().paddingInside)
        return fail(QStringLiteral("its header counts fewer frames than follow it: the packets after their count play later "
                                   "than their timestamps say"));
    scan->packets = runs.keepPlaces(*like, originTicks, &scan->places);
    if (scan->places.isEmpty())
        return fail(QStringLiteral("it holds no packets"));
    scan->played = stretches.size() == 1 ? stretches.front().played.total()
                                         : playedFrom(path, streamIndex, scan->places.last(),
                                                      scan->packets - (scan->places.size() - 1) * kPacketsPerPlace);
    if (scan->played < 0)
        return fail(QStringLiteral("its packets could not be found again where reading from the start found them"));
    return scan;
}

// What is kept of the files read: the most recent ones, up to about 1.5 MB of packet places (some ten
// files of ninety minutes); the places of a file being cut are shared with its cut.
constexpr qsizetype kCachedScans = 32;
constexpr qsizetype kCachedScanPlaces = 1 << 16;

} // namespace

std::shared_ptr<const PacketScan> scannedPackets(const QString& path, int streamIndex, PacketCheck check, qint64 originTicks,
                                                 const ScanStretches& stretching)
{
    static FileResultCache<PacketScan> scans(kCachedScans, kCachedScanPlaces);
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1#%2#%3#%4#%5#%6")
                            .arg(info.absoluteFilePath())
                            .arg(streamIndex)
                            .arg(int(check))
                            .arg(originTicks)
                            .arg(stretching.bytes)
                            .arg(stretching.overlap);
    // One reading per file at a time: its length and its pieces ask together.
    return scans.get(key, info, [&] { return readPackets(path, streamIndex, check, originTicks, stretching); });
}

QString scanPackets(const QString& path, int streamIndex, PacketCheck check, qint64 originTicks, qint64 statedLength,
                    QList<PacketPlace>* places, const ScanStretches& stretching)
{
    places->clear();
    const std::shared_ptr<const PacketScan> scan = scannedPackets(path, streamIndex, check, originTicks, stretching);
    if (!scan->reason.isEmpty())
        return scan->reason;
    // Reading ends at the stated length; packets that play less would end it earlier than planned, and
    // packets that play more than their timestamps count (padding marked inside the track, where a
    // header that counts too few frames puts its end) are not where their timestamps put them.
    if (scan->played != statedLength)
        return QStringLiteral("its packets play %1 samples where it states %2").arg(scan->played).arg(statedLength);
    *places = scan->places;
    return {};
}

} // namespace platform::media_detail
