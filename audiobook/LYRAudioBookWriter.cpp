// The part writer: one part of the running plan becomes one MPEG-4 file with the audio, a disabled
// chapter-title track, an optional chapter-image track and the item list, written whole: nothing is
// patched once it is written (see the joining phase below).
#include "audiobook/LYRAudioBook.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRPartJob.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/ConcurrentWork.h"
#include "platform/media/Mp4Boxes.h"
#include "platform/media/SerialQueue.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// The part's error scopes and the writing flag, closed and cleared on every way out, the scopes first.
struct PartScope {
    QKErrorScope errors;
    bool& writing;
    explicit PartScope(bool& flag) : errors(QStringLiteral("writingAudiobookPart")), writing(flag) { writing = true; }
    ~PartScope()
    {
        errors.close();
        writing = false;
    }
    PartScope(const PartScope&) = delete;
    PartScope& operator=(const PartScope&) = delete;
};

// Whatever happens, a part that did not come out whole is not left behind looking finished.
struct RemoveUnlessDone {
    const QString& path;
    const bool& ok;
    ~RemoveUnlessDone()
    {
        if (!ok)
            QFile::remove(path);
    }
};

// Sets up the part's job with what the book knows of the part.
std::unique_ptr<LYRPartJob> newPartJob(LYRAudioBook& book, platform::MediaTime& writtenDuration, const QVariantMap& part,
                                       const QString& path, bool passingThrough)
{
    auto job = std::make_unique<LYRPartJob>();
    job->book = &book;
    job->writtenDuration = &writtenDuration;
    job->passingThrough = passingThrough;
    job->writer = std::make_unique<platform::Mp4Writer>(path);
    job->writer->setUserDataBox(book.moovUserDataAtomData());
    job->chapters = book.chapterListForPart(part);
    job->plannedSeconds = part.value(QStringLiteral("duration")).toDouble();
    return job;
}

// The part's progress in the running plan; each answer is the delegate's, false when it said stop.
struct PartProgress {
    LYRAudioBook& book;
    QVariantMap& plan;

    bool beginPhase(qint64 phase)
    {
        plan.insert(QStringLiteral("phase"), phase);
        return report(0.0);
    }

    bool report(double fraction)
    {
        plan.insert(QStringLiteral("percentageComplete"), fraction);
        return book.updateDelegate();
    }

    // Asks the delegate about every 1/30 second while the queue writes.
    bool waitWhileWriting(LYRPartJob& job)
    {
        for (;;) {
            plan.insert(QStringLiteral("percentageComplete"), job.progress.load());
            if (!job.writing)
                return true;
            if (!book.updateDelegate())
                return false;
            if (job.failed || job.writer->status() == platform::Mp4Writer::Status::Failed)
                return true;
            std::unique_lock lock(job.mutex);
            job.done.wait_for(lock, std::chrono::microseconds(33333), [&] { return !job.writing; });
        }
    }

    // The headers need no patch after writing: our writer itself gives the part the brand "M4A " (major and
    // first compatible) and, whenever the media data fits 32-bit sizes, a 32-bit 'mdat' header behind a
    // spare 'wide' box (tests/audiobook/PartHeadersTest.cpp); and it gives a copied part's track the length
    // of its one edit, and the movie at least as much (tests/audiobook/PassthroughDurationsTest.cpp).
    bool join() { return beginPhase(LYRAudioBook::kPhaseJoining) && report(0.5) && report(1.0); }
};

} // namespace

QVariantList LYRAudioBook::chapterListForPart(const QVariantMap& part) const
{
    const double start = part.value(QStringLiteral("start")).toDouble();
    const double length = part.value(QStringLiteral("duration")).toDouble();
    const QList<LYRAudioBookChapterPtr> chapters = allChapters();
    auto entryOf = [](const LYRAudioBookChapterPtr& chapter, double d) {
        QVariantMap entry{{QStringLiteral("name"), chapter->name()}, {QStringLiteral("duration"), d}};
        if (!chapter->imagePath().isEmpty()) {
            entry.insert(QStringLiteral("imagePath"), chapter->absoluteImagePath());
            entry.insert(QStringLiteral("imageHash"), chapter->imageHash());
        }
        return entry;
    };
    QVariantList list;
    double end = 0;
    qsizetype i = 0;
    for (; i < chapters.size(); ++i) {
        end += std::max(0.0, chapters.at(i)->duration().seconds());
        if (end > start)
            break;
    }
    if (i >= chapters.size())
        return list;
    const double d = std::min(length, end - start);
    if (d > LYRAudioBook::kPartEpsilon)
        list.append(entryOf(chapters.at(i), d));
    double p = d;
    for (++i; i < chapters.size() && p < length; ++i) {
        double c = std::max(0.0, chapters.at(i)->duration().seconds());
        if (p + c > length) {
            c = length - p;
            if (c < LYRAudioBook::kPartEpsilon)
                break;
        }
        list.append(entryOf(chapters.at(i), c));
        p += c;
    }
    return list;
}

std::shared_ptr<LYRAudioComposition> LYRAudioBook::audioCompositionForPart(const QVariantMap& part,
                                                                           QList<double>* outFileDurations,
                                                                           platform::Error* error)
{
    platform::resetError(error);
    const QKErrorScope scope(QStringLiteral("writingAudiobookPartAudio"));
    auto composition = std::make_shared<LYRAudioComposition>();
    composition->setDelegate(this);
    QList<double> durations;
    const double start = part.value(QStringLiteral("start")).toDouble();
    const double length = part.value(QStringLiteral("duration")).toDouble();
    const double partEnd = start + length;
    // The part's files, each with its length and where it ends on the book's timeline.
    struct InPart {
        LYRAudioBookFilePtr file;
        double seconds;
        double end;
    };
    QList<InPart> inPart;
    double end = 0;
    for (const LYRAudioBookFilePtr& file : m_processDictionary.value(QStringLiteral("files")).value<QList<LYRAudioBookFilePtr>>()) {
        const double f = std::max(0.0, file->duration().seconds());
        end += f;
        if (start >= end)
            continue;
        inPart.append({file, f, end});
        if (end >= partEnd)
            break;
    }
    // Opened side by side: a part of many files would otherwise wait for each open in turn.
    QStringList paths;
    for (const InPart& entry : std::as_const(inPart))
        paths.append(entry.file->absoluteFilePath());
    std::vector<std::shared_ptr<LYRAsset>> assets(size_t(inPart.size()));
    std::vector<platform::Error> failures(size_t(inPart.size()));
    platform::forEachConcurrently(paths.size(), platform::fileOpeningThreads(paths), [&](qsizetype i) {
        assets[size_t(i)] = LYRAsset::assetWithURL(paths.at(i), {}, &failures[size_t(i)]);
    });
    for (qsizetype i = 0; i < inPart.size(); ++i) {
        const LYRAudioBookFilePtr& file = inPart.at(i).file;
        const double f = inPart.at(i).seconds;
        end = inPart.at(i).end;
        platform::Error failure = failures[size_t(i)];
        bool inserted = false;
        const std::shared_ptr<LYRAsset>& asset = assets[size_t(i)];
        if (asset) {
            const MediaTime whole = asset->duration();
            const qint32 ts = whole.timescale > 0 ? whole.timescale : 600;
            MediaTimeRange range(MediaTime(0, ts), whole);
            if (!(end - f >= start && partEnd >= end)) {
                const double a = end - start;
                range = MediaTimeRange(MediaTime(qint64((f - std::min(a, f)) * ts), ts),
                                       MediaTime(qint64(std::min({f, partEnd - (end - f), length, a}) * ts), ts));
            }
            inserted = range.duration.value < 1
                || composition->insertTimeRange(range, *asset, composition->duration(), &failure);
            if (inserted && range.duration.value >= 1)
                durations.append(range.duration.seconds());
        }
        if (!inserted) {
            QKErrorController::addErrorNamed(
                QStringLiteral("unableToAddAudioInFileToPart"),
                QStringLiteral("%1:  %2\n\n%3")
                    .arg(platform::Bundle::main().localizedString(QStringLiteral("File")), file->absoluteFilePath(),
                         QKNSErrorAdditions::localizedDescriptionAndFailureReason(failure)));
            platform::setError(error, failure);
            return nullptr;
        }
    }
    if (outFileDurations)
        *outFileDurations = durations;
    return composition;
}

bool LYRAudioBook::writePart(const QVariantMap& part, const QString& path, const QVariantMap& settings)
{
    if (part.isEmpty())
        return false;
    PartScope scope(m_writing);
    m_processDictionary.insert(QStringLiteral("currentPart"), part);
    if (QFile::exists(path)) {
        const QString reason = QStringLiteral("A file exists at %1.").arg(path);
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), reason);
        addPartFileError(path, platform::Error::make(platform::NSCocoaErrorDomain, platform::NSFileWriteFileExistsError, reason));
        return false;
    }
    bool ok = false;
    const RemoveUnlessDone removeUnlessDone{path, ok};
    std::unique_ptr<LYRPartJob> job = newPartJob(*this, m_writtenDuration, part, path, settings.isEmpty());
    PartProgress progress{*this, m_processDictionary};
    if (!progress.beginPhase(kPhaseWriting))
        return false;
    // Each set-up step logs why it failed; the user is told that the part could not be written, and why.
    const auto setUpFailed = [&] {
        addPartFileError(path, job->setupError.isNull() ? job->writer->error() : job->setupError);
        return false;
    };

    QList<double> fileDurations;
    const std::shared_ptr<LYRAudioComposition> composition = audioCompositionForPart(part, &fileDurations);
    if (!composition)
        return false;
    if (!job->openAudio(*composition, settings))
        return setUpFailed();
    job->fileCount = fileDurations.size();
    job->markChapterStarts();
    if (!job->addImageInput() || !job->addTitleInput())
        return setUpFailed();
    const std::shared_ptr<platform::SerialQueue> queue = platform::SerialQueue::create(QStringLiteral("part writer"));
    if (!job->start(queue))
        return setUpFailed();

    const bool stopped = !progress.waitWhileWriting(*job);
    const bool written = job->endWriting(*queue, stopped);
    if (job->failed || (!stopped && !written))
        job->addFailureError(path);
    job.reset();
    ok = written && progress.join();
    return ok;
}

bool LYRPartJob::openAudio(const LYRAudioComposition& composition, const QVariantMap& settings)
{
    const QList<platform::AssetTrack> audible = composition.audibleTracks();
    if (audible.isEmpty()) {
        QKLog(QStringLiteral("Couldn't initialize audio writer input."));
        return false;
    }
    platform::Mp4WriterInput* input = passingThrough ? openPassthroughAudio(composition, audible.first())
                                                     : openDecodedAudio(composition, audible, settings);
    if (!audio && !encoded) {
        QKLog(QStringLiteral("Couldn't initialize audio asset reader:  %@"), setupError.description());
        return false;
    }
    if (!input) {
        QKLog(QStringLiteral("Couldn't initialize audio writer input."));
        return false;
    }
    writer->setMovieTimescale(600);
    audioInput.emplace(input);
    partSeconds = composition.duration().seconds();
    return true;
}

// The first audible track's packets as they are, its timescale the reader's.
platform::Mp4WriterInput* LYRPartJob::openPassthroughAudio(const LYRAudioComposition& composition,
                                                           const platform::AssetTrack& track)
{
    const QList<platform::AudioSegment> pieces = composition.audioSegments(track.trackID);
    audio = LYRReadAheadAudio::createPackets(pieces, &setupError);
    if (!audio)
        return nullptr;
    const platform::Mp4AudioFormat format = LYRPassthroughAudioFormat(track, audio->timescale());
    platform::Mp4WriterInput* input = writer->addAudioPassthroughInput(format, &setupError);
    timescale = audio->timescale();
    ticksPerSample = track.sampleRate > 0 ? double(timescale) / track.sampleRate : 1.0;
    edits.emplace(ticksPerSample, std::llround(format.framesPerPacket * ticksPerSample), int(pieces.size()));
    return input;
}

// Every audible track decoded, mixed and encoded; nothing without encoder settings.
platform::Mp4WriterInput* LYRPartJob::openDecodedAudio(const LYRAudioComposition& composition,
                                                       const QList<platform::AssetTrack>& audible,
                                                       const QVariantMap& settings)
{
    const auto encoding = LYRAacEncoderSettings(settings);
    if (!encoding)
        return nullptr;
    platform::PcmFormat format;
    format.sampleRate = encoding->sampleRate;
    format.channels = encoding->channels;
    // The encoder takes 16-bit samples: made on the reading threads, the queued audio takes half the room.
    format.sampleFormat = platform::SampleFormat::Int16;
    QList<QList<platform::AudioSegment>> tracks;
    for (const platform::AssetTrack& track : audible)
        if (const auto segments = composition.audioSegments(track.trackID); !segments.isEmpty())
            tracks.append(segments);
    const int encoders = LYREncoderThreads();
    timescale = encoding->sampleRate;
    if (tracks.size() == 1 && encoders > 1) {
        // Decoded and encoded on every thread, wherever the audio is; the packets come in order.
        LYRPartAudioPipeline::Options options;
        options.workers = encoders;
        options.spoolFolder = QFileInfo(writer->path()).path();
        encoded = LYRPartAudioPipeline::create(tracks.first(), *encoding, options, &setupError);
        return encoded ? writer->addEncodedAudioInput(*encoding, &setupError) : nullptr;
    }
    // One encoder thread reads on one thread as well: there the encoder is the slower by far.
    const int decoders = encoders > 1 ? std::min(encoders, LYRReadAheadAudio::kMostDecoders) : 1;
    audio = LYRReadAheadAudio::createDecoding(tracks, format, &setupError, decoders);
    return audio ? writer->addAudioInput(*encoding, {encoders}, &setupError) : nullptr;
}

// Rounded from the running sum so that no error builds up.
void LYRPartJob::markChapterStarts()
{
    double sum = 0;
    chapterStarts.append(0);
    for (const QVariant& entry : std::as_const(chapters)) {
        sum += entry.toMap().value(QStringLiteral("duration")).toDouble();
        chapterStarts.append(qint64(std::llround(sum * timescale)));
    }
}

// Only with a canvas, and when a picture shows or a chapter of the part names one.
bool LYRPartJob::addImageInput()
{
    bool images = !book->currentChapterImage().isNull();
    for (const QVariant& entry : std::as_const(chapters))
        images = images || entry.toMap().contains(QStringLiteral("imagePath"));
    const QSizeF canvas = book->runningProcessDictionary().value(QStringLiteral("imageSize")).toSizeF();
    const bool wanted = images && canvas.width() >= 1 && canvas.height() >= 1;
    if (!wanted)
        return true;
    canvasSize = QSize(int(canvas.width()), int(canvas.height()));
    background = TAVONSColorAdditions::colorFromCalibratedRGBString(
        platform::UserDefaults::standard().stringForKey(platform::UserDefaultKeys::chapterImageBackgroundColor));
    platform::Mp4WriterInput* input = writer->addJpegInput(canvasSize.width(), canvasSize.height(), timescale, &setupError);
    if (!input) {
        QKLog(QStringLiteral("Couldn't initialize video writer input."));
        return false;
    }
    imageInput.emplace(input);
    return true;
}

// A disabled text track, which the audio track names as its chapters, the images after it.
bool LYRPartJob::addTitleInput()
{
    platform::Mp4WriterInput* text = writer->addTextInput(platform::Mp4Boxes::textSampleEntry(), timescale, &setupError);
    if (!text) {
        QKLog(QStringLiteral("Couldn't initialize text writer input."));
        return false;
    }
    text->setEnabled(false);
    text->setLanguageCode(QString());
    text->setExtendedLanguageTag(QString());
    textInput.emplace(text);
    audioInput->input()->addTrackAssociation(text, "chap");
    if (imageInput)
        audioInput->input()->addTrackAssociation(imageInput->input(), "chap");
    return true;
}

bool LYRPartJob::start(const std::shared_ptr<platform::SerialQueue>& queue)
{
    // With the amounts known, the header goes in front of the media data as it is written, not copied.
    audioInput->input()->setExpectedSeconds(partSeconds);
    textInput->input()->setExpectedSamples(chapters.size() + 1);
    if (imageInput)
        imageInput->input()->setExpectedSamples(chapters.size() + 1);
    // Every feeder is in place before writing starts: a feeder that ran alone meanwhile would store the
    // part's tracks in another order, and the same book would not give the same file.
    audioInput->input()->requestMediaDataWhenReady(queue, [this] { encoded ? feedEncodedAudio() : feedAudio(); });
    if (imageInput)
        imageInput->input()->requestMediaDataWhenReady(queue, [this] { feedImages(); });
    textInput->input()->requestMediaDataWhenReady(queue, [this] { feedTitles(); });
    if (!(encoded ? encoded->start(&setupError) : audio->startReading(&setupError)) || !writer->startWriting(&setupError)) {
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), setupError.description());
        return false;
    }
    return true;
}

bool LYRPartJob::endWriting(platform::SerialQueue& queue, bool stopped)
{
    const bool written = !stopped && !failed && writer->status() == platform::Mp4Writer::Status::Completed;
    if (!written) {
        cancelAudio();
        writer->cancelWriting();
    }
    queue.waitUntilIdle();
    return written;
}

void LYRAudioBook::addPartFileError(const QString& path, const platform::Error& cause, const QString& details) const
{
    QString text = details;
    if (text.isEmpty())
        text = QStringLiteral("%1:  %2\n\n%3")
                   .arg(platform::Bundle::main().localizedString(QStringLiteral("File")), path,
                        QKNSErrorAdditions::localizedDescriptionAndFailureReason(cause));
    // The part's hidden files and the source being read say nothing of a disk that filled up.
    if (cause.isOutOfSpace())
        text = fullDiskDetails(path);
    QKErrorController::errorControllerForMainThread()->addErrorNamed(QStringLiteral("unableToWritePartFile"), text);
}

// The feeders' details when they recorded any, else the writer's own error.
void LYRPartJob::addFailureError(const QString& path)
{
    QString details;
    platform::Error cause;
    {
        std::lock_guard lock(mutex);
        details = failureDetails;
        cause = failureError;
    }
    book->addPartFileError(path, details.isEmpty() ? writer->error() : cause, details);
}
