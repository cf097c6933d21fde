/*
 * Holds one hook and one failure function for the whole process, each armed separately, and calls
 * a copy of whichever is armed when a step asks.
 */
#include "platform/core/FaultInjection.h"

#include <atomic>
#include <mutex>

namespace platform::FaultInjection {

namespace {

// One armed function of a kind: reaching an unarmed point costs one atomic load.
template <typename Function>
class Armed {
public:
    Function current() const
    {
        if (!m_armed.load(std::memory_order_acquire))
            return {};
        std::lock_guard lock(m_mutex);
        // The copy is called after the lock is released, so a hook may itself arm or disarm
        // without deadlock.
        return m_function;
    }
    void set(Function function)
    {
        std::lock_guard lock(m_mutex);
        // Read before the move empties `function`. A reader that sees the flag early waits on the
        // mutex and gets the new function.
        m_armed.store(bool(function), std::memory_order_release);
        m_function = std::move(function);
    }

private:
    std::atomic<bool> m_armed{false};
    mutable std::mutex m_mutex;
    Function m_function;
};

Armed<Hook>& hooks()
{
    static Armed<Hook> armed;
    return armed;
}

Armed<Failure>& failures()
{
    static Armed<Failure> armed;
    return armed;
}

} // namespace

void reach(const char* step)
{
    if (const Hook current = hooks().current())
        current(step);
}

void setHook(Hook newHook)
{
    hooks().set(std::move(newHook));
}

int failure(const char* step, qint64 bytes)
{
    const Failure current = failures().current();
    return current ? current(step, bytes) : 0;
}

void setFailure(Failure newFailure)
{
    failures().set(std::move(newFailure));
}

} // namespace platform::FaultInjection
