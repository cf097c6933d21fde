// A queue whose last owner is one of its own blocks: what was added still runs, and its thread is joined,
// not left running past whoever waits for the queues to end.
#include "platform/media/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using platform::SerialQueue;
using namespace std::chrono_literals;

namespace {

// Set when the thread it was made on ends.
struct AtThreadEnd {
    std::atomic<bool>* ended;
    ~AtThreadEnd() { *ended = true; }
};

} // namespace

TEST(SerialQueue, AQueueReleasedByItsOwnBlockRunsWhatWasLeftAndIsJoined)
{
    std::atomic<bool> threadEnded{false};
    std::atomic<int> ran{0};
    std::promise<void> released;
    std::shared_future<void> releasedByTest = released.get_future().share();
    std::promise<void> releasedInside;
    {
        std::shared_ptr<SerialQueue> queue = SerialQueue::create(QStringLiteral("self-released"));
        SerialQueue* raw = queue.get();
        raw->async([&] {
            thread_local AtThreadEnd marker{&threadEnded};
            (void)marker;
            ++ran;
        });
        // The last owner: a block that waits until the test has let go, so that the queue ends inside it.
        raw->async([owner = std::move(queue), releasedByTest, &releasedInside]() mutable {
            releasedByTest.wait();
            owner.reset();
            releasedInside.set_value();
        });
        raw->async([&] { ++ran; });
    }
    released.set_value();
    ASSERT_EQ(releasedInside.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(SerialQueue::joinReleasedQueues(), 1) << "the queue's thread was handed over to be joined";
    EXPECT_TRUE(threadEnded);
    EXPECT_EQ(ran, 2) << "the blocks added before the release ran";
}

TEST(SerialQueue, AQueueReleasedElsewhereEndsWithItsLastOwner)
{
    std::atomic<bool> threadEnded{false};
    std::atomic<int> ran{0};
    {
        std::shared_ptr<SerialQueue> queue = SerialQueue::create();
        queue->async([&] {
            thread_local AtThreadEnd marker{&threadEnded};
            (void)marker;
            ++ran;
        });
        queue->async([&] { ++ran; });
    }
    EXPECT_TRUE(threadEnded);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(SerialQueue::joinReleasedQueues(), 0) << "its last owner joined it";
}
