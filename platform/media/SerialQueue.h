#pragma once
// A serial work queue on its own thread: blocks run one at a time, in the order they were added. Shared
// by whoever adds work to it; the thread ends when the last owner lets go, after the blocks already
// added have run.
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

private:
    struct Private;
    explicit SerialQueue(const QString& label);
    std::unique_ptr<Private> d;
};

} // namespace platform
