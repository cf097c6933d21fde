#include "platform/core/FaultInjection.h"

#include <atomic>
#include <mutex>

namespace platform::FaultInjection {

namespace {
std::atomic<bool> g_armed{false};
std::mutex g_mutex;

Hook& hook()
{
    static Hook stored;
    return stored;
}
} // namespace

void reach(const char* step)
{
    if (!g_armed.load(std::memory_order_acquire))
        return;
    Hook current;
    {
        std::lock_guard lock(g_mutex);
        current = hook();
    }
    if (current)
        current(step);
}

void setHook(Hook newHook)
{
    std::lock_guard lock(g_mutex);
    g_armed.store(bool(newHook), std::memory_order_release);
    hook() = std::move(newHook);
}

} // namespace platform::FaultInjection
