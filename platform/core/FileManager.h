#pragma once
// The platform's file manager: existence, attributes, folders, and copies, moves and removals of whole
// items. Paths are absolute or relative to the working folder; symbolic links are copied, moved and
// removed as links, never followed, except where a function says so. Failures answer false or nothing
// and fill the error out-parameter with a Cocoa-domain error whose underlying error is the POSIX one.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace platform {

// The path's bytes for the system's file calls.
inline QByteArray fileSystemRepresentation(const QString& path) { return QFile::encodeName(path); }
// The folder path joined with one more component by a single slash.
inline QString appendingPathComponent(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Attribute keys, with the platform's names.
inline const QString NSFileType = QStringLiteral("NSFileType");
inline const QString NSFileSize = QStringLiteral("NSFileSize");
inline const QString NSFileModificationDate = QStringLiteral("NSFileModificationDate");
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions");
inline const QString NSFileReferenceCount = QStringLiteral("NSFileReferenceCount");
inline const QString NSFileSystemNumber = QStringLiteral("NSFileSystemNumber");
inline const QString NSFileSystemFileNumber = QStringLiteral("NSFileSystemFileNumber");
inline const QString NSFileOwnerAccountID = QStringLiteral("NSFileOwnerAccountID");
inline const QString NSFileGroupOwnerAccountID = QStringLiteral("NSFileGroupOwnerAccountID");
inline const QString NSFileOwnerAccountName = QStringLiteral("NSFileOwnerAccountName");
inline const QString NSFileGroupOwnerAccountName = QStringLiteral("NSFileGroupOwnerAccountName");
// Values of NSFileType.
inline const QString NSFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString NSFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
inline const QString NSFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString NSFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

class FileManager {
public:
    // Whether an item exists at the path, a final symbolic link followed (a dangling link is nothing).
    static bool fileExistsAtPath(const QString& path, bool* isDirectory = nullptr);
    // Whether anything is at the path, a dangling symbolic link included.
    static bool itemExistsAtPath(const QString& path);
    static bool isReadableFileAtPath(const QString& path);
    static bool isWritableFileAtPath(const QString& path);

    // The item's attributes (a final symbolic link is examined itself).
    static std::optional<QVariantMap> attributesOfItemAtPath(const QString& path, Error* error = nullptr);
    // Applies the permissions, modification date and owners among `attributes`; every one is tried.
    static bool setAttributes(const QVariantMap& attributes, const QString& ofItemAtPath, Error* error = nullptr);

    static bool createDirectoryAtPath(const QString& path, bool withIntermediateDirectories,
                                      const QVariantMap& attributes = {}, Error* error = nullptr);
    // A folder only its owner can enter (0700 whatever the umask), its parents made as usual: made when
    // missing, and an existing folder of this user's (not a link) closed to others. True when a folder
    // is there afterwards.
    static bool createPrivateDirectoryAtPath(const QString& path, Error* error = nullptr);
    // The folder's entries by name, "." and ".." left out, hidden items included, sorted by name.
    static std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, Error* error = nullptr);
    // Every item below the folder as a path relative to it, each folder before its contents; linked
    // folders are listed, not entered.
    static std::optional<QStringList> subpathsOfDirectoryAtPath(const QString& path, Error* error = nullptr);

    // Copies a file, link or folder tree with permissions, dates and extended attributes. Refuses an
    // existing destination. On failure nothing of the destination is left.
    static bool copyItemAtPath(const QString& path, const QString& toPath, Error* error = nullptr);
    // Renames within a file system; across file systems copies, then removes the source. Refuses an
    // existing destination. On failure the source is as it was and nothing of the destination is left.
    static bool moveItemAtPath(const QString& path, const QString& toPath, Error* error = nullptr);
    // Removes a file, link or folder tree.
    static bool removeItemAtPath(const QString& path, Error* error = nullptr);

    static std::optional<QByteArray> contentsAtPath(const QString& path, Error* error = nullptr);
    // Whether the path names a regular file, a final symbolic link followed.
    static bool isRegularFileAtPath(const QString& path);
    // The bytes of a regular file (a final link followed; Qt resource paths are read as such). Anything
    // else, such as a FIFO or a device, is refused without being waited on. With `maximumBytes` (not
    // negative), a file longer than that is refused too (EFBIG), without being read past the bound.
    static std::optional<QByteArray> contentsOfRegularFileAtPath(const QString& path, Error* error = nullptr,
                                                                 qint64 maximumBytes = -1);
    // The bytes of the open descriptor `fd` from where it stands to its end, where the caller has made
    // sure what it reads (a regular file opened its own way). With `maximumBytes` (not negative), more
    // than that is refused (EFBIG), without being read past the bound. 0 or the system's error number.
    static int readContentsOfDescriptor(int fd, QByteArray* data, qint64 maximumBytes = -1);
    // Opens `file` on the regular file at `path` (a final link followed) for reading, refusing anything
    // else, such as a FIFO or a device, without being waited on. False with the error filled.
    static bool openRegularFileForReading(QFile& file, const QString& path, Error* error = nullptr);
    // Whether the item at `path` lies inside `folder` once every link on the way is resolved; the
    // nearest existing item on the path decides, and a dangling link on the way never lies inside.
    static bool isInsideFolder(const QString& path, const QString& folder);

    // Writes the bytes in place of the file at `toPath`. Atomically: into a new file beside it, every
    // write, the flush to disk and the close checked before it is renamed over the old one, so that a
    // full volume or an interrupted write leaves the old file as it was; a final symbolic link is
    // written through to the file it names. With `insideFolder`, a file that lies outside that folder
    // once links are resolved is refused. The error names the file and the reason.
    static bool writeData(const QByteArray& data, const QString& toPath, bool atomically, Error* error = nullptr,
                          const QString& insideFolder = QString());
    // Whether `fileName` is the temporary file of an atomic write of a file named `name` that was
    // interrupted before it was renamed into place.
    static bool isInterruptedWriteName(const QString& fileName, const QString& name);

    // A new private folder on the same file system as `path` (beside it), for building an item that
    // then replaces the one at `path`; the caller removes it.
    static std::optional<QString> itemReplacementDirectoryForPath(const QString& path, Error* error = nullptr);
    // Puts the item at `withItemAtPath` in the place of `originalItemPath` (which may be missing) and
    // consumes it. Without `usingNewMetadataOnly` the original's permissions and owners carry over. The
    // original is kept under `backupItemName` (in its folder) until the replacement is in place.
    static bool replaceItemAtPath(const QString& originalItemPath, const QString& withItemAtPath,
                                  const QString& backupItemName, bool usingNewMetadataOnly, Error* error = nullptr);
    // Swaps two items of one file system in one step.
    static bool exchangeItemAtPath(const QString& path, const QString& withItemAtPath, Error* error = nullptr);

    // Opens `file` on a new private file in `folder` that has no name, for reading and writing: it is
    // gone once closed, or once the process ends however it ends. False with the error filled.
    static bool openScratchFile(QFile& file, const QString& folder, Error* error = nullptr);

    // The Cocoa error for a failed read or write of `path` with the system error number.
    static Error fileError(bool writing, int errorNumber, const QString& path);
};

} // namespace platform
