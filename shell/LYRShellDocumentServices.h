#pragma once
// Puts the shell's own windows into the project document's services: the progress window while a
// package opens and while a save waits for another copy of the program, and the warnings about file
// systems that are not native. Called once at start-up, after the application object exists.
namespace LYRShellDocumentServices {
void install();
}
