#pragma once
// The changes to a project package that must survive being interrupted at any step (a crash, a kill, a
// power cut), and the recovery that the next open runs:
// - the renaming of old chapter files keeps a journal in the package, written before any file moves,
//   that the next open completes;
// - a save to a new place builds the package under a hidden name beside its destination and puts it in
//   place through renames whose state the hidden names record; a journal in the application's data
//   folder lists such saves under way, so that the next launch or open completes or undoes them;
// - temporary property lists of interrupted writes are removed.
// Every rename and removal is of an item whose folder lies inside the package (or beside it, for the
// hidden names) once links are resolved. Main thread only.
#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class LYRProjectPackage {
public:
    // Lists the old entries of a renaming of chapter files under way.
    static inline const QString kRenameJournalName = QStringLiteral(".Lyrwell-Renaming.plist");

    // Settles what interrupted operations left behind, before the package at `package` is read: the
    // noted saves are completed or undone (hidden names beside it that no note accounts for are only
    // logged), an interrupted write of a property list inside it leaves no temporary file. Failures are
    // logged; the open goes on.
    static void recoverInterruptedOperations(const QString& package);

    // Old projects kept chapter audio under names the media layer does not open: each existing file
    // below "Files" whose entry's extension is none of `keptExtensions` (compared ignoring case) gets
    // ".mov" appended, and every entry naming it follows. A file whose audio a QuickTime movie cannot
    // hold is one the add keeps in its own form, under its own name, and is not renamed. The journal and the new "Audiobook.plist"
    // are written before any file moves, so a kill at any step leaves entries and files that the next
    // call (on the next open) brings together; a rename that fails keeps its entry, and a list that
    // cannot be written (a full volume) moves nothing. Also completes a renaming a kill interrupted.
    static void renameLegacyFiles(QVariantMap& dictionary, const QString& package, const QStringList& keptExtensions);
    // The file names (relative to "Files") that an unfinished renaming may leave either way: both the
    // old and the new name of each journalled entry. Empty without a journal.
    static QStringList journalledFileNames(const QString& package);

    // A save to a new place builds the new package under a hidden name beside its destination and puts
    // it in place through renames whose state the hidden names record. Before its first step the save
    // is noted in a journal in the application's data folder, with a token that the staged package
    // carries and the identity of the item it replaces; the note goes when the save has ended leaving
    // nothing behind. A save that was killed is so found again however the program next starts,
    // whichever project it opens, and only what that save itself made or set aside is ever moved or
    // removed: a hidden name that is a link, someone else's, or without the save's token is left alone.
    struct PendingSave {
        QString package;         // the destination, absolute
        qint64 process = 0;      // the saving process, and what tells it apart from a later one of that number
        QString processIdentity;
        QString token;           // carried by the staged package (kSaveTokenName)
        QString replacedItem;    // the identity of the item the save replaces at `package`; empty for none
    };
    // The file in a staged package that holds its save's token.
    static inline const QString kSaveTokenName = QStringLiteral(".Lyrwell-Save-Token");

    // Where a save to `package` builds the new package: a hidden name beside it.
    static QString stagingPath(const QString& package);
    // The data folder's journal of saves under way: a regular file of this user's, never a link, that
    // only its owner can read and write.
    static QString pendingSavesJournalPath();
    // Notes a save to `package` in the journal, before its first step.
    static PendingSave notePendingSave(const QString& package);
    // Settles every other save to the same place that this program noted and that is no longer under
    // way, so that the hidden names are free; false (the error naming what is in the way) when a hidden
    // name is still taken.
    static bool settleEarlierSaves(const PendingSave& save, platform::Error* error = nullptr);
    // Makes the staging folder: a new folder carrying the save's token.
    static bool makeStaging(const PendingSave& save, platform::Error* error = nullptr);
    // Puts the complete package at stagingPath(package) in place of whatever is at `package`, which is
    // removed once the new one is there. On failure the item at `package` is as it was.
    static bool putStagedPackageInPlace(PendingSave& save, platform::Error* error);
    // Whether this save left anything of its own under the hidden names.
    static bool hasHiddenSaveItems(const PendingSave& save);
    // Drops the save's note; the overload drops every note of this process for `package`.
    static void clearPendingSave(const PendingSave& save);
    static void clearPendingSave(const QString& package);
    // Completes the noted save's interrupted putStagedPackageInPlace, or undoes what it did, and removes
    // a staging left unfinished; a hidden name it did not make is left alone for good (logged). False
    // when something could not be settled now (a failed move: worth trying again).
    static bool recoverInterruptedSave(const PendingSave& save, platform::Error* error = nullptr);
    // Settles every noted save whose process has ended and drops its note; a save that cannot be
    // settled now keeps its note for the next time. Run at launch and before opens. It never waits for
    // another copy that is at the journal: it settles once that copy lets go, from the event loop.
    static void recoverPendingSaves();
    // The same before `package` opens; hidden names beside it that no note accounts for are logged and
    // left as they are, but for staging folders that hold nothing of a project, which go. Only when a
    // save to `package` itself is left to settle does it wait for the journal, as the current patience
    // says (LYRPendingSavesJournal::Patience); a wait that its patience stops settles nothing now.
    static void recoverSavesBeside(const QString& package);
    // Removes the staging folders in the folder of `package` that hold nothing of a project, but for
    // those of a save still under way (other than `current`).
    static void removeEmptyStagingsBeside(const QString& package, const PendingSave* current = nullptr);

    // When nothing stands at `package` and a save to it that nothing settled left the project whole
    // under a hidden name beside it: what the user is to be told, and the details of where it is and
    // how to get it back. None otherwise. Nothing is moved: that takes a note the program trusts.
    struct LeftProject {
        QString message;
        QString details;
    };
    static std::optional<LeftProject> projectLeftBeside(const QString& package);
};
