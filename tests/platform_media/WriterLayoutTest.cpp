// The box layout of written files, read with the tests' own box reader.
#include "WriterTestSupport.h"
#include "platform/media/Mp4Boxes.h"

#include <QtEndian>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using writertest::Chapter;

namespace {

// Gives the four bytes as they lie in the file, the highest first, so that a field read as a
// number can be compared with text: 0x736F756E becomes "soun".
QByteArray fourcc(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A file that can't be opened reads as empty, so the comparisons that follow fail instead of
// stopping the run.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A udta as the build makes it: meta with an mdir handler and an ilst holding one title.
QByteArray userData()
{
    Mp4BoxWriter w;
    w.begin("udta");
    w.beginFull("meta", 0, 0);
    // The handler's fields in order: a zero word, the handler type, the manufacturer, eight
    // reserved bytes and an empty name.
    w.beginFull("hdlr", 0, 0);
    w.u32(0);
    w.fourcc("mdir");
    w.fourcc("appl");
    w.zeros(8);
    w.u16(0);
    w.end();
    w.begin("ilst");
    // This item is written by hand, without begin and end, so its sizes are counted here: 5 bytes
    // of title, 16 of data header, type and locale, and 8 of the item's own header make 29. A
    // title of another length needs both sums changed.
    w.u32(24 + 5);
    w.bytes(QByteArray("\xA9nam", 4));
    w.u32(16 + 5);
    w.fourcc("data");
    // Type 1 marks the value as UTF-8 text; the zero after it is the locale.
    w.u32(1);
    w.u32(0);
    w.bytes("Title");
    // Closes ilst, then meta, then udta; hdlr was closed above, which makes ilst its sibling
    // inside meta.
    w.end();
    w.end();
    w.end();
    return w.take();
}

// Each test gets a fresh book and directory. A test changes the book first and then calls write,
// which hands back the parsed boxes.
class WriterLayout : public testing::Test {
protected:
    void SetUp() override
    {
        book = writertest::threeChapterBook();
        book.userData = userData();
    }

    // Leaves the file's name in path, where the tests pick it up for reading raw bytes or running
    // tools; a second call replaces it. Failures here don't end the test, so callers must check
    // the result before using it.
    std::optional<Mp4Box> write(const QString& name)
    {
        path = dir.filePath(name);
        Error error;
        EXPECT_TRUE(writertest::writeBook(path, book, &error)) << writertest::describe(error).toStdString();
        QString parseError;
        auto tree = Mp4BoxReader::readFile(path, &parseError);
        EXPECT_TRUE(tree) << parseError.toStdString();
        return tree;
    }

    QTemporaryDir dir;
    QString path;
    writertest::BookFile book;
};

} // namespace

TEST_F(WriterLayout, FileTypeMovieThenMediaData)
{
    auto tree = write(QStringLiteral("a.m4a"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->children.size(), 4) << Mp4BoxReader::dump(*tree).toStdString();
    EXPECT_EQ(tree->children[0].type, "ftyp");
    EXPECT_EQ(tree->children[1].type, "moov");
    EXPECT_EQ(tree->children[2].type, "wide");
    // A bare 8-byte header in front of mdat: the room that a 16-byte mdat header would need,
    // should the size have to be 64-bit.
    EXPECT_EQ(tree->children[2].size, 8u);
    EXPECT_EQ(tree->children[3].type, "mdat");
    EXPECT_EQ(tree->children[3].headerSize, 8);
    const Mp4Box& ftyp = tree->children[0];
    // The major brand, then the minor version, then the compatible brands, four bytes each.
    EXPECT_EQ(ftyp.payload.left(4), "M4A ");
    EXPECT_EQ(ftyp.u32(4), 0u);
    EXPECT_EQ(ftyp.payload.mid(8), QByteArray("M4A mp42isom"));
    const Mp4Box* mvhd = tree->find(QStringLiteral("moov/mvhd"));
    ASSERT_TRUE(mvhd);
    EXPECT_EQ(mvhd->version(), 0);
    EXPECT_EQ(mvhd->u32(12), 600u); // timescale
    // 4 s of audio, and the priming the edit list skips, rounded up to a tick: the movie lasts to the end of
    // the audio track's media.
    const Mp4Box* elst = tree->find(QStringLiteral("moov/trak/edts/elst"));
    ASSERT_TRUE(elst);
    const quint32 priming = elst->u32(12);
    EXPECT_GT(priming, 0u);
    // 4 s at 600 ticks are 2400. Adding 44099 before dividing rounds the priming up: 1024 samples
    // would be 13.9 ticks, counted as 14, for a duration of 2414.
    EXPECT_EQ(mvhd->u32(16), 2400u + (priming * 600 + 44099) / 44100);
    // One past the highest track ID in use, 3.
    EXPECT_EQ(mvhd->u32(96), 4u);    // next_track_ID
}

TEST_F(WriterLayout, TracksFlagsReferencesAndEditList)
{
    auto tree = write(QStringLiteral("b.m4a"));
    ASSERT_TRUE(tree);
    const Mp4Box* moov = tree->find(QStringLiteral("moov"));
    ASSERT_TRUE(moov);
    ASSERT_EQ(moov->childrenOfType("trak").size(), 3);

    const Mp4Box* audioHeader = moov->find(QStringLiteral("trak[0]/tkhd"));
    const Mp4Box* imageHeader = moov->find(QStringLiteral("trak[1]/tkhd"));
    const Mp4Box* textHeader = moov->find(QStringLiteral("trak[2]/tkhd"));
    ASSERT_TRUE(audioHeader && imageHeader && textHeader);
    EXPECT_EQ(audioHeader->flags(), 3u); // enabled, in movie
    EXPECT_EQ(imageHeader->flags(), 0u); // chapter tracks are not presented
    EXPECT_EQ(textHeader->flags(), 0u);
    EXPECT_EQ(audioHeader->u32(12), 1u); // track IDs
    EXPECT_EQ(imageHeader->u32(12), 2u);
    EXPECT_EQ(textHeader->u32(12), 3u);
    // Fixed point with 8 fraction bits, so 0x0100 is full volume. Width and height below have 16
    // fraction bits, hence the shifts.
    EXPECT_EQ(audioHeader->u16(36), 0x0100u); // volume
    EXPECT_EQ(imageHeader->u32(76), 320u << 16);
    EXPECT_EQ(imageHeader->u32(80), 240u << 16);

    const Mp4Box* chap = moov->find(QStringLiteral("trak[0]/tref/chap"));
    ASSERT_TRUE(chap);
    // Two track IDs of four bytes each.
    ASSERT_EQ(chap->payload.size(), 8);
    EXPECT_EQ(chap->u32(0), 3u); // titles first, as associated
    EXPECT_EQ(chap->u32(4), 2u);

    // The edit skips the encoder delay and lasts exactly the source, rounded up to 1/600 s.
    const Mp4Box* elst = moov->find(QStringLiteral("trak[0]/edts/elst"));
    ASSERT_TRUE(elst);
    EXPECT_EQ(elst->version(), 0);
    EXPECT_EQ(elst->u32(4), 1u);
    // The length is in the movie's 600 ticks per second, while the start at byte 12 is in the
    // audio's own 44100.
    EXPECT_EQ(elst->u32(8), 2400u);
    // An encoder made with the same settings tells the delay, so the test holds no fixed figure
    // for it.
    auto encoder = AacEncoder::create(book.settings);
    EXPECT_EQ(elst->u32(12), quint32(encoder->encoderDelay()));
    // A rate of 1.0, in 16.16 fixed point.
    EXPECT_EQ(elst->u32(16), 0x00010000u);
    EXPECT_EQ(audioHeader->u32(20), 2400u); // track duration = the edit
    EXPECT_FALSE(moov->find(QStringLiteral("trak[2]/edts")));

    const Mp4Box* audioMedia = moov->find(QStringLiteral("trak[0]/mdia/mdhd"));
    const Mp4Box* textMedia = moov->find(QStringLiteral("trak[2]/mdia/mdhd"));
    ASSERT_TRUE(audioMedia && textMedia);
    EXPECT_EQ(audioMedia->u32(12), 44100u);
    // The titles count in the audio's sample rate, so chapter lengths are exact in frames and
    // together make the length of the audio.
    EXPECT_EQ(textMedia->u32(12), 44100u);
    EXPECT_EQ(textMedia->u32(16), quint32(book.frames));
    // Three letters of five bits, each less 0x60: u is 21, n is 14, d is 4, packed as 21 << 10 |
    // 14 << 5 | 4.
    EXPECT_EQ(textMedia->u16(20), 0x55C4u); // "und"
    EXPECT_EQ(fourcc(moov->find(QStringLiteral("trak[0]/mdia/hdlr"))->u32(8)), "soun");
    EXPECT_EQ(fourcc(moov->find(QStringLiteral("trak[1]/mdia/hdlr"))->u32(8)), "vide");
    EXPECT_EQ(fourcc(moov->find(QStringLiteral("trak[2]/mdia/hdlr"))->u32(8)), "text");
    EXPECT_TRUE(moov->find(QStringLiteral("trak[2]/mdia/minf/gmhd/gmin")));
    EXPECT_TRUE(moov->find(QStringLiteral("trak[2]/mdia/minf/gmhd/text")));
    EXPECT_TRUE(moov->find(QStringLiteral("trak[1]/mdia/minf/vmhd")));
    EXPECT_TRUE(moov->find(QStringLiteral("trak[0]/mdia/minf/smhd")));
}

TEST_F(WriterLayout, SampleEntries)
{
    auto tree = write(QStringLiteral("c.m4a"));
    ASSERT_TRUE(tree);
    const Mp4Box* mp4a = tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stsd/mp4a"));
    ASSERT_TRUE(mp4a);
    // Six reserved bytes come first in a sample entry.
    EXPECT_EQ(mp4a->u16(6), 1u);      // data_reference_index
    EXPECT_EQ(mp4a->u16(16), 2u);     // channels
    EXPECT_EQ(mp4a->u16(18), 16u);
    // The rate is 16.16 fixed point; the shifted value passes the signed 32-bit range, so the
    // literal has to be unsigned.
    EXPECT_EQ(mp4a->u32(24), 44100u << 16);
    const Mp4Box* esds = mp4a->find(QStringLiteral("esds"));
    ASSERT_TRUE(esds);
    const QByteArray asc = AacEncoder::create(book.settings)->audioSpecificConfig();
    // ES_Descriptor (3) > DecoderConfigDescriptor (4, object type 0x40, audio stream) > DecoderSpecificInfo (5).
    const QByteArray body = esds->payload.mid(4);
    ASSERT_GE(body.size(), 2);
    EXPECT_EQ(quint8(body[0]), 0x03);
    // What follows the length byte: 3 bytes of ES_ID and flags, 2 of tag and length, 13 of decoder
    // fields, 2 more of tag and length, the config, and 3 closing bytes. A config of 2 bytes gives
    // 25.
    EXPECT_EQ(quint8(body[1]), 3 + 2 + 13 + 2 + asc.size() + 3);
    EXPECT_EQ(quint8(body[5]), 0x04);
    EXPECT_EQ(quint8(body[7]), 0x40);
    // Stream type 5, audio, shifted left by two, with the reserved lowest bit set.
    EXPECT_EQ(quint8(body[8]), 0x15);
    // The average bit rate. Offsets in esds are four higher than in body, which starts after
    // version and flags: this is body[16].
    const quint32 avg = esds->u32(20);
    EXPECT_NEAR(double(avg), 64000.0, 8000.0);
    EXPECT_EQ(quint8(body[20]), 0x05);
    EXPECT_EQ(body.mid(22, asc.size()), asc);
    // The sync layer descriptor: tag 6, length 1, predefined value 2.
    EXPECT_EQ(body.mid(22 + asc.size()), QByteArray::fromHex("060102"));

    const Mp4Box* jpeg = tree->find(QStringLiteral("moov/trak[1]/mdia/minf/stbl/stsd/jpeg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->u16(24), 320u);
    EXPECT_EQ(jpeg->u16(26), 240u);
    // Colour depth in bits.
    EXPECT_EQ(jpeg->u16(74), 24u);

    // The caller's text description, with its data reference pointed at the file itself.
    const Mp4Box* text = tree->find(QStringLiteral("moov/trak[2]/mdia/minf/stbl/stsd/text"));
    ASSERT_TRUE(text);
    // Size and type are cut off, since a box's payload starts after them. Byte 7 is the low byte
    // of the data reference index.
    QByteArray expected = writertest::textSampleEntry().mid(8);
    expected[7] = 1;
    EXPECT_EQ(text->payload, expected);
}

TEST_F(WriterLayout, SampleTablesPointAtTheSamples)
{
    auto tree = write(QStringLiteral("d.m4a"));
    ASSERT_TRUE(tree);
    const QByteArray file = readAll(path);
    for (int i = 0; i < book.chapters.size(); ++i)
        EXPECT_EQ(writertest::sampleBytes(file, *tree, QStringLiteral("moov/trak[2]"), i),
                  writertest::textSample(book.chapters[i].title)) << i;
    // Finding both the start and the end marker of a JPEG shows that offset and size are right for
    // the third picture.
    const QByteArray picture = writertest::sampleBytes(file, *tree, QStringLiteral("moov/trak[1]"), 2);
    EXPECT_TRUE(picture.startsWith("\xFF\xD8")) << "not a JPEG";
    EXPECT_TRUE(picture.endsWith("\xFF\xD9"));

    const Mp4Box* stts = tree->find(QStringLiteral("moov/trak[2]/mdia/minf/stbl/stts"));
    ASSERT_TRUE(stts);
    ASSERT_EQ(stts->u32(4), 3u); // runs of equal durations: 1 × 44100, 1 × 88200, 1 × 44100
    EXPECT_EQ(stts->u32(8), 1u);
    EXPECT_EQ(stts->u32(12), 44100u);
    // Pairs of count and duration start at byte 8, so the second pair's duration is at 20.
    EXPECT_EQ(stts->u32(20), 88200u);
}

TEST_F(WriterLayout, UserDataClosesTheMovie)
{
    auto tree = write(QStringLiteral("e.m4a"));
    ASSERT_TRUE(tree);
    const Mp4Box* moov = tree->find(QStringLiteral("moov"));
    ASSERT_TRUE(moov);
    EXPECT_EQ(moov->children.last().type, "udta");
    const QByteArray file = readAll(path);
    const Mp4Box& udta = moov->children.last();
    // Offset and size take in the box's header, so this compares the whole udta with the bytes
    // handed to the writer.
    EXPECT_EQ(file.mid(qsizetype(udta.offset), qsizetype(udta.size)), book.userData);
    const QJsonObject tags = Ffprobe::probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Title"));
    const auto parsley = writertest::run(QStringLiteral("AtomicParsley"), { path, QStringLiteral("-t") });
    EXPECT_EQ(parsley.exitCode, 0) << parsley.err.toStdString();
    EXPECT_TRUE(parsley.out.contains("nam\" contains: Title")) << parsley.out.toStdString();
}

TEST_F(WriterLayout, LanguageAndExtendedLanguage)
{
    // Drives the writer directly, with a single audio track of 0.1 s, and so sets path itself.
    path = dir.filePath(QStringLiteral("lang.m4a"));
    Mp4Writer writer(path);
    Mp4WriterInput* audio = writer.addAudioInput(book.settings);
    ASSERT_TRUE(audio);
    audio->setLanguageCode(QStringLiteral("deu"));
    audio->setExtendedLanguageTag(QStringLiteral("de-CH"));
    ASSERT_TRUE(writer.startWriting());
    const auto pcm = writertest::tone(4410, 2, 44100);
    ASSERT_TRUE(audio->appendPcm(pcm.data(), 4410));
    ASSERT_TRUE(writer.finishWriting());
    auto tree = Mp4BoxReader::readFile(path);
    ASSERT_TRUE(tree);
    const Mp4Box* mdhd = tree->find(QStringLiteral("moov/trak/mdia/mdhd"));
    ASSERT_TRUE(mdhd);
    // "deu" packs to 4 << 10 | 5 << 5 | 21, which is 0x10B5.
    EXPECT_EQ(mdhd->u16(20), quint16(((('d' - 0x60) << 10) | (('e' - 0x60) << 5) | ('u' - 0x60))));
    const Mp4Box* elng = tree->find(QStringLiteral("moov/trak/mdia/elng"));
    ASSERT_TRUE(elng);
    // Six bytes for five letters: the terminating zero of the literal is part of the stored
    // string.
    EXPECT_EQ(elng->payload.mid(4), QByteArray("de-CH", 6));
    EXPECT_EQ(Ffprobe::firstStream(Ffprobe::probe(path), QStringLiteral("audio"))
                  .value(QStringLiteral("tags")).toObject().value(QStringLiteral("language")).toString(),
              QStringLiteral("deu"));
}

TEST_F(WriterLayout, SameInputSameBytes)
{
    auto first = write(QStringLiteral("f1.m4a"));
    auto second = write(QStringLiteral("f2.m4a"));
    ASSERT_TRUE(first && second);
    // An empty string means that no difference was found; the next test shows what a difference
    // looks like.
    EXPECT_EQ(Mp4BoxReader::firstDifference(*first, *second).toStdString(), "");
}

TEST_F(WriterLayout, TheBoxComparisonNamesTheFirstDifference)
{
    auto first = write(QStringLiteral("g1.m4a"));
    // Only the title changes; the chapter's length stays, so the time tables agree.
    book.chapters[1].title = QStringLiteral("Deux");
    auto second = write(QStringLiteral("g2.m4a"));
    ASSERT_TRUE(first && second);
    // "Two" and "Deux" differ in length: the first difference is the second entry of the title track's
    // sample size table (17 vs 18 bytes).
    EXPECT_EQ(Mp4BoxReader::firstDifference(*first, *second).toStdString(),
              std::string("moov/trak[2]/mdia/minf/stbl/stsz: byte 19 of the body: 11 00 00 00 13 vs 12 00 00 00 13"));
}

// Chunk offsets beyond the threshold switch to 'co64' and the media data to a 64-bit size; lowering
// the threshold shows the layout without writing 4 GiB.
TEST_F(WriterLayout, LargeOffsetsUse64BitFields)
{
    book.largeOffsetThreshold = 20000;
    auto tree = write(QStringLiteral("large.m4a"));
    ASSERT_TRUE(tree);
    // No wide box here: mdat's header is 16 bytes long instead of 8.
    ASSERT_EQ(tree->children.size(), 3) << Mp4BoxReader::dump(*tree).toStdString();
    const Mp4Box& mdat = tree->children[2];
    EXPECT_EQ(mdat.type, "mdat");
    EXPECT_EQ(mdat.headerSize, 16);
    // Early chunks still fit 32 bits, but the track's table takes the wide form as a whole.
    EXPECT_TRUE(tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/co64")));
    EXPECT_FALSE(tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stco")));
    const QByteArray file = readAll(path);
    for (int i = 0; i < book.chapters.size(); ++i)
        EXPECT_EQ(writertest::sampleBytes(file, *tree, QStringLiteral("moov/trak[2]"), i),
                  writertest::textSample(book.chapters[i].title)) << i;
    const QJsonObject probed = Ffprobe::probe(path);
    EXPECT_EQ(probed.value(QStringLiteral("chapters")).toArray().size(), 3);
    // At least, not exactly: the decoder may also play the padding that fills the last packet.
    EXPECT_GE(Ffprobe::decodedSampleCount(path), book.frames);
}
