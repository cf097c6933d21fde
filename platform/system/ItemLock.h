#pragma once
// The locked state of a file or folder: the file system's immutable flag (chattr +i), the stand-in for
// the Finder's "Locked" checkbox.
#include <QString>

namespace platform {

// False when the item does not exist or its file system keeps no such flag.
bool isItemLocked(const QString& path);

} // namespace platform
