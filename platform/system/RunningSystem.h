#pragma once
// The system the program really runs on, for texts that name it (what encoded a file). The version tests
// of the program's behaviour use the emulated SystemVersion instead.
#include <QString>

namespace platform::RunningSystem {

// The system as its maker names it for people (QSysInfo::prettyProductName()), e.g.
// "Debian GNU/Linux 12 (bookworm)".
QString productName();

} // namespace platform::RunningSystem
