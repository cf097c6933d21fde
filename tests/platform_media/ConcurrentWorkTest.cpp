// Work spread over threads: every index runs exactly once, all of it has run when the call returns, and
// the calling thread does its share (so one thread means no thread started).
#include "platform/media/ConcurrentWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct SpreadCase {
    const char* name;
    qsizetype count;
    int threads;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentWork : public ::testing::TestWithParam<SpreadCase> {};

} // namespace

TEST_P(ConcurrentWork, EveryIndexRunsOnceBeforeTheCallReturns)
{
    const SpreadCase& c = GetParam();
    std::vector<std::atomic<int>> runs(size_t(c.count));
    std::mutex mutex;
    std::set<std::thread::id> threads;
    platform::forEachConcurrently(c.count, c.threads, [&](qsizetype i) {
        runs[size_t(i)]++;
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    for (qsizetype i = 0; i < c.count; ++i)
        EXPECT_EQ(runs[size_t(i)].load(), 1) << "index " << i;
    EXPECT_LE(qsizetype(threads.size()), std::max(1, c.threads));
    if (c.threads <= 1 && c.count > 0) {
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
}

INSTANTIATE_TEST_SUITE_P(Spreads, ConcurrentWork,
                         ::testing::Values(SpreadCase{"Nothing", 0, 4}, SpreadCase{"OneThread", 50, 1},
                                           SpreadCase{"NoThreadsAsked", 5, 0}, SpreadCase{"MoreThreadsThanWork", 3, 8},
                                           SpreadCase{"ManyPieces", 1000, 6}),
                         [](const ::testing::TestParamInfo<SpreadCase>& p) { return std::string(p.param.name); });
