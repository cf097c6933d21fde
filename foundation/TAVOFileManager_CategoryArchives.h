#pragma once
// File-manager additions: folder listings, zip archives, extended attributes and diagnostics. File URLs
// are passed as their paths.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QKFileManagerTemporaryFilePathArray;

namespace TAVOFileManager_Category {

// --- Folder listings --------------------------------------------------------------------------------

// Every item below the folder, relative to it (joined to the folder's path with the flag); nothing on
// failure, with the error filled.
std::optional<QStringList> subpathsOfDirectoryAtPath(const QString& path, bool returnAbsolutePaths,
                                                     platform::Error* error = nullptr);
// The folder's entries (names, or joined to the folder's path with the flag), hidden ones included;
// empty with the error filled when the folder cannot be read.
QStringList contentsOfDirectoryAtPath(const QString& path, bool returnAbsolutePaths, platform::Error* error = nullptr);
// The same without hidden entries; the error argument is not used.
QStringList visibleContentsOfDirectoryAtPath(const QString& path, bool returnAbsolutePaths,
                                             platform::Error* error = nullptr);

// One entry as readdir(3) reports it, "." and ".." included: the folder's path joined with the name.
struct DirectoryEntryURL {
    QString path;
    bool isDirectory = false;
    bool operator==(const DirectoryEntryURL&) const = default;
};
// Nothing when the folder cannot be opened; the error argument is not used.
std::optional<QList<DirectoryEntryURL>> readdirContentsOfDirectoryAtURL(const QString& url,
                                                                        platform::Error* error = nullptr);
// Removes every "._name" file of the folder (not of its subfolders) whose "name" does not exist.
void removeOrphanedAppleDoubleFilesInDirectoryAtURL(const QString& url);

// --- Zip archives -----------------------------------------------------------------------------------

// The deepest a nest of archives may go, an archive inside an archive being one level. Books come as
// one archive, now and then with another inside it; a nest far deeper only serves to exhaust the
// machine (each level keeps its unpacked files until the levels inside it are done).
constexpr int kMaximumArchiveNesting = 16;

// A nest of archives, each unpacked from the files of the one around it. The caller passes one nest,
// made afresh for each outermost archive, to every unpack of it, with `depth` raised by one for each
// level (0 for the outermost archive). Together the nest may write no more than its outermost archive
// alone may: that unpack sets `remainingBytes` unless it is set already, and every unpack of the nest
// spends from it. An unpack deeper than kMaximumArchiveNesting, or one that outgrows what remains,
// fails and sets `refusal`: the whole nest is refused with that error, which names the outermost
// archive and the reason, and every later unpack of the nest answers it at once.
struct ArchiveNest {
    int depth = 0;
    QString outermostPath;
    std::optional<quint64> remainingBytes;
    std::optional<platform::Error> refusal;
};

// Always a list. Without `unarchive`: the archive's entry paths, folders included, in archive order.
// With it: the top-level items of the archive unpacked into a new folder of the per-run temporary
// folder; that folder is the list's parent folder and goes when the list goes. An archive that is not
// a zip, cannot be read, or holds an entry that would land outside the folder (an absolute name, a
// name that climbs out with "..", or a symbolic link that leads out), an encrypted entry, or more than
// it may unpack to, answers an empty list with the error filled (empty domain, code 0, the text as its
// description naming the archive, the reason as its failure reason); a failed unpack leaves nothing.
// `nest`: the nest the archive belongs to when it was found inside another archive (see ArchiveNest);
// without it the archive is a nest of its own.
std::shared_ptr<QKFileManagerTemporaryFilePathArray> contentsOfFileArchiveAtPath(const QString& path, bool unarchive,
                                                                                 platform::Error* error = nullptr,
                                                                                 ArchiveNest* nest = nullptr);

// --- Extended attributes ----------------------------------------------------------------------------
// Names are kept in the "user." namespace of the file system: "com.example.tag" is stored as
// "user.com.example.tag", and only that namespace is listed. Symbolic links are followed. On a file
// system without extended attributes there are no names, reads answer nothing and changes fail.

QStringList extendedAttributeNamesOfItemAtURL(const QString& url);
// The attribute's bytes; empty when it is missing, empty or cannot be read whole.
QByteArray extendedAttribute(const QString& name, const QString& ofItemAtURL);
// Creates the attribute (empty data makes an empty one); false when it exists already.
bool setExtendedAttribute(const QByteArray& data, const QString& name, const QString& ofItemAtURL);
bool removeExtendedAttribute(const QString& name, const QString& fromItemAtURL);
// Stops at the first attribute that cannot be removed.
bool removeExtendedAttributesFromItemAtURL(const QString& url);
// Creates every attribute of the source on the destination; stops at the first that cannot be read or
// created (one of that name existing already), keeping those copied before it.
bool copyExtendedAttributesFromItemAtURL(const QString& url, const QString& toItemAtURL);
bool replaceExtendedAttributesOfItemAtURL(const QString& url, const QString& withExtendedAttributesOfItemAtURL);

// --- Diagnostics ------------------------------------------------------------------------------------

// Logs what can be learnt about the item: existence, attributes, access.
void logDebugInfoForFileAtPath(const QString& path);
// "rwa": readable, writable, accessible for reading; "-" for each that is not.
QString permissionsDescriptionOfItemAtPath(const QString& path);

} // namespace TAVOFileManager_Category
