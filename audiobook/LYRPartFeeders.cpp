// The part writer's three feeders. They run on the part's serial queue, one at a time.
#include "audiobook/LYRPartJob.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/QKTextSamples.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "foundation/QKTimeIntervalFormatter.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/StringFormat.h"

#include <QFile>
#include <algorithm>

namespace {

// endOfAudio() multiplies this by the number of files, counting at least one: a part of 3 files
// may come out 0.6 seconds short, so 99.5 of 100 planned seconds pass and 99.3 do not.
constexpr double kShortfallPerFile = 0.2; // seconds

QString localized(const QString& key) { return platform::Bundle::main().localizedString(key); }

// Compares sizes first and then blocks of 64 KB, so neither file is held in memory whole. A file
// that is missing or cannot be opened counts as different, unless both paths are the same.
bool sameContents(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (!platform::FileManager::isRegularFileAtPath(a) || !platform::FileManager::isRegularFileAtPath(b))
        return false;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

QString writerStatusText(const platform::Mp4Writer& writer)
{
    return writer.status() == platform::Mp4Writer::Status::Failed && !writer.error().isNull()
        ? writer.error().description()
        : QString(QLatin1String(""));
}

} // namespace

// For failures that name no source: the place is taken from how much has been written, and the
// file and chapter are looked up at that time.
void LYRPartJob::fail(const platform::Error& error, bool readerFailure, bool damaged)
{
    const double at = writtenDuration->seconds();
    report(error, readerFailure, damaged, at, book->fileAtTime(at), book->chapterAtTime(at));
}

// The same path may stand in the book more than once, so each match is weighed by its distance
// from the written time, which is 0 inside the file. With A of 10 s, B of 5 s and A again, and 14
// s written, the first A is 4 s away and the second 1 s, so the second is taken. Without a match
// the place has no file, which callers must test.
LYRPartJob::SourcePlace LYRPartJob::placeOfSource(const QString& path) const
{
    // Of the book's files at that path, the one nearest to what has been written is the one being read:
    // the reader runs ahead of the writer, but never past a file it could not read.
    const double written = writtenDuration->seconds();
    SourcePlace place;
    double nearest = 0, start = 0;
    for (const LYRAudioBookFilePtr& candidate : book->allFiles()) {
        const double length = std::max(0.0, candidate->duration().seconds());
        const double distance = written < start ? start - written : std::max(0.0, written - (start + length));
        // The first match is taken at any distance, as nearest means nothing until then. On a tie
        // the earlier file stays.
        if (candidate->absoluteFilePath() == path && (!place.file || distance < nearest)) {
            place = {candidate, nullptr, start, length};
            nearest = distance;
        }
        start += length;
    }
    for (const LYRAudioBookChapterPtr& candidate : book->allChapters())
        if (place.file && !place.chapter && candidate->files().contains(place.file))
            place.chapter = candidate;
    return place;
}

void LYRPartJob::failOnDamage(const platform::ReadWarning& warning)
{
    // The warning's own file and time say where the damage lies.
    const SourcePlace place = placeOfSource(warning.path);
    // The path is not one of the book's files, so the written time has to serve as the place.
    if (!place.file) {
        fail(warning.error(), true, true);
        return;
    }
    report(warning.error(), true, true, place.start + warning.time.seconds(), place.file, place.chapter);
}

void LYRPartJob::failReading(const platform::Error& error)
{
    // The error names the source that failed; what was written of the book reaches into it at most.
    const SourcePlace place = placeOfSource(error.userInfo().value(platform::NSFilePathErrorKey).toString());
    if (!place.file) {
        fail(error, true);
        return;
    }
    // Keeps the time inside the failed file. For one that starts at 100 s and lasts 30 s, 98 s
    // written gives 100 and 140 s gives 130. The length is not negative, as placeOfSource() sees
    // to, which the clamp needs.
    const double at = place.start + std::clamp(writtenDuration->seconds() - place.start, 0.0, place.length);
    report(error, true, false, at, place.file, place.chapter);
}

// The failures raised in these feeders end here. It builds the text for the user, keeps it if it
// is the first, and then ends the writing. Both file and chapter may be null, in which case their
// names are left empty.
void LYRPartJob::report(const platform::Error& error, bool readerFailure, bool damaged, double at,
                        const LYRAudioBookFilePtr& file, const LYRAudioBookChapterPtr& chapter)
{
    const QString filePath = file ? file->absoluteFilePath() : QString();
    // The log names the error's codes, which the texts the user reads leave out.
    if (readerFailure && !error.isNull())
        QKLog(QStringLiteral("Audio asset reader couldn't read audio in File %@ in Chapter %@:  %@"), filePath,
              chapter ? chapter->name() : QString(), error.description() + QStringLiteral(" (") + error.codes() + u')');
    QString reason = error.isNull() ? QString() : QKNSErrorAdditions::localizedDescriptionAndFailureReason(error);
    // A source deleted while the build ran is said to be gone, as the check before the build says it.
    if (file && error.domain() == platform::NSCocoaErrorDomain && error.code() == platform::NSFileNoSuchFileError) {
        reason += QStringLiteral("\n\n")
            + platform::stringWithFormat(localized(QStringLiteral("The File \"%@\" in the Chapter \"%@\" no longer exists.")),
                                         file->name(), chapter ? chapter->name() : QString());
        // A file that is gone is not also called damaged on the caller's word; the codes below are
        // still looked for.
        damaged = false;
    }
    // Damaged data, a buffer too small or a format not read: 'bada', '!buf' and 'nope', in the text or
    // as the code of the error or one under it.
    for (const qint64 status : {qint64(1650549857), qint64(560100710), qint64(1852797029)}) {
        // With damaged set the first round matches already. The break keeps the advice from being
        // added twice when several codes are found.
        if (damaged || reason.contains(QString::number(status)) || error.hasCode(status)) {
            reason += QStringLiteral("\n\n")
                + platform::stringWithFormat(localized(QStringLiteral("The File \"%@\" in the Chapter \"%@\" appears to be "
                                                                      "damaged and can't be read.  Replace it and try "
                                                                      "building again.")),
                                             file ? file->name() : QString(), chapter ? chapter->name() : QString());
            break;
        }
    }
    const QString details = QStringLiteral("%1:  %2\n%3:  %4\n%5:  %6\n\n%7")
                                .arg(localized(QStringLiteral("File")), writer->path(), localized(QStringLiteral("Source")),
                                     filePath, localized(QStringLiteral("Duration")),
                                     LYRSharedDurationFormatter()->stringForObjectValue(at), reason);
    {
        std::lock_guard lock(mutex);
        // The first failure is the one kept, as later ones may merely follow from it. The details
        // hold fixed punctuation even when every name is empty, so an empty string means that
        // nothing was reported yet.
        if (failureDetails.isEmpty()) {
            failureDetails = details;
            failureError = error;
        }
    }
    // Set before the waiting thread is woken, and it also ends the loops of all the feeders. The
    // lock above is released by now because stopWriting() takes the same mutex.
    failed = true;
    stopWriting();
}

void LYRPartJob::stopWriting()
{
    // The flag changes under the mutex, so a thread that tests it under the same mutex before
    // waiting on done cannot miss the wake.
    std::lock_guard lock(mutex);
    writing = false;
    done.notify_all();
}

// Writes one packet of audio that is passed through without decoding. What goes into the track and
// what counts as played differ: the edit list chooses the packets to write, while the durations
// leave out the trimmed samples.
bool LYRPartJob::appendPacket(const platform::MediaPacket& packet, platform::Error* error)
{
    if (packet.data.isEmpty())
        return true;
    const qint64 ticks = packet.duration.convertScale(audio->timescale()).value;
    bool appended = true;
    // Pieces follow one another in the track: what is written at a join is chosen there.
    toWrite.clear();
    edits->addPacket(packet, ticks, &toWrite);
    // After one packet fails the rest are skipped, so error keeps telling of the first failure.
    for (const LYRPassthroughEditList::Packet& out : std::as_const(toWrite))
        appended = appended && (*audioInput)->appendSample(out.data, out.ticks, error);
    toWrite.clear();
    // Trims are in samples and the track counts in ticks. The 0.5 rounds to the nearest tick: 101
    // samples at 0.5 ticks each are 50.5, which gives 51.
    const qint64 trimmed = qint64(double(packet.trimAtStart + packet.trimAtEnd) * ticksPerSample + 0.5);
    // A packet trimmed over its whole length adds no time, rather than taking some away.
    const qint64 played = std::max<qint64>(0, ticks - trimmed);
    const platform::MediaTime length(played, audio->timescale());
    *writtenDuration = *writtenDuration + length;
    deliveredSeconds += length.seconds();
    if (partSeconds > 0)
        progress = std::min(1.0, (packet.presentationTime + packet.duration).seconds() / partSeconds);
    return appended;
}

// Moves audio from the reader to the writer while the input has room. Packets of a passed-through
// chunk are written one per round, so that room is checked between them; if it runs out,
// nextPacket lets the next call go on where this one stopped. Decoded chunks are appended whole.
void LYRPartJob::feedAudio()
{
    while (!failed && (*audioInput)->isReadyForMoreMediaData()) {
        if (nextPacket < packets.size()) {
            platform::Error appendError;
            if (!appendPacket(packets.at(nextPacket++), &appendError)) {
                failAppending(appendError);
                return;
            }
            continue;
        }
        // Reached once the last chunk's packets are all handed on, so the next chunk starts from
        // index 0.
        packets.clear();
        nextPacket = 0;
        if (!audio->copyNext(&chunk)) {
            if (passingThrough)
                (*audioInput)->setEditList(edits->edits(writer->movieTimescale(), audio->timescale()));
            audioInput->markAsFinished();
            endOfAudio(audio->status(), audio->error());
            return;
        }
        // Tested before the chunk's audio is used, so nothing of a damaged chunk is appended.
        if (!chunk.warnings.isEmpty()) {
            // Damage stops the build the same way for every format: the part would carry silence or miss
            // audio where the source has it.
            audioInput->markAsFinished();
            cancelAudio();
            failOnDamage(chunk.warnings.first());
            return;
        }
        // Nothing is written here: the packets are stored, and the following rounds take them from
        // the top of the loop.
        if (!audio->isDecoding()) {
            packets = std::move(chunk.packets);
            packetData = std::move(chunk.payload.bytes);
            continue;
        }
        const platform::PcmBuffer& pcm = chunk.pcm;
        // An empty buffer is not the end of the audio; copyNext() returning false is.
        if (pcm.frameCount <= 0)
            continue;
        platform::Error appendError;
        const bool appended = audio->sampleFormat() == platform::SampleFormat::Int16
            ? (*audioInput)->appendPcm(reinterpret_cast<const qint16*>(pcm.data.constData()), pcm.frameCount, &appendError)
            : (*audioInput)->appendPcmFloat(reinterpret_cast<const float*>(pcm.data.constData()), pcm.frameCount,
                                            &appendError);
        *writtenDuration = *writtenDuration + pcm.duration;
        deliveredSeconds += pcm.duration.seconds();
        if (!appended) {
            failAppending(appendError);
            return;
        }
        if (partSeconds > 0)
            progress = std::min(1.0, (pcm.presentationTime + pcm.duration).seconds() / partSeconds);
    }
}

// Both audio feeders come here when their source has no more to give. Completed means that reading
// ended without an error, not that enough was read, so the delivered seconds are checked against
// the plan before the part may finish.
void LYRPartJob::endOfAudio(platform::AssetReader::Status status, const platform::Error& error)
{
    switch (status) {
    case platform::AssetReader::Status::Completed:
        // A source cut short since it was added reads as less audio than the part should hold. The
        // allowance per file covers how far the durations of a compressed file may be off.
        if (plannedSeconds - deliveredSeconds > kShortfallPerFile * double(std::max<qsizetype>(1, fileCount))) {
            fail(platform::Error::make(QStringLiteral("LYRAudioBookErrorDomain"), 1, QStringLiteral("The audio ends before the part does."),
                                       QStringLiteral("Only %1 of %2 seconds could be read.")
                                           .arg(deliveredSeconds, 0, 'f', 3)
                                           .arg(plannedSeconds, 0, 'f', 3)),
                 true, true);
            break;
        }
        // Titles and pictures may still be under way; the last input to finish completes the file.
        finishIfDone();
        break;
    case platform::AssetReader::Status::Failed:
        cancelAudio();
        failReading(error);
        break;
    case platform::AssetReader::Status::Unknown:
        QKLog(QStringLiteral("Audio asset reader returned AVAssetReaderStatusUnknown."));
        break;
    default:
        break;
    }
}

// The counterpart of feedAudio() for audio that was encoded beforehand: it copies finished packets
// segment by segment. A failure arrives as a stop in its place among the segments, after the good
// audio before it, which is why the end passes no error to endOfAudio().
void LYRPartJob::feedEncodedAudio()
{
    while (!failed && (*audioInput)->isReadyForMoreMediaData()) {
        if (!encoded->copyNext(&segment)) {
            (*audioInput)->setEncodedSourceFrames(encoded->streamFrames());
            audioInput->markAsFinished();
            endOfAudio(encoded->status(), {});
            return;
        }
        if (segment.stop) {
            // Damage stops the build as when the writer encodes; a failure to encode or to spool is the
            // writer's own.
            audioInput->markAsFinished();
            const LYRPacketOrder::Stop stop = *segment.stop;
            if (stop.ofWriting) {
                failAppending(stop.error);
                return;
            }
            cancelAudio();
            if (!stop.warnings.isEmpty())
                failOnDamage(stop.warnings.first());
            else
                failReading(stop.error);
            return;
        }
        // The packets of a segment lie back to back, and their sizes are the only bounds between
        // them: with sizes 300 and 280 the second starts at byte 300.
        const char* data = reinterpret_cast<const char*>(segment.packets.bytes.data());
        for (const int size : segment.packets.sizes) {
            platform::Error appendError;
            if (!(*audioInput)->appendEncodedPacket(data, size, &appendError)) {
                failAppending(appendError);
                return;
            }
            data += size;
        }
        // Time is counted per segment, once all its packets are appended. 88200 frames at a
        // timescale of 44100 add 2 seconds.
        const platform::MediaTime length(segment.frames, timescale);
        *writtenDuration = *writtenDuration + length;
        deliveredSeconds += length.seconds();
        partFrames += segment.frames;
        if (partSeconds > 0)
            progress = std::min(1.0, double(partFrames) / timescale / partSeconds);
    }
}

// Audio comes either from the reader or from the encoded source, so each is tested before it is
// told to stop.
void LYRPartJob::cancelAudio()
{
    if (audio)
        audio->cancelReading();
    if (encoded)
        encoded->cancel();
}

// Ends the build when the writer refuses audio. A cancelled writer refuses it too, but that is no
// failure to report. Where the call gave no error of its own, the writer's is used.
void LYRPartJob::failAppending(const platform::Error& appendError)
{
    if (writer->status() == platform::Mp4Writer::Status::Cancelled)
        return;
    QKLog(QStringLiteral("Unable to append audio sample buffer.  Status:  %ld.  %@"), qint64(writer->status()),
          writerStatusText(*writer));
    audioInput->markAsFinished();
    cancelAudio();
    fail(appendError.isNull() ? writer->error() : appendError, false);
}

// Writes one text sample per chapter, lasting until the next one starts. chapterStarts therefore
// needs one entry more than there are chapters, the last being the end: starts of 0, 441000 and
// 661500 give two titles of 441000 and 220500 ticks.
void LYRPartJob::feedTitles()
{
    while (!failed && !textInput->isFinished() && (*textInput)->isReadyForMoreMediaData()) {
        // Covers a part without chapters, which has no last title to finish the input further
        // down.
        if (titleIndex >= chapters.size()) {
            textInput->markAsFinished();
            finishIfDone();
            return;
        }
        const QVariantMap entry = chapters.at(titleIndex).toMap();
        const qint64 ticks = chapterStarts.at(titleIndex + 1) - chapterStarts.at(titleIndex);
        LYRSampleTimingInfo timing;
        timing.duration = platform::MediaTime(ticks, timescale);
        timing.presentationTimeStamp = platform::MediaTime(chapterStarts.at(titleIndex), timescale);
        QKSampleBuffer sample;
        if (QKCreateTextSampleBuffer(entry.value(QStringLiteral("name")).toString(), timing, &sample) != QKTextSampleNoErr) {
            QKLog(QStringLiteral("BLERG BLERG!"));
        } else if (ticks > 0 && !(*textInput)->appendSample(sample.dataBuffer, ticks)) {
            QKLog(QStringLiteral("Unable to append text sample buffer.  Status:  %ld.  %@"), qint64(writer->status()),
                  writerStatusText(*writer));
        }
        ++titleIndex;
        if (titleIndex >= chapters.size()) {
            textInput->markAsFinished();
            finishIfDone();
            return;
        }
    }
}

// Writes one picture for each run of chapters that show the same one. For chapters with A, none, A
// and B, the first round stops at index 3 and shows A from the start of chapter 0 to the start of
// chapter 3; the second loads B. The picture being shown is kept in the book between rounds.
void LYRPartJob::feedImages()
{
    while (!failed && !imageInput->isFinished() && (*imageInput)->isReadyForMoreMediaData()) {
        const qsizetype first = imageIndex;
        QImage loaded;
        for (; imageIndex < chapters.size(); ++imageIndex) {
            const QVariantMap entry = chapters.at(imageIndex).toMap();
            const QString imagePath = entry.value(QStringLiteral("imagePath")).toString();
            if (imagePath.isEmpty())
                continue; // the current picture goes on showing
            const quint64 hash = entry.value(QStringLiteral("imageHash")).toULongLong();
            if (!book->currentChapterImage().isNull()) {
                // The hash settles most changes without opening a file. Equal hashes are confirmed
                // by the contents, so two different pictures that share a hash are not merged.
                if (hash != book->currentChapterImageHash() || !sameContents(book->currentChapterImagePath(), imagePath))
                    break; // the picture changes here; the next call starts with it
                continue;
            }
            // A picture that does not load shows the background alone.
            loaded = LYRAudioBook::chapterImageCanvas(LYRAudioBookChapter::imageFromFile(imagePath), canvasSize, background);
            book->setCurrentChapterImage(loaded);
            book->setCurrentChapterImageHash(hash);
            book->setCurrentChapterImagePath(imagePath);
        }
        const qint64 ticks = chapterStarts.at(imageIndex) - chapterStarts.at(first);
        QImage picture = book->currentChapterImage();
        // None of the chapters in this run named a picture, so the background fills their time.
        if (picture.isNull())
            picture = LYRAudioBook::chapterImageCanvas(QImage(), canvasSize, background);
        if (ticks > 0 && !(*imageInput)->appendImage(picture, ticks, 1.0))
            QKLog(QStringLiteral("Unable to append video sample buffer.  Status:  %ld.  %@"), qint64(writer->status()),
                  writerStatusText(*writer));
        if (imageIndex >= chapters.size()) {
            imageInput->markAsFinished();
            finishIfDone();
            return;
        }
        // Forgetting the picture makes the next round load the one at imageIndex. The old hash and
        // path may stay, as they are compared only while a picture is set.
        book->setCurrentChapterImage(QImage());
    }
}

// Each feeder calls this when its input ends, and the call that finds all the inputs in use
// finished completes the file. An input the part does not have is passed over.
void LYRPartJob::finishIfDone()
{
    for (const auto* input : {&audioInput, &imageInput, &textInput})
        if (input->has_value() && !(*input)->isFinished())
            return;
    // The file must be completed once, even if another feeder calls again after its input has
    // finished.
    if (finishStarted)
        return;
    finishStarted = true;
    platform::Error error;
    if (!writer->finishWriting(&error)) {
        // A cancelled writer cannot finish either, and that is not reported as an error.
        if (writer->status() != platform::Mp4Writer::Status::Cancelled)
            fail(error, false);
        return;
    }
    stopWriting();
}
