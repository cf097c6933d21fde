#pragma once
// Copying the bytes of one open file into another.
#include <QtGlobal>

#include <functional>

namespace platform {

// Copies the rest of the open file `in` into `out`, from their current offsets and a chunk at a time,
// until `in` ends or `keepGoing` (asked before each chunk, when given) answers false; `copied`, when
// given, hears the length of each chunk written. 0, or the system error number with `failedWriting`
// telling which side failed.
int copyDescriptor(int in, int out, bool* failedWriting, const std::function<bool()>& keepGoing = {},
                   const std::function<void(qint64)>& copied = {});

} // namespace platform
