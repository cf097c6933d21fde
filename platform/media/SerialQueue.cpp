#include "platform/media/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The threads of queues whose last owner was one of their own blocks: a thread cannot join itself, so
// another joins it.
class ReleasedThreads {
public:
    static ReleasedThreads& instance()
    {
        static ReleasedThreads threads;
        return threads;
    }
    ~ReleasedThreads() { joinAll(); }

    void adopt(std::thread thread)
    {
        std::lock_guard lock(m_mutex);
        m_threads.push_back(std::move(thread));
    }
    int joinAll()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads)
            thread.join();
        return int(threads.size());
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

} // namespace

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
        // The last owner was a block on the queue itself: the thread runs what is left, frees the state
        // and is joined from elsewhere.
        ReleasedThreads::instance().adopt(std::move(d->thread));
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

int SerialQueue::joinReleasedQueues()
{
    return ReleasedThreads::instance().joinAll();
}

} // namespace platform
