#pragma once
// Runs `work(i)` for every i below `count` on up to `threads` threads, the caller's among them, each
// taking the next index when it is free; returns when all are done. For independent pieces of slow
// work such as opening many media files, whose results the caller then takes in order.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

template <typename Work>
void concurrentFor(size_t count, size_t threads, Work work)
{
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min({threads, count, cores}); ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace platform
