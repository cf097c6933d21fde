#pragma once
// Copying the bytes of one open file into another.
#include <QtGlobal>

#include <atomic>
#include <functional>

class QIODevice;

namespace platform {

// Copies the rest of the open file `in` into `out`, from their current offsets and a chunk at a time,
// until `in` ends or `keepGoing` (asked before each chunk, when given) answers false; `copied`, when
// given, hears the length of each chunk written. 0, or the system error number with `failedWriting`
// telling which side failed.
int copyDescriptor(int in, int out, bool* failedWriting, const std::function<bool()>& keepGoing = {},
                   const std::function<void(qint64)>& copied = {});

// How copyInChunks (or forEachChunk) ended.
enum class ChunkedCopyEnd { Finished, Stopped, ReadFailed, WriteFailed };

// The loop under the chunked copies and reads: until `keepGoing` (asked before each chunk, when given)
// answers false, reads up to `chunkSize` bytes with `read`, which answers how many it read, 0 at the end or
// less than 0 on a failure, and hands them to `sink`, when given, which answers false on a failure of its
// own (WriteFailed).
ChunkedCopyEnd forEachChunk(qint64 chunkSize, const std::function<qint64(char*, qint64)>& read,
                            const std::function<bool(const char*, qint64)>& sink,
                            const std::function<bool()>& keepGoing = {});

// Reads the rest of `source` a chunk at a time and writes each chunk to `target`; without a target the
// source is only read through (which leaves it in the file-system cache). Ends when the source does, when
// a read or a write fails (the devices' errorString() says why), or when `stop`, looked at before each
// chunk, is set. Safe on any thread that owns both devices.
ChunkedCopyEnd copyInChunks(QIODevice& source, QIODevice* target, const std::atomic<bool>* stop = nullptr);

} // namespace platform
