#pragma once
// The load-time work of the program, in one explicit function that main calls before the application
// object exists, in the order the program depends on.
namespace LYRStartup {

void runLoadTimeInitialisers();

// True when Qt can open a window: a display, or a platform plugin chosen explicitly.
bool hasGraphicalDisplay();

} // namespace LYRStartup
