#pragma once
// A serial work queue on its own thread: blocks run one at a time, in the order they were added. Shared
// by whoever adds work to it; the thread ends when the last owner lets go, after the blocks already
// added have run. The last owner waits for that, unless it is one of the queue's own blocks: then the
// thread is joined by joinReleasedQueues(), at the latest when the process ends.
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class SerialQueue {
public:
    static std::shared_ptr<SerialQueue> create(const QString& label = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const;
    void async(std::function<void()> block);
    // Blocks until every block added before this call has run. Never call it from the queue itself.
    void waitUntilIdle();
    // True on the queue's own thread.
    bool isCurrent() const;

    // Waits until the thread of every queue released by one of its own blocks has run what was left and
    // ended; answers how many threads it waited for. Never call it from a queue's block.
    static int joinReleasedQueues();

private:
    struct Private;
    explicit SerialQueue(const QString& label);
    std::unique_ptr<Private> d;
};

} // namespace platform
