// The movie header of a written file: 'moov' with one 'trak' per input (ISO/IEC 14496-12 8.2 to 8.7,
// with the QuickTime media headers for text).
#include "platform/media/Mp4Boxes.h"
#include "platform/media/Mp4WriterTrack.h"

#include <algorithm>
#include <limits>

namespace platform::mp4writer {

namespace {

constexpr quint64 kMax32 = std::numeric_limits<quint32>::max();

using MediaType = Mp4WriterInput::MediaType;

quint32 averageBitrate(const Track& t)
{
    if (t.mediaDuration <= 0)
        return 0;
    return quint32(std::min<quint64>(kMax32, quint64(__int128(t.totalBytes) * 8 * t.timescale / t.mediaDuration)));
}

// Packets in one second, the window of the peak bitrate; 0 where it has no meaning.
size_t packetsPerSecond(const Track& t)
{
    if (t.framesPerPacket <= 0 || t.timescale <= 0)
        return 0;
    return size_t(std::max<qint64>(1, (t.timescale + t.framesPerPacket / 2) / t.framesPerPacket));
}

// The most bits in any one second, measured over windows of whole packets.
quint32 maximumBitrate(const Track& t)
{
    const size_t window = packetsPerSecond(t);
    if (t.sizes.count() == 0 || window == 0)
        return 0;
    const quint64 frames = std::min<quint64>(window, t.sizes.count()) * quint64(t.framesPerPacket);
    return quint32(std::min<quint64>(kMax32, t.busiestBytes * 8 * quint64(t.timescale) / frames));
}

void movieHeader(Mp4BoxWriter& w, const Movie& m, qint64 duration, quint32 nextTrackID)
{
    const bool wide = quint64(duration) > kMax32 || m.creationTime > kMax32;
    w.beginFull("mvhd", wide ? 1 : 0, 0); // ISO/IEC 14496-12 8.2.2
    if (wide) {
        w.u64(m.creationTime);
        w.u64(m.creationTime);
        w.u32(quint32(m.timescale));
        w.u64(quint64(duration));
    } else {
        w.u32(quint32(m.creationTime));
        w.u32(quint32(m.creationTime));
        w.u32(quint32(m.timescale));
        w.u32(quint32(duration));
    }
    w.u32(0x00010000); // rate 1.0
    w.u16(0x0100);     // volume 1.0
    w.zeros(10);       // reserved
    w.unityMatrix();
    w.zeros(24);       // pre_defined
    w.u32(nextTrackID);
    w.end();
}

void trackHeader(Mp4BoxWriter& w, const Movie& m, const Track& t, qint64 duration)
{
    // ISO/IEC 14496-12 8.3.2: tkhd flags, bit 0 = track enabled, bit 1 = track in movie; a disabled
    // track (a chapter list) is not presented.
    const quint32 flags = t.enabled ? 0x000003 : 0x000000;
    const bool wide = quint64(duration) > kMax32 || m.creationTime > kMax32;
    w.beginFull("tkhd", wide ? 1 : 0, flags);
    if (wide) {
        w.u64(m.creationTime);
        w.u64(m.creationTime);
        w.u32(t.trackID);
        w.u32(0);
        w.u64(quint64(duration));
    } else {
        w.u32(quint32(m.creationTime));
        w.u32(quint32(m.creationTime));
        w.u32(t.trackID);
        w.u32(0);
        w.u32(quint32(duration));
    }
    w.zeros(8);                                       // reserved
    w.u16(0);                                         // layer
    w.u16(0);                                         // alternate_group
    w.u16(t.type == MediaType::Audio ? 0x0100 : 0);   // volume: 1.0 for audio
    w.u16(0);                                         // reserved
    w.unityMatrix();
    w.u32(quint32(t.width) << 16);                    // width, 16.16
    w.u32(quint32(t.height) << 16);                   // height, 16.16
    w.end();
}

void trackReferences(Mp4BoxWriter& w, const Track& t)
{
    if (t.references.isEmpty())
        return;
    // ISO/IEC 14496-12 8.3.3: one box per reference type, listing the referenced track IDs.
    QList<QByteArray> types;
    for (const auto& r : t.references)
        if (!types.contains(r.first))
            types.append(r.first);
    w.begin("tref");
    for (const QByteArray& type : types) {
        w.begin(type.constData());
        for (const auto& r : t.references)
            if (r.first == type)
                w.u32(r.second);
        w.end();
    }
    w.end();
}

void editList(Mp4BoxWriter& w, const Track& t)
{
    if (!t.hasEditList || t.edits.isEmpty())
        return;
    bool wide = false;
    for (const Mp4Edit& e : t.edits)
        wide = wide || quint64(e.segmentDuration) > kMax32 || e.mediaTime > qint64(std::numeric_limits<qint32>::max());
    w.begin("edts"); // ISO/IEC 14496-12 8.6.5
    w.beginFull("elst", wide ? 1 : 0, 0); // 8.6.6
    w.u32(quint32(t.edits.size()));
    for (const Mp4Edit& e : t.edits) {
        if (wide) {
            w.u64(quint64(e.segmentDuration));
            w.u64(quint64(e.mediaTime));
        } else {
            w.u32(quint32(e.segmentDuration));
            w.i32(qint32(e.mediaTime)); // -1: an empty edit
        }
        w.u16(1); // media_rate_integer
        w.u16(0); // media_rate_fraction
    }
    w.end();
    w.end();
}

void mediaHeader(Mp4BoxWriter& w, const Movie& m, const Track& t)
{
    const bool wide = quint64(t.mediaDuration) > kMax32 || m.creationTime > kMax32;
    w.beginFull("mdhd", wide ? 1 : 0, 0); // ISO/IEC 14496-12 8.4.2
    if (wide) {
        w.u64(m.creationTime);
        w.u64(m.creationTime);
        w.u32(quint32(t.timescale));
        w.u64(quint64(t.mediaDuration));
    } else {
        w.u32(quint32(m.creationTime));
        w.u32(quint32(m.creationTime));
        w.u32(quint32(t.timescale));
        w.u32(quint32(t.mediaDuration));
    }
    w.u16(Mp4Boxes::packedLanguage(t.language)); // pad bit 0, three 5-bit letters
    w.u16(0);                                    // pre_defined
    w.end();
}

void handler(Mp4BoxWriter& w, const Track& t)
{
    const char* type = t.type == MediaType::Audio ? "soun" : t.type == MediaType::Video ? "vide" : "text";
    const QByteArray name = t.type == MediaType::Audio ? "SoundHandler"
                            : t.type == MediaType::Video ? "VideoHandler" : "TextHandler";
    w.beginFull("hdlr", 0, 0); // ISO/IEC 14496-12 8.4.3
    w.u32(0);                  // pre_defined
    w.fourcc(type);            // handler_type
    w.zeros(12);               // reserved
    w.bytes(name);
    w.u8(0);                   // name, null-terminated UTF-8
    w.end();
}

void mediaInformationHeader(Mp4BoxWriter& w, const Track& t)
{
    switch (t.type) {
    case MediaType::Audio:
        w.beginFull("smhd", 0, 0); // ISO/IEC 14496-12 12.2.2: balance 0, reserved
        w.u16(0);
        w.u16(0);
        w.end();
        break;
    case MediaType::Video:
        w.beginFull("vmhd", 0, 1); // ISO/IEC 14496-12 12.1.2: flags 1, graphicsmode copy, opcolor 0
        w.u16(0);
        w.zeros(6);
        w.end();
        break;
    case MediaType::Text:
        // QuickTime base media information header with the text media information.
        w.begin("gmhd");
        w.beginFull("gmin", 0, 0);
        w.u16(0x0040);                  // graphics mode: dither copy
        w.u16(0x8000);                  // opcolor
        w.u16(0x8000);
        w.u16(0x8000);
        w.u16(0);                       // balance
        w.u16(0);                       // reserved
        w.end();
        w.begin("text");
        w.unityMatrix();
        w.end();
        w.end();
        break;
    }
}

void dataInformation(Mp4BoxWriter& w)
{
    w.begin("dinf"); // ISO/IEC 14496-12 8.7.1
    w.beginFull("dref", 0, 0);
    w.u32(1);
    w.beginFull("url ", 0, 1); // flags 1: the media data is in this file
    w.end();
    w.end();
    w.end();
}

void sampleTable(Mp4BoxWriter& w, const Track& t, quint64 dataOffset, MovieBox& movie)
{
    w.begin("stbl"); // ISO/IEC 14496-12 8.5.1

    w.beginFull("stsd", 0, 0); // 8.5.2
    w.u32(1);
    if (t.type == MediaType::Audio) {
        const QByteArray esds = Mp4Boxes::elementaryStreamDescriptor(t.audioSpecificConfig, t.maxSize,
                                                                     maximumBitrate(t), averageBitrate(t));
        w.bytes(Mp4Boxes::mp4aSampleEntry(t.channels, t.sampleRate, esds));
    } else {
        w.bytes(t.sampleEntry);
    }
    w.end();

    w.beginFull("stts", 0, 0); // 8.6.1.2: runs of equal sample durations
    w.u32(quint32(t.timeToSample.size()));
    for (const auto& run : t.timeToSample) {
        w.u32(run.first);
        w.u32(run.second);
    }
    w.end();

    w.beginFull("stsc", 0, 0); // 8.7.4: runs of chunks with the same sample count
    std::vector<QPair<quint32, quint32>> runs; // (first chunk, samples per chunk)
    for (size_t i = 0; i < t.chunks.size(); ++i)
        if (runs.empty() || runs.back().second != t.chunks[i].samples)
            runs.emplace_back(quint32(i + 1), t.chunks[i].samples);
    w.u32(quint32(runs.size()));
    for (const auto& r : runs) {
        w.u32(r.first);
        w.u32(r.second);
        w.u32(1); // sample_description_index
    }
    w.end();

    w.beginFull("stsz", 0, 0); // 8.7.3.2: one size for all, or a table
    const bool uniform = t.sizes.uniform();
    w.u32(uniform ? t.sizes.first() : 0);
    w.u32(quint32(t.sizes.count()));
    if (!uniform && t.sizes.count() > 0) {
        // A million entries for a long book: written straight into the file instead.
        movie.sizeTables.emplace_back(w.size(), &t);
        w.gap(4 * t.sizes.count());
    }
    w.end();

    // 8.7.5: 32-bit chunk offsets where they fit, 'co64' beyond.
    w.beginFull(t.useCo64 ? "co64" : "stco", 0, 0);
    w.u32(quint32(t.chunks.size()));
    for (const Chunk& c : t.chunks) {
        if (t.useCo64)
            w.u64(dataOffset + c.offset);
        else
            w.u32(quint32(dataOffset + c.offset));
    }
    w.end();

    w.end();
}

} // namespace

bool Track::addSample(quint32 size, quint32 delta)
{
    if (!sizes.append(size))
        return false;
    if (const size_t window = packetsPerSecond(*this)) {
        if (recentSizes.empty())
            recentSizes.resize(window);
        quint32& oldest = recentSizes[size_t((sizes.count() - 1) % window)];
        recentBytes = recentBytes - oldest + size;
        oldest = size;
        busiestBytes = std::max(busiestBytes, recentBytes);
    }
    if (!timeToSample.empty() && timeToSample.back().second == delta)
        ++timeToSample.back().first;
    else
        timeToSample.emplace_back(1u, delta);
    mediaDuration += delta;
    totalBytes += size;
    maxSize = std::max(maxSize, size);
    return true;
}

qint64 trackDurationInMovie(const Track& t, qint32 movieTimescale)
{
    if (t.hasEditList && !t.edits.isEmpty()) {
        qint64 sum = 0;
        for (const Mp4Edit& e : t.edits)
            sum += e.segmentDuration;
        return sum;
    }
    if (t.timescale <= 0)
        return 0;
    return qint64((__int128(t.mediaDuration) * movieTimescale + t.timescale / 2) / t.timescale);
}

namespace {

// The end of the media an edited track plays, in the movie timescale rounded up; 0 without edits.
qint64 mediaEndInMovie(const Track& t, qint32 movieTimescale)
{
    if (!t.hasEditList || t.timescale <= 0 || movieTimescale <= 0)
        return 0;
    __int128 end = 0; // in the media timescale
    for (const Mp4Edit& e : t.edits) {
        if (e.mediaTime < 0)
            continue; // an empty edit plays no media
        end = std::max(end, __int128(e.mediaTime) + __int128(e.segmentDuration) * t.timescale / movieTimescale);
    }
    return qint64((end * movieTimescale + t.timescale - 1) / t.timescale);
}

} // namespace

MovieBox movieBox(const Movie& m, const std::vector<Track*>& tracks, quint64 dataOffset)
{
    qint64 movieDuration = 0;
    quint32 maxID = 0;
    for (const Track* t : tracks) {
        movieDuration = std::max(movieDuration, trackDurationInMovie(*t, m.timescale));
        maxID = std::max(maxID, t->trackID);
    }
    // GStreamer's demuxer (1.22, Debian 12) ends a track at the first sample whose media time reaches the
    // movie's duration, without taking off the edit's media start: an edit that skips the encoder's priming
    // would lose as much at the end. The movie therefore lasts at least to each edit's end in media time,
    // which players that follow the edit list hear as a few milliseconds of silence after the last track.
    for (const Track* t : tracks)
        movieDuration = std::max(movieDuration, mediaEndInMovie(*t, m.timescale));
    MovieBox movie;
    Mp4BoxWriter w;
    w.begin("moov"); // ISO/IEC 14496-12 8.2.1
    movieHeader(w, m, movieDuration, maxID + 1);
    for (const Track* t : tracks) {
        w.begin("trak"); // 8.3.1
        trackHeader(w, m, *t, trackDurationInMovie(*t, m.timescale));
        trackReferences(w, *t);
        editList(w, *t);
        w.begin("mdia"); // 8.4.1
        mediaHeader(w, m, *t);
        handler(w, *t);
        if (!t->extendedLanguage.isEmpty()) {
            w.beginFull("elng", 0, 0); // 8.4.6: extended language tag, null-terminated
            w.bytes(t->extendedLanguage.toUtf8());
            w.u8(0);
            w.end();
        }
        w.begin("minf"); // 8.4.4
        mediaInformationHeader(w, *t);
        dataInformation(w);
        sampleTable(w, *t, dataOffset, movie);
        w.end();
        w.end();
        w.end();
    }
    w.bytes(m.userData);
    w.end();
    movie.size = quint64(w.size()) + w.gapBytes();
    movie.bytes = w.take();
    return movie;
}

} // namespace platform::mp4writer
