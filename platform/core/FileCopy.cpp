/*
 * Runs one read-and-hand-on loop over a single reused buffer: copyInChunks wraps its devices and
 * stop flag in callbacks, leaving empty the one whose pointer is null, and forEachChunk skips
 * empty ones.
 */
#include "platform/core/FileCopy.h"

#include <QByteArray>
#include <QIODevice>

namespace platform {

ChunkedCopyEnd forEachChunk(qint64 chunkSize, const std::function<qint64(char*, qint64)>& read,
                            const std::function<bool(const char*, qint64)>& sink, const std::function<bool()>& keepGoing)
{
    QByteArray buffer(qsizetype(chunkSize), Qt::Uninitialized);
    for (;;) {
        if (keepGoing && !keepGoing())
            return ChunkedCopyEnd::Stopped;
        const qint64 n = read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return ChunkedCopyEnd::ReadFailed;
        if (n == 0)
            return ChunkedCopyEnd::Finished;
        if (sink && !sink(buffer.constData(), n))
            return ChunkedCopyEnd::WriteFailed;
    }
}

ChunkedCopyEnd copyInChunks(QIODevice& source, QIODevice* target, const std::atomic<bool>* stop)
{
    std::function<bool(const char*, qint64)> write;
    // A short write counts as a failure: if the target takes 4096 bytes of a 65536-byte chunk, the
    // copy ends with WriteFailed instead of trying the rest.
    if (target)
        write = [target](const char* chunk, qint64 size) { return target->write(chunk, size) == size; };
    std::function<bool()> keepGoing;
    if (stop)
        keepGoing = [stop] { return !stop->load(); };
    return forEachChunk(qint64(1) << 16, [&source](char* chunk, qint64 size) { return source.read(chunk, size); },
                        write, keepGoing);
}

} // namespace platform
