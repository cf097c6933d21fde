// A book's files decoded on several threads: the frames handed over are those of one thread, bit for
// bit and in the book's order, for every kind of source and mix of rates, with damage reported at the
// same frame; the audio read ahead stays within its room; a build with a damaged file in the middle
// stops with its error, as does one lost while the build runs, and a stop in the middle of a many-file
// build, as a failure does, leaves no part.
#include "BuildFixtures.h"
#include "audiobook/LYRReadAheadAudio.h"
#include "platform/media/AacEncoder.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"

#include <QRegularExpression>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using platform::AssetReader;

struct File {
    const char* kind; // as BuildTest::Source
    double seconds;
    int rate;
};

struct DecodeCase {
    const char* name;
    QList<File> files;
    int rate; // of the output
    int channels;
    int decoders;
    int damaged = -1; // index of a file damaged in its middle
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

struct Read {
    QByteArray pcm;
    qint64 frames = 0;
    bool timesContinuous = true;
    QStringList warnings; // "FRAME: DESCRIPTION", at the frame where the chunk that carried them began
    AssetReader::Status status = AssetReader::Status::Unknown;
    int threads = 0;
};

class ParallelDecode : public BuildTest, public ::testing::WithParamInterface<DecodeCase> {
protected:
    QList<platform::AudioSegment> makeFiles(const DecodeCase& c)
    {
        QList<platform::AudioSegment> segments;
        for (int i = 0; i < c.files.size(); ++i) {
            const File& f = c.files.at(i);
            // A tone of its own per file, so that files out of order can't pass for the book.
            const Source source{QString::fromLatin1(f.kind), f.seconds, f.rate, 0, 300.0 + 70.0 * i};
            const QString name = addSource(QStringLiteral("f%1.%2").arg(i).arg(extension(source.kind)), source);
            segments.append({m_package + QStringLiteral("/Files/") + name, {}});
            if (i == c.damaged) {
                EXPECT_TRUE(AudioFixtures::damageFile(segments.last().path, AudioFixtures::Damage::DamagedInTheMiddle));
            }
        }
        return segments;
    }

    static Read readAll(const QList<platform::AudioSegment>& segments, const DecodeCase& c, int decoders,
                        platform::SampleFormat sampleFormat = platform::SampleFormat::Float32)
    {
        Read r;
        platform::Error error;
        const auto audio = LYRReadAheadAudio::createDecoding({segments}, platform::PcmFormat{c.rate, c.channels, sampleFormat},
                                                             &error, decoders);
        EXPECT_TRUE(audio) << error.description().toStdString();
        if (!audio)
            return r;
        EXPECT_TRUE(audio->startReading(&error)) << error.description().toStdString();
        r.threads = audio->readingThreads();
        LYRReadAheadAudio::Chunk chunk;
        while (audio->copyNext(&chunk)) {
            r.timesContinuous = r.timesContinuous && chunk.pcm.presentationTime == platform::MediaTime(r.frames, c.rate);
            for (const platform::ReadWarning& warning : std::as_const(chunk.warnings))
                r.warnings.append(QStringLiteral("%1: %2").arg(r.frames).arg(warning.error().description()));
            r.pcm += chunk.pcm.data;
            r.frames += chunk.pcm.frameCount;
        }
        r.status = audio->status();
        return r;
    }
};

} // namespace

TEST_P(ParallelDecode, FramesAreThoseOfOneThreadBitForBit)
{
    const DecodeCase& c = GetParam();
    const QList<platform::AudioSegment> segments = makeFiles(c);
    const Read serial = readAll(segments, c, 1);
    const Read parallel = readAll(segments, c, c.decoders);
    EXPECT_EQ(serial.threads, 1);
    EXPECT_EQ(parallel.threads, std::min<int>(c.decoders, int(c.files.size())));
    EXPECT_EQ(serial.status, AssetReader::Status::Completed);
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_TRUE(serial.timesContinuous && parallel.timesContinuous);

    double seconds = 0;
    for (const File& f : c.files)
        seconds += f.seconds;
    // Every file whole: within a frame of its length at the output rate (what damage took is not read).
    if (c.damaged < 0) {
        EXPECT_NEAR(double(serial.frames), seconds * c.rate, double(c.files.size())) << "frames of the book";
    }
    EXPECT_EQ(serial.pcm.size(), serial.frames * c.channels * qint64(sizeof(float)));
    EXPECT_EQ(parallel.frames, serial.frames);
    EXPECT_TRUE(parallel.pcm == serial.pcm) << "the frames differ from those read on one thread";
    EXPECT_EQ(parallel.warnings, serial.warnings);
    EXPECT_EQ(serial.warnings.isEmpty(), c.damaged < 0) << serial.warnings.join(QLatin1Char('\n')).toStdString();

    // Handed over as 16-bit samples: those the encoder would make of the floats.
    const Read sixteen = readAll(segments, c, c.decoders, platform::SampleFormat::Int16);
    QByteArray expected(serial.pcm.size() / 2, Qt::Uninitialized);
    platform::AacEncoder::convertFloat(reinterpret_cast<const float*>(serial.pcm.constData()),
                                       reinterpret_cast<qint16*>(expected.data()), serial.frames * c.channels);
    EXPECT_EQ(sixteen.frames, serial.frames);
    EXPECT_TRUE(sixteen.pcm == expected) << "16-bit samples differ from the encoder's conversion";
    EXPECT_EQ(sixteen.warnings, serial.warnings);
    EXPECT_EQ(sixteen.status, serial.status);
}

INSTANTIATE_TEST_SUITE_P(
    Books, ParallelDecode,
    ::testing::Values(
        DecodeCase{"Mp3WithGaplessHeaders", {{"mp3", 2.0, 44100}, {"mp3", 1.5, 44100}, {"mp3", 2.5, 44100}}, 32000, 1, 3},
        DecodeCase{"Flac", {{"flac", 2.0, 44100}, {"flac", 1.0, 44100}, {"flac", 1.5, 44100}}, 44100, 2, 3},
        DecodeCase{"Wav", {{"wav", 1.0, 22050}, {"wav", 2.0, 22050}, {"wav", 1.0, 22050}}, 32000, 1, 3},
        DecodeCase{"Opus", {{"opus", 2.0, 48000}, {"opus", 1.0, 48000}, {"opus", 1.5, 48000}}, 44100, 1, 3},
        DecodeCase{"Aac", {{"aac", 2.0, 44100}, {"aac", 1.0, 44100}, {"aac", 1.5, 44100}}, 32000, 1, 3},
        DecodeCase{"MixedRates",
                   {{"wav", 1.0, 22050}, {"mp3", 1.5, 44100}, {"flac", 1.0, 48000}, {"opus", 1.0, 48000},
                    {"aac", 1.5, 32000}, {"wav", 0.5, 8000}},
                   44100, 2, 4},
        DecodeCase{"SingleFile", {{"flac", 6.0, 44100}}, 32000, 1, 4},
        DecodeCase{"MoreFilesThanThreads",
                   {{"wav", 0.7, 44100}, {"mp3", 0.9, 44100}, {"wav", 0.4, 22050}, {"flac", 1.1, 44100},
                    {"mp3", 0.6, 32000}, {"aac", 0.8, 44100}, {"wav", 1.3, 44100}, {"opus", 0.5, 48000},
                    {"mp3", 1.0, 44100}, {"flac", 0.3, 22050}},
                   32000, 1, 3},
        DecodeCase{"DamagedFileInTheMiddle", {{"wav", 1.0, 44100}, {"mp3", 3.0, 44100}, {"flac", 1.0, 44100}}, 32000, 1, 3, 1}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

// What the readers queue with no consumer, once each has filled its share: the file needed next (the
// nearest after the one being handed over) sets the room. Files whose audio fits the room may fill all of
// it; a file longer than the room gets the smaller room, as more of it would only wait there. The file
// handed over queues up to its chunks besides.
struct RoomCase {
    const char* name;
    QList<double> seconds; // of each file: 48 kHz WAV, read as 48 kHz stereo floats, 384,000 bytes a second
    int decoders;
    qsizetype room;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class ReadAheadRoom : public BuildTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(ReadAheadRoom, QueuedAudioFillsTheRoomOfTheFileNeededNext)
{
    const RoomCase& c = GetParam();
    QList<platform::AudioSegment> segments;
    for (int i = 0; i < c.seconds.size(); ++i) {
        const QString name = addSource(QStringLiteral("f%1.wav").arg(i), {QStringLiteral("wav"), c.seconds.at(i), 48000, 0, 300.0 + 70.0 * i});
        segments.append({m_package + QStringLiteral("/Files/") + name, {}});
    }
    const platform::PcmFormat format{48000, 2, platform::SampleFormat::Float32};
    platform::Error error;
    const auto audio = LYRReadAheadAudio::createDecoding({segments}, format, &error, c.decoders);
    ASSERT_TRUE(audio) << error.description().toStdString();
    ASSERT_TRUE(audio->startReading(&error)) << error.description().toStdString();
    // Nothing is handed over, so every reader comes to rest: asleep for room, or out of files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (audio->threadsAtWork() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(audio->threadsAtWork(), 0) << "the readers never came to rest";

    const qsizetype chunkBytes = qsizetype(LYRReadAheadAudio::kFramesPerChunk) * format.bytesPerFrame();
    const qsizetype queued = audio->queuedBytes();
    // The nearest file's reader sleeps only once its next chunk would not fit. With more than one
    // reader beside the head's, it may have gone to sleep behind another file, at the half room, and
    // then sleeps on until half its own room is free.
    EXPECT_GT(queued, (c.decoders == 2 ? c.room : c.room / 2) - chunkBytes);
    EXPECT_LE(queued, c.room + qsizetype(LYRReadAheadAudio::kChunksAhead) * chunkBytes);
    EXPECT_EQ(audio->status(), AssetReader::Status::Reading);
}

INSTANTIATE_TEST_SUITE_P(
    Books, ReadAheadRoom,
    ::testing::Values(RoomCase{"ShortFiles", {20, 20, 20, 20, 20, 20}, 2, LYRReadAheadAudio::kBytesAhead},
                      RoomCase{"ShortFilesOnFourThreads", {20, 20, 20, 20, 20, 20}, 4, LYRReadAheadAudio::kBytesAhead},
                      RoomCase{"LongFiles", {100, 100, 100}, 4, LYRReadAheadAudio::kBytesAheadOfLongFile},
                      RoomCase{"LongFileNext", {20, 100, 20, 20}, 2, LYRReadAheadAudio::kBytesAheadOfLongFile},
                      RoomCase{"LongFileHandedOverShortOnesNext", {100, 20, 20, 20, 20, 20}, 2, LYRReadAheadAudio::kBytesAhead}),
    [](const ::testing::TestParamInfo<RoomCase>& p) { return std::string(p.param.name); });

class ParallelDecodeBuild : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, 4);
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
        BuildTest::TearDown();
    }
};

TEST_F(ParallelDecodeBuild, DamagedFileInTheMiddleStopsTheBuildWithItsError)
{
    LYRAudioBook book;
    encodeWith(book, 0, 32000, 1, 64000);
    book.setPartsStyle(0);
    addChapter(book, QStringLiteral("One"), {{QStringLiteral("wav"), 2.0, 44100}});
    addChapter(book, QStringLiteral("Two"), {{QStringLiteral("mp3"), 3.0, 44100, 2.0}});
    addChapter(book, QStringLiteral("Three"), {{QStringLiteral("flac"), 2.0, 44100, 5.0}});
    const QString damaged = m_package + QStringLiteral("/Files/Two-0.mp3");
    ASSERT_TRUE(AudioFixtures::damageFile(damaged, AudioFixtures::Damage::DamagedInTheMiddle));
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    EXPECT_TRUE(details.contains(QStringLiteral("“Two-0.mp3” is damaged at"))) << details.toStdString();
    EXPECT_TRUE(details.endsWith(QStringLiteral("The File \"Two-0\" in the Chapter \"Two\" appears to be damaged and "
                                                 "can't be read.  Replace it and try building again.")))
        << details.toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ParallelDecodeBuild, StopInTheMiddleOfAManyFileBuildLeavesNoPart)
{
    LYRAudioBook book;
    encodeWith(book, 0, 44100, 2, 128000);
    book.setPartsStyle(0);
    for (int i = 0; i < 10; ++i)
        addChapter(book, QStringLiteral("C%1").arg(i), {{QLatin1String(i % 2 ? "mp3" : "wav"), 6.0, 44100, 6.0 * i}});
    RecordingDelegate delegate;
    delegate.stopAfter = 3; // before the audio, then two reports while writing
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    EXPECT_TRUE(book.processCanceled());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A source lost while the build runs, after every file was opened for its length and before its decoder
// reaches it: deleted, or cut to nothing or to its first kilobyte. The build stops naming that file, its
// chapter and a time inside it, never the good file before it.
struct LostCase {
    const char* name;
    qint64 keptBytes; // -1: deleted
    const char* said; // how the file is said to be lost, after its name and chapter
};

constexpr const char* kDamaged = "appears to be damaged and can't be read.  Replace it and try building again.";

class LostSourceBuild : public ParallelDecodeBuild, public ::testing::WithParamInterface<LostCase> {};

// Acts once, at the first report while the audio is written, when the decoders have just started.
class LosingDelegate : public RecordingDelegate {
public:
    bool audiobookShouldContinueWithPhase(LYRAudioBook* book, qint64 phase, const QString& text, double percent) override
    {
        if (phase == LYRAudioBook::kPhaseWriting && calls == 1 && lose)
            lose();
        return RecordingDelegate::audiobookShouldContinueWithPhase(book, phase, text, percent);
    }
    std::function<void()> lose;
};

TEST_P(LostSourceBuild, IsNamedWithItsOwnChapter)
{
    const LostCase& c = GetParam();
    LYRAudioBook book;
    encodeWith(book, 0, 32000, 1, 64000);
    book.setPartsStyle(0);
    // Ten chapters of a file each; the ninth is lost, far enough behind four decoders that none has
    // reached it when the build begins.
    constexpr double kSeconds = 20.0;
    for (int i = 0; i < 10; ++i) {
        const QString name = addSource(QStringLiteral("l%1.mp3").arg(i, 2, 10, QLatin1Char('0')),
                                       {QStringLiteral("mp3"), kSeconds, 44100, kSeconds * i});
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(QStringLiteral("Chapter %1").arg(i + 1));
        chapter->setResourcePath(m_package);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(name, m_package));
        book.addChapter(chapter);
    }
    const QString lost = m_package + QStringLiteral("/Files/l08.mp3");
    LosingDelegate delegate;
    delegate.lose = [&] {
        if (c.keptBytes < 0)
            EXPECT_TRUE(QFile::remove(lost));
        else
            EXPECT_TRUE(AudioFixtures::truncateFile(lost, c.keptBytes));
    };
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    EXPECT_EQ(book.writeToFolder(folder), 0);
    ASSERT_TRUE(recordedErrorNames().contains(QStringLiteral("unableToWritePartFile")))
        << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    const QString details = recordedErrorDetails().join(QLatin1Char('|'));
    EXPECT_TRUE(details.contains(QStringLiteral("Source:  ") + lost + QLatin1Char('\n'))) << details.toStdString();
    EXPECT_TRUE(details.endsWith(QStringLiteral("The File \"l08\" in the Chapter \"Chapter 9\" ") + QLatin1String(c.said)))
        << details.toStdString();
    // The book's time shown lies in the lost file: from 2:40 to 3:00.
    const QRegularExpressionMatch at =
        QRegularExpression(QStringLiteral("Duration:  (\\d+):(\\d\\d):(\\d\\d)\\n")).match(details);
    ASSERT_TRUE(at.hasMatch()) << details.toStdString();
    const int seconds = at.captured(1).toInt() * 3600 + at.captured(2).toInt() * 60 + at.captured(3).toInt();
    EXPECT_GE(seconds, 8 * kSeconds) << details.toStdString();
    EXPECT_LE(seconds, 9 * kSeconds) << details.toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Losses, LostSourceBuild,
                         ::testing::Values(LostCase{"Deleted", -1, "no longer exists."},
                                           LostCase{"CutToNothing", 0, kDamaged}, LostCase{"CutToAKilobyte", 1000, kDamaged}),
                         [](const ::testing::TestParamInfo<LostCase>& p) { return std::string(p.param.name); });
