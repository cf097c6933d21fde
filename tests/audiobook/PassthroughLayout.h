#pragma once
// How players hear an MPEG-4 file whose AAC was copied unchanged from several pieces: the track's
// layout read with the tests' own box reader, and the first audio track decoded whole by GStreamer
// (gst-launch-1.0 … qtdemux ! decodebin) and by ffmpeg, checked against it.
#include "support/Ffprobe.h"
#include "support/Gstreamer.h"
#include "support/Mp4BoxReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace PassthroughLayout {

constexpr qint64 kPacketFrames = 1024; // of AAC-LC

struct Edit {
    qint64 duration = 0; // movie ticks
    qint64 mediaTime = 0;
};

// The first track's edit list, timescales and sample table, as the file stores them.
struct Track {
    quint32 movieTimescale = 0;
    quint32 mediaTimescale = 0;
    QList<Edit> edits;
    qint64 tableFrames = 0; // the sample table's length: every packet's duration added up
};

inline std::optional<Track> readTrack(const QString& path)
{
    const std::optional<Mp4Box> file = Mp4BoxReader::readFile(path);
    if (!file)
        return std::nullopt;
    const Mp4Box* mvhd = file->find(QStringLiteral("moov/mvhd"));
    const Mp4Box* mdhd = file->find(QStringLiteral("moov/trak[0]/mdia/mdhd"));
    const Mp4Box* stts = file->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stts"));
    if (!mvhd || !mdhd || !stts || mvhd->version() != 0 || mdhd->version() != 0)
        return std::nullopt;
    Track t;
    t.movieTimescale = mvhd->u32(12);
    t.mediaTimescale = mdhd->u32(12);
    // ISO/IEC 14496-12 8.6.1.2: entry_count, then sample_count and sample_delta per entry.
    for (quint32 i = 0; i < stts->u32(4); ++i)
        t.tableFrames += qint64(stts->u32(8 + 8 * int(i))) * stts->u32(12 + 8 * int(i));
    // 8.6.6: entry_count, then segment_duration, media_time and the rate per entry (version 0).
    if (const Mp4Box* elst = file->find(QStringLiteral("moov/trak[0]/edts/elst")))
        for (quint32 i = 0; i < elst->u32(4); ++i)
            t.edits.append({elst->u32(8 + 12 * int(i)), qint32(elst->u32(12 + 12 * int(i)))});
    return t;
}

// The file of copied pieces whose played frames add up to `sourceFrames`: one edit that starts after the
// packet of pre-roll the track begins with and the priming after it (less than two packets), in packets
// that follow one another with none after the one where the audio ends, within half a packet (and the
// movie timescale's rounding) of the sources' length; GStreamer decodes the edit's frames, ffmpeg every
// packet from where the edit starts, whole. Answers the layout for further checks.
inline std::optional<Track> expectPlaysWhole(const QString& path, qint64 sourceFrames)
{
    const std::optional<Track> t = readTrack(path);
    EXPECT_TRUE(t && t->movieTimescale > 0 && t->mediaTimescale > 0) << path.toStdString();
    if (!t || t->movieTimescale == 0 || t->mediaTimescale == 0)
        return std::nullopt;
    const double tickFrames = double(t->mediaTimescale) / t->movieTimescale; // of one movie tick
    EXPECT_EQ(t->edits.size(), 1) << "one edit for the whole track";
    const qint64 start = t->edits.value(0).mediaTime;
    EXPECT_GE(start, kPacketFrames) << "no pre-roll before the first audio";
    EXPECT_LT(start, 2 * kPacketFrames) << "more than the pre-roll before the first audio";
    double editFrames = 0;
    for (const Edit& edit : t->edits)
        editFrames += double(edit.duration) * tickFrames;
    const qint64 mediaFrames = t->tableFrames - start;
    EXPECT_LE(std::fabs(editFrames - double(sourceFrames)), kPacketFrames / 2 + tickFrames) << "the sources' length";
    EXPECT_LE(editFrames, double(mediaFrames)) << "the edit runs past the packets";
    EXPECT_LT(double(mediaFrames), editFrames + kPacketFrames + tickFrames) << "a packet after the audio";

    QString log;
    const qint64 gst = Gstreamer::decodedFrameCount(path, &log);
    // GStreamer cuts the decoded audio at the edit's start and end in nanoseconds: a frame at either end.
    EXPECT_NEAR(double(gst), editFrames, 2.0) << "GStreamer: " << log.toStdString();
    EXPECT_EQ(Ffprobe::decodedSampleCount(path), mediaFrames) << "ffmpeg";
    return t;
}

} // namespace PassthroughLayout
