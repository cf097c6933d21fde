#pragma once
// Named points just before each step that changes files in the operations that must survive being
// killed (atomic writes, the renaming of old chapter files, the swap of a saved package). A test arms
// a hook that may end the process at any of them, then checks that the next open finds everything;
// unarmed, reaching a point costs one atomic load.
//
// Steps that write can also be made to fail as the system would fail them (a volume that fills up):
// the step asks failure() first and, given an error number, fails with it without writing.
#include <QtGlobal>

#include <functional>

namespace platform::FaultInjection {

using Hook = std::function<void(const char* step)>;

// Calls the armed hook with the step's name; nothing when none is armed.
void reach(const char* step);
// Arms a hook (an empty one disarms). Set it before the operation starts, on the operation's thread.
void setHook(Hook hook);

// Answers the errno a step that is about to write `bytes` is to fail with; 0 (go ahead) when none is
// armed. Any thread may ask.
using Failure = std::function<int(const char* step, qint64 bytes)>;
int failure(const char* step, qint64 bytes = 0);
// Arms a failure (an empty one disarms), before the operation starts; it may be asked on any thread.
void setFailure(Failure failure);

} // namespace platform::FaultInjection
