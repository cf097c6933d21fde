#pragma once
// The Build page of a project window: the summary of the next build, the swap between its Confirm and
// Process views, the window's modal session while a build writes, the progress callback that keeps the
// window alive, the application tile's progress and the completion notice; and the build itself, whose
// host it is. The window's controller owns one and reaches it as buildPage(). Main thread only.
#include "projectwindow/LYRBuildRunHost.h"

#include <QStringList>
#include <memory>

class LYRAudioBookController;
class LYRBuildRun;
class TAVOWindow;
namespace Ui { class AudioBookController; }

class LYRBuildPage : public LYRBuildRunHost {
public:
    explicit LYRBuildPage(LYRAudioBookController& controller);
    ~LYRBuildPage() override;
    LYRBuildPage(const LYRBuildPage&) = delete;
    LYRBuildPage& operator=(const LYRBuildPage&) = delete;

    // --- The build's state ---
    // True while a build writes; the document refuses to close and disables Revert, Save and Close.
    bool isProcessing() const;
    // The user stopped the last build (Cancel, a declined question, closing the window during it).
    bool userCanceled() const;
    // The fraction of the running build done, 0 to 1.
    double progressPercentage() const;
    // The parts the last build moved into the output folder.
    QStringList processedFilePaths() const;
    // The last build's hand-off was asked for and failed: its parts are only in the output folder.
    bool handOffFailed() const;
    // Tests stand in for a build with this: it writes nothing, only the state the window reads.
    void setBuildStateForTesting(bool processing, bool userCanceled = false, double progressPercentage = 0);
    // The window loads its form: no build has run for it.
    void forgetBuild();

    // Builds the book into the output folder: true when every part reached it, whatever the hand-off
    // then gave. Synchronous on the main thread; the progress callback keeps the window alive.
    bool window_Process();
    // The Work view shows the summary's Build button (Confirm) or the progress (Process); entering
    // Process begins the window's modal session, leaving it ends the session.
    void window_Build_Confirm_Enter();
    void window_Build_Confirm_Exit();
    void window_Build_Process_Enter();
    void window_Build_Process_Exit();
    void window_Build_Process_Cancel_Button();
    // Stops a running build: the next progress callback of the build answers NO.
    void window_Build_Process_Cancel();
    // The bar and the application tile show progressPercentage().
    void window_Build_UpdateProgressPercentage();
    // The notification and the completion alert; its second button runs window_Build_Complete_Show.
    void window_Build_Complete();
    void window_Build_Complete_Show();
    // The summary from a fresh build plan.
    void window_Build_PopulateForAudioBook();
    // The book's progress callback while it writes (the controller is the book's delegate).
    bool audiobookShouldContinueWithPhase(const QString& phaseDescription, double percent);

    // --- LYRBuildRunHost: the progress while the book writes, the summary again once the build ends ---
    std::shared_ptr<LYRAudioBook> buildBook() const override;
    LYRAudioBookProject* buildDocument() const override;
    LYRBookFolders& buildFolders() const override;
    LYRBookDelivery& buildDelivery() const override;
    QWidget* buildParentWindow() const override;
    bool buildProjectHasClosed() const override;
    void buildWritingBegins(const QString& title) override;
    void buildEnded(bool afterWriting) override;
    void buildComplete() override { window_Build_Complete(); }

private:
    // Before a build: whether one can begin at all (the pending edit committed, the Build page shown).
    bool buildCanStart();
    Ui::AudioBookController* ui() const;
    // The loaded window; null before the form is loaded.
    TAVOWindow* window() const;
    LYRAudioBook* audioBook() const;

    LYRAudioBookController& m_controller;
    // The current build, or the last one once it has ended.
    std::unique_ptr<LYRBuildRun> m_build;
};
