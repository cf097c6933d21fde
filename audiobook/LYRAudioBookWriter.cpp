// The part writer: one part of the running plan becomes one MPEG-4 file with the audio, a disabled
// chapter-title track, an optional chapter-image track and the item list, patched in place at the end.
#include "audiobook/LYRAudioBook.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRPartJob.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/SerialQueue.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {


// The QuickTime text sample description of the chapter-title track: size 64, 'text', 56 zero bytes.
QByteArray textSampleDescription()
{
    QByteArray entry(64, '\0');
    qToBigEndian<quint32>(64, entry.data());
    entry.replace(4, 4, "text");
    return entry;
}

// Closes the part's scopes and clears the writing flag on every way out.
struct PartScope {
    QKErrorItemPtr scope;
    bool& writing;
    PartScope(bool& flag) : scope(QKErrorController::beginInvisibleErrorScope()), writing(flag)
    {
        QKErrorController::beginErrorScope(QStringLiteral("writingAudiobookPart"));
        writing = true;
    }
    ~PartScope()
    {
        QKErrorController::endErrorScope(scope);
        writing = false;
    }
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
    const QKErrorItemPtr invisible = QKErrorController::beginInvisibleErrorScope();
    QKErrorController::beginErrorScope(QStringLiteral("writingAudiobookPartAudio"));
    auto composition = std::make_shared<LYRAudioComposition>();
    composition->setDelegate(this);
    QList<double> durations;
    const double start = part.value(QStringLiteral("start")).toDouble();
    const double length = part.value(QStringLiteral("duration")).toDouble();
    const double partEnd = start + length;
    double end = 0;
    for (const LYRAudioBookFilePtr& file : m_processDictionary.value(QStringLiteral("files")).value<QList<LYRAudioBookFilePtr>>()) {
        const double f = std::max(0.0, file->duration().seconds());
        end += f;
        if (start >= end)
            continue;
        platform::Error failure;
        bool inserted = false;
        const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(file->absoluteFilePath(), {}, &failure);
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
            QKErrorController::endErrorScope(invisible);
            return nullptr;
        }
        if (end >= partEnd)
            break;
    }
    QKErrorController::endErrorScope(invisible);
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
    const bool passingThrough = settings.isEmpty();
    if (QFile::exists(path)) {
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), QStringLiteral("A file exists at %1.").arg(path));
        return false;
    }
    bool ok = false;
    // Whatever happens, a part that did not come out whole is not left behind looking finished.
    struct RemoveUnlessDone {
        const QString& path;
        const bool& ok;
        ~RemoveUnlessDone()
        {
            if (!ok)
                QFile::remove(path);
        }
    } removeUnlessDone{path, ok};

    auto job = std::make_unique<LYRPartJob>();
    job->book = this;
    job->writtenDuration = &m_writtenDuration;
    job->passingThrough = passingThrough;
    job->writer = std::make_unique<platform::Mp4Writer>(path);
    job->writer->setUserDataBox(moovUserDataAtomData());
    job->chapters = chapterListForPart(part);

    m_processDictionary.insert(QStringLiteral("phase"), LYRAudioBook::kPhaseWriting);
    m_processDictionary.insert(QStringLiteral("percentageComplete"), 0.0);
    if (!updateDelegate())
        return false;

    QList<double> fileDurations;
    const std::shared_ptr<LYRAudioComposition> composition = audioCompositionForPart(part, &fileDurations);
    if (!composition)
        return false;
    const QList<platform::AssetTrack> audible = composition->audibleTracks();
    if (audible.isEmpty()) {
        QKLog(QStringLiteral("Couldn't initialize audio writer input."));
        return false;
    }

    // Audio input and reader.
    platform::Error error;
    platform::Mp4WriterInput* audioInput = nullptr;
    if (passingThrough) {
        const QList<platform::AudioSegment> pieces = composition->audioSegments(audible.first().trackID);
        job->audio = LYRReadAheadAudio::createPackets(pieces, &error);
        if (job->audio) {
            platform::Mp4AudioFormat format;
            format.audioSpecificConfig = audible.first().audioSpecificConfig;
            format.sampleRate = job->audio->timescale();
            format.channels = audible.first().channels;
            format.framesPerPacket = audible.first().framesPerPacket > 0 ? audible.first().framesPerPacket : 1024;
            audioInput = job->writer->addAudioPassthroughInput(format, &error);
            job->timescale = job->audio->timescale();
            job->ticksPerSample = audible.first().sampleRate > 0 ? double(job->timescale) / audible.first().sampleRate : 1.0;
            job->edits.emplace(job->ticksPerSample, std::llround(format.framesPerPacket * job->ticksPerSample),
                               int(pieces.size()));
        }
    } else if (const auto encoding = LYRAacEncoderSettings(settings)) {
        platform::PcmFormat format;
        format.sampleRate = encoding->sampleRate;
        format.channels = encoding->channels;
        format.sampleFormat = platform::SampleFormat::Float32;
        QList<QList<platform::AudioSegment>> tracks;
        for (const platform::AssetTrack& track : audible)
            if (const auto segments = composition->audioSegments(track.trackID); !segments.isEmpty())
                tracks.append(segments);
        // One encoder thread reads on one thread as well: there the encoder is the slower by far.
        const int encoders = LYREncoderThreads();
        const int decoders = encoders > 1 ? std::min(encoders, LYRReadAheadAudio::kMostDecoders) : 1;
        job->audio = LYRReadAheadAudio::createDecoding(tracks, format, &error, decoders);
        if (job->audio)
            audioInput = job->writer->addAudioInput(*encoding, {encoders}, &error);
        job->timescale = encoding->sampleRate;
    }
    if (!job->audio) {
        QKLog(QStringLiteral("Couldn't initialize audio asset reader:  %@"), error.description());
        return false;
    }
    if (!audioInput) {
        QKLog(QStringLiteral("Couldn't initialize audio writer input."));
        return false;
    }
    job->writer->setMovieTimescale(600);
    job->audioInput.emplace(audioInput);
    job->partSeconds = composition->duration().seconds();
    job->fileCount = fileDurations.size();
    job->plannedSeconds = part.value(QStringLiteral("duration")).toDouble();

    // Chapter boundaries in ticks, rounded from the running sum so that no error builds up.
    double sum = 0;
    job->chapterStarts.append(0);
    for (const QVariant& entry : std::as_const(job->chapters)) {
        sum += entry.toMap().value(QStringLiteral("duration")).toDouble();
        job->chapterStarts.append(qint64(std::llround(sum * job->timescale)));
    }

    // Image input: with a canvas, when a picture shows or a chapter of the part names one.
    bool images = !currentChapterImage().isNull();
    for (const QVariant& entry : std::as_const(job->chapters))
        images = images || entry.toMap().contains(QStringLiteral("imagePath"));
    const QSizeF canvas = m_processDictionary.value(QStringLiteral("imageSize")).toSizeF();
    if (images && canvas.width() >= 1 && canvas.height() >= 1) {
        job->canvasSize = QSize(int(canvas.width()), int(canvas.height()));
        job->background = TAVONSColorAdditions::colorFromCalibratedRGBString(
            platform::UserDefaults::standard().stringForKey(platform::UserDefaultKeys::chapterImageBackgroundColor));
        platform::Mp4WriterInput* input =
            job->writer->addJpegInput(job->canvasSize.width(), job->canvasSize.height(), job->timescale, &error);
        if (!input) {
            QKLog(QStringLiteral("Couldn't initialize video writer input."));
            return false;
        }
        job->imageInput.emplace(input);
    }
    platform::Mp4WriterInput* text = job->writer->addTextInput(textSampleDescription(), job->timescale, &error);
    if (!text) {
        QKLog(QStringLiteral("Couldn't initialize text writer input."));
        return false;
    }
    text->setEnabled(false);
    text->setLanguageCode(QString());
    text->setExtendedLanguageTag(QString());
    job->textInput.emplace(text);
    audioInput->addTrackAssociation(text, "chap");
    if (job->imageInput)
        audioInput->addTrackAssociation(job->imageInput->input(), "chap");

    // With the amounts known, the header goes in front of the media data as it is written, not copied.
    audioInput->setExpectedSeconds(job->partSeconds);
    text->setExpectedSamples(job->chapters.size() + 1);
    if (job->imageInput)
        job->imageInput->input()->setExpectedSamples(job->chapters.size() + 1);
    // Every feeder is in place before writing starts: a feeder that ran alone meanwhile would store the
    // part's tracks in another order, and the same book would not give the same file.
    const std::shared_ptr<platform::SerialQueue> queue = platform::SerialQueue::create(QStringLiteral("part writer"));
    LYRPartJob* feeding = job.get();
    audioInput->requestMediaDataWhenReady(queue, [feeding] { feeding->feedAudio(); });
    if (job->imageInput)
        job->imageInput->input()->requestMediaDataWhenReady(queue, [feeding] { feeding->feedImages(); });
    text->requestMediaDataWhenReady(queue, [feeding] { feeding->feedTitles(); });
    if (!job->audio->startReading(&error) || !job->writer->startWriting(&error)) {
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), error.description());
        return false;
    }

    // Waits while the queue writes, asking the delegate about every 1/30 second.
    bool stopped = false;
    for (;;) {
        m_processDictionary.insert(QStringLiteral("percentageComplete"), job->progress.load());
        if (!job->writing)
            break;
        if (!updateDelegate()) {
            stopped = true;
            break;
        }
        if (job->failed || job->writer->status() == platform::Mp4Writer::Status::Failed)
            break;
        std::unique_lock lock(job->mutex);
        job->done.wait_for(lock, std::chrono::microseconds(33333), [&] { return !job->writing; });
    }
    const bool written = !stopped && !job->failed && job->writer->status() == platform::Mp4Writer::Status::Completed;
    if (!written) {
        job->audio->cancelReading();
        job->writer->cancelWriting();
    }
    queue->waitUntilIdle();
    if (job->failed || (!stopped && !written)) {
        QString details;
        {
            std::lock_guard lock(job->mutex);
            details = job->failureDetails;
        }
        if (details.isEmpty()) {
            details = QStringLiteral("%1:  %2\n\n%3")
                          .arg(platform::Bundle::main().localizedString(QStringLiteral("File")), path,
                               QKNSErrorAdditions::localizedDescriptionAndFailureReason(job->writer->error()));
        }
        QKErrorController::errorControllerForMainThread()->addErrorNamed(QStringLiteral("unableToWritePartFile"), details);
    }
    job.reset();
    if (!written)
        return false;

    // Joining. The headers need no patch after writing: our writer itself gives the part the brand "M4A "
    // (major and first compatible) and, whenever the media data fits 32-bit sizes, a 32-bit 'mdat' header
    // behind a spare 'wide' box (tests/audiobook/PartHeadersTest.cpp); and it gives a copied part's track
    // the length of its one edit, and the movie at least as much (tests/audiobook/PassthroughDurationsTest.cpp).
    m_processDictionary.insert(QStringLiteral("phase"), LYRAudioBook::kPhaseJoining);
    m_processDictionary.insert(QStringLiteral("percentageComplete"), 0.0);
    if (!updateDelegate())
        return false;
    m_processDictionary.insert(QStringLiteral("percentageComplete"), 0.5);
    if (!updateDelegate())
        return false;
    m_processDictionary.insert(QStringLiteral("percentageComplete"), 1.0);
    ok = updateDelegate();
    return ok;
}
