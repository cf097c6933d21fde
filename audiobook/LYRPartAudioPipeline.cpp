#include "audiobook/LYRPartAudioPipeline.h"

#include "audiobook/LYRFilePieces.h"
#include "platform/media/ParallelAacEncoder.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

using platform::AssetReader;

namespace {

// Chunks a thread reads of one file before it looks for more urgent work.
constexpr int kChunksPerBatch = 8;

platform::Error pieceError(const QString& path, const QString& reason)
{
    platform::Error e = platform::Error::make(platform::NSCocoaErrorDomain, platform::NSFileReadUnknownError,
                                              QStringLiteral("The file “%1” couldn’t be read.").arg(QFileInfo(path).fileName()),
                                              reason);
    e.setUserInfoValue(platform::NSFilePathErrorKey, path);
    return e;
}

} // namespace

// One reader's share of the part: a whole file, or a piece of the first one.
struct LYRPartAudioPipeline::Source {
    size_t file = 0;       // of the segments
    size_t order = 0;      // in m_sources
    bool endsFile = true;  // its last frame is its file's last
    bool isPiece = false;  // read by a piece reader, made when it starts
    LYRFilePiece piece;
    std::unique_ptr<AssetReader> reader; // used by the thread that runs it; set and reset under the lock

    // Under the lock.
    qint64 start = 0;     // on the part's timeline
    qint64 expected = 0;  // frames its file states for it
    qint64 delivered = 0; // frames placed
    bool started = false, running = false, ended = false, dead = false;
    bool readerDone = false; // read to its end; how it ended follows
    AssetReader::Status endStatus = AssetReader::Status::Unknown;
    platform::Error endError;
    QList<platform::ReadWarning> endWarnings;
    struct Chunk {
        platform::PcmBuffer pcm; // Float32
        QList<platform::ReadWarning> warnings;
    };
    std::optional<Chunk> pending; // read, and not yet placed for want of a buffer

    qint64 position() const { return start + delivered; }
};

struct LYRPartAudioPipeline::Candidate {
    qint64 frame = 0;
    size_t order = 0;
    LYRPacketOrder::Stop stop;
    bool released = false;
};

std::unique_ptr<LYRPartAudioPipeline> LYRPartAudioPipeline::create(const QList<platform::AudioSegment>& segments,
                                                                   const platform::AacEncoder::Settings& settings,
                                                                   const Options& options, platform::Error* error)
{
    platform::resetError(error);
    if (segments.isEmpty()) {
        platform::setError(error, pieceError(QString(), QStringLiteral("The part holds no audio.")));
        return nullptr;
    }
    std::unique_ptr<LYRPartAudioPipeline> p(new LYRPartAudioPipeline);
    p->m_segments = segments;
    p->m_settings = settings;
    p->m_options = options;
    p->m_options.workers = std::max(1, options.workers);
    p->m_readFormat = {settings.sampleRate, settings.channels, platform::SampleFormat::Float32};
    const auto encoder = platform::ParallelAacEncoder::create(settings, {p->m_options.workers, options.segmentPackets, -1}, error);
    if (!encoder)
        return nullptr;
    p->m_grid = encoder->grid();
    std::vector<std::unique_ptr<AssetReader>> readers = AssetReader::createAudioReaders(segments, p->m_readFormat, error);
    if (readers.empty())
        return nullptr;
    const int workers = p->m_options.workers;
    const qint64 minimumPiece = options.minimumPieceFrames > 0 ? options.minimumPieceFrames : qint64(240) * settings.sampleRate;
    for (size_t i = 0; i < readers.size(); ++i) {
        const qint64 start = readers[i]->timelineStartFrame(), frames = readers[i]->timelineEndFrame() - start;
        // Only the first file is cut: its frames alone are those of its place in the part. The ends of
        // later files depend on the rounding of the files before them, which a piece alone cannot know.
        const QList<LYRFilePiece> pieces = i == 0
            ? LYRPlanFilePieces(segments.at(0), p->m_readFormat, 8 * workers, minimumPiece, frames)
            : QList<LYRFilePiece>{};
        if (pieces.size() <= 1) {
            auto source = std::make_shared<Source>();
            source->file = i;
            source->start = start;
            source->expected = frames;
            source->reader = std::move(readers[i]);
            p->m_sources.push_back(std::move(source));
            continue;
        }
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            auto source = std::make_shared<Source>();
            source->file = i;
            source->isPiece = true;
            source->piece = pieces.at(k);
            source->endsFile = k + 1 == pieces.size();
            source->start = start + pieces.at(k).firstFrame;
            source->expected = pieces.at(k).frameCount;
            p->m_sources.push_back(std::move(source));
        }
    }
    for (size_t i = 0; i < p->m_sources.size(); ++i)
        p->m_sources[i]->order = i;
    p->m_figures.pieces = int(p->m_sources.size());
    // Beside the buffers being encoded, one or two for each file being read and a few complete ones
    // waiting for a thread.
    p->m_assembly = std::make_unique<LYRSegmentAssembly>(p->m_grid, settings.channels, 3 * workers + 4, kFramesPerChunk);
    p->m_order = std::make_unique<LYRPacketOrder>(options.spoolFolder, options.packetMemory);
    return p;
}

LYRPartAudioPipeline::~LYRPartAudioPipeline()
{
    cancel();
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool LYRPartAudioPipeline::start(platform::Error*)
{
    for (int i = 0; i < m_options.workers; ++i)
        m_threads.emplace_back([this] { work(); });
    return true;
}

bool LYRPartAudioPipeline::copyNext(LYRPacketOrder::Taken* taken)
{
    return m_order->takeNext(taken);
}

void LYRPartAudioPipeline::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        for (const std::shared_ptr<Source>& source : m_sources)
            if (source->reader)
                source->reader->cancelReading();
    }
    m_order->cancel();
    m_wake.notify_all();
    m_gate.notify_all();
}

AssetReader::Status LYRPartAudioPipeline::status() const
{
    return m_cancelled ? AssetReader::Status::Cancelled : AssetReader::Status::Completed;
}

qint64 LYRPartAudioPipeline::streamFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_assembly->streamFrames();
}

LYRPartAudioPipeline::Figures LYRPartAudioPipeline::figures() const
{
    std::lock_guard lock(m_mutex);
    return m_figures;
}

void LYRPartAudioPipeline::work()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit && !m_cancelled) {
        if (m_assembly->hasReady()) {
            encodeOne(lock);
            continue;
        }
        if (const std::shared_ptr<Source> source = pickSource()) {
            decodeBatch(lock, source);
            continue;
        }
        m_wake.wait(lock);
    }
}

bool LYRPartAudioPipeline::runnable(const Source& s) const
{
    if (s.running || s.ended || s.dead || (!s.started && m_openSources >= 2 * m_options.workers))
        return false;
    if (s.pending)
        return !m_moving && m_assembly->canPlace(s.position(), s.pending->pcm.frameCount);
    return true; // it reads, or it ends
}

std::shared_ptr<LYRPartAudioPipeline::Source> LYRPartAudioPipeline::pickSource()
{
    // In the audio's order: the file nearest to the head first.
    for (const std::shared_ptr<Source>& source : m_sources) {
        if (runnable(*source)) {
            source->running = true;
            return source;
        }
    }
    return nullptr;
}

void LYRPartAudioPipeline::encodeOne(std::unique_lock<std::mutex>& lock)
{
    LYRSegmentAssembly::Pcm pcm = *m_assembly->takeReady();
    lock.unlock();
    platform::AacSegmentPackets packets;
    platform::Error error;
    const bool encoded = platform::encodeAacSegment(m_settings, m_grid, pcm.segment, pcm.samples.data(), pcm.frames, pcm.last,
                                                    &packets, &m_cancelled, &error);
    lock.lock();
    const qint64 own = pcm.frames - (m_grid.start(pcm.segment) - m_grid.begin(pcm.segment));
    m_assembly->giveBack(std::move(pcm.samples));
    m_wake.notify_all(); // a buffer is free
    if (m_cancelled || !m_assembly->isCurrent(pcm.segment, pcm.generation))
        return;
    if (!encoded)
        m_order->stopAt(pcm.segment, {{}, error, true});
    else
        m_order->store(pcm.segment, std::move(packets), own);
}

void LYRPartAudioPipeline::decodeBatch(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    for (int n = 0; n < kChunksPerBatch && !m_cancelled && !s.dead; ++n) {
        if (s.pending && !placeFront(lock, s))
            break; // its next frames wait for a buffer
        if (s.dead || m_cancelled)
            break;
        if (s.readerDone) {
            finishSource(lock, s);
            break;
        }
        if (!readChunk(lock, s))
            break;
    }
    s.running = false;
    retireIfDead(s);
    m_wake.notify_all();
}

void LYRPartAudioPipeline::retire(Source& s)
{
    s.dead = true;
    if (s.reader)
        s.reader->cancelReading();
    retireIfDead(s);
}

void LYRPartAudioPipeline::retireIfDead(Source& s)
{
    // The thread that runs it lets go of its reader first.
    if (!s.dead || s.running || s.ended)
        return;
    s.ended = true;
    if (s.started)
        --m_openSources;
    s.reader.reset();
    s.pending.reset();
}

bool LYRPartAudioPipeline::readChunk(std::unique_lock<std::mutex>& lock, Source& s)
{
    if (!s.started) {
        s.started = true;
        ++m_openSources;
    }
    const bool needsReader = !s.reader;
    lock.unlock();
    platform::Error error;
    std::unique_ptr<AssetReader> made;
    if (needsReader) {
        made = LYRFilePieceReader(m_segments.at(qsizetype(s.file)), m_readFormat, s.piece, &error);
        if (made && !made->startReading(&error))
            made.reset();
    }
    lock.lock();
    if (needsReader && made)
        s.reader = std::move(made);
    else if (!needsReader && s.reader->status() == AssetReader::Status::Unknown && !s.reader->startReading(&error))
        s.reader.reset();
    if (!s.reader) {
        s.readerDone = true;
        s.endStatus = AssetReader::Status::Failed;
        s.endError = error;
        return true;
    }
    if (s.dead || m_cancelled)
        return false;
    AssetReader& reader = *s.reader;
    lock.unlock();
    Source::Chunk chunk;
    const bool more = reader.copyNextBuffer(&chunk.pcm, kFramesPerChunk);
    chunk.warnings = reader.takeWarnings();
    const AssetReader::Status status = reader.status();
    const platform::Error readError = more ? platform::Error() : reader.error();
    lock.lock();
    if (s.dead || m_cancelled)
        return false;
    if (more) {
        s.pending = std::move(chunk);
    } else {
        s.readerDone = true;
        s.endStatus = status;
        s.endError = readError;
        s.endWarnings = std::move(chunk.warnings);
    }
    return true;
}

bool LYRPartAudioPipeline::placeFront(std::unique_lock<std::mutex>& lock, Source& s)
{
    Source::Chunk& chunk = *s.pending;
    const qint64 at = s.position(), frames = chunk.pcm.frameCount;
    if (s.delivered + frames > s.expected) {
        // The reader never gives more than its file states; were it to, its place would be wrong.
        stopAt(at, s.order, {{}, pieceError(m_segments.at(qsizetype(s.file)).path,
                                            QStringLiteral("Its audio is longer than the file states.")), false});
        return false;
    }
    if (m_moving)
        return false;
    QList<LYRSegmentAssembly::Region> regions;
    if (!m_assembly->reserve(at, frames, &regions))
        return false;
    m_figures.peakBuffers = std::max(m_figures.peakBuffers, m_assembly->buffersInUse());
    // Damage comes before the frames that carry it count as placed: a stop after it never goes first.
    if (!chunk.warnings.isEmpty())
        stopAt(at, s.order, {chunk.warnings, {}, false});
    ++m_copying;
    lock.unlock();
    const int channels = m_settings.channels;
    const float* from = reinterpret_cast<const float*>(chunk.pcm.data.constData());
    for (const LYRSegmentAssembly::Region& region : std::as_const(regions))
        platform::AacEncoder::convertFloat(from + (region.firstFrame - at) * channels, region.samples, region.frames * channels);
    lock.lock();
    if (--m_copying == 0)
        m_gate.notify_all();
    m_assembly->commit(at, frames);
    s.delivered += frames;
    s.pending.reset();
    if (m_assembly->hasReady())
        m_wake.notify_all();
    releaseStop();
    return true;
}

void LYRPartAudioPipeline::finishSource(std::unique_lock<std::mutex>& lock, Source& s)
{
    s.ended = true;
    if (s.started)
        --m_openSources;
    s.reader.reset();
    const qint64 at = s.position();
    if (!s.endWarnings.isEmpty())
        stopAt(at, s.order, {s.endWarnings, {}, false});
    if (s.endStatus == AssetReader::Status::Failed) {
        stopAt(at, s.order, {{}, s.endError, false});
    } else if (s.endStatus == AssetReader::Status::Completed && s.delivered != s.expected && s.endWarnings.isEmpty()) {
        if (s.endsFile)
            moveLaterFiles(lock, s);
        else
            stopAt(at, s.order, {{}, pieceError(m_segments.at(qsizetype(s.file)).path,
                                                QStringLiteral("A piece of its audio ended early.")), false});
    }
    checkEnd();
    releaseStop();
    m_wake.notify_all();
}

// The source ended short: the files after it lie that much earlier. What was gathered or encoded from
// its true end on is forgotten, and the later files are read again in their new places.
void LYRPartAudioPipeline::moveLaterFiles(std::unique_lock<std::mutex>& lock, Source& s)
{
    m_gate.wait(lock, [&] { return !m_moving || m_cancelled; });
    if (s.dead || m_cancelled)
        return;
    m_moving = true;
    m_gate.wait(lock, [&] { return m_copying == 0 || m_cancelled; });
    const qint64 end = s.position(), shift = s.delivered - s.expected;
    s.expected = s.delivered; // its true length from now on
    ++m_figures.moves;
    m_assembly->forgetFrom(end);
    m_order->forgetFrom(m_grid.segmentOf(end));
    m_ended = false;
    if (m_stop && m_stop->order > s.order)
        m_stop.reset(); // it lay in audio that moves
    for (size_t i = s.order + 1; i < m_sources.size(); ++i)
        retire(*m_sources[i]);
    lock.unlock();
    platform::Error error;
    std::vector<std::unique_ptr<AssetReader>> readers = AssetReader::createAudioReaders(m_segments, m_readFormat, &error);
    lock.lock();
    if (readers.empty() && !m_cancelled) {
        stopAt(end, s.order + 1, {{}, error, false});
    } else if (!m_cancelled) {
        for (size_t i = s.order + 1; i < m_sources.size(); ++i) {
            const Source& old = *m_sources[i];
            auto moved = std::make_shared<Source>();
            moved->file = old.file;
            moved->order = old.order;
            moved->start = old.start + shift;
            moved->expected = old.expected;
            moved->reader = std::move(readers[old.file]);
            m_sources[i] = std::move(moved);
        }
    }
    m_moving = false;
    m_gate.notify_all();
    m_wake.notify_all();
}

void LYRPartAudioPipeline::stopAt(qint64 frame, size_t order, const LYRPacketOrder::Stop& stop)
{
    if (m_stop && (m_stop->frame < frame || (m_stop->frame == frame && m_stop->order <= order)))
        return;
    m_stop = std::make_unique<Candidate>(Candidate{frame, order, stop, false});
    // Nothing after the stop is heard: the files there need not be read.
    for (const std::shared_ptr<Source>& source : m_sources)
        if (source->order == order || source->start >= frame)
            retire(*source);
    releaseStop();
}

// A stop goes to the consumer once no file before it can still find an earlier one.
void LYRPartAudioPipeline::releaseStop()
{
    if (!m_stop || m_stop->released)
        return;
    for (const std::shared_ptr<Source>& source : m_sources) {
        const Source& s = *source;
        if (s.order == m_stop->order || s.ended || s.dead)
            continue;
        if (s.position() < m_stop->frame || (s.position() == m_stop->frame && s.order < m_stop->order))
            return;
    }
    m_stop->released = true;
    m_order->stopAt(m_grid.segmentOf(m_stop->frame), m_stop->stop);
}

void LYRPartAudioPipeline::checkEnd()
{
    if (m_ended || m_moving || m_stop)
        return;
    for (const std::shared_ptr<Source>& source : m_sources)
        if (!source->ended || source->dead || source->delivered != source->expected)
            return;
    const qint64 frames = m_sources.back()->position();
    m_ended = true;
    m_assembly->setStreamFrames(frames);
    m_order->endAfter(m_grid.lastSegment(frames) + 1);
    m_wake.notify_all();
}
