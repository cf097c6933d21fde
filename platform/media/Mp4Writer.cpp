#include "platform/media/Mp4Writer.h"

#include "platform/media/Mp4Boxes.h"
#include "platform/media/Mp4WriterTrack.h"
#include "platform/media/SerialQueue.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <QFileInfo>
#include <QImageWriter>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using mp4writer::Track;

namespace {

constexpr size_t kSpoolBufferSize = 1 << 20;

Error writerError(Mp4Writer::ErrorCode code, const QString& description, const QString& reason = {})
{
    return Error::make(Mp4WriterErrorDomain, code, description, reason);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Appends `length` bytes of `from` (read from its start) to `to`, in the kernel where it can.
bool copyData(int from, int to, quint64 length)
{
    if (::lseek(from, 0, SEEK_SET) < 0)
        return false;
    quint64 left = length;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(std::min<quint64>(left, 1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not supported here, or another problem: the plain copy below decides
        left -= quint64(n);
    }
    std::vector<char> buffer;
    while (left > 0) {
        buffer.resize(kSpoolBufferSize);
        const ssize_t n = ::read(from, buffer.data(), size_t(std::min<quint64>(left, buffer.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !writeAll(to, buffer.data(), size_t(n)))
            return false;
        left -= quint64(n);
    }
    return true;
}

QString siblingTemplate(const QString& path, const char* suffix)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(suffix) + QStringLiteral(".XXXXXX");
}

int makeSibling(const QString& path, const char* suffix, QString* created)
{
    QByteArray name = QFile::encodeName(siblingTemplate(path, suffix));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        *created = QFile::decodeName(name);
    return fd;
}

} // namespace

struct Mp4WriterInput::Private {
    Mp4Writer::Private* writer = nullptr;
    Track track;
    std::unique_ptr<AacEncoder> encoder;
    int framesPerTick = 1;    // PCM frames per media tick of an encoding input
    bool finished = false;
    bool explicitEdits = false;
    qint64 primingFrames = -1;
    qint64 sourceFramesHint = -1;
    std::shared_ptr<SerialQueue> queue;
    std::function<void()> block;
    bool scheduled = false;
    bool running = false;
};

struct Mp4WriterInputAccess {
    static Mp4WriterInput::Private* d(const std::unique_ptr<Mp4WriterInput>& input) { return input->d.get(); }
    static std::unique_ptr<Mp4WriterInput> make(std::unique_ptr<Mp4WriterInput::Private> p)
    {
        return std::unique_ptr<Mp4WriterInput>(new Mp4WriterInput(std::move(p)));
    }
};

using Access = Mp4WriterInputAccess;

struct Mp4Writer::Private : std::enable_shared_from_this<Mp4Writer::Private> {
    QString path;
    mutable std::recursive_mutex mutex;
    std::atomic<Status> status { Status::Unknown };
    Error error;

    mp4writer::Movie movie;
    QByteArray majorBrand = "M4A ";
    quint32 minorVersion = 0;
    QList<QByteArray> compatibleBrands { "M4A ", "mp42", "isom" };
    QDateTime creationTime;
    quint64 largeOffsetThreshold = std::numeric_limits<quint32>::max();
    double chunkSeconds = 1.0;

    std::vector<std::unique_ptr<Mp4WriterInput>> inputs;

    int spoolFd = -1;
    QString spoolPath;
    quint64 spoolSize = 0; // bytes of media data, buffered ones included
    std::vector<char> buffer;
    const Mp4WriterInput::Private* lastWritten = nullptr;

    ~Private() { removeFiles(); }

    void removeFiles()
    {
        if (spoolFd >= 0)
            ::close(spoolFd);
        spoolFd = -1;
        if (!spoolPath.isEmpty())
            ::unlink(QFile::encodeName(spoolPath).constData());
        spoolPath.clear();
        buffer.clear();
        buffer.shrink_to_fit();
    }

    void fail(const Error& e)
    {
        if (status == Status::Writing || status == Status::Unknown) {
            error = e;
            status = Status::Failed;
            removeFiles();
        }
    }

    bool flushBuffer()
    {
        if (!buffer.empty() && !writeAll(spoolFd, buffer.data(), buffer.size()))
            return false;
        buffer.clear();
        return true;
    }

    bool spool(const char* data, size_t size)
    {
        if (buffer.size() + size > kSpoolBufferSize) {
            if (!flushBuffer())
                return false;
            if (size >= kSpoolBufferSize)
                return writeAll(spoolFd, data, size);
        }
        buffer.insert(buffer.end(), data, data + size);
        return true;
    }

    bool appendSample(Mp4WriterInput::Private* in, const char* data, qint64 size, qint64 duration, Error* e)
    {
        if (status != Status::Writing) {
            setError(e, writerError(Mp4Writer::InvalidStateError, QStringLiteral("The file is not being written.")));
            return false;
        }
        if (in->finished) {
            setError(e, writerError(Mp4Writer::InvalidStateError,
                                    QStringLiteral("No data can be added to a track that was marked as finished.")));
            return false;
        }
        if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max() || duration < 0
            || quint64(duration) > std::numeric_limits<quint32>::max()) {
            setError(e, writerError(Mp4Writer::InvalidInputError, QStringLiteral("A sample is too large.")));
            return false;
        }
        Track& t = in->track;
        const qint64 chunkTicks = std::max<qint64>(1, qint64(chunkSeconds * t.timescale));
        // ISO/IEC 14496-12 8.7.4: a chunk is a contiguous run of one track's samples.
        if (lastWritten != in || t.chunks.empty() || t.chunkDuration >= chunkTicks) {
            t.chunks.push_back({ spoolSize, 0 });
            t.chunkDuration = 0;
        }
        if (!spool(data, size_t(size))) {
            const Error io = Error::fromErrno(errno, spoolPath);
            fail(writerError(Mp4Writer::WriteFailedError, QStringLiteral("The media data couldn't be written."),
                             io.localizedDescription()));
            setError(e, error);
            return false;
        }
        spoolSize += quint64(size);
        t.addSample(quint32(size), quint32(duration));
        ++t.chunks.back().samples;
        t.chunkDuration += duration;
        lastWritten = in;
        scheduleAll();
        return true;
    }

    double appendedSeconds(const Mp4WriterInput::Private* in) const
    {
        return in->track.timescale > 0 ? double(in->track.mediaDuration) / in->track.timescale : 0.0;
    }

    bool isReady(const Mp4WriterInput::Private* in) const
    {
        if (status != Status::Writing || in->finished)
            return false;
        // Interleaving: an input that is more than one chunk ahead of another fed input waits for it.
        const double mine = appendedSeconds(in);
        for (const auto& other : inputs) {
            const Mp4WriterInput::Private* o = Access::d(other);
            if (o != in && !o->finished && o->block && mine > appendedSeconds(o) + chunkSeconds)
                return false;
        }
        return true;
    }

    void schedule(Mp4WriterInput::Private* in)
    {
        if (!in->block || in->scheduled || in->running || !isReady(in))
            return;
        in->scheduled = true;
        std::weak_ptr<Private> weak = weak_from_this();
        in->queue->async([weak, in] {
            if (auto self = weak.lock())
                self->runBlock(in);
        });
    }

    void scheduleAll()
    {
        for (const auto& input : inputs)
            schedule(Access::d(input));
    }

    void runBlock(Mp4WriterInput::Private* in)
    {
        std::function<void()> block;
        {
            std::lock_guard lock(mutex);
            in->scheduled = false;
            if (!isReady(in))
                return;
            in->running = true;
            block = in->block;
        }
        block();
        std::lock_guard lock(mutex);
        in->running = false;
        scheduleAll();
    }

    bool finishInput(Mp4WriterInput::Private* in, Error* e)
    {
        if (in->finished)
            return true;
        if (in->encoder && status == Status::Writing) {
            Error encoderError;
            bool ok = in->encoder->flush([&](const uchar* data, int size) {
                return appendSample(in, reinterpret_cast<const char*>(data), size, in->track.framesPerPacket, e);
            }, &encoderError);
            if (!ok && status == Status::Writing) {
                fail(writerError(Mp4Writer::EncoderError, encoderError.localizedDescription(),
                                 encoderError.localizedFailureReason()));
                setError(e, error);
            }
            if (!ok) {
                in->finished = true;
                return false;
            }
        }
        in->finished = true;
        scheduleAll();
        return true;
    }

    void prepareEditList(Mp4WriterInput::Private* in) const
    {
        Track& t = in->track;
        if (in->explicitEdits)
            return;
        t.hasEditList = false;
        t.edits.clear();
        if (t.type != Mp4WriterInput::MediaType::Audio || t.mediaDuration <= 0)
            return;
        qint64 priming = 0, frames = -1;
        if (in->encoder) {
            priming = (in->encoder->encoderDelay() + in->framesPerTick / 2) / in->framesPerTick;
            frames = in->encoder->framesConsumed();
            // In ticks, rounded up so that the edit covers the last frame.
            frames = (frames + in->framesPerTick - 1) / in->framesPerTick;
        } else if (in->primingFrames >= 0) {
            priming = in->primingFrames;
            frames = in->sourceFramesHint;
        } else {
            return;
        }
        if (frames < 0)
            frames = std::max<qint64>(0, t.mediaDuration - priming);
        // ISO/IEC 14496-12 8.6.6: one edit that skips the priming and ends with the source's last frame;
        // rounded up to the movie timescale so that no source frame is cut.
        const qint64 segment = qint64((__int128(frames) * movie.timescale + t.timescale - 1) / t.timescale);
        t.hasEditList = true;
        t.edits = { Mp4Edit { segment, priming } };
    }

    bool writeFile(Error* e);
};

// ---------------------------------------------------------------------------------------------------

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
    d->explicitEdits = true;
    d->track.hasEditList = !edits.isEmpty();
    d->track.edits = edits;
}

void Mp4WriterInput::setPrimingAndSourceFrames(qint64 primingFrames, qint64 sourceFrames)
{
    std::lock_guard lock(d->writer->mutex);
    d->primingFrames = std::max<qint64>(0, primingFrames);
    d->sourceFramesHint = sourceFrames;
}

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
    return d->writer->isReady(d.get());
}

bool Mp4WriterInput::appendPcm(const qint16* interleaved, qint64 frames, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->writer->mutex);
    if (!d->encoder) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("This track takes no PCM audio.")));
        return false;
    }
    if (d->writer->status != Mp4Writer::Status::Writing || d->finished)
        return d->writer->appendSample(d.get(), nullptr, 0, 0, error); // fills the state error
    Error encoderError;
    const bool ok = d->encoder->encode(interleaved, frames, [&](const uchar* data, int size) {
        return d->writer->appendSample(d.get(), reinterpret_cast<const char*>(data), size, d->track.framesPerPacket, error);
    }, &encoderError);
    if (!ok && !encoderError.isNull()) {
        d->writer->fail(writerError(Mp4Writer::EncoderError, encoderError.localizedDescription(),
                                    encoderError.localizedFailureReason()));
        setError(error, d->writer->error);
    }
    return ok;
}

bool Mp4WriterInput::appendPcmFloat(const float* interleaved, qint64 frames, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->writer->mutex);
    if (!d->encoder) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("This track takes no PCM audio.")));
        return false;
    }
    if (d->writer->status != Mp4Writer::Status::Writing || d->finished)
        return d->writer->appendSample(d.get(), nullptr, 0, 0, error);
    Error encoderError;
    const bool ok = d->encoder->encodeFloat(interleaved, frames, [&](const uchar* data, int size) {
        return d->writer->appendSample(d.get(), reinterpret_cast<const char*>(data), size, d->track.framesPerPacket, error);
    }, &encoderError);
    if (!ok && !encoderError.isNull()) {
        d->writer->fail(writerError(Mp4Writer::EncoderError, encoderError.localizedDescription(),
                                    encoderError.localizedFailureReason()));
        setError(error, d->writer->error);
    }
    return ok;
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
    writer.setQuality(qBound(0, qRound(quality * 100.0), 100));
    if (!writer.write(picture)) {
        setError(error, writerError(Mp4Writer::InvalidInputError, QStringLiteral("The picture couldn't be compressed."),
                                    writer.errorString()));
        return false;
    }
    return appendSample(jpeg, duration, error);
}

void Mp4WriterInput::markAsFinished()
{
    std::lock_guard lock(d->writer->mutex);
    d->writer->finishInput(d.get(), nullptr);
}

bool Mp4WriterInput::isFinished() const
{
    std::lock_guard lock(d->writer->mutex);
    return d->finished;
}

int Mp4WriterInput::encoderDelay() const { return d->encoder ? d->encoder->encoderDelay() : 0; }

qint64 Mp4WriterInput::sourceFrames() const
{
    std::lock_guard lock(d->writer->mutex);
    return d->encoder ? d->encoder->framesConsumed() : 0;
}

qint64 Mp4WriterInput::appendedDuration() const
{
    std::lock_guard lock(d->writer->mutex);
    return d->track.mediaDuration;
}

// ---------------------------------------------------------------------------------------------------

Mp4Writer::Mp4Writer(const QString& path) : d(std::make_shared<Private>())
{
    d->path = QFileInfo(path).absoluteFilePath();
}

Mp4Writer::~Mp4Writer()
{
    cancelWriting();
}

const QString& Mp4Writer::path() const { return d->path; }

void Mp4Writer::setMovieTimescale(qint32 timescale)
{
    std::lock_guard lock(d->mutex);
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
    d->largeOffsetThreshold = std::min<quint64>(threshold, std::numeric_limits<quint32>::max());
}

void Mp4Writer::setChunkDuration(double seconds)
{
    std::lock_guard lock(d->mutex);
    if (seconds > 0)
        d->chunkSeconds = seconds;
}

namespace {

Mp4WriterInput* addInput(Mp4Writer::Private* w, std::unique_ptr<Mp4WriterInput::Private> p)
{
    p->writer = w;
    p->track.trackID = quint32(w->inputs.size() + 1);
    w->inputs.push_back(Access::make(std::move(p)));
    return w->inputs.back().get();
}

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
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    if (!Mp4Boxes::fitsAudioSampleEntry(settings.sampleRate)) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The sample rate %1 Hz can't be stored.").arg(settings.sampleRate)));
        return nullptr;
    }
    auto encoder = AacEncoder::create(settings, error);
    if (!encoder)
        return nullptr;
    auto p = std::make_unique<Mp4WriterInput::Private>();
    // HE-AAC is timed at its core rate, half the output rate: decoders that honour the edit list count
    // the priming in core samples there (ISO/IEC 14496-3 4.6.18: the SBR tool doubles the rate), and in
    // the media timescale ISO readers use the numbers are the same span of time.
    const int divisor = settings.profile == AacEncoder::Profile::HeAac && settings.sampleRate % 2 == 0 ? 2 : 1;
    p->framesPerTick = divisor;
    p->track.type = Mp4WriterInput::MediaType::Audio;
    p->track.timescale = settings.sampleRate / divisor;
    p->track.sampleRate = settings.sampleRate / divisor;
    p->track.channels = settings.channels;
    p->track.framesPerPacket = encoder->frameLength() / divisor;
    p->track.audioSpecificConfig = encoder->audioSpecificConfig();
    p->encoder = std::move(encoder);
    return addInput(d.get(), std::move(p));
}

Mp4WriterInput* Mp4Writer::addAudioPassthroughInput(const Mp4AudioFormat& format, Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (!canAddInputs(d.get(), error))
        return nullptr;
    if (format.audioSpecificConfig.isEmpty() || !Mp4Boxes::fitsAudioSampleEntry(format.sampleRate)
        || format.channels < 1 || format.channels > 8 || format.framesPerPacket <= 0) {
        setError(error, writerError(InvalidInputError, QStringLiteral("The audio format can't be stored.")));
        return nullptr;
    }
    auto p = std::make_unique<Mp4WriterInput::Private>();
    p->track.type = Mp4WriterInput::MediaType::Audio;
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
    if (d->status != Status::Unknown) {
        setError(error, writerError(InvalidStateError, QStringLiteral("Writing has already started.")));
        return false;
    }
    if (d->inputs.empty()) {
        setError(error, writerError(InvalidStateError, QStringLiteral("There is nothing to write.")));
        return false;
    }
    if (QFileInfo::exists(d->path)) {
        setError(error, writerError(FileExistsError, QStringLiteral("The file \"%1\" already exists.").arg(QFileInfo(d->path).fileName())));
        return false;
    }
    d->spoolFd = makeSibling(d->path, ".media", &d->spoolPath);
    if (d->spoolFd < 0) {
        const Error io = Error::fromErrno(errno, d->path);
        setError(error, writerError(WriteFailedError, QStringLiteral("The file \"%1\" couldn't be created.").arg(QFileInfo(d->path).fileName()),
                                    io.localizedDescription()));
        return false;
    }
    d->buffer.reserve(kSpoolBufferSize);
    d->movie.creationTime = Mp4Boxes::timeSince1904(d->creationTime.isValid() ? d->creationTime : QDateTime::currentDateTimeUtc());
    d->status = Status::Writing;
    d->scheduleAll();
    return true;
}

bool Mp4Writer::Private::writeFile(Error* e)
{
    auto ioFailure = [&](const QString& file) {
        const Error io = Error::fromErrno(errno, file);
        fail(writerError(Mp4Writer::WriteFailedError,
                         QStringLiteral("The file \"%1\" couldn't be written.").arg(QFileInfo(path).fileName()),
                         io.localizedDescription()));
        setError(e, error);
        return false;
    };
    if (!flushBuffer())
        return ioFailure(spoolPath);

    std::vector<Track*> tracks;
    for (const auto& input : inputs) {
        prepareEditList(Access::d(input));
        Access::d(input)->track.useCo64 = false;
        tracks.push_back(&Access::d(input)->track);
    }
    const QByteArray ftyp = Mp4Boxes::fileType(majorBrand, minorVersion, compatibleBrands);
    constexpr quint64 kMdatHeader = 16; // 'wide' + 32-bit 'mdat', or a 64-bit 'mdat' header
    QByteArray moov;
    quint64 dataOffset = 0;
    for (;;) {
        moov = mp4writer::movieBox(movie, tracks, dataOffset);
        const quint64 offset = quint64(ftyp.size()) + quint64(moov.size()) + kMdatHeader;
        bool changed = offset != dataOffset;
        dataOffset = offset;
        for (Track* t : tracks) {
            const bool large = !t->chunks.empty() && dataOffset + t->chunks.back().offset > largeOffsetThreshold;
            if (large && !t->useCo64) {
                t->useCo64 = true; // only ever grows the header, so this settles
                changed = true;
            }
        }
        if (!changed)
            break;
    }

    Mp4BoxWriter header;
    header.bytes(ftyp);
    header.bytes(moov);
    if (8 + spoolSize <= largeOffsetThreshold) {
        // QuickTime: an empty 'wide' box keeps room to turn the 'mdat' header into a 64-bit one.
        header.u32(8);
        header.fourcc("wide");
        header.u32(quint32(8 + spoolSize));
        header.fourcc("mdat");
    } else {
        header.u32(1); // ISO/IEC 14496-12 4.2: size 1, the 64-bit largesize follows the type
        header.fourcc("mdat");
        header.u64(16 + spoolSize);
    }

    QString outPath;
    const int out = makeSibling(path, ".writing", &outPath);
    if (out < 0)
        return ioFailure(path);
    auto discard = [&] {
        ::close(out);
        ::unlink(QFile::encodeName(outPath).constData());
    };
    if (!writeAll(out, header.data().constData(), size_t(header.size())) || !copyData(spoolFd, out, spoolSize)) {
        discard();
        return ioFailure(outPath);
    }
    ::fchmod(out, 0666 & ~[] { const mode_t m = ::umask(0); ::umask(m); return m; }());
    if (::close(out) != 0) {
        ::unlink(QFile::encodeName(outPath).constData());
        return ioFailure(outPath);
    }
    // The finished file appears under its name at once, and never over a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(outPath).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                    RENAME_NOREPLACE) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(outPath).constData());
        errno = err;
        return ioFailure(path);
    }
    removeFiles();
    status = Status::Completed;
    return true;
}

bool Mp4Writer::finishWriting(Error* error)
{
    resetError(error);
    std::lock_guard lock(d->mutex);
    if (d->status != Status::Writing) {
        if (d->status == Status::Failed)
            setError(error, d->error);
        else if (d->status == Status::Cancelled)
            setError(error, Error::userCancelled());
        else if (d->status != Status::Completed)
            setError(error, writerError(InvalidStateError, QStringLiteral("Writing has not started.")));
        return d->status == Status::Completed;
    }
    for (const auto& input : d->inputs)
        if (!d->finishInput(Access::d(input), error))
            return false;
    return d->writeFile(error);
}

void Mp4Writer::finishWriting(const std::function<void()>& completion)
{
    finishWriting(static_cast<Error*>(nullptr));
    if (completion)
        completion();
}

void Mp4Writer::cancelWriting()
{
    std::lock_guard lock(d->mutex);
    if (d->status == Status::Unknown || d->status == Status::Writing) {
        d->status = Status::Cancelled;
        d->removeFiles();
    }
}

Mp4Writer::Status Mp4Writer::status() const { return d->status; }

Error Mp4Writer::error() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

} // namespace platform
