#pragma once
// The system the program really runs on, for texts that name it (what encoded a file). The version tests
// of the program's behaviour use the emulated SystemVersion instead.
#include <QString>

namespace platform::RunningSystem {

// "Linux" on Linux; the kernel's name as Qt reports it elsewhere.
QString name();
// The kernel's release, e.g. "6.1.0-18-amd64".
QString version();

} // namespace platform::RunningSystem
