#pragma once
// What the project document and the document controller borrow from the rest of the application shell:
// the opening progress window, the volume warnings, the confirm-close sheets, the launch window and the
// panels. The shell puts its own windows in here at start-up; every default keeps the document usable
// without them (no progress shown, warnings answered "go on", panels from QFileDialog and QMessageBox,
// questions without the application's own alert panel from QMessageBox).
// Main thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class LYRAudioBookProject;

// The modal progress window shown while a package opens.
class LYRProjectOpenProgress {
public:
    virtual ~LYRProjectOpenProgress() = default;
    // Shown centred and in front with a bar at 0, a Cancel button and the document icon.
    virtual void open(const QString& title) = 0;
    virtual void setStep(const QString& step) = 0;
    // 0 to 1.
    virtual void setProgress(float fraction) = 0;
    // One turn of the window's modal session.
    virtual void runModalTurn() = 0;
    virtual void close() = 0;
    // True once the user pressed Cancel: the open stops at the next turn and nothing is opened.
    virtual bool isCancelled() const { return false; }
};

struct LYRSavePanelOptions {
    QString directory;
    QString title;       // "Create Project" for a new project
    QString prompt;      // "Create" for a new project
    QString nameLabel;   // "Project:" for a new project
    QString name;        // the proposed package name
    bool newProject = false;
};

struct LYRDocumentServices {
    static LYRDocumentServices& shared();
    // Puts every service back to its default.
    static void reset();

    // --- Project document -----------------------------------------------------------------------------
    // Null: no window while opening.
    std::function<std::unique_ptr<LYRProjectOpenProgress>()> makeOpenProgress;
    // Shown while a save waits for another copy of the program to let go of the journal of saves under
    // way: a progress window in its own modal session, without Cancel (the wait is bounded). Null:
    // nothing shown.
    std::function<std::unique_ptr<LYRProjectOpenProgress>()> makeSaveWaitProgress;
    // The chosen package path; empty when cancelled. Default: a QFileDialog.
    std::function<QString(const LYRSavePanelOptions& options)> runSavePanel;
    // A save location on a file system that is not native: YES "Continue", NO "Go Back". Default YES.
    std::function<bool(const QString& path)> saveLocationVolumeWarning;
    // A question about one project, as a sheet on its window while that shows (a window of its own
    // before): answers the index of the button pressed. Return presses the first button, Escape Cancel.
    std::function<int(LYRAudioBookProject* project, const QString& statement, const QString& message,
                      const QStringList& buttons)>
        askAboutProject;
    // The question whether to save changes before closing: 0 Save, 1 Don't Save, 2 Cancel.
    std::function<int(LYRAudioBookProject* project)> askToSaveChanges;
    // Before a save over a package that another program changed since it was loaded or saved:
    // 0 Save Anyway, 1 Revert, 2 Cancel. Default: the alert panel, on the project window when it shows.
    std::function<int(LYRAudioBookProject* project)> askAboutChangedProject;
    // Shows the sheet that asks whether to stop a running build and close. Default: nothing, so the
    // close stays refused while the build runs.
    std::function<void(LYRAudioBookProject* project)> confirmCloseOpen;

    // --- Document controller ----------------------------------------------------------------------------
    // The package chosen in the Open panel; empty when cancelled.
    std::function<QString(const QString& startFolder)> runOpenPanel;
    // A project on a file system that is not native: YES "Open Anyway", NO "Move…". Default YES.
    std::function<bool(const QString& path)> documentVolumeWarning;
    // The folder chosen in the move panel, empty when cancelled; `enabled` answers whether a folder may
    // be chosen.
    std::function<QString(const QString& startFolder, const std::function<bool(const QString&)>& enabled)> runMovePanel;
    // An application-modal alert: answers the index of the button pressed.
    std::function<int(const QString& message, const QString& informative, const QStringList& buttons)> runAlert;
    // The launch window: shown, hidden, and whether it is visible.
    std::function<void()> launchWindowOpen;
    std::function<void()> launchWindowClose;
    std::function<QWidget*()> launchWindow;
    std::function<QWidget*()> preferencesSheet;
    // The CD import: whether it runs, the question whether to stop it (0 Keep Importing, 1 Close Project).
    std::function<bool()> importCDIsRunning;
    std::function<int()> confirmCloseImporting;
    // The question whether to stop adding files and close the project (0 Keep Adding, 1 Close Project).
    // Default 1.
    std::function<int(LYRAudioBookProject* project)> confirmCloseAdding;
};

class QKAlert;
// Runs the alert as a sheet on the project's window while that shows, else in a window of its own, and
// answers its result.
qint64 LYRRunAlertForProject(QKAlert& alert, LYRAudioBookProject* project);
