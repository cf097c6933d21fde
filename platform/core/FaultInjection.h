#pragma once
// Named points just before each step that changes files in the operations that must survive being
// killed (atomic writes, the renaming of old chapter files, the swap of a saved package). A test arms
// a hook that may end the process at any of them, then checks that the next open finds everything;
// unarmed, reaching a point costs one atomic load.
#include <functional>

namespace platform::FaultInjection {

using Hook = std::function<void(const char* step)>;

// Calls the armed hook with the step's name; nothing when none is armed.
void reach(const char* step);
// Arms a hook (an empty one disarms). Set it before the operation starts, on the operation's thread.
void setHook(Hook hook);

} // namespace platform::FaultInjection
