#pragma once
// Additions to the file manager: free functions in one namespace. This header holds the queries about
// one item and its volume (file tests, volume queries, folder size); copies, moves and archives declare
// theirs in headers of their own. File URLs are passed as their paths.
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace TAVOFileManager_Category {

// --- File tests -----------------------------------------------------------------------------------

bool fileExistsAtURL(const QString& url);
// access(2) with read and write (mode 6).
bool isAccessibleFileAtPath(const QString& path);
// access(2) with the given mode bits (R_OK 4, W_OK 2, X_OK 1, F_OK 0).
bool isAccessibleFileAtPath(const QString& path, int mode);
// False only for a cloud placeholder that is not downloaded; this platform has none.
bool isCurrentFileAtURL(const QString& url);
// An existing folder, or a symbolic link to one.
bool isDirectoryAtPath(const QString& path);
// Inside one of the folders where cloud-storage clients keep their files, below the real home folder.
bool isInKnownCloudStorageLocationAtURL(const QString& url);
// The same file reached through both paths: equal device and inode numbers. A symbolic link as the last
// component is examined itself.
bool fileReferencedByURL(const QString& url, const QString& isTheSameFileReferencedByURL);
bool fileReferencedAtPath(const QString& path, const QString& isTheSameFileReferencedAtPath);

// --- Volume queries ---------------------------------------------------------------------------------
// Queries that cannot examine the item fall back to its volume root by path; failures answer "", NO
// or "Unknown" and are logged.

// A QString is taken as a path, a QUrl as a file URL.
QString fileSystemFormatDescriptionOfItemAt(const QVariant& pathOrURL);
QString fileSystemFormatDescriptionOfItemAtPath(const QString& path);
QString fileSystemFormatDescriptionOfItemAtURL(const QString& url);
// The kernel's type name ("ext4", "vfat", "nfs4"), or "" when neither the item nor its volume root can
// be examined.
QString fileSystemTypeOfItemAtPath(const QString& path);
bool fileSystemTypeOfItemAtPathIsAppleNative(const QString& path);
// What the item's file system was mounted from ("/dev/sdb1"), or "".
QString fileSystemBSDDeviceOfItemAtPath(const QString& path);
// The volume a path belongs to, from its text and the mount table alone (see platform::Volumes).
QString volumeOfItemAtPath(const QString& path);
bool volumeOfItemAtPathHasUniqueID(const QString& path);
bool volumeOfItemAtPathIsLocal(const QString& path);
// The volume that holds `path` (or the nearest folder above it that is there) by the name a user knows
// it by: the last component of its mount point, or the mount point itself for "/".
QString volumeNameOfItemAtPath(const QString& path);
// That name when the volume can only be read; empty when it can be written.
QString readOnlyVolumeOfItemAtPath(const QString& path);

// --- Folder size ------------------------------------------------------------------------------------

// Logical bytes of every file below the folder (symbolic links counted as links, not followed);
// 0 when the path is not a folder.
quint64 directorySizeAtPath(const QString& path);
// The same for a folder given as an open file descriptor (the stand-in for a file-system reference);
// the descriptor stays open and owned by the caller.
quint64 directorySizeAtFSRef(int directoryDescriptor);

} // namespace TAVOFileManager_Category
