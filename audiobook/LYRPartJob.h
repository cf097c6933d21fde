#pragma once
// Internal to the part writer: the state of one part being written, the steps that set it up and end it on
// the main thread, and the three feeders that run on the part's serial queue. The main thread owns the
// job, polls `progress`, `failed` and `writing`, and destroys the job only after the queue has run dry.
#include "audiobook/LYRAssetWriterInput.h"
#include "audiobook/LYRPartAudioPipeline.h"
#include "audiobook/LYRPassthroughEditList.h"
#include "audiobook/LYRReadAheadAudio.h"
#include "platform/media/Mp4Writer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class LYRAudioBook;
class LYRAudioComposition;
class LYRAudioBookFile;
using LYRAudioBookFilePtr = std::shared_ptr<LYRAudioBookFile>;
class LYRAudioBookChapter;
using LYRAudioBookChapterPtr = std::shared_ptr<LYRAudioBookChapter>;
namespace platform {
struct AssetTrack;
class SerialQueue;
} // namespace platform

struct LYRPartJob {
    // Set up by the main thread before writing starts.
    LYRAudioBook* book = nullptr;
    platform::MediaTime* writtenDuration = nullptr; // the book's running total, touched only by feedAudio()
    std::unique_ptr<platform::Mp4Writer> writer;
    // The audio: read ahead and encoded by the writer, or, decoded on several threads, encoded where it
    // lies and handed over as packets.
    std::unique_ptr<LYRReadAheadAudio> audio;
    std::unique_ptr<LYRPartAudioPipeline> encoded;
    std::optional<LYRAssetWriterInput> audioInput, imageInput, textInput;
    QVariantList chapters;         // the part's chapter list
    QList<qint64> chapterStarts;   // ticks at `timescale` of each chapter's start, and the part's end last
    qint32 timescale = 600;        // of the text and image tracks
    double partSeconds = 0;        // the composition's length
    double plannedSeconds = 0;     // the part's length in the plan, from the durations of the files when added
    QSize canvasSize;              // of the image track; empty without one
    QColor background;
    bool passingThrough = false;
    double ticksPerSample = 1.0;   // pass-through: packet ticks per source sample
    qsizetype fileCount = 0;       // file pieces of the composition
    platform::Error setupError;    // one for all the setup steps, as the logs name the latest

    // Setup steps (main thread, LYRAudioBookWriter.cpp); each logs why it failed.
    // The audio reader and the audio input, copying packets when passing through, else decoding.
    bool openAudio(const LYRAudioComposition& composition, const QVariantMap& settings);
    platform::Mp4WriterInput* openPassthroughAudio(const LYRAudioComposition& composition, const platform::AssetTrack& track);
    platform::Mp4WriterInput* openDecodedAudio(const LYRAudioComposition& composition,
                                               const QList<platform::AssetTrack>& audible, const QVariantMap& settings);
    void markChapterStarts();
    bool addImageInput();
    bool addTitleInput();
    bool start(const std::shared_ptr<platform::SerialQueue>& queue);
    // After the wait: cancels a part that did not complete and lets the queue run dry; true when the part
    // was written whole.
    bool endWriting(platform::SerialQueue& queue, bool stopped);
    // Adds "unableToWritePartFile" to the main thread's errors; a full disk is said as such.
    void addFailureError(const QString& path);

    // Shared with the main thread.
    std::atomic<double> progress{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> writing{true};
    std::mutex mutex;
    std::condition_variable done;
    QString failureDetails; // under `mutex`: the details of "unableToWritePartFile"
    platform::Error failureError; // under `mutex`: what they tell of

    // Feeder state (queue only).
    qsizetype titleIndex = 0, imageIndex = 0;
    bool finishStarted = false;
    std::optional<LYRPassthroughEditList> edits; // pass-through: which packets go in, and the edit
    double deliveredSeconds = 0;  // audio read so far
    LYRReadAheadAudio::Chunk chunk; // the last one read: its buffer goes back to the reader with the next
    LYRPacketOrder::Taken segment;  // encoded: the last segment handed over
    qint64 partFrames = 0;          // encoded: PCM frames the segments handed over stand for
    QList<platform::MediaPacket> packets; // pass-through: the block being written, from `nextPacket` on
    QByteArray packetData;                // pass-through: the block's payload, which its packets may view
    QList<LYRPassthroughEditList::Packet> toWrite; // pass-through: reused for what each packet brings in
    qsizetype nextPacket = 0;

    void feedAudio();
    void feedEncodedAudio();
    // The audio has ended with the reader's status: finishes, or records the failure.
    void endOfAudio(platform::AssetReader::Status status, const platform::Error& error);
    void cancelAudio();
    // Pass-through: one packet through the edit list into the track; counts what it adds.
    bool appendPacket(const platform::MediaPacket& packet, platform::Error* error);
    // Records a refused append as the part's failure, unless the writer was cancelled.
    void failAppending(const platform::Error& appendError);
    void feedImages();
    void feedTitles();
    // Starts the writer's finish once every input is finished; clears `writing` when it is done.
    void finishIfDone();
    void stopWriting();
    // Records the failure for the main thread and stops.
    // `damaged` names the source as damaged whatever the error says.
    void fail(const platform::Error& error, bool readerFailure, bool damaged = false);
    // Records damage the reader went past as a failure of a damaged source, at the damage's place.
    void failOnDamage(const platform::ReadWarning& warning);
    // Records a reader's failure as one of the source its error names (where it names one).
    void failReading(const platform::Error& error);
    // The book's file at `path` being read, its chapter, and where it lies in the book (seconds).
    struct SourcePlace {
        LYRAudioBookFilePtr file;
        LYRAudioBookChapterPtr chapter;
        double start = 0, length = 0;
    };
    SourcePlace placeOfSource(const QString& path) const;
    // The failure record: `at` is the book's time shown, `file` and `chapter` are named.
    void report(const platform::Error& error, bool readerFailure, bool damaged, double at, const LYRAudioBookFilePtr& file,
                const LYRAudioBookChapterPtr& chapter);
};
