/*
 * Runs indexed work on the calling thread and short-lived helpers, which draw their indexes from
 * one shared atomic counter, and chooses how many threads suit a set of files.
 */
#include "platform/media/ConcurrentWork.h"

#include "platform/apps/AudioCDTrackFile.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void forEachConcurrently(qsizetype count, int threads, const std::function<void(qsizetype)>& work)
{
    std::atomic<qsizetype> next{0};
    const auto take = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    };
    // The caller is one of the threads: 10 items on 4 threads start 3 helpers. A count of 0 gives
    // -1, which starts none.
    const qsizetype helpers = std::min<qsizetype>(count, std::max(1, threads)) - 1;
    std::vector<std::thread> started;
    for (qsizetype i = 0; i < helpers; ++i) {
        try {
            started.emplace_back(take);
        } catch (const std::system_error&) {
            break; // fewer threads take the same work
        }
    }
    take();
    // Helpers hold references to `next` and `work`, so they must end before this returns.
    for (std::thread& thread : started)
        thread.join();
}

int fileOpeningThreads(const QStringList& paths)
{
    if (std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return AudioCDTrackFile::isTrackFilePath(path); }))
        return 1;
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

} // namespace platform
