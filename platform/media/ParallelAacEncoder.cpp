#include "platform/media/ParallelAacEncoder.h"

#include "platform/media/AacSegmentEncoder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// About six seconds at 44.1 kHz: long enough that the pre-roll costs a few per cent, short enough that
// a segment per worker stays a few megabytes.
constexpr qint64 kSegmentFrames = 1 << 18;
// Access units heard before a segment besides those that cover the encoder's delay and the transform's
// overlap: block switching and the psychoacoustic model settle within them.
constexpr int kSettlePackets = 4;

// Workers run a few steps below the threads that decode what they encode: when the cores are all
// busy, the audio they wait for comes first, and the encoders take what is left.
constexpr int kWorkerNiceSteps = 3;

void yieldToFeedingThreads()
{
#if defined(__linux__)
    // On Linux a nice value belongs to a thread; raising it needs no privilege.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), std::min(19, current + kWorkerNiceSteps));
#endif
}

// One segment of the stream and, once encoded, its access units.
struct Job {
    qint64 begin = 0; // first frame fed: the pre-roll's start
    qint64 start = 0; // first frame of the segment, a multiple of the frame length
    qint64 end = 0;   // frame after the segment, a multiple of the frame length unless `last`
    bool last = false;
    std::vector<qint16> pcm;  // frames [begin, end), interleaved
    AacSegmentPackets packets; // the kept access units
    bool done = false; // under the mutex, with `error`
    Error error;
};

} // namespace

struct ParallelAacEncoder::Private {
    AacEncoder::Settings settings;
    std::unique_ptr<AacEncoder> first; // the serial encoder, and the stream's figures when parallel
    int workers = 1;
    int segmentPackets = 0;
    int prerollPackets = 0;
    int frameLength = 0;
    int channels = 1;
    int maxPacketBytes = 0;

    // Caller's thread only.
    qint64 consumed = 0, produced = 0;
    std::vector<qint16> input; // frames [held, consumed): what later segments and their pre-roll need
    qint64 held = 0;
    qint64 nextStart = 0;
    bool flushed = false, stopped = false;
    std::deque<std::shared_ptr<Job>> order; // handed out and not yet delivered, in stream order
    // Delivered jobs whose buffers the next segments reuse: allocating half a megabyte per segment on
    // one thread and freeing it on another left the heap ever more fragmented over a long book.
    std::vector<std::shared_ptr<Job>> spare;
    std::vector<qint16> conversion;
    std::vector<std::thread> threads;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Job>> todo; // under the mutex
    // PCM buffers of finished jobs, for the next segments (under the mutex). Only the jobs being encoded
    // and one waiting need PCM: a finished job waiting for an earlier one to be delivered gives its
    // buffer back at once, so that the PCM held stays one segment per worker and one more.
    std::vector<std::vector<qint16>> freePcm;
    int pcmBuffers = 0; // made so far; caller's thread only
    bool quitting = false;                 // under the mutex
    std::atomic<bool> cancelled{false};

    ~Private() { stopThreads(); }

    void stopThreads()
    {
        {
            std::lock_guard lock(mutex);
            quitting = true;
        }
        changed.notify_all();
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }

    void work()
    {
        yieldToFeedingThreads();
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return cancelled || quitting || !todo.empty(); });
                if (cancelled || todo.empty())
                    return;
                job = std::move(todo.front());
                todo.pop_front();
            }
            Error error;
            encodeJob(*job, &error);
            {
                std::lock_guard lock(mutex);
                job->done = true;
                job->error = error;
                freePcm.push_back(std::move(job->pcm));
                job->pcm.clear();
            }
            changed.notify_all();
        }
    }

    AacSegmentGrid grid() const { return {frameLength, segmentPackets, prerollPackets}; }

    // Encodes the job's frames on a fresh encoder and keeps the access units of its segment.
    void encodeJob(Job& job, Error* error)
    {
        const AacSegmentGrid g = grid();
        encodeAacSegment(settings, g, g.segmentOf(job.start), job.pcm.data(), qint64(job.pcm.size()) / channels, job.last,
                         &job.packets, &cancelled, error);
    }

    enum class Wait { None, First, All };

    // Hands the finished jobs at the front to `onPacket`; waits for the first one, or for all of them.
    bool deliver(Wait wait, const AacEncoder::PacketHandler& onPacket, Error* error)
    {
        while (!order.empty()) {
            const std::shared_ptr<Job> job = order.front();
            Error failure;
            {
                std::unique_lock lock(mutex);
                if (!job->done && wait == Wait::None)
                    return true;
                changed.wait(lock, [&] { return job->done || cancelled; });
                if (cancelled)
                    return false;
                failure = job->error;
            }
            if (!failure.isNull()) {
                setError(error, failure);
                stopped = true;
                return false;
            }
            order.pop_front();
            const uchar* data = job->packets.bytes.data();
            for (const int size : job->packets.sizes) {
                ++produced;
                if (!onPacket(data, size)) {
                    stopped = true;
                    return false;
                }
                data += size;
            }
            job->packets.clear();
            job->done = false;
            job->error = Error();
            spare.push_back(job);
            if (wait == Wait::First)
                wait = Wait::None;
        }
        return true;
    }

    // A buffer for a segment's PCM: a spare one, a new one while fewer than one per worker and one more
    // exist, or else the next one a worker gives back.
    bool takePcm(std::vector<qint16>* pcm)
    {
        std::unique_lock lock(mutex);
        if (freePcm.empty() && pcmBuffers <= workers) {
            ++pcmBuffers;
            return true;
        }
        changed.wait(lock, [this] { return cancelled || !freePcm.empty(); });
        if (cancelled)
            return false;
        *pcm = std::move(freePcm.back());
        freePcm.pop_back();
        return true;
    }

    // Hands the segment [start, end) to the workers once fewer than two per worker are under way and a
    // PCM buffer is free; finished segments wait for the ones before them without holding PCM, so that a
    // slow segment keeps no worker idle.
    bool dispatch(qint64 start, qint64 end, bool last, const AacEncoder::PacketHandler& onPacket, Error* error)
    {
        while (order.size() >= size_t(2 * workers))
            if (!deliver(Wait::First, onPacket, error))
                return false;
        std::vector<qint16> pcm;
        if (!takePcm(&pcm))
            return false;
        std::shared_ptr<Job> job;
        if (spare.empty()) {
            job = std::make_shared<Job>();
            // A constant bit rate fills a segment with its share of the rate, give or take the bit
            // reservoir, which one access unit of the largest size covers.
            job->packets.bytes.reserve(size_t(qint64(segmentPackets) * frameLength * settings.bitRate / (8 * settings.sampleRate)
                                              + maxPacketBytes));
            job->packets.sizes.reserve(size_t(segmentPackets) + 8);
        } else {
            job = std::move(spare.back());
            spare.pop_back();
        }
        job->begin = std::max<qint64>(held, start - qint64(prerollPackets) * frameLength);
        job->start = start;
        job->end = end;
        job->last = last;
        pcm.assign(input.begin() + (job->begin - held) * channels, input.begin() + (end - held) * channels);
        job->pcm = std::move(pcm);
        order.push_back(job);
        {
            std::lock_guard lock(mutex);
            todo.push_back(std::move(job));
        }
        changed.notify_all();
        if (threads.empty())
            for (int i = 0; i < workers; ++i)
                threads.emplace_back([this] { work(); });
        return true;
    }

    bool append(const qint16* interleaved, qint64 frames, const AacEncoder::PacketHandler& onPacket, Error* error)
    {
        input.insert(input.end(), interleaved, interleaved + frames * channels);
        consumed += frames;
        const qint64 segment = qint64(segmentPackets) * frameLength;
        while (consumed - nextStart >= segment) {
            if (!dispatch(nextStart, nextStart + segment, false, onPacket, error))
                return false;
            nextStart += segment;
            // The next segment's pre-roll is all that is needed of what came before it.
            const qint64 keepFrom = std::max<qint64>(held, nextStart - qint64(prerollPackets) * frameLength);
            input.erase(input.begin(), input.begin() + (keepFrom - held) * channels);
            held = keepFrom;
        }
        return deliver(Wait::None, onPacket, error);
    }

    bool usable(const qint16* interleaved, qint64 frames, Error* error)
    {
        if (cancelled || stopped)
            return false;
        if (flushed || frames < 0 || (frames > 0 && !interleaved)) {
            setError(error, Error::make(AacEncoderErrorDomain, AacEncoder::BadInputError,
                                        QStringLiteral("The AAC encoder was given no valid audio.")));
            return false;
        }
        return true;
    }
};

ParallelAacEncoder::ParallelAacEncoder(std::unique_ptr<Private> p) : d(std::move(p)) {}
ParallelAacEncoder::~ParallelAacEncoder()
{
    cancel();
}

std::unique_ptr<ParallelAacEncoder> ParallelAacEncoder::create(const AacEncoder::Settings& settings,
                                                               const Options& options, Error* error)
{
    auto p = std::make_unique<Private>();
    p->first = AacEncoder::create(settings, error);
    if (!p->first)
        return nullptr;
    p->settings = settings;
    p->channels = settings.channels;
    p->frameLength = p->first->frameLength();
    p->maxPacketBytes = p->first->maxPacketSize();
    p->workers = std::max(1, options.workers);
    p->segmentPackets = options.segmentPackets > 0 ? options.segmentPackets
                                                   : int(std::max<qint64>(1, kSegmentFrames / p->frameLength));
    // The first kept access unit's transform window reaches back one frame before the audio it stands
    // for, which lies the encoder's delay before the segment.
    const int cover = (p->first->encoderDelay() + p->frameLength - 1) / p->frameLength + 1;
    p->prerollPackets = options.prerollPackets >= 0 ? options.prerollPackets : cover + kSettlePackets;
    return std::unique_ptr<ParallelAacEncoder>(new ParallelAacEncoder(std::move(p)));
}

const AacEncoder::Settings& ParallelAacEncoder::settings() const { return d->settings; }
int ParallelAacEncoder::workers() const { return d->workers; }
int ParallelAacEncoder::segmentPackets() const { return d->segmentPackets; }
int ParallelAacEncoder::prerollPackets() const { return d->prerollPackets; }
AacSegmentGrid ParallelAacEncoder::grid() const { return d->grid(); }
int ParallelAacEncoder::frameLength() const { return d->frameLength; }
int ParallelAacEncoder::encoderDelay() const { return d->first->encoderDelay(); }
QByteArray ParallelAacEncoder::audioSpecificConfig() const { return d->first->audioSpecificConfig(); }
int ParallelAacEncoder::maxPacketSize() const { return d->first->maxPacketSize(); }

qint64 ParallelAacEncoder::framesConsumed() const
{
    return d->workers > 1 ? d->consumed : d->first->framesConsumed();
}

qint64 ParallelAacEncoder::packetsProduced() const
{
    return d->workers > 1 ? d->produced : d->first->packetsProduced();
}

bool ParallelAacEncoder::encode(const qint16* interleaved, qint64 frames, const AacEncoder::PacketHandler& onPacket,
                                Error* error)
{
    resetError(error);
    if (d->workers <= 1)
        return !d->cancelled && d->first->encode(interleaved, frames, onPacket, error);
    return d->usable(interleaved, frames, error) && d->append(interleaved, frames, onPacket, error);
}

bool ParallelAacEncoder::encodeFloat(const float* interleaved, qint64 frames, const AacEncoder::PacketHandler& onPacket,
                                     Error* error)
{
    resetError(error);
    if (d->workers <= 1)
        return !d->cancelled && d->first->encodeFloat(interleaved, frames, onPacket, error);
    if (!d->usable(reinterpret_cast<const qint16*>(interleaved), frames, error))
        return false;
    d->conversion.resize(size_t(frames * d->channels));
    AacEncoder::convertFloat(interleaved, d->conversion.data(), frames * d->channels);
    return d->append(d->conversion.data(), frames, onPacket, error);
}

bool ParallelAacEncoder::flush(const AacEncoder::PacketHandler& onPacket, Error* error)
{
    resetError(error);
    if (d->workers <= 1)
        return !d->cancelled && d->first->flush(onPacket, error);
    if (d->flushed)
        return true;
    if (d->cancelled || d->stopped)
        return false;
    d->flushed = true;
    const bool ok = d->dispatch(d->nextStart, d->consumed, true, onPacket, error) && d->deliver(Private::Wait::All, onPacket, error);
    d->stopThreads();
    return ok;
}

void ParallelAacEncoder::cancel()
{
    {
        std::lock_guard lock(d->mutex);
        d->cancelled = true;
        d->todo.clear();
    }
    d->changed.notify_all();
}

} // namespace platform
