#pragma once
// The load-time work of the program, in one explicit function that main calls before the application
// object exists, in the order the program depends on; and what the program's arguments ask of it.
#include <QByteArray>
#include <QList>

namespace LYRStartup {

void runLoadTimeInitialisers();

// True when Qt can open a window: a display, or a platform plugin chosen explicitly.
bool hasGraphicalDisplay();

// The project packages the arguments name (every argument after the program's but options), each as
// the bytes of its absolute path: a file manager or a shell hands over names as the disk holds them,
// which need not be text. Read after the application object has taken its own options out.
QList<QByteArray> projectPathsInArguments(int argc, const char* const* argv);

} // namespace LYRStartup
