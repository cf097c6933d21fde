#pragma once
// Registers the project window's makers with the shell (the project window controller, the
// application's View and Audiobook menus, the CD import). The program's main does it once before the
// application delegate starts, and so do the tests that open project windows.
void LYRRegisterProjectWindowFactory();
