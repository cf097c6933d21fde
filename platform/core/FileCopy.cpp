#include "platform/core/FileCopy.h"

#include <QIODevice>

namespace platform {

ChunkedCopyEnd copyInChunks(QIODevice& source, QIODevice* target, const std::atomic<bool>* stop)
{
    char buffer[1 << 16];
    for (;;) {
        if (stop && stop->load())
            return ChunkedCopyEnd::Stopped;
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return ChunkedCopyEnd::ReadFailed;
        if (n == 0)
            return ChunkedCopyEnd::Finished;
        if (target && target->write(buffer, n) != n)
            return ChunkedCopyEnd::WriteFailed;
    }
}

} // namespace platform
