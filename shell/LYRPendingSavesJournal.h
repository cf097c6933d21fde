#pragma once
// The journal of saves to a new place under way, "Pending Saves.plist" in the application's data
// folder: a property-list array of notes ("path", "process", "identity" of the process, and the save's
// "token" and "replaced" item). It is read only when it is the user's own (a regular file of this
// user's, never a link, that no one else can write) and written private (0600, in a 0700 folder)
// whatever the umask, never over or through anything else. Main thread only.
//
// Several copies of the program share the journal: each change to it (a read, a change and the write
// that follows) is made while holding the journal's lock, so that no copy's note is lost to another
// copy's write. A copy that holds the lock for long (stopped, or hung on a network volume) never
// blocks the main thread: a wait for the lock runs the event loop.
#include "shell/LYRProjectPackage.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QKClock;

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

    // What shows a wait for the lock while it lasts: `shown` once it has lasted a turn (true) and when it
    // ends (false); `turn` every tenth of a second meanwhile, with the share of the patience spent (0 to
    // 1), answering false to stop waiting. Either may be empty.
    struct Waiting {
        std::function<void(bool waiting)> shown;
        std::function<bool(double spent)> turn;
    };

    // While one lives, the patient locks taken on the main thread share one patience (a few seconds,
    // from the first wait on): each that finds the lock held waits for it, shown by `waiting`, and once
    // the patience is spent none waits again. A patient lock taken outside any has a patience of its
    // own and shows nothing. They nest: the innermost one counts.
    class Patience {
    public:
        explicit Patience(Waiting waiting = {});
        ~Patience();
        Patience(const Patience&) = delete;
        Patience& operator=(const Patience&) = delete;

    private:
        friend class LYRPendingSavesJournal;
        Waiting m_waiting;
        std::optional<double> m_deadline;
        Patience* m_outer = nullptr;
    };

    // While it lives, this process holds the journal's lock (a lock on the folder that holds it, a
    // folder of this user's own). Locks of one process nest; an inner one goes as the outermost went.
    // - Patiently: when another copy holds it, waits as the current patience says, the event loop
    //   running (user input held back but for the window that shows the wait). A lock whose patience
    //   is spent, or that cannot be had at all (a folder that is not the user's own), is logged, and
    //   the journal is then used without it.
    // - AtOnce: takes it only when no one holds it; otherwise goes on at once, without it, and the
    //   journal is not to be changed (mayChange() is false).
    // A patient wait stopped by its `turn` leaves mayChange() false too.
    class Lock {
    public:
        enum class Wait { Patiently, AtOnce };
        explicit Lock(Wait wait = Wait::Patiently);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool mayChange() const { return m_mayChange; }
        // Whether this process holds the lock (not when it goes on without it).
        bool isHeld() const;

    private:
        bool m_mayChange = true;
    };

    // Calls `then` on the main thread, from the event loop, while this process holds the lock, once it
    // comes free (true); or without it, logged, when a patience has passed first (false). Replaces a call
    // still waiting; an empty `then` drops it.
    static void whenFree(std::function<void(bool free)> then);

    // The clock patience is counted on (QKClock::steady() unless a test hands in its own).
    static void setClock(const QKClock& clock);

    static bool isSameNote(const LYRProjectPackage::PendingSave& a, const LYRProjectPackage::PendingSave& b);
    // Tells a process apart from a later one of the same number; empty when it does not run.
    static QString processIdentity(qint64 pid);
    // Whether the save's process still runs (another instance of the program, or this one).
    static bool isRunning(const LYRProjectPackage::PendingSave& save);
    // Whether the process of that number, told apart by processIdentity, still runs.
    static bool isRunning(qint64 process, const QString& identity);

private:
    enum class WaitEnd { Taken, Spent, Stopped };
    static WaitEnd waitForLock(int fd);
};
