// Feeding the writer as the build does: audio, chapter images and chapter titles from one serial queue,
// each input marked finished by its feeder, the last one finishing the file; cancelling from outside.
#include "WriterTestSupport.h"
#include "platform/media/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The part being written and its three feeders; everything below runs on the queue except start()
// and what the test does from its own thread.
struct Part {
    explicit Part(const QString& path) : writer(path) {}

    Mp4Writer writer;
    Mp4WriterInput* audio = nullptr;
    Mp4WriterInput* images = nullptr;
    Mp4WriterInput* titles = nullptr;
    std::vector<qint16> pcm;
    qint64 frames = 0;
    qint64 fed = 0;
    QList<writertest::Chapter> chapters;
    int imageIndex = 0, titleIndex = 0;
    std::atomic<int> audioAppends { 0 };
    std::promise<void> finished;
    std::promise<void> audioStarted;
    bool startedSignalled = false;

    bool setUp()
    {
        const int rate = 44100;
        audio = writer.addAudioInput({ AacEncoder::Profile::AacLc, 64000, 2, rate });
        images = writer.addJpegInput(160, 120, rate);
        titles = writer.addTextInput(writertest::textSampleEntry(), rate);
        if (!audio || !images || !titles)
            return false;
        images->setEnabled(false);
        titles->setEnabled(false);
        audio->addTrackAssociation(titles, "chap");
        audio->addTrackAssociation(images, "chap");
        frames = rate * 6;
        pcm = writertest::tone(frames, 2, rate);
        chapters = { { QStringLiteral("A"), rate * 2 }, { QStringLiteral("B"), rate * 3 }, { QStringLiteral("C"), rate } };
        return true;
    }

    void finishIfDone()
    {
        if (audio->isFinished() && images->isFinished() && titles->isFinished())
            writer.finishWriting([this] { finished.set_value(); });
    }

    void feedAudio()
    {
        while (audio->isReadyForMoreMediaData()) {
            if (fed >= frames) {
                audio->markAsFinished();
                finishIfDone();
                return;
            }
            const qint64 n = std::min<qint64>(1024, frames - fed);
            if (!audio->appendPcm(pcm.data() + fed * 2, n))
                return; // cancelled or failed: the writer no longer wants data
            fed += n;
            if (++audioAppends == 20 && !startedSignalled) {
                startedSignalled = true;
                audioStarted.set_value();
            }
        }
    }

    void feedImage() // one picture per call
    {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(imageIndex * 90, 255, 255));
        images->appendImage(picture, chapters[imageIndex].frames);
        if (++imageIndex == chapters.size()) {
            images->markAsFinished();
            finishIfDone();
        }
    }

    void feedTitle() // exactly one title per call
    {
        titles->appendSample(writertest::textSample(chapters[titleIndex].title), chapters[titleIndex].frames);
        if (++titleIndex == chapters.size()) {
            titles->markAsFinished();
            finishIfDone();
        }
    }

    void start(const std::shared_ptr<SerialQueue>& queue)
    {
        audio->requestMediaDataWhenReady(queue, [this] { feedAudio(); });
        images->requestMediaDataWhenReady(queue, [this] { feedImage(); });
        titles->requestMediaDataWhenReady(queue, [this] { feedTitle(); });
    }
};

QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(WriterQueue, ThreeInputsFromOneQueueMakeOneInterleavedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".part0"));
    auto part = std::make_unique<Part>(path);
    ASSERT_TRUE(part->setUp());
    ASSERT_TRUE(part->writer.startWriting());
    auto queue = SerialQueue::create(QStringLiteral("part"));
    auto done = part->finished.get_future();
    part->start(queue);
    queue.reset(); // the inputs keep it
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(part->writer.status(), Mp4Writer::Status::Completed);
    EXPECT_EQ(entries(dir), QStringList { QStringLiteral(".part0") });

    const QJsonObject probed = Ffprobe::probe(path);
    const QJsonArray chapters = probed.value(QStringLiteral("chapters")).toArray();
    ASSERT_EQ(chapters.size(), 3);
    EXPECT_EQ(chapters[1].toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("B"));
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probed)), 6.0, 1024.0 / 44100);
    Ffprobe::expectMovieCoversAudio(probed, 2048.0 / 44100);
    EXPECT_FALSE(Ffprobe::firstStream(probed, QStringLiteral("video")).isEmpty());

    // The second title is stored among the audio, near its time, not after all of it.
    auto tree = Mp4BoxReader::readFile(path);
    ASSERT_TRUE(tree);
    const Mp4Box* audioOffsets = tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stco"));
    const Mp4Box* titleOffsets = tree->find(QStringLiteral("moov/trak[2]/mdia/minf/stbl/stco"));
    ASSERT_TRUE(audioOffsets && titleOffsets);
    const quint32 audioChunks = audioOffsets->u32(4);
    ASSERT_GT(audioChunks, 4u);
    ASSERT_EQ(titleOffsets->u32(4), 3u);
    EXPECT_LT(titleOffsets->u32(12), audioOffsets->u32(8 + 4 * int(audioChunks - 1)));
    EXPECT_GT(titleOffsets->u32(12), audioOffsets->u32(8));
}

// Feeders given before writing starts wait for it and then run together: the first title is stored
// within the first second of audio, however the queue's thread and this one are scheduled. (A feeder
// given after the start may run alone for a while and store all the audio before the first title.)
TEST(WriterQueue, FeedersGivenBeforeTheStartInterleaveFromTheFirstSample)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".part0"));
    auto part = std::make_unique<Part>(path);
    ASSERT_TRUE(part->setUp());
    auto queue = SerialQueue::create(QStringLiteral("part"));
    auto done = part->finished.get_future();
    part->start(queue);
    queue->waitUntilIdle();
    EXPECT_EQ(part->audioAppends, 0) << "a feeder ran before writing started";
    ASSERT_TRUE(part->writer.startWriting());
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(part->writer.status(), Mp4Writer::Status::Completed);

    auto tree = Mp4BoxReader::readFile(path);
    ASSERT_TRUE(tree);
    const Mp4Box* audioOffsets = tree->find(QStringLiteral("moov/trak[0]/mdia/minf/stbl/stco"));
    const Mp4Box* titleOffsets = tree->find(QStringLiteral("moov/trak[2]/mdia/minf/stbl/stco"));
    ASSERT_TRUE(audioOffsets && titleOffsets);
    ASSERT_GT(audioOffsets->u32(4), 2u);
    EXPECT_LT(titleOffsets->u32(8), audioOffsets->u32(12));
}

TEST(WriterQueue, CancelWhileFeedingLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.m4b"));
    auto queue = SerialQueue::create();
    auto part = std::make_unique<Part>(path);
    ASSERT_TRUE(part->setUp());
    part->frames = 44100 * 120; // far more than is written before the cancel
    part->pcm = writertest::tone(part->frames, 2, 44100);
    part->chapters.last().frames = part->frames - 44100 * 5;
    ASSERT_TRUE(part->writer.startWriting());
    auto started = part->audioStarted.get_future();
    part->start(queue);
    ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
    part->writer.cancelWriting();
    queue->waitUntilIdle();
    EXPECT_EQ(part->writer.status(), Mp4Writer::Status::Cancelled);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(entries(dir).isEmpty()) << entries(dir).join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(part->fed, part->frames);
    Error error;
    EXPECT_FALSE(part->writer.finishWriting(&error));
    EXPECT_TRUE(error.isUserCancelled());
    EXPECT_FALSE(part->titles->appendSample(writertest::textSample(QStringLiteral("late")), 1, &error));
    EXPECT_EQ(error.code(), Mp4Writer::InvalidStateError);
}

TEST(WriterQueue, AWriterLeftUnfinishedRemovesItsFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.m4a"));
    {
        Mp4Writer writer(path);
        Mp4WriterInput* audio = writer.addAudioInput({ AacEncoder::Profile::HeAac, 32000, 2, 44100 });
        ASSERT_TRUE(audio);
        ASSERT_TRUE(writer.startWriting());
        const auto pcm = writertest::tone(44100, 2, 44100);
        ASSERT_TRUE(audio->appendPcm(pcm.data(), 44100));
        EXPECT_FALSE(entries(dir).isEmpty()); // the spool
    }
    EXPECT_TRUE(entries(dir).isEmpty()) << entries(dir).join(QLatin1Char(' ')).toStdString();
}

TEST(WriterQueue, ReadinessKeepsInputsWithinAChunkOfEachOther)
{
    QTemporaryDir dir;
    Mp4Writer writer(dir.filePath(QStringLiteral("x.m4a")));
    Mp4WriterInput* audio = writer.addAudioInput({ AacEncoder::Profile::AacLc, 64000, 1, 44100 });
    Mp4WriterInput* titles = writer.addTextInput(writertest::textSampleEntry(), 44100);
    ASSERT_TRUE(audio && titles);
    auto queue = SerialQueue::create();
    std::promise<void> idle;
    // Neither block appends: only readiness is looked at, from the test's thread.
    audio->requestMediaDataWhenReady(queue, [] {});
    titles->requestMediaDataWhenReady(queue, [] {});
    EXPECT_FALSE(audio->isReadyForMoreMediaData()); // not writing yet
    ASSERT_TRUE(writer.startWriting());
    EXPECT_TRUE(audio->isReadyForMoreMediaData());
    ASSERT_TRUE(titles->appendSample(writertest::textSample(QStringLiteral("long")), 44100 * 10));
    EXPECT_FALSE(titles->isReadyForMoreMediaData()); // ten seconds ahead of the audio
    EXPECT_TRUE(audio->isReadyForMoreMediaData());
    const auto pcm = writertest::tone(44100 * 10, 1, 44100);
    ASSERT_TRUE(audio->appendPcm(pcm.data(), 44100 * 10));
    EXPECT_TRUE(titles->isReadyForMoreMediaData());
    titles->markAsFinished();
    EXPECT_FALSE(titles->isReadyForMoreMediaData());
    EXPECT_TRUE(audio->isReadyForMoreMediaData()); // a finished input holds nobody back
    writer.cancelWriting();
    queue->waitUntilIdle();
}
