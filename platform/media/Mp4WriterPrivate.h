#pragma once
// Internal to the MPEG-4 writer: the state behind Mp4Writer and its inputs, shared by Mp4Writer.cpp,
// Mp4WriterInput.cpp and Mp4WriterFile.cpp.
#include "platform/media/Mp4Writer.h"

#include "platform/media/Mp4WriterTrack.h"
#include "platform/media/ParallelAacEncoder.h"
#include "platform/media/SerialQueue.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform {

namespace mp4writer {

constexpr size_t kSpoolBufferSize = 1 << 20;

Error writerError(Mp4Writer::ErrorCode code, const QString& description, const QString& reason = {});
// A file of the writer could not be written or made: the reason is the system's, whose error goes under
// it, and not the name of the file (the spool files are the writer's own affair).
Error ioError(const QString& description, int errorNumber, const QString& file);
// write(2) until done; false on failure, with errno set.
bool writeAll(int fd, const char* data, size_t size);
// Appends `length` bytes of `from`, read from `start`, to `to`, in the kernel where it can.
bool copyData(int from, quint64 start, int to, quint64 length);
// Creates a new hidden file beside `path`; the process umask applies to its permissions as to any file.
int makeSibling(const QString& path, const char* suffix, QString* created);
// Gives `from` the name `to` unless something exists there already.
bool moveIntoPlace(const QString& from, const QString& to);

} // namespace mp4writer

using mp4writer::Track;
using mp4writer::kSpoolBufferSize;
using mp4writer::ioError;
using mp4writer::writerError;
using mp4writer::writeAll;

struct Mp4WriterInput::Private {
    Mp4Writer::Private* writer = nullptr;
    Track track;
    std::unique_ptr<ParallelAacEncoder> encoder;
    int framesPerTick = 1;    // PCM frames per media tick of an encoding input
    // Packets encoded elsewhere: the encoder's delay (-1 for other inputs) and the frames they stand for.
    int encodedDelay = -1;
    qint64 encodedFrames = 0;
    bool finished = false;
    bool explicitEdits = false;
    qint64 primingFrames = -1;
    qint64 sourceFramesHint = -1;
    qint64 expectedSamples = -1; // -1: not said
    double expectedSeconds = -1;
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
    std::atomic<bool> cancelRequested { false }; // set before the lock is taken to cancel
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
    quint64 headerRoom = 0; // bytes kept in front of the media data in the spool file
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
        if (!spool(data, size_t(size)) || !t.addSample(quint32(size), quint32(duration))) {
            fail(ioError(QStringLiteral("The media data couldn't be written."), errno, spoolPath));
            setError(e, error);
            return false;
        }
        spoolSize += quint64(size);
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
            if (!ok && status == Status::Writing && !cancelRequested) {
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
        if (in->encoder || in->encodedDelay >= 0) {
            const int delay = in->encoder ? in->encoder->encoderDelay() : in->encodedDelay;
            priming = (delay + in->framesPerTick / 2) / in->framesPerTick;
            frames = in->encoder ? in->encoder->framesConsumed() : in->encodedFrames;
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

    // Room for everything in front of the media data, when every input said how much it expects: an upper
    // estimate of the tables the inputs will fill; 0 otherwise.
    quint64 estimatedHeaderRoom() const;
    bool writeFile(Error* e);
};

} // namespace platform
