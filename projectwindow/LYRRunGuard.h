#pragma once
// The guard the project window's runs share. The build, the add run and the CD import run synchronously
// on the main thread, pumping the event loop. While one is on the stack: no other run starts, every menu
// item is disabled, a deletion of the window's controller waits until the run has ended (and stops it),
// and a close of the project stops the run and follows once it has ended. While the run blocks input,
// nothing but its own controls (the progress's Cancel, the import window) takes input anywhere in the
// application. The window's controller owns one; main thread only.
#include <QList>
#include <QObject>

#include <functional>

class LYRAudioBookProject;
class QWidget;

class LYRRunGuard : public QObject {
public:
    enum class Kind { Build, AddFiles, ImportCD };
    // What the guard asks of its window.
    struct Hooks {
        // The menus follow every start and end of a run.
        std::function<void()> validateMenus;
        // Cancel of the add run, and of the build while it writes.
        std::function<void()> cancelAddFiles;
        std::function<void()> cancelBuild;
        std::function<LYRAudioBookProject*()> document;
    };
    // Watches `owner` for its deferred deletion, which waits for the run.
    LYRRunGuard(QObject& owner, Hooks hooks);
    LYRRunGuard(const LYRRunGuard&) = delete;
    LYRRunGuard& operator=(const LYRRunGuard&) = delete;

    // One run on the stack, for as long as the scope lives.
    class Scope {
    public:
        Scope(LYRRunGuard& guard, Kind kind);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LYRRunGuard& m_guard;
    };

    bool isRunning() const { return !m_runs.isEmpty(); }
    bool isRunning(Kind kind) const { return m_runs.contains(kind); }
    // Lets nothing but `allowed` (and what opens over it) take input until endInputBlock() or the end of
    // the run; the keyboard focus moves into `allowed`.
    void beginInputBlock(QWidget* allowed);
    void endInputBlock();
    // The project's close check: true while files are added or a CD is imported. The user is asked
    // whether to stop the run; unless the answer keeps it going, the add run is cancelled or the CD
    // import stopped, and the close is carried out once the run has ended. (A build asks with the
    // close confirmation, which cancels it.)
    bool closeWaitsForRun();
    // The owner was deleted during the run and goes once it has ended.
    bool deletionWaitsForRun() const { return m_deleteAfterRun; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Stops whatever runs: Cancel of the add run, of the build, the CD import's abort.
    void stopRuns();
    void closeDocumentAfterRun();

    QObject& m_owner;
    Hooks m_hooks;
    QList<Kind> m_runs;
    quint64 m_inputBlock = 0;
    bool m_deleteAfterRun = false;
    bool m_closeAfterRun = false;
    // A question whether to stop the run is up: another close (a second Quit) waits for its answer.
    bool m_asking = false;
};
