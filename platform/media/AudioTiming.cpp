#include "platform/media/AudioTiming.h"

#include "platform/core/FileStamp.h"
#include "platform/media/AudioPacketScan.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <mutex>

namespace platform::media_detail {

namespace {

// libavcodec's MP3 decoder puts out 528 + 1 samples of its own delay before the encoder's first sample;
// LAME's delay and padding figures count without it.
constexpr qint64 kMp3DecoderDelay = 529;

struct LameTag {
    bool found = false;
    qint64 delay = 0; // libavformat skips it (plus the decoder's delay) by the stream's start time
    qint64 padding = 0;
    // Of the Xing/Info frame, found with or without the tag: where it starts and the byte count it gives
    // of the audio (-1 without).
    qint64 headerAt = -1;
    qint64 bytes = -1;
};

// The encoder delay and padding of an MP3's LAME tag (also written by libavformat as "Lavf"/"Lavc"):
// the Xing/Info frame that starts the audio carries them after the optional frame count, byte count,
// table of contents and quality fields.
LameTag readLameTag(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray head = file.read(10);
    qint64 offset = 0;
    // ID3v2: "ID3", version, flags, then a 28-bit synchsafe size; a footer adds 10 bytes.
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto b = reinterpret_cast<const uchar*>(head.constData());
        offset = 10 + ((qint64(b[6] & 0x7F) << 21) | (qint64(b[7] & 0x7F) << 14) | (qint64(b[8] & 0x7F) << 7) | (b[9] & 0x7F));
        if (b[5] & 0x10)
            offset += 10;
    }
    if (!file.seek(offset))
        return {};
    const QByteArray data = file.read(8192);
    const auto* d = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype i = 0; i + 4 <= data.size(); ++i) {
        // ISO/IEC 11172-3 2.4.1.3: frame sync, then version, layer III, and the channel mode.
        if (d[i] != 0xFF || (d[i + 1] & 0xE0) != 0xE0 || ((d[i + 1] >> 1) & 3) != 1)
            continue;
        const bool mpeg1 = ((d[i + 1] >> 3) & 3) == 3;
        const bool mono = (d[i + 3] >> 6) == 3;
        const qsizetype tag = i + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
        if (tag + 8 > data.size() || (data.mid(tag, 4) != "Xing" && data.mid(tag, 4) != "Info"))
            return {};
        LameTag header;
        header.headerAt = offset + i;
        const quint32 flags = qFromBigEndian<quint32>(d + tag + 4);
        const qsizetype bytesAt = tag + 8 + (flags & 1 ? 4 : 0);
        if ((flags & 2) && bytesAt + 4 <= data.size())
            header.bytes = qFromBigEndian<quint32>(d + bytesAt);
        qsizetype p = tag + 8;
        p += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        // 9 bytes of encoder version, 12 of other fields, then delay and padding as two 12-bit numbers.
        if (p + 24 > data.size())
            return header;
        const QByteArray version = data.mid(p, 4);
        if (version != "LAME" && version != "Lavf" && version != "Lavc")
            return header;
        const quint32 v = (quint32(d[p + 21]) << 16) | (quint32(d[p + 22]) << 8) | d[p + 23];
        header.found = true;
        header.delay = qint64(v >> 12);
        header.padding = qint64(v & 0xFFF);
        return header;
    }
    return {};
}

// The length in bytes that a RIFF/WAVE file's "data" chunk states; -1 when it states none (streamed
// files write 0 or 0xFFFFFFFF). libavformat takes the smaller of it and what the file holds.
qint64 readWavDataSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return -1;
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return -1;
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("data"))
            return size == 0 || size == 0xFFFFFFFFu ? -1 : qint64(size);
        if (!file.seek(file.pos() + size + (size & 1)))
            return -1;
    }
    return -1;
}

// RFC 3533 6: the CRC-32 of an Ogg page (polynomial 0x04C11DB7, not reflected, initial value 0), computed
// with the page's own checksum field taken as zero.
quint32 oggPageChecksum(const uchar* page, qsizetype length)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const uchar byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// Whether an Ogg file ends with its last page: whole, intact and flagged end of stream (RFC 3533 6:
// capture pattern "OggS", version 0, header type bit 2 = last page, 27 header bytes with the segment count
// last, then the segment table and the body). A file cut short ends inside a page or after one that
// does not say it is the last.
bool oggEndsWithItsLastPage(const QString& path)
{
    constexpr qint64 kLargestPage = 27 + 255 + 255 * 255;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = file.size();
    const qint64 from = qMax<qint64>(0, size - 2 * kLargestPage);
    if (!file.seek(from))
        return true;
    const QByteArray tail = file.read(size - from);
    const auto* d = reinterpret_cast<const uchar*>(tail.constData());
    for (qsizetype at = tail.lastIndexOf("OggS"); at >= 0; at = at > 0 ? tail.lastIndexOf("OggS", at - 1) : -1) {
        if (at + 27 > tail.size())
            return false; // a header cut off
        if (d[at + 4] != 0)
            continue;
        const int segments = d[at + 26];
        if (at + 27 + segments > tail.size())
            return false;
        qsizetype body = 0;
        for (int i = 0; i < segments; ++i)
            body += d[at + 27 + i];
        const qsizetype length = 27 + segments + body;
        if (at + length > tail.size())
            return false; // a body cut off
        if (oggPageChecksum(d + at, length) != qFromLittleEndian<quint32>(d + at + 22))
            continue; // the pattern inside a body, or a damaged page: the page before it tells
        return (d[at + 5] & 0x04) != 0;
    }
    return true; // no page found: nothing to say
}

// The "iTunSMPB" comment of iTunes-style AAC files: " 00000000 DELAY PADDING COUNT ..." in hexadecimal.
bool readITunSMPB(const AVFormatContext* fc, const AVStream* st, qint64* delay, qint64* padding, qint64* count)
{
    const AVDictionaryEntry* e = av_dict_get(fc->metadata, "iTunSMPB", nullptr, 0);
    if (!e)
        e = av_dict_get(st->metadata, "iTunSMPB", nullptr, 0);
    if (!e)
        return false;
    const QStringList fields = QString::fromLatin1(e->value).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    *delay = fields.at(1).toLongLong(&ok1, 16);
    *padding = fields.at(2).toLongLong(&ok2, 16);
    *count = fields.at(3).toLongLong(&ok3, 16);
    return ok1 && ok2 && ok3 && *count > 0 && *delay >= 0 && *padding >= 0;
}

// Whether an MP3 whose header counts its frames could hold that many: a layer III frame takes at least
// 24 bytes (ISO/IEC 11172-3 2.4.2.3 and its half rates: 72 bytes per kbit/s at 8 kbit/s and 24 kHz), so
// a header that counts more frames than the file has bytes is far off whatever became of the file (one
// cut short holds fewer frames, and is read as damaged). Why not, or an empty text.
QString impossibleMp3Length(const QString& path, const AVCodecParameters* par, qint64 statedSamples)
{
    const int rate = par->sample_rate;
    if (rate <= 0 || par->frame_size <= 0 || statedSamples <= 0)
        return {};
    const qint64 frames = statedSamples / par->frame_size;
    const qint64 bytes = QFileInfo(path).size();
    if (frames <= bytes)
        return {};
    return QStringLiteral("Its header states a length of %1 hours, more than its %2 bytes can hold: that length cannot be right.")
        .arg(QString::number(double(statedSamples) / rate / 3600.0, 'f', 1), QString::number(bytes));
}

// Whether an MP3 may hold more frames than its header counts (a count changed by hand or by a tool, a
// file joined to another without a new header): more audio bytes follow its header than the byte count
// it gives, or than its frames could fill at the highest bit rate. Only such a file has its packets
// counted when it is opened; the build counts every one's.
bool mayHoldMoreThanItsHeaderCounts(const QString& path, const AVCodecParameters* par, qint64 statedSamples, const LameTag& header)
{
    const int rate = par->sample_rate;
    if (rate <= 0 || par->frame_size <= 0 || header.headerAt < 0)
        return false;
    // Tags after the audio (ID3v1, APE, Lyrics3) are a few kilobytes; a cover in one may be more, and
    // costs one count.
    constexpr qint64 kTagRoom = 16 << 10;
    const qint64 audioBytes = QFileInfo(path).size() - header.headerAt;
    const bool mpeg1 = rate >= 32000;
    const qint64 largestFrame = (mpeg1 ? 144 * 320000 : 72 * 160000) / rate + 1;
    const qint64 frames = statedSamples / par->frame_size;
    return audioBytes > (frames + 1) * largestFrame + kTagRoom || (header.bytes > 0 && audioBytes > header.bytes + kTagRoom);
}

// Counts the played samples of a stream by reading its packets without decoding: their durations less
// what the demuxer marks to be skipped at the start and discarded at the end.
qint64 countPlayedSamples(const QString& path, int streamIndex)
{
    notePacketReading(path);
    InputFormatContextPtr fc = openInput(path, nullptr);
    if (!fc || streamIndex >= int(fc->nb_streams))
        return -1;
    const AVStream* st = fc->streams[streamIndex];
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        fc->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const int rate = st->codecpar->sample_rate;
    PacketPtr packet(av_packet_alloc());
    if (!packet || rate <= 0)
        return -1;
    PlayedSamples samples;
    while (readNextPacket(fc.get(), packet.get()) == 0) {
        if (packet->stream_index == streamIndex)
            samples.add(st, packet.get());
        av_packet_unref(packet.get());
    }
    return samples.total();
}

// A count of an MP3's packets that finds more than its header states: the file plays what they hold,
// and its header's figure is kept beside it.
void takeCountedFrames(AudioTiming& t, qint64 counted)
{
    if (t.impossibleLength.isEmpty() && counted > t.frames) {
        t.statedFrames = qMax<qint64>(0, t.frames);
        t.frames = counted;
    }
}

// A header whose count the file cannot hold is set aside as one that counts too few: the file plays what
// its packets hold. Only a file without a packet that plays is refused, for why its header cannot be right.
void setAsideImpossibleCount(AudioTiming& t, qint64 counted, const QString& why)
{
    if (counted <= 0) {
        t.impossibleLength = why;
        return;
    }
    t.statedFrames = qMax<qint64>(0, t.frames);
    t.frames = counted;
}

struct CacheEntry {
    FileStamp stamp;
    AudioTiming timing;
    bool measured = false;  // what a length needs of reading the packets was done
    qint64 heldFrames = -2; // an MP3's played samples as its packets count them; -2 until counted
    bool countable = false; // an MP3 whose header counts its frames: a count of its packets is its length
};

std::mutex cacheMutex;
QHash<QString, CacheEntry>& cache()
{
    static QHash<QString, CacheEntry> entries;
    return entries;
}

QString cacheKey(const QFileInfo& info, const AVStream* st)
{
    return QStringLiteral("%1#%2").arg(info.absoluteFilePath()).arg(st->index);
}

// The samples an MP3's packets play, read through once: in stretches on several threads, whose places
// the cutting of the file into pieces takes up (scannedPackets). Where those cannot be followed, or where
// the file holds more packets than its header counts (the demuxer then marks padding inside the track,
// which the count of the stretches does not see), packet by packet.
qint64 countMp3Samples(const QString& path, const AVStream* st)
{
    const qint64 originTicks = st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
    const int frameSize = st->codecpar->frame_size;
    const qint64 headerPackets = st->duration != AV_NOPTS_VALUE && frameSize > 0
        ? rescale(st->duration, st->time_base.num, st->time_base.den, 1, st->codecpar->sample_rate) / frameSize
        : -1;
    const std::shared_ptr<const PacketScan> scan = scannedPackets(path, st->index, PacketCheck::Mp3, originTicks);
    if (scan->reason.isEmpty() && scan->played >= 0 && scan->packets <= headerPackets)
        return scan->played;
    return countPlayedSamples(path, st->index);
}

// The packets of an MP3 whose header counts its frames, counted once for an unchanged file.
qint64 countedMp3Frames(const QString& path, const AVStream* st)
{
    const QFileInfo info(path);
    const QString key = cacheKey(info, st);
    const FileStamp stamp = FileStamp::of(path);
    const auto current = [&](const CacheEntry& entry) { return stamp.valid && entry.stamp == stamp; };
    {
        std::lock_guard lock(cacheMutex);
        const auto it = cache().constFind(key);
        if (it != cache().cend() && current(*it) && it->heldFrames > -2)
            return it->heldFrames;
    }
    const qint64 counted = countMp3Samples(path, st);
    std::lock_guard lock(cacheMutex);
    const auto it = cache().find(key);
    if (it != cache().end() && current(*it)) {
        it->heldFrames = counted;
        // Whatever opens the file from now on reads it as long as it plays.
        if (it->countable)
            takeCountedFrames(it->timing, counted);
    }
    return counted;
}

// What reading an MP3's timing did beside filling it in (audioTimingOf).
struct Mp3Reading {
    qint64 counted = -2; // its packets counted here
    bool measured = true;
    bool countable = false; // an MP3 whose header counts its frames
};

// The timing of an MP3 whose header states `stated` samples, the first `startSamples` of them its delay.
Mp3Reading readMp3Timing(AudioTiming& t, const AVFormatContext* fc, const AVStream* st, const QString& path, qint64 stated,
                         qint64 startSamples, bool measureEstimated)
{
    // The demuxer counts every frame and starts after the delay; the padding is ours to remove.
    const LameTag lame = readLameTag(path);
    t.frames = stated - startSamples;
    t.priming = startSamples;
    if (lame.found) {
        t.padding = qMax<qint64>(0, lame.padding - kMp3DecoderDelay);
        t.frames -= t.padding;
    }
    Mp3Reading reading;
    if (QByteArray(fc->iformat->name) != "mp3")
        return reading;
    reading.countable = true;
    // Reading goes on past the frames a header counts, and so do players: a file that holds more plays
    // as long as its packets do. (One that holds fewer is the reader's to notice, and the build counts
    // every one's packets.) A length thousands of hours long is no length to open a file with, even for
    // a glance.
    const QString impossible = impossibleMp3Length(path, st->codecpar, stated);
    reading.measured = measureEstimated || !impossible.isEmpty();
    if (!impossible.isEmpty()) {
        reading.counted = countMp3Samples(path, st);
        setAsideImpossibleCount(t, reading.counted, impossible);
    } else if (measureEstimated && mayHoldMoreThanItsHeaderCounts(path, st->codecpar, stated, lame)) {
        reading.counted = countMp3Samples(path, st);
        takeCountedFrames(t, reading.counted);
    }
    return reading;
}

std::mutex observerMutex;
std::function<void(const QString&)>& packetReadingObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

} // namespace

void setPacketReadingObserver(std::function<void(const QString& path)> observer)
{
    std::lock_guard lock(observerMutex);
    packetReadingObserver() = std::move(observer);
}

void notePacketReading(const QString& path)
{
    std::lock_guard lock(observerMutex);
    if (packetReadingObserver())
        packetReadingObserver()(path);
}

qint64 PlayedSamples::add(const AVStream* st, const AVPacket* packet)
{
    qint64 length = packet->duration > 0 ? rescale(packet->duration, st->time_base.num, st->time_base.den, 1, st->codecpar->sample_rate)
                                         : st->codecpar->frame_size;
    qint64 padding = 0;
    size_t size = 0;
    if (const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size); side && size >= 8) {
        m_skip = qFromLittleEndian<quint32>(side);
        padding = qFromLittleEndian<quint32>(side + 4);
    }
    if (length <= m_skip) {
        m_skip -= length;
        return 0;
    }
    length -= m_skip;
    m_skip = 0;
    if (padding > length)
        padding = 0;
    m_total += length - padding;
    return padding;
}

AudioTiming audioTimingOf(const AVFormatContext* fc, const AVStream* st, const QString& path, bool measureEstimated)
{
    const QFileInfo info(path);
    const QString key = cacheKey(info, st);
    // Taken before the file is read: a change made while it is read shows as a change later.
    const FileStamp stamp = FileStamp::of(path);
    {
        std::lock_guard lock(cacheMutex);
        const auto it = cache().constFind(key);
        if (it != cache().cend() && stamp.valid && it->stamp == stamp && (it->measured || !measureEstimated))
            return it->timing;
    }

    AudioTiming t;
    const AVCodecParameters* par = st->codecpar;
    const int rate = par->sample_rate;
    if (rate <= 0)
        return t;
    const auto toSamples = [&](qint64 ticks) { return rescale(ticks, st->time_base.num, st->time_base.den, 1, rate); };
    const qint64 start = st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
    t.originTicks = start;
    const bool estimated = fc->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    const bool known = st->duration != AV_NOPTS_VALUE && st->duration > 0;
    const qint64 stated = known ? toSamples(st->duration) : -1;

    qint64 counted = -2; // an MP3's packets counted here
    bool measured = true;
    bool countable = false;
    const qint64 promisedWav = QByteArray(fc->iformat->name) == "wav" && par->block_align > 0 ? readWavDataSize(path) : -1;
    if (promisedWav > 0) {
        // The header's promise (libavformat states what the file holds), so that a file cut short is
        // noticed when its audio runs out early.
        t.frames = qMax(stated, promisedWav / par->block_align);
    } else if (estimated || !known) {
        if (measureEstimated)
            t.frames = countPlayedSamples(path, st->index);
        measured = measureEstimated;
    } else if (par->codec_id == AV_CODEC_ID_MP3) {
        const Mp3Reading mp3 = readMp3Timing(t, fc, st, path, stated, toSamples(start), measureEstimated);
        counted = mp3.counted;
        measured = mp3.measured;
        countable = mp3.countable;
    } else {
        // Containers count their duration from the first timestamp; the priming they mark for the
        // decoder to skip (Opus pre-skip) is not played.
        t.frames = stated - qMax(0, par->initial_padding);
        t.priming = qMax(0, par->initial_padding);
        qint64 delay = 0, padding = 0, count = 0;
        // Without an edit list the demuxer counts the priming and padding that iTunSMPB names.
        if (par->codec_id == AV_CODEC_ID_AAC && readITunSMPB(fc, st, &delay, &padding, &count) && stated >= count + delay) {
            t.originTicks = start + rescale(delay, 1, rate, st->time_base.num, st->time_base.den);
            t.frames = count;
            t.primingBeforeOrigin = true;
            t.priming = delay;
            t.padding = padding;
        }
    }
    if (t.frames < -1)
        t.frames = 0;
    t.cutShort = QByteArray(fc->iformat->name) == "ogg" && !oggEndsWithItsLastPage(path);
    std::lock_guard lock(cacheMutex);
    CacheEntry& entry = cache()[key];
    if (entry.stamp != stamp)
        entry.heldFrames = -2;
    if (counted > -2)
        entry.heldFrames = counted;
    // Counted before (a build counts every MP3's packets): what a header states is passed over as then.
    if (countable && entry.heldFrames >= 0)
        takeCountedFrames(t, entry.heldFrames);
    entry.stamp = stamp;
    entry.timing = t;
    entry.measured = measured;
    entry.countable = countable;
    return t;
}

qint64 heldFramesOf(const AVFormatContext* fc, const AVStream* st, const QString& path, qint64 stated)
{
    const AVCodecParameters* par = st->codecpar;
    if (stated <= 0 || par->sample_rate <= 0)
        return -1;
    const QByteArray demuxer(fc->iformat->name);
    qint64 held = -1;
    if (demuxer == "wav" && st->duration != AV_NOPTS_VALUE && st->duration > 0)
        held = rescale(st->duration, st->time_base.num, st->time_base.den, 1, par->sample_rate); // what libavformat finds
    else if (demuxer == "mp3" && par->codec_id == AV_CODEC_ID_MP3 && fc->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        held = countedMp3Frames(path, st); // a length estimated from the bit rate was counted at opening
    return held >= 0 && held != stated ? held : -1;
}

} // namespace platform::media_detail
