#pragma once
// The journal of saves to a new place under way, "Pending Saves.plist" in the application's data
// folder: a property-list array of notes ("path", "process", "identity" of the process, and the save's
// "token" and "replaced" item). It is read only when it is the user's own (a regular file of this
// user's, never a link, that no one else can write) and written private (0600, in a 0700 folder)
// whatever the umask, never over or through anything else. Main thread only.
//
// Several copies of the program share the journal: each change to it (a read, a change and the write
// that follows) is made while holding the journal's lock, so that no copy's note is lost to another
// copy's write.
#include "shell/LYRProjectPackage.h"

#include <QList>
#include <QString>

class LYRPendingSavesJournal {
public:
    enum class State { Missing, Trusted, Untrusted };

    static QString path();
    // The notes of a trusted journal. What is not a note naming a project package by a plain absolute
    // path (a data entry, a relative path) is logged and counted in `ignored`.
    static QList<LYRProjectPackage::PendingSave> read(State* state = nullptr, int* ignored = nullptr);
    // Replaces the journal with these notes (none: removes it); false, logged, when that cannot be done
    // or the journal there is not the user's own.
    static bool write(const QList<LYRProjectPackage::PendingSave>& saves);

    // While it lives, this process holds the journal's lock (a lock on the folder that holds it, a
    // folder of this user's own): another copy waits for it, a few seconds at the most. Locks of one
    // process nest. A lock that cannot be had (a copy stopped while holding it, a folder that is not
    // the user's own) is logged, and the journal is then used without it.
    class Lock {
    public:
        Lock();
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };

    static bool isSameNote(const LYRProjectPackage::PendingSave& a, const LYRProjectPackage::PendingSave& b);
    // Tells a process apart from a later one of the same number; empty when it does not run.
    static QString processIdentity(qint64 pid);
    // Whether the save's process still runs (another instance of the program, or this one).
    static bool isRunning(const LYRProjectPackage::PendingSave& save);
    // Whether the process of that number, told apart by processIdentity, still runs.
    static bool isRunning(qint64 process, const QString& identity);
};
