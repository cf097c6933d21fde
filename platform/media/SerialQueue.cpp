#include "platform/media/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

struct SerialQueue::Private {
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> blocks;
    bool running = false; // a block is being run
    bool stopping = false;
    bool ownsItself = false; // set when the queue was released by one of its own blocks
    std::thread thread;

    static void run(Private* p)
    {
        p->loop();
        bool last = false;
        {
            std::lock_guard lock(p->mutex);
            last = p->ownsItself;
        }
        if (last)
            delete p;
    }

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !blocks.empty(); });
            if (blocks.empty())
                return; // stopping, nothing left
            std::function<void()> block = std::move(blocks.front());
            blocks.pop_front();
            running = true;
            lock.unlock();
            block();
            block = nullptr; // released outside the lock: it may own things that add work
            lock.lock();
            running = false;
            if (blocks.empty())
                idle.notify_all();
        }
    }
};

SerialQueue::SerialQueue(const QString& label) : d(std::make_unique<Private>())
{
    d->label = label;
    d->thread = std::thread(&Private::run, d.get());
}

std::shared_ptr<SerialQueue> SerialQueue::create(const QString& label)
{
    return std::shared_ptr<SerialQueue>(new SerialQueue(label));
}

SerialQueue::~SerialQueue()
{
    const bool onOwnThread = d->thread.get_id() == std::this_thread::get_id();
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        d->ownsItself = onOwnThread;
    }
    d->wake.notify_all();
    if (onOwnThread) {
        // The last owner was a block on the queue itself: the thread cannot wait for itself, so it runs
        // what is left and then frees the state.
        d->thread.detach();
        d.release();
        return;
    }
    d->thread.join();
}

const QString& SerialQueue::label() const { return d->label; }

void SerialQueue::async(std::function<void()> block)
{
    if (!block)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->blocks.push_back(std::move(block));
    }
    d->wake.notify_one();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(d->mutex);
    d->idle.wait(lock, [this] { return d->blocks.empty() && !d->running; });
}

bool SerialQueue::isCurrent() const { return d->thread.get_id() == std::this_thread::get_id(); }

} // namespace platform
