/*
 * Feeds one track of an MPEG-4 file: settings are stored in the track, and PCM, pictures, ready
 * samples or encoded packets all end in the writer's appendSample, which spools the bytes and
 * extends the sample tables. PCM passes through the encoder first and pictures are compressed to
 * JPEG. State is shared with the writer and its other inputs under the writer's one recursive
 * mutex. Data is accepted only while the writer is in Writing status and before markAsFinished.
 */
#include "platform/media/Mp4WriterPrivate.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace platform {

Mp4WriterInput::Mp4WriterInput(std::unique_ptr<Private> p) : d(std::move(p)) {}
Mp4WriterInput::~Mp4WriterInput() = default;

Mp4WriterInput::MediaType Mp4WriterInput::mediaType() const { return d->track.type; }
quint32 Mp4WriterInput::trackID() const { return d->track.trackID; }
qint32 Mp4WriterInput::mediaTimescale() const { return d->track.timescale; }

void Mp4WriterInput::setEnabled(bool enabled)
{
    std::lock_guard lock(d->writer->mutex);
    d->track.enabled = enabled;
}

bool Mp4WriterInput::isEnabled() const
{
    std::lock_guard lock(d->writer->mutex);
    return d->track.enabled;
}

void Mp4WriterInput::setLanguageCode(const QString& code)
{
    std::lock_guard lock(d->writer->mutex);
    d->track.language = code;
}

void Mp4WriterInput::setExtendedLanguageTag(const QString& tag)
{
    std::lock_guard lock(d->writer->mutex);
    d->track.extendedLanguage = tag;
}

void Mp4WriterInput::addTrackAssociation(Mp4WriterInput* other, const QByteArray& type)
{
    // The type is later written as a four-character box name inside 'tref', so any other length is
    // ignored.
    if (!other || other == this || type.size() != 4)
        return;
    std::lock_guard lock(d->writer->mutex);
    const QPair<QByteArray, quint32> ref(type, other->trackID());
    if (!d->track.references.contains(ref))
        d->track.references.append(ref);
}

void Mp4WriterInput::setEditList(const QList<Mp4Edit>& edits)
{
    std::lock_guard lock(d->writer->mutex);
    // Stops prepareEditList from deriving edits, so an empty list gives a track without an edit
    // list, not an automatic one.
    d->explicitEdits = true;
    d->track.hasEditList = !edits.isEmpty();
    d->track.edits = edits;
}

// Used only for tracks with neither an encoder nor a declared encoder delay. Both values are in
// media ticks; a negative sourceFrames means whatever follows the priming, so 10240 appended ticks
// with 1024 of priming play 9216.
void Mp4WriterInput::setPrimingAndSourceFrames(qint64 primingFrames, qint64 sourceFrames)
{
    std::lock_guard lock(d->writer->mutex);
    d->primingFrames = std::max<qint64>(0, primingFrames);
    d->sourceFramesHint = sourceFrames;
}

void Mp4WriterInput::setExpectedSeconds(double seconds)
{
    std::lock_guard lock(d->writer->mutex);
    // NaN and infinity become -1, which stands for no estimate; a negative number becomes 0.
    d->expectedSeconds = std::isfinite(seconds) ? std::max(0.0, seconds) : -1;
}

void Mp4WriterInput::setExpectedSamples(qint64 samples)
{
    std::lock_guard lock(d->writer->mutex);
    d->expectedSamples = std::max<qint64>(0, samples);
}

// The block runs on the queue without the mutex held, and is queued again after each return while
// the input stays ready. It must therefore end by calling markAsFinished, or it keeps being
// called.
void Mp4WriterInput::requestMediaDataWhenReady(const std::shared_ptr<SerialQueue>& queue, std::function<void()> block)
{
    if (!queue || !block)
        return;
    std::lock_guard lock(d->writer->mutex);
    d->queue = queue;
    d->block = std::move(block);
    d->writer->scheduleAll();
}

bool Mp4WriterInput::isReadyForMoreMediaData() const
{
    std::lock_guard lock(d->writer->mutex);
    // Also false while this input is more than chunkSeconds ahead of another unfinished input that
    // has a block: with 1.0, an input at 3.5 s waits until the other reaches 2.5 s.
    return d->writer->isReady(d.get());
}

// Encodes PCM of either sample type through `encode` (the encoder's member for that type).
template <typename Sample, typename Encode>
static bool appendPcmThrough(Mp4WriterInput::Private* d, const Sample* interleaved, qint64 frames, Encode encode, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->writer->mutex);
    if (!d->encoder || frames < 0 || (frames > 0 && !interleaved)) {
        setError(error, writerError(Mp4Writer::InvalidInputError,
                                    d->encoder ? QStringLiteral("The audio to add is not valid.") : QStringLiteral("This track takes no PCM audio.")));
        return false;
    }
    // Checked before encoding so that the encoder consumes no frames that can't be stored.
    // appendSample tests the same two conditions before it touches the track.
    if (d->writer->status != Mp4Writer::Status::Writing || d->finished)
        return d->writer->appendSample(d, nullptr, 0, 0, error); // fills in why not
    Error encoderError;
    const bool ok = (d->encoder.get()->*encode)(interleaved, frames, [&](const uchar* data, int size) {
        return d->writer->appendSample(d, reinterpret_cast<const char*>(data), size, d->track.framesPerPacket, error);
    }, &encoderError);
    // When appendSample refused a packet it has already filled in the error. An encoder error
    // fails the whole file, and fail() keeps an earlier failure, so the writer's error is the one
    // reported.
    if (!ok && !encoderError.isNull()) {
        d->writer->fail(writerError(Mp4Writer::EncoderError, encoderError.localizedDescription(),
                                    encoderError.localizedFailureReason()));
        setError(error, d->writer->error);
    }
    return ok;
}

bool Mp4WriterInput::appendPcm(const qint16* interleaved, qint64 frames, Error* error)
{
    return appendPcmThrough(d.get(), interleaved, frames, &ParallelAacEncoder::encode, error);
}

bool Mp4WriterInput::appendPcmFloat(const float* interleaved, qint64 frames, Error* error)
{
    return appendPcmThrough(d.get(), interleaved, frames, &ParallelAacEncoder::encodeFloat, error);
}

bool Mp4WriterInput::appendSample(const QByteArray& data, qint64 duration, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->writer->mutex);
    if (d->encoder) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("This track encodes PCM audio.")));
        return false;
    }
    return d->writer->appendSample(d.get(), data.constData(), data.size(), duration, error);
}

// Conversion and compression run without the mutex, so other inputs aren't held up; only the final
// appendSample takes it.
bool Mp4WriterInput::appendImage(const QImage& image, qint64 duration, double quality, Error* error)
{
    resetError(error);
    if (d->track.type != MediaType::Video || image.isNull()) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("The picture can't be added.")));
        return false;
    }
    QImage picture = image.convertToFormat(QImage::Format_RGB32);
    if (picture.width() != d->track.width || picture.height() != d->track.height)
        picture = picture.scaled(d->track.width, d->track.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Maps 0.0 to 1.0 onto 0 to 100 and clamps the rest: 0.856 gives 86, 1.5 gives 100.
    writer.setQuality(qBound(0, qRound(quality * 100.0), 100));
    if (!writer.write(picture)) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("The picture couldn't be compressed."),
                                    writer.errorString()));
        return false;
    }
    return appendSample(jpeg, duration, error);
}

bool Mp4WriterInput::appendEncodedPacket(const char* data, qsizetype size, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->writer->mutex);
    if (d->encodedDelay < 0) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("This track takes no encoded audio.")));
        return false;
    }
    return d->writer->appendSample(d.get(), data, size, d->track.framesPerPacket, error);
}

// Replaces the count, it doesn't add to it. The automatic edit ends at this frame, so a count left
// at 0 gives an edit of zero length.
void Mp4WriterInput::setEncodedSourceFrames(qint64 frames)
{
    std::lock_guard lock(d->writer->mutex);
    d->encodedFrames = std::max<qint64>(0, frames);
}

void Mp4WriterInput::markAsFinished()
{
    std::lock_guard lock(d->writer->mutex);
    // Flushes the encoder's last packets before setting the finished flag, since appendSample
    // refuses a finished track, then wakes inputs that waited for this one. A failure shows only
    // in the writer's status and error.
    d->writer->finishInput(d.get(), nullptr);
}

bool Mp4WriterInput::isFinished() const
{
    std::lock_guard lock(d->writer->mutex);
    return d->finished;
}

int Mp4WriterInput::encoderDelay() const
{
    return d->encoder ? d->encoder->encoderDelay() : std::max(0, d->encodedDelay);
}

qint64 Mp4WriterInput::sourceFrames() const
{
    std::lock_guard lock(d->writer->mutex);
    return d->encoder ? d->encoder->framesConsumed() : d->encodedDelay >= 0 ? d->encodedFrames : 0;
}

qint64 Mp4WriterInput::appendedDuration() const
{
    std::lock_guard lock(d->writer->mutex);
    // In media ticks, counting stored samples only; PCM still held by the encoder isn't included.
    return d->track.mediaDuration;
}

} // namespace platform
