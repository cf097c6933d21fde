#pragma once
// What the import of a source tells when its copy cannot be put into the project's Files folder. The
// error keeps the name and details its step records; where the volume or the system's reason tell what
// happened (a disk that is full, or that can hold no more files; a volume that can only be read; a name
// another program took meanwhile; a Files folder that is a link out of the package), the title and
// message say that and what to do, in place of the general ones (a file that may be damaged, a
// permission that is missing). Main thread.
#include "platform/core/Error.h"

#include <QString>

namespace LYRImportCopyFailures {

// The Files folder as the import finds it once the folder check has answered `structure` (an
// LYRFileStructureResult): false, with its error recorded, when no copy can go there, the check's codes
// for the Files folder included.
bool filesFolderTakesCopies(int structure, const QString& filesFolder, const QString& package);

// A copy that could not be written (its name held, its bytes written or its name given) for the reason
// `error` gives: "unableToLoadMovie" with `details`.
void recordCopyNotWritten(const QString& details, const platform::Error& error, const QString& destination);

// A copy whose export failed for the reason `error` gives, which may lie in the source as well as in
// the Files folder: "unableToLoadMovie" with `details`, saying what happened where the volume or the
// reason tell it was the writing.
void recordExportFailed(const QString& details, const platform::Error& error, const QString& destination);

} // namespace LYRImportCopyFailures
