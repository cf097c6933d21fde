#pragma once
// An invocation made from a target and one of its operations without arguments.
#include <functional>

namespace QKNSInvocationAdditions {

// Calls `selector` on `target` when invoked. The target is not owned; it must outlive the invocation.
template <typename Target, typename Result>
std::function<Result()> invocationWithTarget(Target* target, Result (Target::*selector)())
{
    return [target, selector]() -> Result { return (target->*selector)(); };
}

template <typename Target, typename Result>
std::function<Result()> invocationWithTarget(const Target* target, Result (Target::*selector)() const)
{
    return [target, selector]() -> Result { return (target->*selector)(); };
}

} // namespace QKNSInvocationAdditions
