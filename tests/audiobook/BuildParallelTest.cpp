// Books built on several encoder threads: each part is the serial build's part but for the bytes of its
// access units. The same boxes (edit list, chapter track, durations, sample count), the same length
// decoded by ffmpeg and by GStreamer, and the audio close to the serial part's throughout; a stop in the
// middle leaves no part; one thread, or a user default of 1, builds exactly the serial part.
#include "BuildFixtures.h"
#include "audiobook/LYRAssetWriterInput.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "support/Gstreamer.h"
#include "support/Mp4BoxReader.h"

#include <QThread>

#include <cmath>

namespace {

struct ParallelCase {
    const char* name;
    qint32 encoder; // 0 AAC-LC, 10 HE-AAC
    int rate;
    int channels;
    int bitRate;
    int threads;
};

void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }

class ParallelBuild : public BuildTest, public ::testing::WithParamInterface<ParallelCase> {
protected:
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
        BuildTest::TearDown();
    }

    // Two chapters of 13 and 9 seconds from WAV and MP3: two or three segment joins at these rates.
    QString buildWith(const ParallelCase& c, int threads, const QString& name)
    {
        platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, threads);
        LYRAudioBook book;
        encodeWith(book, c.encoder, c.rate, c.channels, c.bitRate);
        book.setPartsStyle(0);
        addChapter(book, QStringLiteral("One"), {{QStringLiteral("wav"), 13.0, 44100, 0, 330.0}});
        addChapter(book, QStringLiteral("Two"), {{QStringLiteral("mp3"), 9.0, 44100, 13.0, 330.0}});
        RecordingDelegate delegate;
        book.setDelegate(&delegate);
        const QString folder = buildFolder() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        EXPECT_EQ(book.writeToFolder(folder), 1);
        return partPath(folder, 0);
    }
};

double snrDb(const QVector<float>& reference, const QVector<float>& other)
{
    double signal = 0, noise = 0;
    for (qsizetype i = 0; i < std::min(reference.size(), other.size()); ++i) {
        signal += double(reference[i]) * reference[i];
        noise += double(other[i] - reference[i]) * (other[i] - reference[i]);
    }
    return noise > 0 ? 10 * std::log10(signal / noise) : 200.0;
}

} // namespace

TEST_P(ParallelBuild, PartIsTheSerialPartButForItsAccessUnits)
{
    const ParallelCase& c = GetParam();
    const QString serial = buildWith(c, 1, QStringLiteral("serial"));
    const QString parallel = buildWith(c, c.threads, QStringLiteral("parallel"));
    ASSERT_TRUE(QFile::exists(serial) && QFile::exists(parallel));

    QString error;
    const auto a = Mp4BoxReader::readFile(serial, &error), b = Mp4BoxReader::readFile(parallel, &error);
    ASSERT_TRUE(a && b) << error.toStdString();
    // The access units' sizes and places differ, and with them the tracks' interleaving and the stated
    // bit rates; the timing of every track, the edit list, the chapter tracks and the metadata do not.
    ASSERT_TRUE(a->find(QStringLiteral("moov")) && b->find(QStringLiteral("moov")));
    const int tracks = int(a->find(QStringLiteral("moov"))->childrenOfType("trak").size());
    ASSERT_GE(tracks, 2) << "audio and chapter titles";
    ASSERT_EQ(int(b->find(QStringLiteral("moov"))->childrenOfType("trak").size()), tracks);
    QStringList same{QStringLiteral("moov/udta")};
    for (int t = 0; t < tracks; ++t) {
        const QString trak = QStringLiteral("moov/trak[%1]/").arg(t);
        for (const char* box : {"edts/elst", "tref", "mdia/hdlr", "mdia/minf/stbl/stts"})
            same << trak + QLatin1String(box);
        if (t > 0)
            same << trak + QStringLiteral("mdia/minf/stbl/stsz") << trak + QStringLiteral("mdia/minf/stbl/stsd");
    }
    for (const QString& path : same) {
        const Mp4Box *x = a->find(path), *y = b->find(path);
        ASSERT_EQ(bool(x), bool(y)) << path.toStdString();
        if (x) {
            EXPECT_TRUE(Mp4BoxReader::firstDifference(*x, *y).isEmpty()) << path.toStdString();
        }
    }
    QStringList durations{QStringLiteral("moov/mvhd")};
    for (int t = 0; t < tracks; ++t)
        durations << QStringLiteral("moov/trak[%1]/tkhd").arg(t) << QStringLiteral("moov/trak[%1]/mdia/mdhd").arg(t);
    for (const QString& path : durations) {
        const Mp4Box *x = a->find(path), *y = b->find(path);
        ASSERT_TRUE(x && y) << path.toStdString();
        // ISO/IEC 14496-12 8.2.2, 8.3.2, 8.4.2: the duration follows the times, the timescale and (tkhd)
        // the track ID and a reserved field.
        const bool tkhd = path.endsWith(QLatin1String("tkhd"));
        const int at = x->version() == 1 ? (tkhd ? 28 : 24) : (tkhd ? 20 : 16);
        EXPECT_EQ(x->version() == 1 ? x->u64(at) : x->u32(at), y->version() == 1 ? y->u64(at) : y->u32(at)) << path.toStdString();
    }
    const QString counts = QStringLiteral("moov/trak[0]/mdia/minf/stbl/stsz");
    ASSERT_TRUE(a->find(counts) && b->find(counts));
    EXPECT_EQ(a->find(counts)->u32(8), b->find(counts)->u32(8)) << "access units of the audio track";
    EXPECT_EQ(Ffprobe::chapters(Ffprobe::probe(parallel)), Ffprobe::chapters(Ffprobe::probe(serial)));

    // Both players decode the serial part's length: ffmpeg to the end of the last access unit, GStreamer
    // to the edit list's end.
    EXPECT_EQ(Ffprobe::decodedSampleCount(parallel), Ffprobe::decodedSampleCount(serial));
    QString log;
    const Gstreamer::Decoded gstSerial = Gstreamer::decode(serial, &log), gstParallel = Gstreamer::decode(parallel, &log);
    ASSERT_TRUE(gstSerial.isValid() && gstParallel.isValid()) << log.toStdString();
    EXPECT_EQ(gstParallel.frames(), gstSerial.frames());
    EXPECT_NEAR(double(gstParallel.frames()), 22.0 * c.rate, 2.0);

    // Throughout, the parallel part stays as close to the serial one as two encodes of one signal can.
    const int channels = c.encoder && c.channels == 1 ? 2 : c.channels; // ffmpeg decodes mono HE-AAC as stereo
    const QVector<float> x = Ffprobe::decodedSamples(serial, c.rate, channels);
    const QVector<float> y = Ffprobe::decodedSamples(parallel, c.rate, channels);
    ASSERT_EQ(x.size(), y.size());
    EXPECT_GT(snrDb(x, y), c.encoder ? 12.0 : 25.0);
    if (c.threads == 1) {
        EXPECT_EQ(x, y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Books, ParallelBuild,
    ::testing::Values(ParallelCase{"LcMono32k_3Threads", 0, 32000, 1, 64000, 3},
                      ParallelCase{"LcStereo44k_8Threads", 0, 44100, 2, 128000, 8},
                      ParallelCase{"LcMono_1Thread", 0, 44100, 1, 64000, 1},
                      ParallelCase{"HeMono44k_3Threads", 10, 44100, 1, 32000, 3},
                      ParallelCase{"HeStereo44k_8Threads", 10, 44100, 2, 48000, 8}),
    [](const ::testing::TestParamInfo<ParallelCase>& param) { return std::string(param.param.name); });

TEST_F(BuildTest, EncoderThreadsAreTheCoresUnlessTheUserAsksForFewer)
{
    const int cores = std::max(1, QThread::idealThreadCount());
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
    EXPECT_EQ(LYREncoderThreads(), cores);
    defaults.setInteger(platform::UserDefaultKeys::maximumEncoderThreads, 1);
    EXPECT_EQ(LYREncoderThreads(), 1);
    defaults.setInteger(platform::UserDefaultKeys::maximumEncoderThreads, cores + 5);
    EXPECT_EQ(LYREncoderThreads(), cores) << "a default never raises the count above the cores";
    defaults.setInteger(platform::UserDefaultKeys::maximumEncoderThreads, -3);
    EXPECT_EQ(LYREncoderThreads(), cores);
    defaults.removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
}

// A stop while a long part is being encoded on several threads leaves no part and no spool file.
TEST_F(BuildTest, StopInTheMiddleOfAParallelPartLeavesNoPart)
{
    platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, 3);
    LYRAudioBook book;
    encodeWith(book, 0, 44100, 2, 128000);
    addChapter(book, QStringLiteral("Long"), {{QStringLiteral("wav"), 60.0, 44100}});
    RecordingDelegate delegate;
    delegate.stopAfter = 3; // before the audio, then two reports while writing
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    EXPECT_TRUE(book.processCanceled());
    EXPECT_EQ(delegate.phases.last(), 27);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
}
