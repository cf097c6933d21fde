/*
 * Moves segment buffers through three stages: gathering while frames come in, waiting once
 * complete, then out with an encoder until giveBack(). reserve() makes the buffers and commit()
 * records what was copied, calling markComplete() when nothing is missing; takeReady() hands the
 * PCM on. m_inUse counts the buffers in all three stages and is what canPlace() holds against the
 * budget. setStreamFrames() can complete segments too, since it may shorten what the last one
 * needs, and forgetFrom() takes segments back to incomplete.
 */
#include "audiobook/LYRSegmentAssembly.h"

#include <algorithm>

// With segments of 1000 frames, a pre-roll of 100 and placements of up to 2500, m_nearSegments is
// 1 + (2500 + 100 + 999) / 1000 = 4.
LYRSegmentAssembly::LYRSegmentAssembly(const platform::AacSegmentGrid& grid, int channels, int bufferBudget,
                                       qint64 largestPlacement)
    : m_grid(grid)
    , m_channels(channels)
    , m_budget(bufferBudget)
    // A placement at the first missing frame of the frontier reaches at most this many segments on.
    , m_nearSegments(1 + (largestPlacement + grid.prerollFrames() + grid.segmentFrames() - 1) / grid.segmentFrames())
{
}

qint64 LYRSegmentAssembly::firstSegmentHearing(qint64 frame) const
{
    // Segment s hears frames from begin(s) = start(s) - pre-roll: the first whose end lies after `frame`.
    return m_grid.segmentOf(frame);
}

// Until the length is known, a segment needs its full grid length. If segment 2 would run to frame
// 3000 but is the last of a 2500-frame stream, it needs frames up to 2500.
qint64 LYRSegmentAssembly::neededEnd(qint64 s) const
{
    return m_streamFrames >= 0 && s == m_grid.lastSegment(m_streamFrames) ? m_streamFrames : m_grid.start(s + 1);
}

bool LYRSegmentAssembly::isComplete(qint64 s, const Gathering& g) const
{
    if (!exists(s))
        return false;
    const qint64 from = m_grid.begin(s), to = neededEnd(s);
    // A segment that needs no frames is complete as it stands. Otherwise looking at the first
    // range is enough, because commit() keeps the ranges sorted and joined.
    return from >= to || (!g.placed.isEmpty() && g.placed.first().first <= from && g.placed.first().second >= to);
}

// A spare buffer comes back with its old samples and is not resized, so giveBack() must receive
// vectors of full length. The old samples do no harm, as a segment completes only when the frames
// it needs have been placed.
std::vector<qint16> LYRSegmentAssembly::newBuffer()
{
    ++m_inUse;
    if (!m_spare.empty()) {
        std::vector<qint16> buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }
    return std::vector<qint16>(size_t((m_grid.segmentFrames() + m_grid.prerollFrames()) * m_channels));
}

// Counts the buffers still to be made for these frames. With a budget of 4 and four segments
// gathering, a fifth near the frontier is granted; if one of the four buffers is with an encoder
// instead, the answer is no until it returns.
bool LYRSegmentAssembly::canPlace(qint64 at, qint64 count) const
{
    if (count <= 0)
        return true;
    int needed = 0;
    bool allNear = true;
    for (qint64 s = firstSegmentHearing(at); m_grid.begin(s) < at + count && exists(s); ++s) {
        if (m_gathering.count(s) || (size_t(s) < m_complete.size() && m_complete[size_t(s)]))
            continue;
        ++needed;
        allNear = allNear && s < m_frontier + m_nearSegments;
    }
    // Beyond the budget only where nothing else will free a buffer: every one in use is still gathering.
    return needed == 0 || m_inUse + needed <= m_budget || (allNear && m_inUse == int(m_gathering.size()));
}

bool LYRSegmentAssembly::reserve(qint64 at, qint64 count, QList<Region>* regions)
{
    regions->clear();
    // Tested for the whole placement before the first buffer is made, so a refusal leaves nothing
    // half reserved.
    if (!canPlace(at, count))
        return false;
    for (qint64 s = firstSegmentHearing(at); count > 0 && m_grid.begin(s) < at + count && exists(s); ++s) {
        if (size_t(s) < m_complete.size() && m_complete[size_t(s)])
            continue; // a segment complete already holds these frames
        auto it = m_gathering.find(s);
        if (it == m_gathering.end())
            it = m_gathering.emplace(s, Gathering{newBuffer(), {}}).first;
        // With segments of 1000 frames and a pre-roll of 100, frames 900 to 1100 give two regions:
        // 900 to 1000 in segment 0, and all 200 at the start of segment 1's buffer, which begins
        // at 900.
        const qint64 begin = m_grid.begin(s), end = m_grid.start(s + 1);
        const qint64 from = std::max(at, begin), to = std::min(at + count, end);
        if (from < to)
            regions->append({from, to - from, it->second.samples.data() + (from - begin) * m_channels});
    }
    return true;
}

// Takes the same range as the reserve() before it, after the copying is done. Segments no longer
// gathering are passed over.
void LYRSegmentAssembly::commit(qint64 at, qint64 count)
{
    for (qint64 s = firstSegmentHearing(at); count > 0 && m_grid.begin(s) < at + count; ++s) {
        const auto it = m_gathering.find(s);
        if (it == m_gathering.end())
            continue;
        const qint64 from = std::max(at, m_grid.begin(s)), to = std::min(at + count, m_grid.start(s + 1));
        if (from >= to)
            continue;
        // Merge [from, to) into the placed ranges.
        QList<std::pair<qint64, qint64>>& placed = it->second.placed;
        std::pair<qint64, qint64> range(from, to);
        QList<std::pair<qint64, qint64>> merged;
        for (const auto& r : std::as_const(placed)) {
            // Ranges that merely touch are joined too: 0 to 500 and 500 to 1000 become 0 to 1000.
            // Left apart, they would never satisfy isComplete().
            if (r.second < range.first || r.first > range.second)
                merged.append(r);
            else
                range = {std::min(r.first, range.first), std::max(r.second, range.second)};
        }
        merged.append(range);
        std::sort(merged.begin(), merged.end());
        placed = merged;
        // markComplete() erases this gathering entry, so `it` and `placed` must not be used after
        // it.
        if (isComplete(s, it->second))
            markComplete(s);
    }
}

// The buffer changes stage but stays in use, so m_inUse is left as it is.
void LYRSegmentAssembly::markComplete(qint64 s)
{
    const auto it = m_gathering.find(s);
    // Both lists grow together, since forgetFrom() indexes m_generation by the size of m_complete.
    if (size_t(s) >= m_complete.size()) {
        m_complete.resize(size_t(s) + 1, 0);
        m_generation.resize(size_t(s) + 1, 0);
    }
    m_complete[size_t(s)] = 1;
    // Segments may complete out of order: when 0 completes after 1 and 2, the frontier goes from 0
    // to 3.
    while (size_t(m_frontier) < m_complete.size() && m_complete[size_t(m_frontier)])
        ++m_frontier;
    Pcm pcm;
    pcm.segment = s;
    pcm.frames = std::max<qint64>(0, neededEnd(s) - m_grid.begin(s));
    pcm.last = m_streamFrames >= 0 && s == m_grid.lastSegment(m_streamFrames);
    pcm.generation = m_generation[size_t(s)];
    if (it != m_gathering.end()) {
        pcm.samples = std::move(it->second.samples);
        m_gathering.erase(it);
    } else {
        pcm.samples = newBuffer(); // a last segment of nothing but its pre-roll, all of it zero frames
    }
    m_waiting[s] = std::move(pcm);
    m_ready.insert(std::upper_bound(m_ready.begin(), m_ready.end(), s), s);
}

// The segment stays marked complete after it is taken, so later placements skip it. Its buffer
// counts against the budget until giveBack().
std::optional<LYRSegmentAssembly::Pcm> LYRSegmentAssembly::takeReady()
{
    if (m_ready.empty())
        return std::nullopt;
    const qint64 s = m_ready.front();
    m_ready.erase(m_ready.begin());
    const auto it = m_waiting.find(s);
    Pcm pcm = std::move(it->second);
    m_waiting.erase(it);
    return pcm;
}

void LYRSegmentAssembly::giveBack(std::vector<qint16>&& samples)
{
    --m_inUse;
    m_spare.push_back(std::move(samples));
}

// A segment taken at generation 0 and then forgotten stands at 1, so a result carrying 0 is
// refused.
bool LYRSegmentAssembly::isCurrent(qint64 segment, quint32 generation) const
{
    return size_t(segment) < m_generation.size() && m_generation[size_t(segment)] == generation;
}

void LYRSegmentAssembly::drop(qint64 s)
{
    const auto it = m_gathering.find(s);
    if (it == m_gathering.end())
        return;
    giveBack(std::move(it->second.samples));
    m_gathering.erase(it);
}

void LYRSegmentAssembly::setStreamFrames(qint64 frames)
{
    m_streamFrames = frames;
    if (frames < 0)
        return;
    const qint64 last = m_grid.lastSegment(frames);
    // Pre-roll gathered for a segment after the end: there is none.
    while (!m_gathering.empty() && std::prev(m_gathering.end())->first > last)
        drop(std::prev(m_gathering.end())->first);
    // Collected first, because markComplete() erases from the map this loop walks.
    std::vector<qint64> done;
    for (const auto& [s, g] : m_gathering)
        if (isComplete(s, g))
            done.push_back(s);
    // The last segment may hold nothing of its own and be heard from frames all placed before.
    if (!m_gathering.count(last) && (size_t(last) >= m_complete.size() || !m_complete[size_t(last)])) {
        Gathering none;
        // With nothing placed, this holds only if the segment begins at or after the end of the
        // stream.
        if (isComplete(last, none))
            done.push_back(last);
    }
    for (const qint64 s : done)
        markComplete(s);
}

void LYRSegmentAssembly::forgetFrom(qint64 frame)
{
    const qint64 first = m_grid.segmentOf(frame);
    for (qint64 s = first; size_t(s) < m_complete.size(); ++s) {
        // Raised for incomplete segments as well; for one already taken, this is what makes
        // isCurrent() answer false.
        ++m_generation[size_t(s)];
        if (!m_complete[size_t(s)])
            continue;
        m_complete[size_t(s)] = 0;
        // A segment already with an encoder is not found here; its buffer comes back through
        // giveBack().
        const auto waiting = m_waiting.find(s);
        if (waiting != m_waiting.end()) {
            giveBack(std::move(waiting->second.samples));
            m_waiting.erase(waiting);
            m_ready.erase(std::find(m_ready.begin(), m_ready.end(), s));
        }
    }
    // Steps back so that canPlace() counts its near segments from the audio that is needed first
    // again.
    m_frontier = std::min(m_frontier, first);
    while (size_t(m_frontier) < m_complete.size() && m_complete[size_t(m_frontier)])
        ++m_frontier;
    // A range from 900 to 2000 cut at 1500 keeps 900 to 1500. Segments left empty are listed and
    // dropped after the loop, since drop() erases from the map being walked.
    std::vector<qint64> empty;
    for (auto& [s, g] : m_gathering) {
        QList<std::pair<qint64, qint64>> kept;
        for (const auto& r : std::as_const(g.placed))
            if (r.first < frame)
                kept.append({r.first, std::min(r.second, frame)});
        g.placed = kept;
        if (kept.isEmpty() && m_grid.begin(s) >= frame)
            empty.push_back(s);
    }
    for (const qint64 s : empty)
        drop(s);
    // The length is open again, so segments past the old end may gather until setStreamFrames() is
    // called anew.
    m_streamFrames = -1;
}
