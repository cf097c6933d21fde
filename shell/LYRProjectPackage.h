#pragma once
// The changes to a project package that must survive being interrupted at any step (a crash, a kill, a
// power cut), and the recovery that the next open runs:
// - the renaming of old chapter files keeps a journal in the package, written before any file moves,
//   that the next open completes;
// - a save to a new place builds the package under a hidden name beside its destination and puts it in
//   place through renames whose state the hidden names record, so that the next open completes or
//   undoes them; a journal in the application's data folder lists such saves under way, so that the
//   next launch settles them whichever project it opens;
// - temporary property lists of interrupted writes are removed.
// Every rename and removal is of an item whose folder lies inside the package (or beside it, for the
// hidden names) once links are resolved. Main thread only.
#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class LYRProjectPackage {
public:
    // Lists the old entries of a renaming of chapter files under way.
    static inline const QString kRenameJournalName = QStringLiteral(".Lyrwell-Renaming.plist");

    // Settles what interrupted operations left behind, before the package at `package` is read: saves
    // to any package in its folder are completed or undone, an interrupted write of a property list
    // inside it leaves no temporary file. Failures are logged; the open goes on.
    static void recoverInterruptedOperations(const QString& package);

    // Old projects kept chapter audio under names the media layer does not open: each existing file
    // below "Files" whose entry's extension is none of `keptExtensions` (compared ignoring case) gets
    // ".mov" appended, and every entry naming it follows. The journal and the new "Audiobook.plist"
    // are written before any file moves, so a kill at any step leaves entries and files that the next
    // call (on the next open) brings together; a rename that fails keeps its entry, and a list that
    // cannot be written (a full volume) moves nothing. Also completes a renaming a kill interrupted.
    static void renameLegacyFiles(QVariantMap& dictionary, const QString& package, const QStringList& keptExtensions);
    // The file names (relative to "Files") that an unfinished renaming may leave either way: both the
    // old and the new name of each journalled entry. Empty without a journal.
    static QStringList journalledFileNames(const QString& package);

    // Where a save to `package` builds the new package: a hidden name beside it.
    static QString stagingPath(const QString& package);
    // Puts the complete package at stagingPath(package) in place of whatever is at `package`, which is
    // removed once the new one is there. On failure the item at `package` is as it was.
    static bool putStagedPackageInPlace(const QString& package, platform::Error* error);
    // Completes an interrupted putStagedPackageInPlace, or undoes what it did, and removes a staging
    // left unfinished; false (with the error naming what is left) when something could not be settled.
    static bool recoverInterruptedSave(const QString& package, platform::Error* error = nullptr);

    // Saves to a new place are noted, before their first step, in a journal in the application's data
    // folder, and the note goes when the save has ended leaving no hidden name behind. So a save that
    // was killed is found again however the program next starts, whichever project it opens.
    static QString pendingSavesJournalPath();
    static void notePendingSave(const QString& package);
    // Whether a save to `package` left anything under its hidden names.
    static bool hasHiddenSaveItems(const QString& package);
    static void clearPendingSave(const QString& package);
    // Settles every noted save whose process has ended (recoverInterruptedSave) and drops its note;
    // a save that cannot be settled keeps its note for the next time. Run at launch and before opens.
    static void recoverPendingSaves();
};
