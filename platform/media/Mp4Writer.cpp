/*
 * Holds the writer's settings and inputs and moves it through its states, leaving the layout of
 * the finished file to writeFile(). Inputs can be added only while the status is Unknown;
 * startWriting() then opens the spool file and sets Writing, and finishWriting() closes the inputs
 * in turn before the file is written. The state sits in one Private behind its mutex, which nearly
 * every method takes on entry. cancelWriting() and status() also look at the state before or
 * without locking, so that they work while another thread holds the mutex for long.
 */
#include "platform/media/Mp4WriterPrivate.h"

#include "platform/media/Mp4Boxes.h"

#include <QFileInfo>
#include <QtEndian>

#include <unistd.h>

namespace platform {

Mp4Writer::Mp4Writer(const QString& path) : d(std::make_shared<Private>())
{
    // The path is made absolute once, so a later change of the working directory can't separate
    // the spool file from its target.
    d->path = QFileInfo(path).absoluteFilePath();
}

Mp4Writer::~Mp4Writer()
{
    // Does nothing to a writer that has completed or failed, since cancelWriting() acts only on
    // Unknown and Writing; a finished file therefore stays.
    cancelWriting();
}

const QString& Mp4Writer::path() const { return d->path; }

void Mp4Writer::setMovieTimescale(qint32 timescale)
{
    std::lock_guard lock(d->mutex);
    // A timescale of zero or less is ignored and the earlier value stays.
    if (timescale > 0)
        d->movie.timescale = timescale;
}

qint32 Mp4Writer::movieTimescale() const
{
    std::lock_guard lock(d->mutex);
    return d->movie.timescale;
}

void Mp4Writer::setFileType(const QByteArray& majorBrand, quint32 minorVersion, const QList<QByteArray>& compatibleBrands)
{
    std::lock_guard lock(d->mutex);
    // Brands are exactly four bytes in 'ftyp': longer ones are cut and shorter ones padded with
    // spaces, so "M4A" becomes "M4A ".
    auto brand = [](const QByteArray& b) { return b.left(4).leftJustified(4, ' '); };
    d->majorBrand = brand(majorBrand);
    d->minorVersion = minorVersion;
    d->compatibleBrands.clear();
    for (const QByteArray& b : compatibleBrands)
        d->compatibleBrands.append(brand(b));
}

void Mp4Writer::setUserDataBox(const QByteArray& box)
{
    std::lock_guard lock(d->mutex);
    d->movie.userData = box;
}

void Mp4Writer::setCreationTime(const QDateTime& time)
{
    std::lock_guard lock(d->mutex);
    d->creationTime = time;
}

void Mp4Writer::setLargeOffsetThreshold(quint64 threshold)
{
    std::lock_guard lock(d->mutex);
    // Capped at the largest 32-bit value, because writeFile() uses 32-bit fields up to the
    // threshold and a higher one would let sizes or offsets overflow them.
    d->largeOffsetThreshold = std::min<quint64>(threshold, std::numeric_limits<quint32>::max());
}

void Mp4Writer::setChunkDuration(double seconds)
{
    std::lock_guard lock(d->mutex);
    // Zero, negative and NaN values fail this test and leave the earlier duration.
    if (seconds > 0)
        d->chunkSeconds = seconds;
}

namespace {

// Call with the mutex held. Track IDs follow the order of adding and start at 1, since ISO/IEC
// 14496-12 does not allow 0: with two inputs present the next gets 3. The writer keeps ownership;
// the returned pointer is only borrowed.
Mp4WriterInput* addInput(Mp4Writer::Private* w, std::unique_ptr<Mp4WriterInput::Private> p)
{
    p->writer = w;
    p->track.trackID = quint32(w->inputs.size() + 1);
    w->inputs.push_back(Access::make(std::move(p)));
    return w->inputs.back().get();
}

// Call with the mutex held and keep it until addInput() returns, so that startWriting() can't slip
// in between the check and the new track.
bool canAddInputs(Mp4Writer::Private* w, Error* error)
{
    if (w->status == Mp4Writer::Status::Unknown)
        return true;
    setError(error, writerError(Mp4Writer::InvalidStateError, QStringLiteral("Tracks can only be added before writing starts.")));
    return false;
}

} // namespace

Mp4WriterInput* Mp4Writer::addAudioInput(const AacEncoder::Settings& settings, Error* error)
{
    return addAudioInput(settings, ParallelAacEncoder::Options{}, error);
}

// An AAC track of the settings: its figures are those of `encoder`, which the input keeps when it is to
// encode.
static Mp4WriterInput* addAacInput(Mp4Writer::Private* w, const AacEncoder::Settings& settings,
                                   std::unique_ptr<ParallelAacEncoder> encoder, bool keepEncoder)
{
    auto p = std::make_unique<Mp4WriterInput::Private>();
    // HE-AAC is timed at its core rate, half the output rate: decoders that honour the edit list count
    // the priming in core samples there (ISO/IEC 14496-3 4.6.18: the SBR tool doubles the rate), and in
    // the media timescale ISO readers use the numbers are the same span of time.
    const int divisor = settings.profile == AacEncoder::Profile::HeAac && settings.sampleRate % 2 == 0 ? 2 : 1;
    // PCM frames per media tick. HE-AAC at 44100 Hz gives 2, hence a timescale of 22050, and an
    // encoder frame of 2048 PCM frames counts as 1024 ticks. An odd sample rate can't be halved
    // exactly and keeps 1.
    p->framesPerTick = divisor;
    p->track.type = Mp4WriterInput::MediaType::Audio;
    p->track.timescale = settings.sampleRate / divisor;
    p->track.sampleRate = settings.sampleRate / divisor;
    p->track.channels = settings.channels;
    p->track.framesPerPacket = encoder->frameLength() / divisor;
    p->track.audioSpecificConfig = encoder->audioSpecificConfig();
    // Moving the encoder comes last because the lines above still read from it. When it isn't kept
    // it is destroyed on return, so its delay is copied out first for the edit list.
    if (keepEncoder)
        p->encoder = std::move(encoder);
    else
        p->encodedDelay = encoder->encoderDelay();
    return addInput(w, std::move(p));
}

Mp4WriterInput* Mp4Writer::addAudioInput(const AacEncoder::Settings& settings, const ParallelAacEncoder::Options& options,
                                         Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    // Tested on the output rate, before any halving for HE-AAC: 48000 passes, 96000 is refused. It
    // comes before the encoder is created, so a refused rate costs nothing.
    if (!Mp4Boxes::fitsAudioSampleEntry(settings.sampleRate)) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The sample rate %1 Hz can't be stored.").arg(settings.sampleRate)));
        return nullptr;
    }
    auto encoder = ParallelAacEncoder::create(settings, options, error);
    if (!encoder)
        return nullptr;
    return addAacInput(d.get(), settings, std::move(encoder), true);
}

Mp4WriterInput* Mp4Writer::addEncodedAudioInput(const AacEncoder::Settings& settings, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    if (!Mp4Boxes::fitsAudioSampleEntry(settings.sampleRate)) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The sample rate %1 Hz can't be stored.").arg(settings.sampleRate)));
        return nullptr;
    }
    // An encoder of the settings for the stream's figures only.
    auto encoder = ParallelAacEncoder::create(settings, {}, error);
    if (!encoder)
        return nullptr;
    return addAacInput(d.get(), settings, std::move(encoder), false);
}

Mp4WriterInput* Mp4Writer::addAudioPassthroughInput(const Mp4AudioFormat& format, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    // Everything the sample entry and the timing rely on is checked here, as no encoder vouches
    // for these values.
    if (format.audioSpecificConfig.isEmpty() || !Mp4Boxes::fitsAudioSampleEntry(format.sampleRate)
        || format.channels < 1 || format.channels > 8 || format.framesPerPacket <= 0) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The audio format can't be stored.")));
        return nullptr;
    }
    auto p = std::make_unique<Mp4WriterInput::Private>();
    p->track.type = Mp4WriterInput::MediaType::Audio;
    // One tick is one PCM frame, so a packet of 1024 frames lasts 1024 ticks.
    p->track.timescale = format.sampleRate;
    p->track.sampleRate = format.sampleRate;
    p->track.channels = format.channels;
    p->track.framesPerPacket = format.framesPerPacket;
    p->track.audioSpecificConfig = format.audioSpecificConfig;
    return addInput(d.get(), std::move(p));
}

Mp4WriterInput* Mp4Writer::addTextInput(const QByteArray& sampleEntry, qint32 mediaTimescale, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    const quint32 declared = sampleEntry.size() >= 16 ? qFromBigEndian<quint32>(sampleEntry.constData()) : 0;
    if (declared != quint32(sampleEntry.size()) || mediaTimescale <= 0) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The text sample description is not valid.")));
        return nullptr;
    }
    auto p = std::make_unique<Mp4WriterInput::Private>();
    p->track.type = Mp4WriterInput::MediaType::Text;
    p->track.timescale = mediaTimescale;
    p->track.sampleEntry = sampleEntry;
    // ISO/IEC 14496-12 8.5.2.2: data_reference_index (bytes 14-15) must name the one 'dref' entry; a
    // description that leaves it 0 would point nowhere.
    if (p->track.sampleEntry[14] == 0 && p->track.sampleEntry[15] == 0)
        p->track.sampleEntry[15] = 1;
    return addInput(d.get(), std::move(p));
}

Mp4WriterInput* Mp4Writer::addJpegInput(int width, int height, qint32 mediaTimescale, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    // Width and height are 16-bit fields in a visual sample entry, so 65535 is the largest side
    // that fits.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || mediaTimescale <= 0) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The picture size %1 x %2 can't be stored.").arg(width).arg(height)));
        return nullptr;
    }
    auto p = std::make_unique<Mp4WriterInput::Private>();
    p->track.type = Mp4WriterInput::MediaType::Video;
    p->track.timescale = mediaTimescale;
    p->track.width = width;
    p->track.height = height;
    p->track.sampleEntry = Mp4Boxes::jpegSampleEntry(width, height);
    return addInput(d.get(), std::move(p));
}

QList<Mp4WriterInput*> Mp4Writer::inputs() const
{
    std::lock_guard lock(d->mutex);
    QList<Mp4WriterInput*> list;
    for (const auto& input : d->inputs)
        list.append(input.get());
    return list;
}

bool Mp4Writer::startWriting(Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    // The status leaves Unknown only at the end of this method, so a start that fails on one of
    // the checks below can be tried again.
    if (d->status != Status::Unknown) {
        setError(error, writerError(InvalidStateError, QStringLiteral("Writing has already started.")));
        return false;
    }
    if (d->inputs.empty()) {
        setError(error, writerError(InvalidStateError, QStringLiteral("There is nothing to write.")));
        return false;
    }
    // An early answer only: a file may still appear at the path while writing goes on, and
    // moveIntoPlace() refuses to replace it at the end.
    if (QFileInfo::exists(d->path)) {
        setError(error, writerError(FileExistsError, QStringLiteral("The file \"%1\" already exists.").arg(QFileInfo(d->path).fileName())));
        return false;
    }
    // The spool file lies in the target's folder so that finishing can rename it into place, which
    // doesn't work across file systems.
    d->spoolFd = mp4writer::makeSibling(d->path, ".media", &d->spoolPath);
    if (d->spoolFd < 0) {
        // Saved at once, because building the message may change errno.
        const int errorNumber = errno;
        setError(error, ioError(QStringLiteral("The file \"%1\" couldn't be created.").arg(QFileInfo(d->path).fileName()),
                                errorNumber, d->path));
        return false;
    }
    for (const auto& input : d->inputs)
        Access::d(input)->track.sizes.setSpillBeside(d->path);
    // The room stays a hole in the file until the header fills it.
    d->headerRoom = d->estimatedHeaderRoom();
    // A room of 0 makes writeFile() copy the media data behind a separately written header. If the
    // seek fails the position is still 0, so the room must become 0 too: writeFile() takes the
    // media data to start at exactly headerRoom.
    if (d->headerRoom > 0 && ::lseek(d->spoolFd, off_t(d->headerRoom), SEEK_SET) < 0)
        d->headerRoom = 0;
    d->buffer.reserve(kSpoolBufferSize);
    d->movie.creationTime = Mp4Boxes::timeSince1904(d->creationTime.isValid() ? d->creationTime : QDateTime::currentDateTimeUtc());
    // Set before the feeders are scheduled, because an input is ready for data only while the
    // writer is writing.
    d->status = Status::Writing;
    d->scheduleAll();
    return true;
}

bool Mp4Writer::finishWriting(Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    // Calling again after the end repeats the outcome: true without an error once completed,
    // otherwise false with the stored failure or a cancellation.
    if (d->status != Status::Writing) {
        if (d->status == Status::Failed)
            setError(error, d->error);
        else if (d->status == Status::Cancelled)
            setError(error, Error::userCancelled());
        else if (d->status != Status::Completed)
            setError(error, writerError(InvalidStateError, QStringLiteral("Writing has not started.")));
        return d->status == Status::Completed;
    }
    // Every input must be finished before writeFile(), as an encoder may still hold packets that
    // belong in the media data and the sample tables. The first failure ends the loop and no file
    // is written.
    for (const auto& input : d->inputs)
        if (!d->finishInput(Access::d(input), error))
            return false;
    return d->writeFile(error);
}

void Mp4Writer::finishWriting(const std::function<void()>& completion)
{
    // The cast picks the other overload, as a bare nullptr would also convert to std::function.
    // The error is dropped here; a completion can ask status() and error(), which it may do
    // because the mutex is free again by then.
    finishWriting(static_cast<Error*>(nullptr));
    if (completion)
        completion();
}

void Mp4Writer::cancelWriting()
{
    // An encoder waiting for its workers holds the lock; it lets go once told, and from then on the
    // writer answers as cancelled. The inputs were all added before writing started.
    if (d->status == Status::Writing) {
        // Raised before the encoders are told, so status() already answers Cancelled when a
        // waiting append comes back.
        d->cancelRequested = true;
        for (const auto& input : d->inputs)
            if (const auto& encoder = Access::d(input)->encoder)
                encoder->cancel();
    }
    // The status is tested again under the mutex, because finishWriting() may have completed or
    // failed in the meantime; that outcome then stands. A writer cancelled before it started also
    // becomes Cancelled and can't be started afterwards.
    std::lock_guard lock(d->mutex);
    if (d->status == Status::Unknown || d->status == Status::Writing) {
        d->status = Status::Cancelled;
        d->removeFiles();
    }
}

Mp4Writer::Status Mp4Writer::status() const
{
    // Read without the mutex, so it answers even while finishWriting() holds it. Working on one
    // copy keeps both uses below on the same value if the status changes in between.
    const Status status = d->status;
    return status == Status::Writing && d->cancelRequested ? Status::Cancelled : status;
}

Error Mp4Writer::error() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

} // namespace platform
