// Writing the header into room kept in front of the media data: the file holds the same samples as
// one whose media data was copied behind its header, whichever way finishing went, and every reader
// reads it.
#include "WriterTestSupport.h"
#include "support/Ffprobe.h"
#include "support/Gstreamer.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using writertest::Chapter;

namespace {

struct RoomCase {
    const char* name;
    double expectedSeconds;        // what the audio input says it expects; -1: nothing said
    quint64 largeOffsetThreshold;  // 0: default
    QList<QByteArray> topLevel;    // the boxes of the file, in order
    int seconds = 4;               // of audio written
};

class HeaderRoom : public testing::TestWithParam<RoomCase> {
protected:
    std::optional<Mp4Box> write(const QString& name, QByteArray* bytes)
    {
        const QString path = dir.filePath(name);
        Error error;
        EXPECT_TRUE(writertest::writeBook(path, book, &error)) << writertest::describe(error).toStdString();
        QFile f(path);
        *bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return Mp4BoxReader::readFile(path);
    }

    QTemporaryDir dir;
    writertest::BookFile book = writertest::threeChapterBook();
};

QList<QByteArray> topLevelTypes(const Mp4Box& root)
{
    QList<QByteArray> types;
    for (const Mp4Box& box : root.children)
        types.append(box.type);
    return types;
}

} // namespace

TEST_P(HeaderRoom, SameSamplesAsACopiedFile)
{
    const RoomCase& c = GetParam();
    book.largeOffsetThreshold = c.largeOffsetThreshold;
    book.frames = 44100 * c.seconds;
    QByteArray reference, written;
    const auto copied = write(QStringLiteral("copied.m4a"), &reference);
    book.expectedAudioSeconds = c.expectedSeconds;
    const auto tree = write(QStringLiteral("written.m4a"), &written);
    ASSERT_TRUE(copied && tree);
    EXPECT_EQ(topLevelTypes(*tree), c.topLevel) << Mp4BoxReader::dump(*tree).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "only the two files are left";

    // Every sample of every track, found through the tables, is the sample of the copied file.
    for (int track = 0; track < 3; ++track) {
        const QString trak = QStringLiteral("moov/trak[%1]").arg(track);
        const Mp4Box* stsz = tree->find(trak + QStringLiteral("/mdia/minf/stbl/stsz"));
        ASSERT_TRUE(stsz);
        const int samples = int(stsz->u32(8));
        ASSERT_GT(samples, 0);
        for (int i = 0; i < samples; ++i) {
            const QByteArray sample = writertest::sampleBytes(written, *tree, trak, i);
            ASSERT_FALSE(sample.isEmpty()) << track << " " << i;
            ASSERT_EQ(sample, writertest::sampleBytes(reference, *copied, trak, i)) << track << " " << i;
        }
    }
    // The tables themselves are those of the copied file, but for where the chunks lie.
    for (const char* table : {"stsz", "stts", "stsc", "stsd"}) {
        for (int track = 0; track < 3; ++track) {
            const QString box = QStringLiteral("moov/trak[%1]/mdia/minf/stbl/%2").arg(track).arg(QLatin1String(table));
            ASSERT_TRUE(tree->find(box) && copied->find(box)) << box.toStdString();
            EXPECT_EQ(tree->find(box)->payload, copied->find(box)->payload) << box.toStdString();
        }
    }
    if (c.largeOffsetThreshold) {
        EXPECT_TRUE(tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/co64")));
    }
    // The media data holds as much as that of the copied file.
    EXPECT_EQ(tree->children.last().size, copied->children.last().size);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, HeaderRoom,
    testing::Values(RoomCase { "NothingSaid", -1, 0, { "ftyp", "moov", "wide", "mdat" } },
                    RoomCase { "RoomToSpare", 4.0, 0, { "ftyp", "moov", "free", "wide", "mdat" } },
                    RoomCase { "FarMoreThanWritten", 60.0, 0, { "ftyp", "moov", "free", "wide", "mdat" } },
                    // A figure beyond any book keeps no room at all.
                    RoomCase { "BeyondAnyBook", 1e300, 0, { "ftyp", "moov", "wide", "mdat" } },
                    RoomCase { "NotANumber", std::nan(""), 0, { "ftyp", "moov", "wide", "mdat" } },
                    // The header outgrows the room: the media data is copied behind it from where it lies.
                    RoomCase { "HeaderOutgrowsTheRoom", 0.25, 0, { "ftyp", "moov", "wide", "mdat" }, 30 },
                    RoomCase { "LargeOffsets", 4.0, 20000, { "ftyp", "moov", "free", "mdat" } },
                    RoomCase { "LargeOffsetsCopied", 0.25, 20000, { "ftyp", "moov", "mdat" }, 30 }),
    [](const testing::TestParamInfo<RoomCase>& param) { return std::string(param.param.name); });

// The independent readers read a file whose header went into the room, and both decoders play it whole.
TEST(HeaderRoomReaders, EveryReaderReadsTheFile)
{
    QTemporaryDir dir;
    writertest::BookFile book;
    book.settings = { AacEncoder::Profile::AacLc, 64000, 1, 32000 };
    book.frames = 32000 * 3;
    book.chapters = { Chapter { QStringLiteral("One"), 32000 }, Chapter { QStringLiteral("Two"), 32000 * 2 } };
    book.withImages = true;
    const QString copied = dir.filePath(QStringLiteral("copied.m4b"));
    Error error;
    ASSERT_TRUE(writertest::writeBook(copied, book, &error)) << writertest::describe(error).toStdString();
    book.expectedAudioSeconds = 3.0;
    const QString path = dir.filePath(QStringLiteral("room.m4b"));
    ASSERT_TRUE(writertest::writeBook(path, book, &error)) << writertest::describe(error).toStdString();
    const auto tree = Mp4BoxReader::readFile(path);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->children.size(), 5) << Mp4BoxReader::dump(*tree).toStdString();

    const QJsonObject probe = Ffprobe::probe(path);
    EXPECT_EQ(Ffprobe::chapters(probe).size(), 2);
    EXPECT_NEAR(Ffprobe::formatDuration(probe), 3.0, 0.05);
    // ffmpeg plays the last packet whole: as many frames as from the file written the other way.
    EXPECT_EQ(Ffprobe::decodedSampleCount(path), Ffprobe::decodedSampleCount(copied));
    EXPECT_EQ(Gstreamer::decodedFrameCount(path), book.frames) << "GStreamer decodes every frame";
    for (const auto& [tool, arguments] : std::vector<std::pair<QString, QStringList>> {
             { QStringLiteral("AtomicParsley"), { path, QStringLiteral("-T") } },
             { QStringLiteral("mediainfo"), { path } },
             { QStringLiteral("exiftool"), { QStringLiteral("-validate"), QStringLiteral("-warning"), path } } }) {
        const auto r = writertest::run(tool, arguments);
        EXPECT_EQ(r.exitCode, 0) << tool.toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("rror")) << tool.toStdString() << ": " << r.out.toStdString();
    }
}
