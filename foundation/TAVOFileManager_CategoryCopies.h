#pragma once
// File-manager additions: copies and moves that stay safe on file systems that are not native. From
// system 11.5 on, a copy onto such a file system, or a move onto one from another volume, copies the
// bytes itself (a data copy): files are written anew, folders re-created one by one, attributes and
// extended attributes copied after them. File URLs are passed as their paths.
//
// Every copy and move keeps the source whole when it fails, and removes what it had written of the
// destination; an item that was at the destination before is left as it was.
#include "platform/core/Error.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace TAVOFileManager_Category {

// --- The more compatible copies and moves -----------------------------------------------------------

// A data copy when shouldMoreCompatibleCopyItemAtPath says so, else the platform's copy.
bool moreCompatibleCopyItemAtPath(const QString& path, const QString& toPath, platform::Error* error = nullptr);
bool moreCompatibleCopyItemAtURL(const QString& url, const QString& toURL, platform::Error* error = nullptr);
// System 11.5 or later and a destination that is not on a native file system (the source plays no part).
bool shouldMoreCompatibleCopyItemAtPath(const QString& path, const QString& toPath);
bool shouldMoreCompatibleCopyItemAtURL(const QString& url, const QString& toURL);

// Copies a file, or a folder tree into the destination folder (made when missing, merged when there).
// A missing source answers false and leaves the error untouched.
bool dataCopyItemAtURL(const QString& url, const QString& toURL, platform::Error* error = nullptr);
// One file: its bytes, then its attributes and extended attributes (whose failures do not count). An
// existing destination file is replaced only once the new one is whole.
bool _dataCopyFileAtURL(const QString& url, const QString& toURL, platform::Error* error = nullptr);

// Refuses an existing destination (the platform's error); a data copy followed by removal of the source
// when shouldMoreCompatibleMoveItemAtURL says so, else the platform's move. Failures are logged.
bool moreCompatibleMoveItemAtPath(const QString& path, const QString& toPath, platform::Error* error = nullptr);
bool moreCompatibleMoveItemAtURL(const QString& url, const QString& toURL, platform::Error* error = nullptr);
// System 11.5 or later, a destination not on a native file system, and different volumes.
bool shouldMoreCompatibleMoveItemAtPath(const QString& path, const QString& toPath);
bool shouldMoreCompatibleMoveItemAtURL(const QString& url, const QString& toURL);

// --- Further copies -----------------------------------------------------------------------------------

// Writes the source's bytes over the existing destination file, keeping that file (its identity, dates
// and extended attributes).
bool writeFileAtPath(const QString& path, const QString& intoFileAtPath, platform::Error* error = nullptr);
bool writeFileAtURL(const QString& url, const QString& intoFileAtURL, platform::Error* error = nullptr);
// A path in the per-run temporary folder whose item is deleted when the innermost temporary-path pool ends.
QString temporaryFilePathWithName(const QString& name);

// Replaces the contents of an existing item, keeping the item; copies when nothing is there.
bool copyItemAtPathIntoItemAtPath(const QString& path, const QString& intoItemAtPath, platform::Error* error = nullptr);
// The same through a working copy beside the destination, swapped in once written.
bool moreCompatibleCopyItemAtPathIntoItemAtPath(const QString& path, const QString& intoItemAtPath,
                                                platform::Error* error = nullptr);

// The optional question of an asynchronous copy, asked after each turn of the run loop.
class AsyncCopyHandler {
public:
    virtual ~AsyncCopyHandler() = default;
    // Status keys: "bytesCompleted", "bytesTotal", "objectsRemaining". Answer false to cancel. The
    // default answer, nothing, stands for a handler that does not ask.
    virtual std::optional<bool> fileManagerShouldContinueCopyingItemAtPath(const QString& path, const QString& toPath,
                                                                          int stage, const platform::Error& error,
                                                                          const QVariantMap& status)
    {
        Q_UNUSED(path); Q_UNUSED(toPath); Q_UNUSED(stage); Q_UNUSED(error); Q_UNUSED(status);
        return std::nullopt;
    }
};
// Stages reported to the handler.
inline constexpr int kAsyncCopyStageRunning = 2;
inline constexpr int kAsyncCopyStageComplete = 3;
// Copies on a worker while the calling thread's event loop keeps running, replacing an existing item.
// Answers 0 when done or cancelled (a cancelled copy leaves no destination), -43 when a path is empty, the
// source or the destination's folder is missing, or the error number of a failed copy.
int asyncCopyPath(const QString& path, const QString& toPath, AsyncCopyHandler* handler = nullptr);

// Tries one copy after another until one succeeds: the platform's copy, a whole-file copy, a data copy,
// an overwriting copy. Every failure is logged.
bool extremeCopyItemAtPath(const QString& path, const QString& toPath, platform::Error* error = nullptr);
// A copy of the file or tree with everything (data, permissions, dates, extended attributes) that
// replaces what is at the destination once it is whole.
bool copyfileCopyItemAtPath(const QString& path, const QString& toPath, platform::Error* error = nullptr);

// A copy whose items carry no extended attribute but the Finder information, which every item gets.
// The flag is not consulted.
bool copyItemAtPathRemoveExtendedAttributes(const QString& path, const QString& toPath, bool removeExtendedAttributes,
                                            platform::Error* error = nullptr);
bool copyItemAtURLRemoveExtendedAttributes(const QString& url, const QString& toURL, bool removeExtendedAttributes,
                                           platform::Error* error = nullptr);

// Without the flag the platform's copy. With it, the destination is replaced in one step by a copy made
// beside it; onto a FAT volume, or where a data copy is needed, an existing destination is set aside
// and put back when the copy fails.
bool copyItemAtPathAtomically(const QString& path, const QString& toPath, bool atomically,
                              platform::Error* error = nullptr);
bool copyItemAtURLAtomically(const QString& url, const QString& toURL, bool atomically, platform::Error* error = nullptr);

} // namespace TAVOFileManager_Category
