// AAC packets copied unchanged, and the writer's refusals of bad settings, input and states.
#include "WriterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace platform;

namespace {

// A file that can't be opened reads as empty, so callers notice it by comparing or parsing the
// content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a passthrough input needs from an existing file: the packets in stored order and the
// decoder configuration that goes with them.
struct Packets {
    QList<QByteArray> data;
    QByteArray audioSpecificConfig;
};

// The packets of the first track and its AudioSpecificConfig, read with the tests' box reader.
Packets packetsOf(const QString& path)
{
    // Returned empty when the file doesn't parse or lacks a box; SetUp catches that by refusing an
    // empty packet list.
    Packets out;
    const QByteArray file = readAll(path);
    auto tree = Mp4BoxReader::parse(file);
    if (!tree)
        return out;
    const Mp4Box* stsz = tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stsz"));
    const Mp4Box* esds = tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stsd/mp4a/esds"));
    if (!stsz || !esds)
        return out;
    // In the stsz payload the version and flags come first, then the common sample size at 4 and
    // the sample count at 8.
    for (quint32 i = 0; i < stsz->u32(8); ++i)
        out.data.append(writertest::sampleBytes(file, *tree, QStringLiteral("moov/trak[0]"), int(i)));
    // The search starts at byte 20 to pass over the version and the first descriptor fields, where
    // a byte of 5 could mean something else.
    const int dsi = int(esds->payload.indexOf(QByteArray("\x05", 1), 20)); // DecoderSpecificInfo tag
    // The tag is followed by one length byte and then the data: 05 02 is followed by a
    // configuration of two bytes, starting at dsi + 2. The cast keeps the length from being read
    // as a signed char.
    out.audioSpecificConfig = esds->payload.mid(dsi + 2, quint8(esds->payload[dsi + 1]));
    return out;
}

// Each test starts from a freshly encoded AAC-LC file and the packets taken out of it, then writes
// those packets again without encoding.
class WriterPassthrough : public testing::Test {
protected:
    void SetUp() override
    {
        source = dir.filePath(QStringLiteral("source.m4a"));
        book.settings = { AacEncoder::Profile::AacLc, 96000, 2, 48000 };
        // 144100 frames are 140 packets' worth and 740 more, so a correct copy has to keep the
        // trimmed end as well as the skipped priming.
        book.frames = 48000 * 3 + 100;
        Error error;
        ASSERT_TRUE(writertest::writeBook(source, book, &error)) << writertest::describe(error).toStdString();
        packets = packetsOf(source);
        ASSERT_FALSE(packets.data.isEmpty());
        // Compares the bytes cut out of esds with what an encoder of the same settings reports, so
        // a misread configuration stops here and not in a test. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_EQ(packets.audioSpecificConfig, AacEncoder::create(book.settings)->audioSpecificConfig());
    }

    QTemporaryDir dir;
    QString source;
    writertest::BookFile book;
    Packets packets;
};

} // namespace

TEST_F(WriterPassthrough, CopiedPacketsMakeTheSameFile)
{
    const QString copy = dir.filePath(QStringLiteral("copy.m4a"));
    Mp4Writer writer(copy);
    // A fixed creation time keeps the copy's headers the same from run to run.
    writer.setCreationTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    Mp4WriterInput* audio = writer.addAudioPassthroughInput({ packets.audioSpecificConfig, 48000, 2, 1024 });
    ASSERT_TRUE(audio);
    // Packets alone don't tell how much of the start is priming or where the source ended, so both
    // are given here. An encoder with the source's settings supplies the delay.
    audio->setPrimingAndSourceFrames(AacEncoder::create(book.settings)->encoderDelay(), book.frames);
    ASSERT_TRUE(writer.startWriting());
    for (const QByteArray& p : packets.data)
        ASSERT_TRUE(audio->appendSample(p, 1024));
    audio->markAsFinished();
    ASSERT_TRUE(writer.finishWriting());
    auto a = Mp4BoxReader::readFile(source);
    auto b = Mp4BoxReader::readFile(copy);
    ASSERT_TRUE(a && b);
    // Compared as text, so that a failure prints the difference and not just false.
    EXPECT_EQ(Mp4BoxReader::firstDifference(*a, *b).toStdString(), "");
    EXPECT_EQ(writertest::decodedPcm(source), writertest::decodedPcm(copy));
}

TEST_F(WriterPassthrough, AnEditPerPieceIsWrittenAsGiven)
{
    const QString copy = dir.filePath(QStringLiteral("pieces.m4a"));
    Mp4Writer writer(copy);
    Mp4WriterInput* audio = writer.addAudioPassthroughInput({ packets.audioSpecificConfig, 48000, 2, 1024 });
    ASSERT_TRUE(audio);
    // Two pieces of the same packets one after the other, each skipping its own priming.
    const qint64 n = packets.data.size();
    // The two numbers of an edit use different clocks. The duration is in the movie's timescale of
    // 600, so 1800 is 3 s; the media time is in the track's 48000. The second piece begins n ×
    // 1024 frames in, and its priming of 2048 is skipped from there.
    audio->setEditList({ Mp4Edit { 1800, 2048 }, Mp4Edit { 1800, 2048 + n * 1024 } });
    ASSERT_TRUE(writer.startWriting());
    for (int round = 0; round < 2; ++round)
        for (const QByteArray& p : packets.data)
            ASSERT_TRUE(audio->appendSample(p, 1024));
    ASSERT_TRUE(writer.finishWriting());
    auto tree = Mp4BoxReader::readFile(copy);
    ASSERT_TRUE(tree);
    const Mp4Box* elst = tree->find(QStringLiteral("moov/trak/edts/elst"));
    ASSERT_TRUE(elst);
    // The elst payload has its entry count at 4, then entries of 12 bytes: duration, media time
    // and rate. The first entry is therefore at 8 and the second at 20.
    EXPECT_EQ(elst->u32(4), 2u);
    EXPECT_EQ(elst->u32(8), 1800u);
    EXPECT_EQ(elst->u32(12), 2048u);
    EXPECT_EQ(elst->u32(20), 1800u);
    EXPECT_EQ(elst->u32(24), quint32(2048 + n * 1024));
    // The track's duration is the sum of its edits, 1800 + 1800, in the movie's timescale.
    EXPECT_EQ(tree->find(QStringLiteral("moov/trak/tkhd"))->u32(20), 3600u);
    // The movie lasts to the end of the last edit's media (it starts at 2048 + n × 1024 and plays 3 s at
    // 48 kHz), rounded up to the movie's timescale.
    const qint64 mediaEnd = 2048 + n * 1024 + 48000 * 3;
    // Adding 47999 before the division rounds up. With 142 packets, for instance, the media ends
    // at 291456, which is 3643.2 units and gives 3644.
    EXPECT_EQ(tree->find(QStringLiteral("moov/mvhd"))->u32(16), quint32((mediaEnd * 600 + 47999) / 48000));
    const QJsonObject probed = Ffprobe::probe(copy);
    // Two edits of 3 s each; the primings they skip don't count.
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probed)), 6.0, 0.01);
}

TEST_F(WriterPassthrough, WithoutTimingHintsThereIsNoEditList)
{
    const QString copy = dir.filePath(QStringLiteral("plain.m4a"));
    Mp4Writer writer(copy);
    Mp4WriterInput* audio = writer.addAudioPassthroughInput({ packets.audioSpecificConfig, 48000, 2, 1024 });
    ASSERT_TRUE(audio);
    ASSERT_TRUE(writer.startWriting());
    for (const QByteArray& p : packets.data)
        ASSERT_TRUE(audio->appendSample(p, 1024));
    ASSERT_TRUE(writer.finishWriting());
    auto tree = Mp4BoxReader::readFile(copy);
    ASSERT_TRUE(tree);
    EXPECT_FALSE(tree->find(QStringLiteral("moov/trak/edts")));
    // With no edit list nothing is skipped or trimmed, so the decoder returns all 1024 frames of
    // each packet, priming included.
    EXPECT_EQ(Ffprobe::decodedSampleCount(copy), qint64(packets.data.size()) * 1024);
}

// ----------------------------------------------------------------------------------------------------

TEST(WriterRefusal, AnExistingFileIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken.m4a"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    Mp4Writer writer(path);
    ASSERT_TRUE(writer.addAudioInput({ AacEncoder::Profile::AacLc, 64000, 2, 44100 }));
    Error error;
    // The path is refused here; adding an input above still succeeds.
    EXPECT_FALSE(writer.startWriting(&error));
    EXPECT_EQ(error.domain(), Mp4WriterErrorDomain);
    EXPECT_EQ(error.code(), Mp4Writer::FileExistsError);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("taken.m4a")));
    EXPECT_EQ(readAll(path), QByteArray("keep me"));
    // Hidden files are counted too, so a temporary file left beside the old one would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(WriterRefusal, AMissingFolderFailsAtStart)
{
    QTemporaryDir dir;
    Mp4Writer writer(dir.filePath(QStringLiteral("missing/book.m4a")));
    // One input is needed to get as far as the folder: a writer without any fails with
    // InvalidStateError, as the next test shows.
    ASSERT_TRUE(writer.addTextInput(writertest::textSampleEntry(), 600));
    Error error;
    EXPECT_FALSE(writer.startWriting(&error));
    EXPECT_EQ(error.code(), Mp4Writer::WriteFailedError);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
}

TEST(WriterRefusal, NothingToWrite)
{
    QTemporaryDir dir;
    Mp4Writer writer(dir.filePath(QStringLiteral("empty.m4a")));
    Error error;
    EXPECT_FALSE(writer.startWriting(&error));
    EXPECT_EQ(error.code(), Mp4Writer::InvalidStateError);
}

TEST(WriterRefusal, BadInputDescriptions)
{
    QTemporaryDir dir;
    Mp4Writer writer(dir.filePath(QStringLiteral("bad.m4a")));
    Error error;
    QByteArray wrongSize = writertest::textSampleEntry();
    // Byte 3 is the low byte of the entry's big-endian box size, so the size no longer agrees with
    // the entry's real length.
    wrongSize[3] = 60;
    EXPECT_FALSE(writer.addTextInput(wrongSize, 600, &error));
    EXPECT_EQ(error.code(), Mp4Writer::InvalidInputError);
    // A timescale of 0 can't express any duration.
    EXPECT_FALSE(writer.addTextInput(writertest::textSampleEntry(), 0, &error));
    EXPECT_FALSE(writer.addJpegInput(0, 10, 600, &error));
    // Picture sizes are 16-bit fields in the sample entry, so 65535 is the largest that fits.
    EXPECT_FALSE(writer.addJpegInput(70000, 10, 600, &error));
    EXPECT_FALSE(writer.addAudioPassthroughInput({ QByteArray(), 44100, 2, 1024 }, &error));
    // The configuration 1210 stands for AAC-LC, 44100 Hz, stereo, which contradicts the 96000
    // given beside it.
    EXPECT_FALSE(writer.addAudioPassthroughInput({ QByteArray::fromHex("1210"), 96000, 2, 1024 }, &error));
    EXPECT_FALSE(writer.addAudioInput({ AacEncoder::Profile::AacLc, 64000, 2, 7000 }, &error));
    // 7000 Hz is not an AAC sample rate. The encoder's own error is passed on, hence its domain
    // and not the writer's.
    EXPECT_EQ(error.domain(), AacEncoderErrorDomain);
    // No refused call may leave a half-described input behind, or it would become a track.
    EXPECT_TRUE(writer.inputs().isEmpty());
}

// One writer is taken through not started, writing and completed. The order of the calls matters,
// since each refusal must leave it fit for the next step.
TEST(WriterRefusal, WrongUseOfInputsAndStates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("states.m4a"));
    Mp4Writer writer(path);
    Mp4WriterInput* audio = writer.addAudioInput({ AacEncoder::Profile::AacLc, 64000, 1, 44100 });
    Mp4WriterInput* titles = writer.addTextInput(writertest::textSampleEntry(), 44100);
    ASSERT_TRUE(audio && titles);
    Error error;
    EXPECT_FALSE(titles->appendSample(writertest::textSample(QStringLiteral("early")), 10, &error)); // not started
    EXPECT_EQ(error.code(), Mp4Writer::InvalidStateError);
    // Finishing before the start is refused without ending the writer: startWriting still succeeds
    // on the next line.
    EXPECT_FALSE(writer.finishWriting(&error));
    ASSERT_TRUE(writer.startWriting());
    EXPECT_FALSE(writer.startWriting(&error));
    EXPECT_FALSE(writer.addTextInput(writertest::textSampleEntry(), 600, &error)); // too late
    EXPECT_FALSE(audio->appendSample(QByteArray("x"), 1024, &error));                // encodes PCM only
    EXPECT_EQ(error.code(), Mp4Writer::InvalidInputError);
    EXPECT_FALSE(titles->appendPcm(nullptr, 0, &error));                            // takes no PCM
    EXPECT_FALSE(titles->appendSample(QByteArray(), -1, &error));                   // negative duration
    EXPECT_FALSE(audio->appendPcm(nullptr, 10, &error));                            // no audio
    EXPECT_EQ(error.code(), Mp4Writer::InvalidInputError);
    EXPECT_FALSE(audio->appendPcmFloat(nullptr, -1, &error));
    EXPECT_EQ(writer.status(), Mp4Writer::Status::Writing);                          // refusals don't end writing
    ASSERT_TRUE(titles->appendSample(writertest::textSample(QStringLiteral("t")), 4410));
    // Marking an input twice must be harmless; only appending afterwards is refused.
    titles->markAsFinished();
    titles->markAsFinished();
    EXPECT_FALSE(titles->appendSample(writertest::textSample(QStringLiteral("after")), 10, &error));
    const auto pcm = writertest::tone(4410, 1, 44100);
    ASSERT_TRUE(audio->appendPcm(pcm.data(), 4410));
    const std::vector<float> floats(4410, 0.25f);
    ASSERT_TRUE(audio->appendPcmFloat(floats.data(), 4410));
    // 4410 frames of 16-bit PCM and 4410 of float count together; the refused appends above add
    // nothing.
    EXPECT_EQ(audio->sourceFrames(), 8820);
    // The audio input was never marked finished, so finishWriting has to work with an input that
    // is still open.
    ASSERT_TRUE(writer.finishWriting(&error)) << writertest::describe(error).toStdString();
    EXPECT_TRUE(writer.finishWriting(&error)); // already done
    writer.cancelWriting();                    // too late to cancel
    EXPECT_EQ(writer.status(), Mp4Writer::Status::Completed);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(WriterRefusal, AnEmptyTrackStillMakesAValidFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silent.m4a"));
    Mp4Writer writer(path);
    Mp4WriterInput* audio = writer.addAudioInput({ AacEncoder::Profile::AacLc, 64000, 2, 44100 });
    Mp4WriterInput* titles = writer.addTextInput(writertest::textSampleEntry(), 44100);
    ASSERT_TRUE(audio && titles);
    audio->addTrackAssociation(titles, "chap");
    ASSERT_TRUE(writer.startWriting());
    ASSERT_TRUE(writer.finishWriting());
    auto tree = Mp4BoxReader::readFile(path);
    ASSERT_TRUE(tree);
    // Tracks are stored in the order they were added, so trak[1] is the titles, with a sample
    // count of 0.
    EXPECT_EQ(tree->find(QStringLiteral("moov/trak[1]/mdia/minf/stbl/stsz"))->u32(8), 0u);
    const auto r = writertest::run(QStringLiteral("ffprobe"), { QStringLiteral("-v"), QStringLiteral("error"), path });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// A write that the file system refuses (here: a file size limit, as a full disk would) fails the
// writer with the reason and leaves nothing behind.
TEST(WriterRefusal, AFailedWriteLeavesNoFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.m4a"));
    Mp4Writer writer(path);
    // The high bit rate reaches the limit soon: 320000 bit/s is 40000 bytes a second, so 256 KiB
    // are full after about 6.5 s of the 40 s offered.
    Mp4WriterInput* audio = writer.addAudioInput({ AacEncoder::Profile::AacLc, 320000, 2, 48000 });
    ASSERT_TRUE(audio);
    // Started before the limit is set, so the failure comes while writing and not while creating
    // the file.
    ASSERT_TRUE(writer.startWriting());

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // writer can report.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again afterwards.
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const auto pcm = writertest::tone(48000, 2, 48000);
    Error error;
    bool appended = true;
    for (int second = 0; second < 40 && appended; ++second)
        appended = audio->appendPcm(pcm.data(), 48000, &error);
    // The error may show up in an append or only when finishing. After a failed append
    // finishWriting isn't called, so error still holds the append's reason.
    const bool finished = appended && writer.finishWriting(&error);

    // The limit and the handler apply to the whole process, so they are put back before the checks
    // and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(finished);
    EXPECT_EQ(writer.status(), Mp4Writer::Status::Failed);
    EXPECT_EQ(error.code(), Mp4Writer::WriteFailedError);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    // The writer must keep the same error that the failing call handed out.
    EXPECT_EQ(writer.error(), error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
