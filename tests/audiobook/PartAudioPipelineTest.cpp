// A part's audio decoded and encoded on one pool of threads, segments encoded wherever their audio lies:
// the packets are those of the parallel encoder fed with the serial decode, byte for byte, on grids of
// short segments whose joins fall at every place in and between files, for any number of threads, with
// the packets spooled to disk, and with a file that ends short of its stated length (the files after it
// move). Damage and failures stop the audio where the serial decode stops, the first in the audio's order
// first; a segment that can never come stops it too. A cancel ends every thread; memory stays within
// its buffers. No wait for a segment is without end: one that does not come fails the test, naming it.
#include "BuildFixtures.h"
#include "audiobook/LYRPartAudioPipeline.h"
#include "audiobook/LYRReadAheadAudio.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/media/ParallelAacEncoder.h"
#include "support/FaultFixtures.h"

#include <QDirIterator>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::AacEncoder;
using platform::AssetReader;

struct File {
    const char* kind; // as BuildTest::Source
    double seconds;
    int rate;
    qint64 cutBytes = 0; // taken off its end, less than its stated length, too little to count as damage
};

struct PipelineCase {
    const char* name;
    QList<File> files;
    int workers;
    int segmentPackets; // of the grid
    qsizetype packetMemory = qsizetype(24) << 20;
    bool moves = false; // a file ends short: the files after it move
    qint64 minimumPieceFrames = 0; // 0: no file is long enough to be cut
};

void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

using Packets = QList<QByteArray>;

struct Handed {
    Packets packets;
    qint64 frames = 0;
    std::optional<LYRPacketOrder::Stop> stop;
    AssetReader::Status status = AssetReader::Status::Unknown;
    LYRPartAudioPipeline::Figures figures;
};

const AacEncoder::Settings kSettings{AacEncoder::Profile::AacLc, 64000, 1, 32000};

// What a stop says, and for a failure its codes and the words for the developer.
std::string textOf(const LYRPacketOrder::Stop& stop)
{
    if (!stop.warnings.isEmpty())
        return stop.warnings.first().error().description().toStdString();
    return (QKNSErrorAdditions::localizedDescriptionAndFailureReason(stop.error) + QStringLiteral(" (")
            + stop.error.codes() + u')')
        .toStdString();
}

// Takes the pipeline's segments in turn, never waiting without end: when no segment comes for
// kPatience, the pipeline is cancelled (its wait ends) and stalled() names the segment that never came.
class BoundedTaking {
public:
    static constexpr std::chrono::seconds kPatience{30};

    explicit BoundedTaking(LYRPartAudioPipeline& pipeline) : m_pipeline(pipeline), m_watch([this] { watch(); }) {}
    ~BoundedTaking()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_watch.join();
    }
    BoundedTaking(const BoundedTaking&) = delete;
    BoundedTaking& operator=(const BoundedTaking&) = delete;

    bool copyNext(LYRPacketOrder::Taken* taken)
    {
        const bool more = m_pipeline.copyNext(taken);
        {
            std::lock_guard lock(m_mutex);
            ++m_taken;
            m_done = m_done || !more;
        }
        m_changed.notify_all();
        return more;
    }
    // Empty unless a wait ran out.
    std::string stalled() const
    {
        std::lock_guard lock(m_mutex);
        return m_stalled;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            const qint64 seen = m_taken;
            if (!m_changed.wait_for(lock, kPatience, [&] { return m_done || m_taken != seen; })) {
                m_stalled = "segment " + std::to_string(seen) + " of the part never came (nothing for "
                    + std::to_string(kPatience.count()) + " s)";
                lock.unlock();
                m_pipeline.cancel();
                return;
            }
        }
    }

    LYRPartAudioPipeline& m_pipeline;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_taken = 0;
    bool m_done = false;
    std::string m_stalled;
    std::thread m_watch;
};

class PartAudioPipeline : public BuildTest {
protected:
    QList<platform::AudioSegment> makeFiles(const QList<File>& files)
    {
        QList<platform::AudioSegment> segments;
        double start = 0;
        for (int i = 0; i < files.size(); ++i) {
            const File& f = files.at(i);
            const QString name = addSource(QStringLiteral("p%1.%2").arg(i).arg(extension(QString::fromLatin1(f.kind))),
                                           {QString::fromLatin1(f.kind), f.seconds, f.rate, start, 330.0 + 40.0 * (i % 5)});
            start += f.seconds;
            const QString path = m_package + QStringLiteral("/Files/") + name;
            if (f.cutBytes > 0) {
                EXPECT_TRUE(AudioFixtures::truncateFile(path, QFileInfo(path).size() - f.cutBytes));
            }
            segments.append({path, {}});
        }
        return segments;
    }

    // The serial decode, as the part writer reads it on one thread, encoded by the parallel encoder.
    static Packets expected(const QList<platform::AudioSegment>& segments, int segmentPackets)
    {
        platform::Error error;
        const auto audio = LYRReadAheadAudio::createDecoding({segments}, {kSettings.sampleRate, kSettings.channels,
                                                                          platform::SampleFormat::Int16},
                                                             &error, 1);
        const auto encoder = platform::ParallelAacEncoder::create(kSettings, {3, segmentPackets, -1}, &error);
        EXPECT_TRUE(audio && encoder && audio->startReading(&error)) << error.description().toStdString();
        Packets packets;
        if (!audio || !encoder)
            return packets;
        const AacEncoder::PacketHandler keep = [&](const uchar* data, int size) {
            packets.append(QByteArray(reinterpret_cast<const char*>(data), size));
            return true;
        };
        LYRReadAheadAudio::Chunk chunk;
        while (audio->copyNext(&chunk)) {
            EXPECT_TRUE(chunk.warnings.isEmpty()) << chunk.warnings.first().error().description().toStdString();
            encoder->encode(reinterpret_cast<const qint16*>(chunk.pcm.data.constData()), chunk.pcm.frameCount, keep);
        }
        EXPECT_EQ(audio->status(), AssetReader::Status::Completed);
        encoder->flush(keep);
        return packets;
    }

    Handed run(const QList<platform::AudioSegment>& segments, const LYRPartAudioPipeline::Options& options)
    {
        Handed r;
        platform::Error error;
        const auto pipeline = LYRPartAudioPipeline::create(segments, kSettings, options, &error);
        EXPECT_TRUE(pipeline) << error.description().toStdString();
        if (!pipeline)
            return r;
        EXPECT_TRUE(pipeline->start(&error));
        LYRPacketOrder::Taken taken;
        BoundedTaking taking(*pipeline);
        while (taking.copyNext(&taken)) {
            if (taken.stop) {
                r.stop = taken.stop;
                continue;
            }
            const char* data = reinterpret_cast<const char*>(taken.packets.bytes.data());
            for (const int size : taken.packets.sizes) {
                r.packets.append(QByteArray(data, size));
                data += size;
            }
            r.frames += taken.frames;
        }
        EXPECT_EQ(taking.stalled(), "");
        r.status = pipeline->status();
        r.figures = pipeline->figures();
        if (!r.stop && taking.stalled().empty()) {
            EXPECT_EQ(pipeline->streamFrames(), r.frames);
        }
        return r;
    }

    LYRPartAudioPipeline::Options optionsFor(int workers, int segmentPackets, qsizetype packetMemory = qsizetype(24) << 20,
                                             qint64 minimumPieceFrames = 0)
    {
        LYRPartAudioPipeline::Options options;
        options.workers = workers;
        options.segmentPackets = segmentPackets;
        options.packetMemory = packetMemory;
        options.minimumPieceFrames = minimumPieceFrames;
        options.spoolFolder = m_dir.path() + QStringLiteral("/spool");
        QDir().mkpath(options.spoolFolder);
        return options;
    }

    QStringList spoolFolderEntries() const
    {
        return QDir(m_dir.path() + QStringLiteral("/spool")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

class PipelinePackets : public PartAudioPipeline, public ::testing::WithParamInterface<PipelineCase> {};

} // namespace

TEST_P(PipelinePackets, AreTheParallelEncodeOfTheSerialDecode)
{
    const PipelineCase& c = GetParam();
    const QList<platform::AudioSegment> segments = makeFiles(c.files);
    const Packets want = expected(segments, c.segmentPackets);
    ASSERT_FALSE(want.isEmpty());
    const Handed got = run(segments, optionsFor(c.workers, c.segmentPackets, c.packetMemory, c.minimumPieceFrames));
    EXPECT_EQ(got.status, AssetReader::Status::Completed);
    EXPECT_FALSE(got.stop.has_value()) << textOf(*got.stop);
    EXPECT_EQ(got.packets.size(), want.size());
    EXPECT_TRUE(got.packets == want) << "the packets differ from the parallel encode of the serial decode";
    EXPECT_EQ(got.figures.moves > 0, c.moves);
    EXPECT_EQ(got.figures.pieces > c.files.size(), c.minimumPieceFrames > 0) << got.figures.pieces << " pieces";
    EXPECT_EQ(spoolFolderEntries(), QStringList()) << "the spool left a file";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PipelinePackets,
    ::testing::Values(
        // Segments of 4 access units (4096 frames, shorter than the pre-roll): every chunk reaches
        // several segments, and joins fall everywhere.
        PipelineCase{"ManyShortFiles",
                     {{"wav", 0.31, 22050}, {"mp3", 0.52, 44100}, {"flac", 0.27, 48000}, {"aac", 0.6, 44100},
                      {"wav", 0.11, 8000}, {"mp3", 0.45, 44100}, {"opus", 0.4, 48000}, {"wav", 0.73, 44100},
                      {"flac", 0.38, 44100}, {"mp3", 0.29, 32000}},
                     5, 4},
        PipelineCase{"ManyShortFilesOnOneThread", {{"wav", 0.31, 22050}, {"mp3", 0.52, 44100}, {"flac", 0.27, 48000}}, 1, 4},
        PipelineCase{"LongFilesLongSegments", {{"mp3", 6.0, 44100}, {"wav", 4.5, 44100}, {"flac", 5.2, 48000}}, 4, 64},
        PipelineCase{"MoreThreadsThanFiles", {{"wav", 1.2, 44100}, {"mp3", 0.9, 44100}}, 12, 8},
        PipelineCase{"OneFile", {{"mp3", 5.0, 44100}}, 6, 16},
        PipelineCase{"PartShorterThanASegment", {{"wav", 0.2, 44100}, {"mp3", 0.3, 44100}}, 4, 256},
        // Every segment but the one due next waits on disk.
        PipelineCase{"Spooled", {{"mp3", 3.0, 44100}, {"wav", 2.5, 22050}, {"flac", 2.0, 44100}}, 6, 8, 1},
        // A WAV a little shorter than its header says, too little to count as damage.
        PipelineCase{"FileEndsShortOfItsLength",
                     {{"wav", 1.5, 44100}, {"mp3", 1.0, 44100}, {"wav", 1.2, 44100, 600}, {"flac", 1.3, 44100},
                      {"mp3", 0.8, 44100}, {"wav", 1.1, 22050, 300}, {"wav", 0.9, 44100}},
                     6, 4, qsizetype(24) << 20, true},
        // Files cut into pieces of a second or more, decoded at once, their joins inside segments.
        PipelineCase{"OneFileInPieces", {{"mp3", 12.0, 44100}}, 6, 16, qsizetype(24) << 20, false, 32000},
        PipelineCase{"FilesInPieces", {{"mp3", 7.0, 44100}, {"flac", 6.5, 48000}, {"wav", 5.0, 22050}, {"mp3", 0.7, 44100}},
                     8, 8, qsizetype(24) << 20, false, 24000},
        // Pieces, and a file short of its length after them.
        PipelineCase{"PiecesThenAFileEndingShort", {{"flac", 6.0, 44100}, {"wav", 1.2, 44100, 600}, {"mp3", 4.0, 44100}},
                     6, 4, qsizetype(24) << 20, true, 24000}),
    [](const ::testing::TestParamInfo<PipelineCase>& p) { return std::string(p.param.name); });

// Damage stops the audio at the first damaged file in the audio's order, whichever thread finds it first.
TEST_F(PartAudioPipeline, DamageStopsTheAudioAtTheFirstDamagedFile)
{
    QList<File> files;
    for (int i = 0; i < 8; ++i)
        files.append({i % 2 ? "mp3" : "flac", 2.0, 44100});
    const QList<platform::AudioSegment> segments = makeFiles(files);
    for (const int damaged : {3, 6})
        ASSERT_TRUE(AudioFixtures::damageFile(segments.at(damaged).path, AudioFixtures::Damage::DamagedInTheMiddle));
    for (const int workers : {2, 8}) {
        SCOPED_TRACE(workers);
        const Handed r = run(segments, optionsFor(workers, 8));
        ASSERT_TRUE(r.stop.has_value());
        ASSERT_FALSE(r.stop->warnings.isEmpty());
        EXPECT_EQ(r.stop->warnings.first().path, segments.at(3).path);
        EXPECT_GT(r.stop->warnings.first().time.seconds(), 0.5);
        EXPECT_LT(r.stop->warnings.first().time.seconds(), 1.5);
        // Everything before the damaged file was handed over first.
        EXPECT_GE(double(r.frames) / kSettings.sampleRate, 6.0 - 8 * 1024.0 / kSettings.sampleRate);
    }
}

// Damage inside a piece of a file cut into pieces stops the audio where the serial decode finds it, with
// its words: the file, the time in the file and what is wrong.
TEST_F(PartAudioPipeline, DamageInsideAPieceStopsTheAudioAsTheSerialDecodeDoes)
{
    const QList<platform::AudioSegment> segments = makeFiles({{"wav", 2.0, 44100}, {"mp3", 12.0, 44100}, {"flac", 3.0, 44100}});
    ASSERT_TRUE(AudioFixtures::damageFile(segments.at(1).path, AudioFixtures::Damage::DamagedInTheMiddle));
    platform::Error error;
    const auto serial = LYRReadAheadAudio::createDecoding({segments}, {kSettings.sampleRate, kSettings.channels,
                                                                       platform::SampleFormat::Int16},
                                                          &error, 1);
    ASSERT_TRUE(serial && serial->startReading(&error)) << error.description().toStdString();
    LYRReadAheadAudio::Chunk chunk;
    QList<platform::ReadWarning> found;
    while (found.isEmpty() && serial->copyNext(&chunk))
        found = chunk.warnings;
    ASSERT_FALSE(found.isEmpty()) << "the damage is not found by the serial decode";
    for (const int workers : {3, 8}) {
        SCOPED_TRACE(workers);
        const Handed r = run(segments, optionsFor(workers, 8, qsizetype(24) << 20, 32000));
        EXPECT_GT(r.figures.pieces, 3) << "the damaged file was not cut";
        ASSERT_TRUE(r.stop.has_value());
        ASSERT_FALSE(r.stop->warnings.isEmpty());
        EXPECT_EQ(r.stop->warnings.first().path, found.first().path);
        EXPECT_EQ(r.stop->warnings.first().time, found.first().time);
        EXPECT_EQ(r.stop->warnings.first().error().description(), found.first().error().description());
        EXPECT_EQ(r.stop->warnings.first().reason, found.first().reason);
    }
}

// A file gone when its thread reaches it stops the audio at its start, naming it.
TEST_F(PartAudioPipeline, AFileGoneWhenItsTurnComesStopsTheAudioNamingIt)
{
    QList<File> files;
    for (int i = 0; i < 6; ++i)
        files.append({"wav", 1.0, 44100});
    const QList<platform::AudioSegment> segments = makeFiles(files);
    platform::Error error;
    const auto pipeline = LYRPartAudioPipeline::create(segments, kSettings, optionsFor(3, 8), &error);
    ASSERT_TRUE(pipeline) << error.description().toStdString();
    ASSERT_TRUE(QFile::remove(segments.at(4).path));
    ASSERT_TRUE(pipeline->start(&error));
    LYRPacketOrder::Taken taken;
    qint64 frames = 0;
    std::optional<LYRPacketOrder::Stop> stop;
    {
        BoundedTaking taking(*pipeline);
        while (taking.copyNext(&taken)) {
            if (taken.stop)
                stop = taken.stop;
            frames += taken.frames;
        }
        ASSERT_EQ(taking.stalled(), "");
    }
    ASSERT_TRUE(stop.has_value());
    EXPECT_TRUE(stop->warnings.isEmpty());
    EXPECT_FALSE(stop->ofWriting) << textOf(*stop);
    EXPECT_EQ(stop->error.userInfo().value(platform::NSFilePathErrorKey).toString(), segments.at(4).path);
    EXPECT_NEAR(double(frames) / kSettings.sampleRate, 4.0, 8 * 1024.0 / kSettings.sampleRate);
}

// A cancel from another thread ends the consumer's wait and every thread of the pool.
TEST_F(PartAudioPipeline, CancelEndsEveryThread)
{
    QList<File> files;
    for (int i = 0; i < 6; ++i)
        files.append({"mp3", 4.0, 44100});
    const QList<platform::AudioSegment> segments = makeFiles(files);
    platform::Error error;
    auto pipeline = LYRPartAudioPipeline::create(segments, kSettings, optionsFor(4, 8), &error);
    ASSERT_TRUE(pipeline && pipeline->start(&error)) << error.description().toStdString();
    LYRPacketOrder::Taken taken;
    int takenAfter = 0;
    {
        BoundedTaking taking(*pipeline);
        ASSERT_TRUE(taking.copyNext(&taken));
        std::thread canceller([&] { pipeline->cancel(); });
        while (taking.copyNext(&taken))
            ++takenAfter;
        canceller.join();
        EXPECT_EQ(taking.stalled(), "");
    }
    EXPECT_EQ(pipeline->status(), AssetReader::Status::Cancelled);
    EXPECT_LT(takenAfter, 100);
    pipeline.reset(); // joins the pool
    EXPECT_EQ(spoolFolderEntries(), QStringList());
}

// The buffers a part uses stay within their budget however long the part, with every thread reading.
TEST_F(PartAudioPipeline, BuffersStayWithinTheirBudget)
{
    QList<File> files;
    for (int i = 0; i < 24; ++i)
        files.append({i % 3 ? "wav" : "mp3", 1.5, 44100});
    const QList<platform::AudioSegment> segments = makeFiles(files);
    for (const int workers : {2, 6}) {
        const Handed r = run(segments, optionsFor(workers, 4));
        EXPECT_EQ(r.status, AssetReader::Status::Completed);
        EXPECT_FALSE(r.stop.has_value()) << textOf(*r.stop);
        // The budget, and the segments near the first incomplete one, which are never refused.
        EXPECT_LE(r.figures.peakBuffers, 3 * workers + 4 + 5) << workers;
        EXPECT_GT(r.figures.peakBuffers, 0);
    }
}

// A segment that never reaches the order, lost as a fault would lose it, stops the audio where it was
// due, with an error, once every worker has stopped for want of work: the consumer does not wait for it.
TEST_F(PartAudioPipeline, ASegmentThatCanNeverComeStopsTheAudioWithAnError)
{
    QList<File> files;
    for (int i = 0; i < 4; ++i)
        files.append({i % 2 ? "mp3" : "wav", 1.5, 44100});
    const QList<platform::AudioSegment> segments = makeFiles(files);
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        std::atomic<int> stores{0};
        const FailingSteps loseTheFifth([&](qint64) { return ++stores == 5 ? EIO : 0; }, "packetOrder: store");
        const Handed r = run(segments, optionsFor(workers, 8));
        ASSERT_TRUE(r.stop.has_value()) << "the audio ended without the lost segment";
        EXPECT_TRUE(r.stop->ofWriting);
        EXPECT_TRUE(r.stop->warnings.isEmpty());
        EXPECT_EQ(QKNSErrorAdditions::localizedDescriptionAndFailureReason(r.stop->error).toStdString(),
                  "The part’s audio couldn’t be encoded to its end.\n\nIts encoding stopped with audio still to come.");
        EXPECT_LT(r.frames, qint64(6.0 * kSettings.sampleRate));
        EXPECT_EQ(spoolFolderEntries(), QStringList());
    }
}

// Segments waiting for their turn in the spool, on a volume that refuses the writes: the audio stops as
// the writer's failure, with the system's reason, which tells a full disk from any other failure.
TEST_F(PartAudioPipeline, ASpoolThatCannotBeWrittenStopsTheAudioWithTheSystemsReason)
{
    const QList<platform::AudioSegment> segments = makeFiles({{"mp3", 3.0, 44100}, {"wav", 2.5, 22050}});
    for (const int refusal : {ENOSPC, EIO}) {
        SCOPED_TRACE(refusal);
        const FailingSteps refused([&](qint64) { return refusal; }, "write: packet spool");
        const Handed r = run(segments, optionsFor(6, 8, 1));
        ASSERT_TRUE(r.stop.has_value());
        EXPECT_TRUE(r.stop->ofWriting);
        EXPECT_EQ(r.stop->error.isOutOfSpace(), refusal == ENOSPC) << textOf(*r.stop);
        EXPECT_TRUE(r.stop->error.hasCode(refusal)) << textOf(*r.stop);
        EXPECT_EQ(spoolFolderEntries(), QStringList());
    }
}
