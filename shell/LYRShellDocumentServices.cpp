/*
 * Fills the shared LYRDocumentServices with functions that reach the shell's windows, so the
 * project document can use them without knowing their classes. A progress object is opened, then
 * told its step and fraction while the caller turns its modal session, and closed at the end. The
 * services that need the application's controller look it up at the time of the call, and do
 * nothing or answer null or 0 when there is none.
 */
#include "shell/LYRShellDocumentServices.h"

#include "shell/LYRDocumentServices.h"
#include "shell/LYRProjectWindow.h"
#include "shell/QKVolumeWarnings.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVOProgressWindow.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The progress window in its own modal session: the caller turns the session while it loads (or
// while a save waits, without Cancel).
class ProgressWindowOpenProgress final : public LYRProjectOpenProgress {
public:
    explicit ProgressWindowOpenProgress(bool cancellable = true) : m_cancellable(cancellable) {}
    // The document opens the window once and then names it: a second open only retitles it, so that
    // one modal session ends with close().
    void open(const QString& title) override
    {
        if (m_window) {
            m_window->titleField()->setText(title);
            return;
        }
        m_window = TAVOProgressWindow::progressWindow();
        m_window->setCancelHidden(!m_cancellable);
        // Reset here and not in close(), so isCancelled() still tells the caller about the click
        // after the window has gone.
        m_cancelled = false;
        // The window is the connection's context, so the connection ends with it. The window is
        // destroyed in close(), which the destructor also calls, so the captured this outlives the
        // connection.
        QObject::connect(m_window->cancelButton(), &QPushButton::clicked, m_window.get(), [this] { m_cancelled = true; });
        m_window->titleField()->setText(title);
        m_window->stepField()->setText(QString());
        m_window->progressIndicator()->setDoubleValue(0);
        m_window->centerForReal();
        m_window->makeKeyAndOrderFront();
        // Without an application object m_session stays null; the window still shows, but
        // runModalTurn() then does nothing.
        if (TAVOApplication* app = TAVOApplication::shared())
            m_session = app->beginModalSessionForWindow(m_window.get());
    }
    void setStep(const QString& step) override
    {
        if (m_window)
            m_window->stepField()->setText(step);
    }
    void setProgress(float fraction) override
    {
        if (m_window)
            m_window->progressIndicator()->setDoubleValue(fraction);
    }
    void runModalTurn() override
    {
        // One call gives the session one turn, so a long load must call this repeatedly for a
        // click on Cancel to arrive. The result is read through isCancelled(), not from here.
        if (TAVOApplication* app = TAVOApplication::shared(); app && m_session)
            app->runModalSession(m_session);
    }
    void close() override
    {
        // The session was begun for this window, so it ends before the window is hidden and
        // destroyed.
        if (TAVOApplication* app = TAVOApplication::shared(); app && m_session)
            app->endModalSession(m_session);
        // Cleared so that a second close(), such as the destructor's after an explicit one, does
        // not end the same session twice.
        m_session = nullptr;
        if (m_window)
            m_window->hide();
        m_window.reset();
    }
    bool isCancelled() const override { return m_cancelled; }
    ~ProgressWindowOpenProgress() override { close(); }

private:
    bool m_cancellable;
    bool m_cancelled = false;
    std::unique_ptr<TAVOProgressWindow> m_window;
    TAVOModalSession* m_session = nullptr;
};

} // namespace

namespace LYRShellDocumentServices {

void install()
{
    LYRDocumentServices& services = LYRDocumentServices::shared();
    services.makeOpenProgress = [] { return std::make_unique<ProgressWindowOpenProgress>(); };
    services.makeSaveWaitProgress = [] { return std::make_unique<ProgressWindowOpenProgress>(false); };
    services.saveLocationVolumeWarning = [](const QString& path) { return QKWarnAboutSaveLocationVolume(path); };
    services.documentVolumeWarning = [](const QString& path) { return QKWarnAboutDocumentVolume(path); };

    // The application delegate's windows; without a delegate the defaults stay.
    if (!TAVOController::sharedController())
        return;
    services.launchWindowOpen = [] {
        if (TAVOController* controller = TAVOController::sharedController())
            controller->launchWindow_Open();
    };
    services.launchWindowClose = [] {
        if (TAVOController* controller = TAVOController::sharedController())
            controller->launchWindow_Close();
    };
    services.launchWindow = []() -> QWidget* {
        TAVOController* controller = TAVOController::sharedController();
        return controller ? controller->launchWindow() : nullptr;
    };
    services.preferencesSheet = []() -> QWidget* {
        TAVOController* controller = TAVOController::sharedController();
        // The sheet is handed out only while the Preferences menu item is disabled; while the item
        // is enabled the answer is null.
        return controller && !controller->isPreferencesMenuItemEnabled() ? controller->preferencesSheet() : nullptr;
    };
    services.confirmCloseOpen = [](LYRAudioBookProject*) {
        if (TAVOController* controller = TAVOController::sharedController())
            controller->confirmClose_Open();
    };
    services.importCDIsRunning = [] {
        // The factory is read at the time of the call, so one registered after install() still
        // counts. With no function registered the answer is false.
        const auto& running = LYRProjectWindowFactory::registered().importCDIsRunning;
        return running && running();
    };
    services.confirmCloseImporting = []() -> int {
        TAVOController* controller = TAVOController::sharedController();
        return controller ? int(controller->runConfirmCloseImportingWindow()) : 0;
    };
    services.confirmCloseAdding = [](LYRAudioBookProject* project) -> int {
        TAVOController* controller = TAVOController::sharedController();
        return controller ? int(controller->runConfirmCloseAddingAlert(project)) : 0;
    };
}

} // namespace LYRShellDocumentServices
