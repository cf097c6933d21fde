/*
 * Puts encoded segments, which workers finish in any order, back into the order of their numbers
 * for one consumer. store() files each in m_waiting, in memory or through spool() on disk;
 * takeNext() hands over the one numbered m_next, reading it back with unspool() when needed, and
 * counts m_next up. A stop or an end is a segment number that takeNext() compares with m_next, so
 * either can be told long before its turn. All state lies under m_mutex, and what can let the
 * consumer go on notifies m_changed.
 */
#include "audiobook/LYRPacketOrder.h"

#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"

#include <cerrno>

namespace {

// The error of a segment the consumer waits for when nothing more can come: a fault of the pipeline,
// which the build reports rather than waiting forever.
platform::Error neverCame(qint64 segment)
{
    platform::Error e = platform::Error::make(QStringLiteral("LYRAudioBookErrorDomain"), 2,
                                              QStringLiteral("The part’s audio couldn’t be encoded to its end."),
                                              QStringLiteral("Its encoding stopped with audio still to come."));
    e.setUserInfoValue(platform::NSDebugDescriptionErrorKey,
                       QStringLiteral("segment %1 never came: every worker had stopped").arg(segment));
    return e;
}

} // namespace

LYRPacketOrder::LYRPacketOrder(const QString& folder, qsizetype memoryBudget) : m_folder(folder), m_budget(memoryBudget) {}

LYRPacketOrder::~LYRPacketOrder() = default;

void LYRPacketOrder::store(qint64 s, platform::AacSegmentPackets&& packets, qint64 frames)
{
    std::lock_guard lock(m_mutex);
    // Late packets are dropped here: those of a segment already taken (below m_next) or at or past
    // the stop, which takeNext() would never hand over.
    if (m_cancelled || s < m_next || (m_stopSegment >= 0 && s >= m_stopSegment))
        return;
    // Where tests lose a segment, as a fault of the pipeline would.
    if (platform::FaultInjection::failure("packetOrder: store", qint64(packets.bytes.size())) != 0)
        return;
    Entry entry;
    entry.packets = std::move(packets);
    entry.frames = frames;
    // The segment due next never waits on the disk; later ones do once the budget is spent.
    const qsizetype bytes = qsizetype(entry.packets.bytes.size());
    // With a budget of 4,194,304 bytes, 4,190,000 in memory and m_next at 5, segment 7 with 10,000
    // bytes goes to the spool, while segment 5 of the same size stays in memory and takes the
    // count over the budget.
    if (s > m_next && m_inMemory + bytes > m_budget) {
        platform::Error error;
        if (!spool(entry, &error)) {
            m_stopSegment = s;
            m_stop = Stop{{}, error, true};
            m_changed.notify_all();
            return;
        }
    } else {
        m_inMemory += bytes;
    }
    m_waiting[s] = std::move(entry);
    m_changed.notify_all();
}

// Appends the entry to the end of the spool file and empties its packets. The entry and
// m_spoolSize change only once both writes are complete, so after a failed one the next attempt
// starts at the same offset again.
bool LYRPacketOrder::spool(Entry& entry, platform::Error* error)
{
    if (!m_spool) {
        auto file = std::make_unique<QFile>();
        if (!platform::FileManager::openScratchFile(*file, m_folder, error))
            return false;
        m_spool = std::move(file);
    }
    // The sizes go with the bytes, so that what waits on disk holds no memory whatever the book's length.
    const qsizetype sizeBytes = qsizetype(entry.packets.sizes.size() * sizeof(int));
    const qsizetype bytes = qsizetype(entry.packets.bytes.size());
    // Cleared so that a failure which sets no errno is reported as EIO and not as the reason of
    // some earlier call.
    errno = 0;
    // Where tests stand for a volume that fills up.
    if (const int failure = platform::FaultInjection::failure("write: packet spool", sizeBytes + bytes)) {
        errno = failure;
    } else if (m_spool->seek(m_spoolSize)
               && m_spool->write(reinterpret_cast<const char*>(entry.packets.sizes.data()), sizeBytes) == sizeBytes
               && m_spool->write(reinterpret_cast<const char*>(entry.packets.bytes.data()), bytes) == bytes) {
        // With m_spoolSize at 1000, three packets of 700 bytes in all and a 4-byte int, the sizes
        // lie at 1000, the bytes at 1012, and the next entry goes to 1712.
        entry.spoolOffset = m_spoolSize;
        entry.spoolBytes = bytes;
        entry.spoolPackets = qsizetype(entry.packets.sizes.size());
        m_spoolSize += sizeBytes + bytes;
        entry.packets = {};
        return true;
    }
    // The system's own reason: a full volume is told apart from other failures.
    platform::setError(error, platform::FileManager::fileError(true, errno != 0 ? errno : EIO, m_folder));
    return false;
}

bool LYRPacketOrder::unspool(Entry& entry, platform::Error* error)
{
    if (entry.spoolOffset < 0)
        return true;
    entry.packets.sizes.resize(size_t(entry.spoolPackets));
    entry.packets.bytes.resize(size_t(entry.spoolBytes));
    const qsizetype sizeBytes = entry.spoolPackets * qsizetype(sizeof(int));
    if (!m_spool->seek(entry.spoolOffset)
        || m_spool->read(reinterpret_cast<char*>(entry.packets.sizes.data()), sizeBytes) != sizeBytes
        || m_spool->read(reinterpret_cast<char*>(entry.packets.bytes.data()), entry.spoolBytes) != entry.spoolBytes) {
        platform::setError(error, platform::FileManager::fileError(false, EIO, m_folder));
        return false;
    }
    entry.spoolOffset = -1;
    return true;
}

void LYRPacketOrder::stopAt(qint64 s, const Stop& stop)
{
    std::lock_guard lock(m_mutex);
    // The earliest stop wins, and of two at one segment the first told: after a stop at 9, one at
    // 12 changes nothing and one at 4 replaces it.
    if (m_stopSegment >= 0 && m_stopSegment <= s)
        return;
    m_stopSegment = s;
    m_stop = stop;
    for (auto it = m_waiting.lower_bound(s); it != m_waiting.end(); it = m_waiting.erase(it))
        m_inMemory -= it->second.spoolOffset < 0 ? qsizetype(it->second.packets.bytes.size()) : 0;
    m_changed.notify_all();
}

void LYRPacketOrder::endAfter(qint64 segments)
{
    std::lock_guard lock(m_mutex);
    m_end = segments;
    m_changed.notify_all();
}

// Segments the consumer has already taken cannot be called back: m_next stays as it is.
void LYRPacketOrder::forgetFrom(qint64 s)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_waiting.lower_bound(s); it != m_waiting.end(); it = m_waiting.erase(it))
        m_inMemory -= it->second.spoolOffset < 0 ? qsizetype(it->second.packets.bytes.size()) : 0;
    m_end = -1;
    m_noMore = false; // what was forgotten comes again
}

void LYRPacketOrder::noMoreToCome()
{
    std::lock_guard lock(m_mutex);
    m_noMore = true;
    m_changed.notify_all();
}

bool LYRPacketOrder::takeNext(Taken* taken)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled || m_finished)
            return false;
        // The stop is tested before the end and the waiting segments, so nothing at or past it
        // goes out even if it is stored. It may also lie below m_next, when told late, and is then
        // handed over next.
        if (m_stopSegment >= 0 && m_next >= m_stopSegment) {
            m_finished = true;
            taken->packets.clear();
            taken->frames = 0;
            taken->stop = m_stop;
            return true;
        }
        if (m_end >= 0 && m_next >= m_end) {
            m_finished = true;
            return false;
        }
        const auto it = m_waiting.find(m_next);
        if (it != m_waiting.end()) {
            Entry entry = std::move(it->second);
            m_waiting.erase(it);
            if (entry.spoolOffset < 0)
                m_inMemory -= qsizetype(entry.packets.bytes.size());
            platform::Error error;
            if (!unspool(entry, &error)) {
                // A segment that cannot be read back becomes a stop in its own place, which the
                // next turn of the loop hands over.
                m_stopSegment = m_next;
                m_stop = Stop{{}, error, true};
                continue;
            }
            ++m_next;
            if (m_spare.size() < 16 && taken->packets.bytes.capacity() > 0) {
                taken->packets.clear();
                m_spare.push_back(std::move(taken->packets));
            }
            taken->packets = std::move(entry.packets);
            taken->frames = entry.frames;
            taken->stop.reset();
            return true;
        }
        // Looked at last, so that what did arrive still goes out: with 0, 1 and 3 stored, the
        // consumer gets 0 and 1, then the error in place of 2.
        if (m_noMore) {
            m_stopSegment = m_next;
            m_stop = Stop{{}, neverCame(m_next), true};
            continue;
        }
        m_changed.wait(lock);
    }
}

void LYRPacketOrder::cancel()
{
    std::lock_guard lock(m_mutex);
    // Stays set, so store() drops what workers still finish after this.
    m_cancelled = true;
    m_waiting.clear();
    m_inMemory = 0;
    m_changed.notify_all();
}

platform::AacSegmentPackets LYRPacketOrder::sparePackets()
{
    std::lock_guard lock(m_mutex);
    if (m_spare.empty())
        return {};
    platform::AacSegmentPackets packets = std::move(m_spare.back());
    m_spare.pop_back();
    return packets;
}

qint64 LYRPacketOrder::nextSegment() const
{
    std::lock_guard lock(m_mutex);
    return m_next;
}

qsizetype LYRPacketOrder::bytesInMemory() const
{
    std::lock_guard lock(m_mutex);
    return m_inMemory;
}
