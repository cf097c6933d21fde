// The part audio pipeline's sources in their order: files cut into pieces, files moved after one that
// ended short, sources retired, and the stops and the end of the audio told to the consumer.
#include "audiobook/LYRPartAudioPipeline.h"

using platform::AssetReader;

void LYRPartAudioPipeline::replaceFrom(size_t first, size_t count, std::vector<std::shared_ptr<Source>> sources)
{
    m_sources.erase(m_sources.begin() + qsizetype(first), m_sources.begin() + qsizetype(first + count));
    m_sources.insert(m_sources.begin() + qsizetype(first), std::make_move_iterator(sources.begin()),
                     std::make_move_iterator(sources.end()));
    for (size_t i = 0; i < m_sources.size(); ++i)
        m_sources[i]->order = i;
    m_figures.pieces = std::max(m_figures.pieces, int(m_sources.size()));
}

void LYRPartAudioPipeline::plan(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    const AssetReader& reader = *s.reader;
    const qint64 frames = m_fileFrames[s.file];
    ++m_planning;
    m_planningFrames += frames;
    // Enough pieces to keep every thread at work, none too short to be worth its start. A plan that
    // fails leaves the file whole: its own reader says why, if it cannot read it either.
    const QList<platform::AudioPiece> pieces = unlocked(lock, [&] {
        return AssetReader::planAudioPieces(reader, 8 * m_options.workers, m_options.minimumPieceFrames);
    });
    --m_planning;
    m_planningFrames -= frames;
    if (s.stage() == Source::Stage::Dropped || !moveOn(source, Source::Stage::Waiting) || m_cancelled || pieces.size() <= 1)
        return;
    const std::shared_ptr<const AssetReader> file(std::move(s.reader));
    std::vector<std::shared_ptr<Source>> cut;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        // A piece is not cut again.
        auto piece = std::make_shared<Source>();
        piece->moveTo(Source::Stage::Waiting);
        piece->file = s.file;
        piece->endsFile = k + 1 == pieces.size();
        piece->fileReader = file;
        piece->piece = pieces.at(k);
        piece->start = s.start + pieces.at(k).firstFrame;
        piece->expected = pieces.at(k).frameCount;
        cut.push_back(std::move(piece));
    }
    s.moveTo(Source::Stage::Dropped);
    replaceFrom(s.order, 1, std::move(cut));
}

// The source ended short: the files after it lie that much earlier. What was gathered or encoded from
// its true end on is forgotten (no segment that holds frames on both sides of it can be complete, as the
// frames it did not deliver are missing), and the later files are read again in their new places.
void LYRPartAudioPipeline::moveLaterFiles(Lock& lock, const std::shared_ptr<Source>& source)
{
    Source& s = *source;
    m_gate.wait(lock, [&] { return !m_moving || m_cancelled; });
    if (s.stage() == Source::Stage::Dropped || m_cancelled)
        return;
    m_moving = true;
    m_gate.wait(lock, [&] { return m_copying == 0 || m_cancelled; });
    const qint64 end = s.position();
    s.expected = s.delivered;
    m_fileFrames[s.file] = end - (s.start - (s.piece ? s.piece->firstFrame : 0)); // its true length from now on
    ++m_figures.moves;
    m_assembly->forgetFrom(end);
    m_order->forgetFrom(m_grid.segmentOf(end));
    m_ended = false;
    if (m_stop && m_stop->source->order > s.order)
        m_stop.reset(); // it lay in audio that moves
    for (size_t i = s.order + 1; i < m_sources.size(); ++i)
        retire(*m_sources[i]);
    platform::Error error;
    std::vector<std::unique_ptr<AssetReader>> readers
        = unlocked(lock, [&] { return AssetReader::createAudioReaders(m_segments, m_readFormat, &error); });
    if (!m_cancelled) {
        // Each after the one before, at the lengths known now: a file that ended short before, and is
        // read again, is known to be short.
        std::vector<std::shared_ptr<Source>> moved;
        qint64 start = end;
        for (size_t file = s.file + 1; file < readers.size(); ++file) {
            moved.push_back(wholeFile(file, std::move(readers[file]), start));
            start += m_fileFrames[file];
        }
        // Sources before it may have been cut into pieces meanwhile.
        replaceFrom(s.order + 1, m_sources.size() - (s.order + 1), std::move(moved));
        if (readers.empty())
            stopAt(end, source, {{}, error, false});
    }
    m_moving = false;
    m_gate.notify_all();
    m_wake.notify_all();
}

void LYRPartAudioPipeline::retire(Source& s)
{
    if (s.stage() == Source::Stage::Dropped)
        return;
    if (s.isOpen())
        --m_openSources;
    s.moveTo(Source::Stage::Dropped);
    if (s.reader)
        s.reader->cancelReading();
    letGoIfDropped(s);
}

void LYRPartAudioPipeline::letGoIfDropped(Source& s)
{
    // The thread that holds it lets go of its reader first.
    if (s.stage() != Source::Stage::Dropped || s.held())
        return;
    s.reader.reset();
    s.read.clear();
}

void LYRPartAudioPipeline::stopAt(qint64 frame, const std::shared_ptr<const Source>& source, const LYRPacketOrder::Stop& stop)
{
    if (m_stop && (m_stop->frame < frame || (m_stop->frame == frame && m_stop->source->order <= source->order)))
        return;
    m_stop = std::make_unique<Candidate>(Candidate{frame, source, stop, false});
    // Nothing after the stop is heard: the sources there, and the rest of this one, need not be read.
    for (const std::shared_ptr<Source>& other : m_sources)
        if (other == source || other->start >= frame)
            retire(*other);
    releaseStop();
}

// A stop goes to the consumer once no source before it can still find an earlier one.
void LYRPartAudioPipeline::releaseStop()
{
    if (!m_stop || m_stop->released)
        return;
    for (const std::shared_ptr<Source>& other : m_sources) {
        const Source& s = *other;
        if (other == m_stop->source || s.isOver())
            continue;
        if (s.position() < m_stop->frame || (s.position() == m_stop->frame && s.order < m_stop->source->order))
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
        if (source->stage() != Source::Stage::Ended || source->delivered != source->expected)
            return;
    const qint64 frames = m_sources.back()->position();
    m_ended = true;
    m_assembly->setStreamFrames(frames);
    m_order->endAfter(m_grid.lastSegment(frames) + 1);
    m_wake.notify_all();
}
