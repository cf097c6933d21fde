// The chunked copy that the add run's advance copies and read-throughs go through, and the loop under it.
#include "platform/core/FileCopy.h"

#include <QIODevice>
#include <QList>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using platform::ChunkedCopyEnd;
using platform::copyInChunks;

namespace {

// Runs the chunked copy between in-memory devices that fail or stop on cue, then checks how it
// ended, what the target kept and how much the source served. Each row of the case table gets a
// fresh source and target, and the target's `written` hook raises the stop flag from inside the
// copy. The last test drives the loop underneath with lambdas in place of devices. The expected
// counts are multiples of kChunk, so they hold only while copyInChunks reads in chunks of this
// size.
constexpr qint64 kChunk = 1 << 16;

// A device that serves `bytes`, failing every read once `readFailsAt` bytes were served, and keeps what
// is written to it, refusing every write from the `writeFailsAt`-th on (0-based); `written` hears each
// write that succeeded.
class Device : public QIODevice {
public:
    // Unbuffered, because QIODevice could otherwise read ahead into its own buffer and `served`
    // would count bytes the copy never asked for.
    explicit Device(QByteArray bytes = {}) : m_bytes(std::move(bytes)) { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    qint64 readFailsAt = -1;
    int writeFailsAt = -1;
    std::function<void()> written;
    QByteArray kept;
    qint64 served = 0;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // Tested only as a read begins: with readFailsAt at kChunk the first read is served whole
        // and the second fails.
        if (readFailsAt >= 0 && served >= readFailsAt)
            return -1;
        // Once everything is served n is 0, which tells the end of the data apart from the -1 of a
        // failure.
        const qint64 n = std::min(max, qint64(m_bytes.size()) - served);
        std::copy_n(m_bytes.constData() + served, n, data);
        served += n;
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (writeFailsAt >= 0 && m_writes >= writeFailsAt)
            return -1;
        ++m_writes;
        kept.append(data, size);
        if (written)
            written();
        return size;
    }

private:
    QByteArray m_bytes;
    int m_writes = 0;
};

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, '\0');
    // The values repeat every 251 bytes, which does not divide the chunk size: the second chunk
    // starts with 65536 * 7 % 251 = 175, the first with 0, so swapped or repeated chunks show.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

struct Case {
    const char* name;
    qint64 size;
    bool withTarget;
    qint64 readFailsAt;   // -1: never
    int writeFailsAt;     // -1: never
    int stopAfterWrites;  // -1: never; 0: before the first chunk
    ChunkedCopyEnd end;
    qint64 keptBytes;     // what reached the target
    qint64 servedBytes;   // what was read of the source
};

// A chunk is read before it is written, so in the last row the source has served two chunks while
// the target kept one.
const Case kCases[] = {
    {"whole file", 3 * kChunk + 17, true, -1, -1, -1, ChunkedCopyEnd::Finished, 3 * kChunk + 17, 3 * kChunk + 17},
    {"empty file", 0, true, -1, -1, -1, ChunkedCopyEnd::Finished, 0, 0},
    {"read through", 2 * kChunk + 1, false, -1, -1, -1, ChunkedCopyEnd::Finished, 0, 2 * kChunk + 1},
    {"stopped before the first chunk", 2 * kChunk, true, -1, -1, 0, ChunkedCopyEnd::Stopped, 0, 0},
    {"stopped after a chunk", 3 * kChunk, true, -1, -1, 1, ChunkedCopyEnd::Stopped, kChunk, kChunk},
    {"read fails after a chunk", 3 * kChunk, true, kChunk, -1, -1, ChunkedCopyEnd::ReadFailed, kChunk, kChunk},
    {"read fails in a read-through", 3 * kChunk, false, 2 * kChunk, -1, -1, ChunkedCopyEnd::ReadFailed, 0, 2 * kChunk},
    {"write fails at the second chunk", 3 * kChunk, true, -1, 1, -1, ChunkedCopyEnd::WriteFailed, kChunk, 2 * kChunk},
};

} // namespace

TEST(FileCopyTest, CopyInChunksEndsAsItsDevicesAndItsStopFlagSay)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = pattern(c.size);
        Device source(bytes);
        source.readFailsAt = c.readFailsAt;
        Device target;
        target.writeFailsAt = c.writeFailsAt;
        // Zero has to raise the flag here, since the hook below first compares at a count of 1.
        std::atomic<bool> stop{c.stopAfterWrites == 0};
        int writes = 0;
        target.written = [&] {
            if (++writes == c.stopAfterWrites)
                stop = true;
        };

        EXPECT_EQ(copyInChunks(source, c.withTarget ? &target : nullptr, &stop), c.end);
        EXPECT_EQ(target.kept, bytes.left(c.keptBytes));
        EXPECT_EQ(source.served, c.servedBytes);
    }
}

TEST(FileCopyTest, CopyInChunksWithoutAStopFlagRunsToTheEnd)
{
    const QByteArray bytes = pattern(kChunk + 5);
    Device source(bytes);
    Device target;
    EXPECT_EQ(copyInChunks(source, &target), ChunkedCopyEnd::Finished);
    EXPECT_EQ(target.kept, bytes);
}

TEST(FileCopyTest, ForEachChunkAsksForTheChunkSizeAndStopsWhereItsSinkFails)
{
    const QByteArray bytes = pattern(10);
    qint64 served = 0;
    QList<qint64> asked;
    const auto read = [&](char* chunk, qint64 size) {
        asked.append(size);
        const qint64 n = std::min(size, qint64(bytes.size()) - served);
        std::copy_n(bytes.constData() + served, n, chunk);
        served += n;
        return n;
    };
    QByteArray kept;
    EXPECT_EQ(platform::forEachChunk(4, read, [&](const char* chunk, qint64 size) {
                  kept.append(chunk, size);
                  return true;
              }),
              ChunkedCopyEnd::Finished);
    EXPECT_EQ(kept, bytes);
    // The 10 bytes come as 4, 4, 2 and 0: the short read does not end the loop, the empty one
    // does.
    EXPECT_EQ(asked, QList<qint64>({4, 4, 4, 4}));

    served = 0;
    kept.clear();
    EXPECT_EQ(platform::forEachChunk(4, read, [&](const char* chunk, qint64 size) {
                  kept.append(chunk, size);
                  // False once 8 bytes are kept, so the sink fails on the second chunk, after
                  // taking it, and the third is never read.
                  return kept.size() < 8;
              }),
              ChunkedCopyEnd::WriteFailed);
    EXPECT_EQ(kept, bytes.left(8));
    EXPECT_EQ(served, 8);
}
