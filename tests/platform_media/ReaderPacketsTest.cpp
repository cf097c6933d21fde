// Pass-through reading: compressed packets unchanged, with their timing, over ranges and segments.
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;
using namespace AssetFormatTable;

namespace {

// Takes a reader that has not been started. The status is checked here for all callers, because
// copyNextPacket gives the same false at the end and on failure, and a shortened list would
// otherwise look like a full one.
QList<MediaPacket> readPackets(AssetReader& reader)
{
    QList<MediaPacket> out;
    EXPECT_TRUE(reader.startReading());
    MediaPacket packet;
    while (reader.copyNextPacket(&packet))
        out.append(packet);
    EXPECT_EQ(reader.status(), AssetReader::Status::Completed) << reader.error().localizedFailureReason().toStdString();
    return out;
}

// Failure to make the file is recorded but not fatal, as the function returns a value; the path
// returned is then empty.
QString aacFixture(const QString& name, double seconds)
{
    QString log;
    const QString path = AudioFixtures::makeTone(name, args({"-c:a", "aac", "-b:a", "64k"}), {seconds, 44100, 2, 440.0, 0.5}, &log);
    EXPECT_FALSE(path.isEmpty()) << log.toStdString();
    return path;
}

// The packet's bytes are those the file holds where ffprobe's packet `r` lies.
void expectBytesAsStored(QFile& file, const QJsonObject& r, const MediaPacket& p, int i)
{
    // An ASSERT here leaves this helper only, and the calling loop goes on with the next packet.
    // The size is compared first because the read below takes its length from the packet.
    ASSERT_EQ(p.data.size(), Ffprobe::intField(r, QStringLiteral("size"))) << "packet " << i;
    ASSERT_TRUE(file.seek(Ffprobe::intField(r, QStringLiteral("pos"))));
    EXPECT_EQ(p.data, file.read(p.data.size())) << "packet " << i;
}

} // namespace

TEST(ReaderPackets, CopiesEveryPacketUnchangedWithTiming)
{
    const QString path = aacFixture(QStringLiteral("pass.m4a"), 2.0);
    std::unique_ptr<AssetReader> reader = AssetReader::createPacketReader({{path, {}}});
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->isDecoding());
    // The time scale equals the sample rate, so one tick is one sample and the trims can be
    // compared with durations directly.
    EXPECT_EQ(reader->timescale(), 44100);
    // 2 s × 44100 = 88200: the priming packet is delivered but not counted in the expected
    // duration.
    EXPECT_EQ(reader->expectedDuration(), MediaTime(88200, 44100));
    const QList<MediaPacket> packets = readPackets(*reader);

    const QJsonArray reference = Ffprobe::packets(path);
    // Fatal, since the loop looks up ffprobe's packets by the index of the reader's.
    ASSERT_EQ(packets.size(), reference.size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (int i = 0; i < packets.size(); ++i) {
        const QJsonObject r = reference.at(i).toObject();
        const MediaPacket& p = packets.at(i);
        expectBytesAsStored(file, r, p, i);
        EXPECT_EQ(p.presentationTime, MediaTime(Ffprobe::intField(r, QStringLiteral("pts")), 44100)) << "packet " << i;
        EXPECT_EQ(p.duration, MediaTime(Ffprobe::intField(r, QStringLiteral("duration")), 44100)) << "packet " << i;
        EXPECT_EQ(p.segmentIndex, 0);
        if (i > 0) {
            // No gaps or overlaps: with packets of 1024 samples the times run -1024, 0, 1024 and
            // so on.
            EXPECT_EQ(p.presentationTime, packets.at(i - 1).presentationTime + packets.at(i - 1).duration);
        }
    }
    // The encoder's priming packet comes first, marked as not to be played.
    EXPECT_EQ(packets.first().presentationTime, MediaTime(-1024, 44100));
    // The trim covers the whole packet, from -1024 to 0, so time zero is the first sample to be
    // played.
    EXPECT_EQ(packets.first().trimAtStart, 1024);
    EXPECT_EQ(reader->deliveredCount(), packets.size());
}

TEST(ReaderPackets, RangeKeepsOnePacketOfPrerollAndStatesTheTrim)
{
    const QString path = aacFixture(QStringLiteral("pass-range.m4a"), 3.0);
    std::unique_ptr<AssetReader> reader =
        AssetReader::createPacketReader({{path, MediaTimeRange(MediaTime(1, 1), MediaTime(1, 1))}});
    ASSERT_TRUE(reader);
    const QList<MediaPacket> packets = readPackets(*reader);
    ASSERT_FALSE(packets.isEmpty());
    // The packet before the range is needed to bring a decoder into its state. It lies before time
    // zero because the timeline starts where the range does.
    EXPECT_LT(packets.first().presentationTime, MediaTime::zero());
    // Adds up what is left of each packet once its trims are taken off; qMax keeps a packet
    // trimmed by more than its length from counting below zero.
    qint64 played = 0;
    for (const MediaPacket& p : packets)
        played += qMax<qint64>(0, p.duration.value - p.trimAtStart - p.trimAtEnd);
    // One second is 44100 samples, or 43.07 packets of 1024, so whole packets cannot give this
    // length: it comes out only if the trims at both ends are exact.
    EXPECT_EQ(played, 44100);
    EXPECT_GT(packets.first().trimAtStart, 0);
    // The last packet runs past the range; its end less its trim must land on the end of the range
    // at 1 s.
    EXPECT_EQ(packets.last().presentationTime + packets.last().duration - MediaTime(packets.last().trimAtEnd, 44100),
              MediaTime(1, 1));
}

TEST(ReaderPackets, SegmentsAreLaidEndToEnd)
{
    const QString a = aacFixture(QStringLiteral("pass-a.m4a"), 1.0);
    const QString b = aacFixture(QStringLiteral("pass-b.m4a"), 2.0);
    std::unique_ptr<AssetReader> reader = AssetReader::createPacketReader({{a, {}}, {b, {}}});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->expectedDuration(), MediaTime(3 * 44100, 44100));
    const QList<MediaPacket> packets = readPackets(*reader);
    int firstOfB = -1;
    for (int i = 0; i < packets.size(); ++i)
        if (packets.at(i).segmentIndex == 1 && firstOfB < 0)
            firstOfB = i;
    // Above zero and not merely found: at least one packet of the first segment has to come before
    // it.
    ASSERT_GT(firstOfB, 0);
    // The second file's priming packet lies over the tail of the first segment, at 44100 - 1024 =
    // 43076. As all of it is trimmed, the played audio of b starts at 44100, right where a ends.
    EXPECT_EQ(packets.at(firstOfB).presentationTime, MediaTime(44100 - 1024, 44100));
    EXPECT_EQ(packets.at(firstOfB).trimAtStart, 1024);
    // The packets of both files all come through; none is dropped or merged at the join.
    EXPECT_EQ(packets.size(), Ffprobe::packets(a).size() + Ffprobe::packets(b).size());
}

// A reader keeps the first sources it opened to learn their lengths open for reading, up to a limit,
// and opens the rest when due: each way, every segment reads as it does alone.
TEST(ReaderPackets, ManySegmentsReadAsEachAlone)
{
    const QString a = aacFixture(QStringLiteral("many-a.m4a"), 1.0);
    const QString b = aacFixture(QStringLiteral("many-b.m4a"), 2.0);
    QList<AudioSegment> segments;
    // Segments 0, 3, 6 and so on read b, the others a. Starts move on by 441 samples and lengths
    // grow by 10, so the trims differ from segment to segment. The last one, i = 39, covers
    // samples 17199 to 21999 and is still inside the shorter file.
    for (int i = 0; i < 40; ++i)
        segments.append({i % 3 ? a : b, MediaTimeRange(MediaTime(i * 441, 44100), MediaTime(4410 + i * 10, 44100))});
    std::unique_ptr<AssetReader> reader = AssetReader::createPacketReader(segments);
    ASSERT_TRUE(reader);
    const QList<MediaPacket> together = readPackets(*reader);
    // Runs on through the joint list over all segments and is not reset for each, so one packet
    // too many or too few throws off the segment that follows.
    qsizetype at = 0;
    for (int i = 0; i < segments.size(); ++i) {
        std::unique_ptr<AssetReader> alone = AssetReader::createPacketReader({segments.at(i)});
        ASSERT_TRUE(alone);
        for (const MediaPacket& p : readPackets(*alone)) {
            // Checked before the index is used and moved on. Presentation times are not compared
            // below, because a segment read alone starts its timeline at zero.
            ASSERT_LT(at, together.size());
            const MediaPacket& q = together.at(at++);
            ASSERT_EQ(q.segmentIndex, i);
            EXPECT_EQ(q.data, p.data) << "segment " << i;
            EXPECT_EQ(q.duration, p.duration) << "segment " << i;
            EXPECT_EQ(q.trimAtStart, p.trimAtStart) << "segment " << i;
            EXPECT_EQ(q.trimAtEnd, p.trimAtEnd) << "segment " << i;
        }
    }
    // Nothing may be left over after the last segment.
    EXPECT_EQ(at, together.size());
}

TEST(ReaderPackets, Mp3PacketsPassUnchanged)
{
    QString log;
    // Relies on the first entry of the format table being an MP3 at 44.1 kHz; with another entry
    // in front the duration checked below would not hold.
    const QString path = fixtureFor(formats().first(), &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    std::unique_ptr<AssetReader> reader = AssetReader::createPacketReader({{path, {}}});
    ASSERT_TRUE(reader);
    const QList<MediaPacket> packets = readPackets(*reader);
    EXPECT_EQ(packets.size(), Ffprobe::packets(path).size());
    // An MPEG-1 Layer III frame holds 1152 samples.
    EXPECT_EQ(packets.at(1).duration, MediaTime(1152, 44100));
}

TEST(ReaderPackets, ReadsTheSamplesOfANamedTrack)
{
    const QString meta = AudioFixtures::fixturePath(QStringLiteral("packet-chapters.txt"));
    QFile f(meta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two chapters in units of 1/1000 s: 0 to 1500 and 1500 to 2000, which fill the two seconds of
    // the tone.
    f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2000\ntitle=Second\n");
    // Closing writes out what QFile still buffers, before ffmpeg reads the file.
    f.close();
    const QString path = AudioFixtures::fixturePath(QStringLiteral("packet-chapters.m4b"));
    QString log;
    // The metadata file is the second input, so -map_chapters 1 takes the chapters from it. The
    // MP4 muxer stores them as a text track, which is the track read below.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=2", "-i"}) << meta
                                             << args({"-map_chapters", "1", "-c:a", "aac", "-f", "mp4"}) << path, &log))
        << log.toStdString();
    const std::shared_ptr<Asset> asset = Asset::open(path);
    ASSERT_TRUE(asset);
    const QList<AssetTrack> text = asset->tracksWithMediaType(MediaType::Text);
    ASSERT_EQ(text.size(), 1);

    // The third field names the track to read; the other tests leave it out and get the audio.
    AudioSegment segment{path, {}, text.first().trackID};
    std::unique_ptr<AssetReader> reader = AssetReader::createPacketReader({segment});
    ASSERT_TRUE(reader);
    const QList<MediaPacket> samples = readPackets(*reader);
    ASSERT_EQ(samples.size(), 2);
    // A text sample: a 16-bit big-endian length, then the UTF-8 text.
    EXPECT_EQ(samples.at(0).data.left(5), QByteArray("\x00\x03One", 5));
    // Skips the two bytes of the length.
    EXPECT_EQ(samples.at(1).data.mid(2, 6), QByteArray("Second"));
    // 1500 ms is 3/2 s, and the chapter lasts the remaining 500 ms.
    EXPECT_EQ(samples.at(1).presentationTime, MediaTime(3, 2));
    EXPECT_EQ(samples.at(1).duration, MediaTime(1, 2));

    // A decoding reader takes audio only.
    Error error;
    EXPECT_FALSE(AssetReader::createAudioReader({segment}, {44100, 2, SampleFormat::Float32}, &error));
    EXPECT_FALSE(error.isNull());
    // No track has the ID 99, and the reason given must name it.
    EXPECT_FALSE(AssetReader::createPacketReader({AudioSegment{path, {}, 99}}, &error));
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("99")));
}

// MPEG-4 sources of several layouts, read as the demuxer gives them (ffprobe) and through the reader,
// which goes on from the container's index once it may, into blocks or packet by packet.
struct IndexedSource {
    const char* name;
    const char* file;
    QStringList encode; // ffmpeg output arguments for a 3-second tone
    QStringList remux;  // then, when not empty, ffmpeg arguments to copy it into the file read
};

// GoogleTest finds this by argument lookup and prints the name, where it would otherwise dump the
// bytes of the struct.
void PrintTo(const IndexedSource& source, std::ostream* os) { *os << source.name; }

class ReaderPacketsOfMp4 : public ::testing::TestWithParam<IndexedSource> {};

TEST_P(ReaderPacketsOfMp4, AreThoseTheDemuxerGives)
{
    const IndexedSource& c = GetParam();
    QString log;
    QString path = AudioFixtures::makeTone(QStringLiteral("indexed-") + QLatin1String(c.file), c.encode,
                                           {3.0, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    if (!c.remux.isEmpty()) {
        const QString copied = AudioFixtures::fixturePath(QStringLiteral("indexed-copy-") + QLatin1String(c.file));
        // Clears a copy left by an earlier run, so that the file read is the one made here.
        QFile::remove(copied);
        ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-i"}) << path << c.remux << copied, &log)) << log.toStdString();
        path = copied;
    }
    const QJsonArray reference = Ffprobe::packets(path);
    ASSERT_FALSE(reference.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each way gets a reader of its own, and both are held against the same ffprobe list.
    for (const bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "in blocks" : "packet by packet");
        std::unique_ptr<AssetReader> reader = AssetReader::createPacketReader({{path, {}}});
        ASSERT_TRUE(reader && reader->startReading());
        const qint32 ts = reader->timescale();
        PacketBlock block;
        block.bytes.resize(4096); // small: some packets fit, later ones have bytes of their own
        QList<MediaPacket> packets;
        MediaPacket packet;
        // The overload with a block puts packet bytes into the block while they fit. The block is
        // declared before the list of packets and so outlives it.
        while (inBlocks ? reader->copyNextPacket(&packet, &block) : reader->copyNextPacket(&packet))
            packets.append(packet);
        ASSERT_EQ(reader->status(), AssetReader::Status::Completed);
        ASSERT_EQ(packets.size(), reference.size());
        // The reader's times count from where the track's played audio starts.
        const qint64 origin = Ffprobe::intField(reference.first().toObject(), QStringLiteral("pts"))
            - packets.first().presentationTime.convertScale(ts).value;
        for (int i = 0; i < packets.size(); ++i) {
            const QJsonObject r = reference.at(i).toObject();
            const MediaPacket& p = packets.at(i);
            expectBytesAsStored(file, r, p, i);
            // Moves ffprobe's time onto the reader's timeline. The origin is taken from the first
            // packet, so that one agrees by construction; the packets after it prove the spacing.
            const qint64 start = Ffprobe::intField(r, QStringLiteral("pts")) - origin;
            EXPECT_EQ(p.presentationTime, MediaTime(start, ts)) << "packet " << i;
            EXPECT_EQ(p.duration, MediaTime(Ffprobe::intField(r, QStringLiteral("duration")), ts)) << "packet " << i;
            // The largest skip among the packet's side data, or 0 when there is none.
            qint64 skip = 0;
            for (const QJsonValue& side : r.value(QStringLiteral("side_data_list")).toArray())
                skip = std::max<qint64>(skip, side.toObject().value(QStringLiteral("skip_samples")).toInteger());
            // The trim is the larger of the demuxer's skip and the part of the packet before time
            // zero. A packet of 1024 samples at -1024 is trimmed by 1024, one at -300 by 300, and
            // one at or after zero by the skip alone.
            EXPECT_EQ(p.trimAtStart, std::max<qint64>(skip, start < 0 ? std::min<qint64>(-start, p.duration.value) : 0))
                << "packet " << i;
        }
    }
}

// With faststart the index stands before the media, otherwise after it. The cut file is a stream
// copy from 0.75 s, sample 33075, which is no multiple of 1024: the copy has to keep whole packets
// and leave the exact start to an edit.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderPacketsOfMp4,
    ::testing::Values(IndexedSource{"MediaFirst", "plain.m4a", args({"-c:a", "aac", "-b:a", "64k"}), {}},
                      IndexedSource{"MovieFirst", "fast.m4a", args({"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"}), {}},
                      IndexedSource{"Mono", "mono.m4a", args({"-ac", "1", "-c:a", "aac", "-b:a", "32k"}), {}},
                      IndexedSource{"CutByAnEdit", "cut.m4a", args({"-c:a", "aac", "-b:a", "64k"}),
                                    args({"-ss", "0.75", "-t", "1.5", "-c", "copy"})},
                      IndexedSource{"Alac", "lossless.m4a", args({"-c:a", "alac"}), {}}),
    [](const ::testing::TestParamInfo<IndexedSource>& source) { return std::string(source.param.name); });
