// A track with very many samples: its tables still read back sample for sample, and the file is the
// same, byte for byte, as when the writer kept every table in memory.
#include "WriterTestSupport.h"
#include "platform/media/Mp4Writer.h"
#include "support/Mp4BoxReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr int kSamples = 50000;

// Sizes run 1, 3, 5, 7, 9, 11, 13, 2, 4 and so on, repeating after 13 samples. Neighbours always
// differ, so the table can't be replaced by one common size.
quint32 sizeOf(int i) { return quint32(1 + quint64(i) * 7919 % 13); }

struct ManySamplesCase {
    const char* name;
    quint64 largeOffsetThreshold;
    const char* sha1; // of the file the writer produced when it built the whole header in memory
};

// Runs the same samples through both offset widths; the threshold alone decides between them.
class WriterManySamples : public testing::TestWithParam<ManySamplesCase> {};

} // namespace

TEST_P(WriterManySamples, TablesReadBackAndBytesAreUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.m4a"));
    {
        Mp4Writer writer(path);
        // The creation time goes into the header, so it must be fixed for the hash to come out the
        // same on each run.
        writer.setCreationTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        writer.setLargeOffsetThreshold(GetParam().largeOffsetThreshold);
        // Passthrough samples are stored as given, so filler bytes will do for audio.
        Mp4WriterInput* audio = writer.addAudioPassthroughInput({ QByteArray::fromHex("1210"), 44100, 2, 1024 });
        Mp4WriterInput* text = writer.addTextInput(writertest::textSampleEntry(), 1000);
        ASSERT_TRUE(audio && text);
        ASSERT_TRUE(writer.startWriting());
        // As long as the largest size that sizeOf returns; shorter samples are cut from it.
        QByteArray sample(13, 'a');
        for (int i = 0; i < kSamples; ++i) {
            Error error;
            ASSERT_TRUE(audio->appendSample(sample.left(sizeOf(i)), 1024, &error)) << i;
            // Holds at 0, 10000 and so on up to 40000: five titles, from "t" to "ttttt", laid in
            // between the audio samples.
            if (i % 10000 == 0) {
                ASSERT_TRUE(text->appendSample(writertest::textSample(QString(i / 10000 + 1, QLatin1Char('t'))), 1000));
            }
        }
        Error error;
        ASSERT_TRUE(writer.finishWriting(&error)) << writertest::describe(error).toStdString();
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto tree = Mp4BoxReader::parse(bytes);
    ASSERT_TRUE(tree);
    const Mp4Box* stsz = tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stsz"));
    ASSERT_TRUE(stsz);
    // A common size of 0 says that each sample has its own entry, from byte 12 on.
    EXPECT_EQ(stsz->u32(4), 0u);
    ASSERT_EQ(stsz->u32(8), quint32(kSamples));
    // Mismatches are counted, so that a broken table gives one failure with a number and not
    // thousands of messages.
    int wrong = 0;
    for (int i = 0; i < kSamples; ++i)
        wrong += stsz->u32(12 + 4 * i) != sizeOf(i);
    EXPECT_EQ(wrong, 0);
    for (int i : { 0, 1, kSamples / 2, kSamples - 1 })
        EXPECT_EQ(writertest::sampleBytes(bytes, *tree, QStringLiteral("moov/trak[0]"), i), QByteArray(int(sizeOf(i)), 'a')) << i;
    // Index 2 is the title added at sample 20000, three letters long.
    EXPECT_EQ(writertest::sampleBytes(bytes, *tree, QStringLiteral("moov/trak[1]"), 2), writertest::textSample(QStringLiteral("ttt")));

    // Packets are counted without decoding, so it doesn't matter that the samples are no real AAC.
    const auto probe = writertest::run(QStringLiteral("ffprobe"),
                                       { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                         QStringLiteral("a"), QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"),
                                         QStringLiteral("csv=p=0"), path });
    EXPECT_EQ(probe.out.trimmed(), QByteArray::number(kSamples)) << probe.err.toStdString();

    // Covers every byte, header included: any change to the layout, even an intended one, changes
    // both sums.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString(), GetParam().sha1);
}

// The samples come to about 350 kB, far past a threshold of 1000 and far below the 32-bit limit.
INSTANTIATE_TEST_SUITE_P(Layouts, WriterManySamples,
                         testing::Values(ManySamplesCase { "ThirtyTwoBit", 0xFFFFFFFF, "5c446ccbe77fa2ba06ba4e6cc8db1d886a066baa" },
                                         ManySamplesCase { "SixtyFourBit", 1000, "6997206c04afbb2c0724ba6cb3dc3bdadb65724d" }),
                         [](const auto& param) { return std::string(param.param.name); });
