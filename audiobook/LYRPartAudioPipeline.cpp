/*
 * Decodes the files of a part and encodes them segment by segment on one pool of threads. Each
 * thread runs work(), which encodes a full buffer if there is one, else places or reads a source's
 * chunks, else waits. A chunk goes from readChunk() into its source's queue, through placeFront()
 * into the buffers of m_assembly, and as packets through encodeOne() into m_order, where
 * copyNext() takes them. Workers share their state under m_mutex and mark a source as taken before
 * they let go of it. create() comes first, then start(), then copyNext() until it answers false.
 */
#include "audiobook/LYRPartAudioPipeline.h"

#include "platform/media/ParallelAacEncoder.h"
#include "platform/system/MemoryUse.h"

#include <QFileInfo>

#include <algorithm>

using platform::AssetReader;

namespace {

// Chunks a thread reads of one source before it looks for more urgent work.
constexpr int kChunksPerBatch = 8;

platform::Error readingError(const QString& path, const QString& reason)
{
    platform::Error e = platform::Error::make(platform::NSCocoaErrorDomain, platform::NSFileReadUnknownError,
                                              QStringLiteral("The file “%1” couldn’t be read.").arg(QFileInfo(path).fileName()),
                                              reason);
    e.setUserInfoValue(platform::NSFilePathErrorKey, path);
    return e;
}

} // namespace

std::unique_ptr<LYRPartAudioPipeline> LYRPartAudioPipeline::create(const QList<platform::AudioSegment>& segments,
                                                                   const platform::AacEncoder::Settings& settings,
                                                                   const Options& options, platform::Error* error)
{
    platform::resetError(error);
    if (segments.isEmpty()) {
        platform::setError(error, readingError(QString(), QStringLiteral("The part holds no audio.")));
        return nullptr;
    }
    std::unique_ptr<LYRPartAudioPipeline> p(new LYRPartAudioPipeline);
    p->m_segments = segments;
    p->m_settings = settings;
    p->m_options = options;
    // Without a worker nothing would be decoded or encoded, so 0 or less becomes 1.
    p->m_options.workers = std::max(1, options.workers);
    // At 44,100 Hz the four minutes are 240 * 44,100 = 10,584,000 frames; the cast keeps the
    // product in 64 bits.
    if (p->m_options.minimumPieceFrames <= 0)
        p->m_options.minimumPieceFrames = qint64(240) * settings.sampleRate;
    p->m_readFormat = {settings.sampleRate, settings.channels, platform::SampleFormat::Float32};
    const auto encoder = platform::ParallelAacEncoder::create(settings, {p->m_options.workers, options.segmentPackets, -1}, error);
    if (!encoder)
        return nullptr;
    p->m_grid = encoder->grid();
    std::vector<std::unique_ptr<AssetReader>> readers = AssetReader::createAudioReaders(segments, p->m_readFormat, error);
    if (readers.empty())
        return nullptr;
    std::vector<std::shared_ptr<Source>> sources;
    for (size_t i = 0; i < readers.size(); ++i) {
        // wholeFile() looks its file's length up in m_fileFrames, so it is stored first. The start
        // is read into a variable because the reader is moved away in the call that uses it.
        p->m_fileFrames.push_back(readers[i]->timelineEndFrame() - readers[i]->timelineStartFrame());
        const qint64 start = readers[i]->timelineStartFrame();
        sources.push_back(p->wholeFile(i, std::move(readers[i]), start));
    }
    p->replaceFrom(0, 0, std::move(sources));
    // Beside the buffers being encoded, one or two for each source being read and a few complete ones
    // waiting for a thread.
    const int workers = p->m_options.workers;
    p->m_assembly = std::make_unique<LYRSegmentAssembly>(p->m_grid, settings.channels, 3 * workers + 4, kFramesPerChunk);
    p->m_order = std::make_unique<LYRPacketOrder>(options.spoolFolder, options.packetMemory);
    return p;
}

std::shared_ptr<LYRPartAudioSource> LYRPartAudioPipeline::wholeFile(size_t file, std::unique_ptr<AssetReader> reader,
                                                                   qint64 start) const
{
    auto source = std::make_shared<Source>();
    source->file = file;
    source->start = start;
    source->expected = m_fileFrames[file];
    source->reader = std::move(reader);
    return source;
}

// cancel() makes the workers leave what they are doing, and they are joined before the members
// they use are destroyed. m_quit is set under the lock so that no worker can test it and then miss
// the wake-up.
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

// To be called once: waitForWork() compares the idle workers with m_options.workers, so there must
// be exactly that many threads.
bool LYRPartAudioPipeline::start(platform::Error*)
{
    for (int i = 0; i < m_options.workers; ++i)
        m_threads.emplace_back([this] { work(); });
    return true;
}

// Takes no m_mutex: a consumer waiting for its segment does not hold up the workers that are to
// deliver it.
bool LYRPartAudioPipeline::copyNext(LYRPacketOrder::Taken* taken)
{
    return m_order->takeNext(taken);
}

void LYRPartAudioPipeline::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the order is cancelled, so that a consumer let go by copyNext() already finds
        // Cancelled in status(). The readers are reached under the lock because workers replace
        // and drop them under it.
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
    Lock lock(m_mutex);
    while (!m_quit && !m_cancelled) {
        if (m_trimDue) {
            m_trimDue = false;
            unlocked(lock, [] { platform::giveFreePagesBack(); });
            continue;
        }
        if (m_assembly->hasReady()) {
            encodeOne(lock);
            continue;
        }
        const auto [source, task] = pickTask();
        if (task == Task::Place)
            placeBatch(lock, source);
        else if (task == Task::Read)
            readBatch(lock, source);
        else
            waitForWork(lock);
    }
}

void LYRPartAudioPipeline::waitForWork(Lock& lock)
{
    // Only a worker changes what there is to do, the consumer never does: once every worker waits
    // here, nothing more comes but a cancel, and the consumer is not to wait for what never will.
    if (++m_idle == m_options.workers)
        m_order->noMoreToCome();
    // No wake-up is missed between pickTask() finding nothing and this wait, as the lock is held
    // throughout. A wake-up without cause does no harm: work() looks at everything again.
    m_wake.wait(lock);
    --m_idle;
}

bool LYRPartAudioPipeline::canPlace(const Source& s) const
{
    return !s.placing && s.stage() != Source::Stage::Dropped && !s.read.empty() && !m_moving
        && m_assembly->canPlace(s.position(), s.read.front().pcm.frameCount);
}

bool LYRPartAudioPipeline::canRead(const Source& s) const
{
    // A file may be planned when no other is, however long it is. At 44,100 Hz the limit for two
    // is 3600 * 44,100 = 158,760,000 frames: files of 20 and 30 minutes can be planned together,
    // files of 20 and 50 minutes only one after the other.
    if (s.stage() == Source::Stage::Uncut)
        return !s.reading
            && (m_planning == 0
                || (m_planning < kMostPlans
                    && m_planningFrames + m_fileFrames[s.file] <= kPlansTogetherSeconds * m_settings.sampleRate));
    return s.canRead() && (s.isOpen() || m_openSources < 2 * m_options.workers);
}

// The flag set here, under the lock, keeps other workers off the same task; readBatch() and
// placeBatch() clear it. A source can be read by one worker while another places what was read.
std::pair<std::shared_ptr<LYRPartAudioSource>, LYRPartAudioPipeline::Task> LYRPartAudioPipeline::pickTask()
{
    // In the audio's order: the source nearest to the head first.
    for (const std::shared_ptr<Source>& source : m_sources) {
        if (source->isOver())
            continue;
        if (canPlace(*source)) {
            source->placing = true;
            return {source, Task::Place};
        }
        if (canRead(*source)) {
            source->reading = true;
            return {source, Task::Read};
        }
    }
    return {nullptr, Task::None};
}

void LYRPartAudioPipeline::encodeOne(Lock& lock)
{
    LYRSegmentAssembly::Pcm pcm = *m_assembly->takeReady();
    platform::AacSegmentPackets packets = m_order->sparePackets();
    platform::Error error;
    const bool encoded = unlocked(lock, [&] {
        return platform::encodeAacSegment(m_settings, m_grid, pcm.segment, pcm.samples.data(), pcm.frames, pcm.last,
                                          &packets, &m_cancelled, &error);
    });
    // The buffer starts with audio from before the segment, which is encoded but not counted: with
    // begin at 90,000, start at 94,096 and 24,096 frames in the buffer, the segment's own are
    // 20,000.
    const qint64 own = pcm.frames - (m_grid.start(pcm.segment) - m_grid.begin(pcm.segment));
    m_assembly->giveBack(std::move(pcm.samples));
    m_wake.notify_all(); // a buffer is free
    // Files may have moved while the lock was free; packets of an old generation would then stand
    // for audio that no longer lies in this segment.
    if (m_cancelled || !m_assembly->isCurrent(pcm.segment, pcm.generation))
        return;
    if (!encoded)
        m_order->stopAt(pcm.segment, {{}, error, true});
    else
        m_order->store(pcm.segment, std::move(packets), own);
}

void LYRPartAudioPipeline::readBatch(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    if (s.stage() == Source::Stage::Uncut) {
        plan(lock, source);
    } else {
        for (int n = 0; n < kChunksPerBatch && !m_cancelled && s.hasMoreToRead() && s.read.size() < LYRPartAudioSource::kChunksAhead;
             ++n) {
            if (!readChunk(lock, source))
                break;
            if (!s.read.empty() && !s.placing)
                m_wake.notify_one(); // another thread may place it
        }
    }
    s.reading = false;
    finishIfDone(lock, source);
    letGoIfDropped(s);
    m_wake.notify_all();
}

void LYRPartAudioPipeline::placeBatch(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    while (!m_cancelled && s.stage() != Source::Stage::Dropped && !s.read.empty() && placeFront(lock, source)) {
    }
    s.placing = false;
    finishIfDone(lock, source);
    letGoIfDropped(s);
    m_wake.notify_all();
}

// Asked after reading and after placing, since either can be last: the end may be found with the
// queue already empty, or the queue emptied after the end was found.
void LYRPartAudioPipeline::finishIfDone(Lock& lock, const std::shared_ptr<Source>& source)
{
    const Source& s = *source;
    if (s.stage() == Source::Stage::ReadToEnd && s.read.empty() && !s.held() && !m_cancelled)
        finishSource(lock, source);
}

bool LYRPartAudioPipeline::openReader(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    if (!moveOn(source, Source::Stage::Open))
        return false;
    // The source counts as open before the lock is let go, so that other workers see it in the
    // limit of canRead().
    ++m_openSources;
    platform::Error error;
    if (!s.reader) {
        // A piece: its reader is made from the file's.
        const std::shared_ptr<const AssetReader> file = s.fileReader;
        const platform::AudioPiece piece = *s.piece;
        s.reader = unlocked(lock, [&] {
            std::unique_ptr<AssetReader> made = AssetReader::createAudioPieceReader(*file, piece, &error);
            if (made && !made->startReading(&error))
                made.reset();
            return made;
        });
    } else if (s.reader->status() == AssetReader::Status::Unknown && !s.reader->startReading(&error)) {
        s.reader.reset();
    }
    if (s.reader)
        return true;
    // A reader that cannot be opened counts as read to its end with nothing delivered;
    // finishSource() then puts the error at the source's place in the audio. A dropped source is
    // left in its stage, as moveOn() would take the move for a fault.
    if (s.stage() != Source::Stage::Dropped && !moveOn(source, Source::Stage::ReadToEnd))
        return false;
    s.endStatus = AssetReader::Status::Failed;
    s.endError = error;
    return false;
}

bool LYRPartAudioPipeline::readChunk(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    if (s.stage() == Source::Stage::Waiting && !openReader(lock, source))
        return true;
    if (s.stage() == Source::Stage::Dropped || m_cancelled)
        return false;
    AssetReader& reader = *s.reader;
    LYRPartAudioSource::Chunk chunk;
    if (!m_spareChunks.empty()) {
        chunk.pcm.data = std::move(m_spareChunks.back());
        m_spareChunks.pop_back();
    }
    AssetReader::Status status = AssetReader::Status::Unknown;
    platform::Error readError;
    const bool more = unlocked(lock, [&] {
        const bool got = reader.copyNextBuffer(&chunk.pcm, kFramesPerChunk);
        chunk.warnings = reader.takeWarnings();
        status = reader.status();
        if (!got)
            readError = reader.error();
        return got;
    });
    // The chunk just read is thrown away when the source was dropped meanwhile: its place in the
    // part no longer holds.
    if (s.stage() == Source::Stage::Dropped || m_cancelled)
        return false;
    if (more) {
        s.read.push_back(std::move(chunk));
    } else {
        if (!moveOn(source, Source::Stage::ReadToEnd))
            return false;
        s.endStatus = status;
        s.endError = readError;
        s.endWarnings = std::move(chunk.warnings);
    }
    return true;
}

bool LYRPartAudioPipeline::placeFront(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    LYRPartAudioSource::Chunk& chunk = s.read.front();
    const qint64 at = s.position(), frames = chunk.pcm.frameCount;
    // With 20,000 frames expected and 16,384 delivered, a chunk of 8192 would come to 24,576 and
    // stops the audio before any of it is copied.
    if (s.delivered + frames > s.expected) {
        // A reader never gives more than its file states; were it to, its place would be wrong.
        stopAt(at, source, {{}, readingError(m_segments.at(qsizetype(s.file)).path,
                                             QStringLiteral("Its audio is longer than the file states.")), false});
        return false;
    }
    QList<LYRSegmentAssembly::Region> regions;
    // m_moving is asked again because the lock was free during the copy of the chunk before. On
    // false the chunk stays at the front for a later try.
    if (m_moving || !m_assembly->reserve(at, frames, &regions))
        return false;
    m_figures.peakBuffers = std::max(m_figures.peakBuffers, m_assembly->buffersInUse());
    // Damage is known before the frames that carry it count as placed: no later stop goes first.
    if (!chunk.warnings.isEmpty())
        stopAt(at, source, {chunk.warnings, {}, false});
    ++m_copying;
    unlocked(lock, [&] {
        // The conversion the encoder would make of the floats, done here, on whichever thread placed them.
        const int channels = m_settings.channels;
        // Offsets count samples, not frames: for a stereo chunk at 100,000, a region that starts
        // at frame 104,096 reads from sample 8192 on.
        const float* from = reinterpret_cast<const float*>(chunk.pcm.data.constData());
        for (const LYRSegmentAssembly::Region& region : std::as_const(regions))
            platform::AacEncoder::convertFloat(from + (region.firstFrame - at) * channels, region.samples,
                                               region.frames * channels);
    });
    if (--m_copying == 0)
        m_gate.notify_all();
    // Only after the copy: a commit can complete a buffer, and another worker may then encode it.
    // A move woken above sees the commit too, because it needs the lock held here.
    m_assembly->commit(at, frames);
    s.delivered += frames;
    // Its buffer is read into again: threads that allocate what others free leave each their own heap
    // holding memory, more of it the longer the book.
    if (m_spareChunks.size() < 4 * size_t(m_options.workers) && chunk.pcm.data.isDetached())
        m_spareChunks.push_back(std::move(chunk.pcm.data));
    s.read.pop_front();
    if (m_assembly->hasReady())
        m_wake.notify_all();
    releaseStop();
    return true;
}

void LYRPartAudioPipeline::finishSource(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    if (!moveOn(source, Source::Stage::Ended))
        return;
    --m_openSources;
    s.reader.reset();
    m_trimDue = true;
    const qint64 at = s.position();
    if (!s.endWarnings.isEmpty())
        stopAt(at, source, {s.endWarnings, {}, false});
    if (s.endStatus == AssetReader::Status::Failed) {
        // Fewer frames than stated, with no damage to explain it: when a file stated at 100,000
        // frames ends at 99,000, the files after it belong 1,000 frames earlier. A piece that does
        // not end its file has more of the same file after it, so a shortfall there is an error
        // and not a shorter file.
        stopAt(at, source, {{}, s.endError, false});
    } else if (s.endStatus == AssetReader::Status::Completed && s.delivered != s.expected && s.endWarnings.isEmpty()) {
        if (s.endsFile)
            moveLaterFiles(lock, source);
        else
            stopAt(at, source, {{}, readingError(m_segments.at(qsizetype(s.file)).path,
                                                 QStringLiteral("A piece of its audio ended early.")), false});
    }
    checkEnd();
    releaseStop();
    m_wake.notify_all();
}

// The stop lies at the source's present position, so the audio placed before it still goes out.
bool LYRPartAudioPipeline::moveOn(const std::shared_ptr<Source>& source, Source::Stage stage)
{
    if (source->moveTo(stage))
        return true;
    // Out of its order the source's audio may lie in the wrong place: the part stops there instead, and
    // nothing more is read of it.
    stopAt(source->position(), source, {{}, readingError(m_segments.at(qsizetype(source->file)).path,
                                                         QStringLiteral("Its audio was read out of order.")), false});
    retire(*source);
    return false;
}
