#pragma once
// Showing a folder in the desktop's file manager, or saying where it is when the desktop cannot.
#include <QString>

class TAVOWindow;

// Shows the folder (for a file, the folder that holds it). When the desktop has no file manager or
// refuses, an alert says so and gives the folder's path to copy: a sheet on `window` when given and
// visible, else a window of its own. Answers whether the desktop took the folder.
bool QKShowInFolder(const QString& path, TAVOWindow* window = nullptr);
