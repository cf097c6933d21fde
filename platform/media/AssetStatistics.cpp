// Packet counts and sizes of an asset's tracks.
#include "platform/media/Asset.h"

#include "platform/media/AssetPrivate.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QHash>

namespace platform {

using namespace media_detail;

namespace {

// A damaged file can make the demuxer fail again and again without moving on; this many failures in a
// row end the scan.
constexpr int kMaxConsecutiveReadErrors = 64;

// The sums for one stream, keyed by stream index in the functions below and copied to the tracks
// by loadPacketStatistics().
struct Counts {
    qint64 packets = 0;
    qint64 bytes = 0;
    qint64 durationTicks = 0; // in the track's natural timescale; only when the file was read
};

// The MPEG-4 index lists every sample with its size: no need to read the media data.
bool countFromIndex(AVFormatContext* fc, QHash<int, Counts>& counts)
{
    // Other containers are turned away here, which sends loadPacketStatistics() to
    // countByReading().
    if (!QByteArray(fc->iformat->name).startsWith("mov,mp4"))
        return false;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        AVStream* st = fc->streams[i];
        const int n = avformat_index_get_entries_count(st);
        Counts c;
        for (int k = 0; k < n; ++k) {
            const AVIndexEntry* e = avformat_index_get_entry(st, k);
            // Streams already counted stay in the hash, so the caller clears it before counting by
            // reading.
            if (!e)
                return false;
            ++c.packets;
            c.bytes += e->size;
        }
        counts.insert(int(i), c);
    }
    return true;
}

bool countByReading(AVFormatContext* fc, const QString& path, QHash<int, Counts>& counts, Error* error)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        setError(error, readError(path, QStringLiteral("Out of memory."), NSFileReadUnknownError, 0, AVERROR(ENOMEM)));
        return false;
    }
    int failures = 0;
    for (;;) {
        const int ret = av_read_frame(fc, packet.get());
        if (ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            // EAGAIN retries without counting as a failure. Invalid data is retried 63 times in a
            // row; the 64th failure ends the scan with an error, as does another error code at
            // once.
            if (ret == AVERROR(EAGAIN) || (ret == AVERROR_INVALIDDATA && ++failures < kMaxConsecutiveReadErrors))
                continue;
            setError(error, readError(path, QStringLiteral("The media data could not be read: %1.").arg(ffmpegErrorText(ret)),
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
            return false;
        }
        failures = 0;
        Counts& c = counts[packet->stream_index];
        ++c.packets;
        c.bytes += packet->size;
        if (packet->duration > 0) {
            const AVStream* st = fc->streams[packet->stream_index];
            const AVCodecParameters* par = st->codecpar;
            // A time base of 1/n keeps its own ticks. Otherwise the sample rate is the scale, or
            // 600 without one: 50 ticks of 1001/30000 s become 1001 ticks of 1/600 s.
            const int scale = st->time_base.num == 1 ? st->time_base.den : (par->sample_rate > 0 ? par->sample_rate : 600);
            c.durationTicks += rescale(packet->duration, st->time_base.num, st->time_base.den, 1, scale);
        }
        // The packet is reused, so its reference to the data must be dropped before the next read.
        av_packet_unref(packet.get());
    }
}

} // namespace

bool Asset::loadPacketStatistics(Error* error)
{
    resetError(error);
    if (d->statisticsLoaded)
        return true;
    InputFormatContextPtr fc = openInput(d->path, error);
    if (!fc)
        return false;
    QHash<int, Counts> counts;
    if (!countFromIndex(fc.get(), counts)) {
        counts.clear();
        if (!countByReading(fc.get(), d->path, counts, error))
            return false;
    }
    for (AssetTrack& t : d->tracks) {
        // A track whose stream yielded no packets gets zeros here.
        const Counts c = counts.value(t.streamIndex);
        t.packetCount = c.packets;
        t.totalSampleDataLength = c.bytes;
        // Counting from the index leaves this at zero, so only a read file records a measured
        // duration.
        if (c.durationTicks > 0)
            d->measuredDurationTicks.insert(t.streamIndex, c.durationTicks);
        const double seconds = t.timeRange.duration.seconds();
        // Fills in a rate only where none is known: 480000 bytes over 30 seconds give 128000 bits
        // per second.
        if (t.estimatedDataRate <= 0 && seconds > 0)
            t.estimatedDataRate = double(c.bytes) * 8.0 / seconds;
    }
    // Set last, so that a failed load is tried again on the next call.
    d->statisticsLoaded = true;
    return true;
}

// Loads the statistics on first use. The error is dropped, so a failed load also gives 0.
quint64 Asset::totalSampleDataLength()
{
    if (!loadPacketStatistics(nullptr))
        return 0;
    quint64 sum = 0;
    for (const AssetTrack& t : d->tracks)
        sum += quint64(qMax<qint64>(0, t.totalSampleDataLength));
    return sum;
}

} // namespace platform
