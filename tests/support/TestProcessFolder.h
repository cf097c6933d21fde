#pragma once
// Every test process keeps what it makes in a folder of its own in the temporary folder it was given
// (under CTest, the run's own; see tests/support/run_temp.sh), and the folder goes when the process
// ends, whatever the tests left inside it. The environment points there: the home and its XDG folders,
// the temporary folder (TMPDIR), the runtime folder (XDG_RUNTIME_DIR, private as a session's is), and a
// desktop of the process's own: data and config folders that hold no applications and no default
// applications (the system's types of files and icons stay), a launcher (xdg-open) first on PATH that
// opens nothing, and a session bus address at which no bus answers. So no test reaches the machine's
// own launcher, player, notifications or sound server, and none leaves anything behind. A test that
// needs one of these sets it up itself (tests/support/StandInDesktop.h, PrivateSessionBus). A test process
// started by another (LYRWELL_TEST_DESKTOP set) makes its own folders but keeps the desktop it was given.
#include <QString>

namespace testprocess {

// Makes the folder and points the environment at it; false, with the reason on standard error, when
// it cannot be made. Call once, first thing in main().
bool enterOwnFolder();
// The folder; empty before enterOwnFolder().
QString ownFolder();

} // namespace testprocess
