#pragma once
// Slices of the current thread's run loop: events, timers and posted calls are handled for a while,
// and the call returns when that time has passed.
#include <functional>

namespace platform::RunLoop {

// Handles events until `seconds` from now (at least one pass over the pending events).
void runFor(double seconds);

// Handles events until `done` answers true, asked after each pass over the pending events, or until
// `timeoutSeconds` have passed when it is not negative; true when `done` ended it. Between events the
// thread sleeps: nothing turns while nothing happens.
bool runUntil(const std::function<bool()>& done, double timeoutSeconds = -1);

} // namespace platform::RunLoop
