#pragma once
// Slices of the current thread's run loop: events, timers and posted calls are handled for a while,
// and the call returns when that time has passed.
namespace platform::RunLoop {

// Handles events until `seconds` from now (at least one pass over the pending events).
void runFor(double seconds);

} // namespace platform::RunLoop
