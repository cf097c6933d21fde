// The runs of the project window (the build, the add run, the CD import) share one guard: the
// controller outlives them, closing the project waits for them, and the input blocker keeps the user
// out of everything but the run's own controls.
#include "projectwindow/LYRAudioBookController.h"

#include "projectwindow/TAVOImportCDController.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QEvent>
#include <QTimer>

LYRAudioBookController::RunScope::RunScope(LYRAudioBookController& controller, RunKind kind) : m_controller(controller)
{
    m_controller.m_runs.append(kind);
    m_controller.validateMenus();
}

LYRAudioBookController::RunScope::~RunScope()
{
    LYRAudioBookController& c = m_controller;
    c.m_runs.removeLast();
    if (c.isRunning())
        return;
    c.endRunInputBlock();
    c.validateMenus();
    if (c.m_deleteAfterRun) {
        // The project has closed meanwhile: the controller goes once the stack has unwound.
        c.deleteLater();
    } else if (c.m_closeAfterRun) {
        c.m_closeAfterRun = false;
        QTimer::singleShot(0, &c, [&c] { c.closeDocumentAfterRun(); });
    }
}

void LYRAudioBookController::beginRunInputBlock(QWidget* allowed)
{
    endRunInputBlock();
    m_runInputBlock = TAVOInputBlocker::block(nullptr, allowed);
    // Keys go to the focus: left on a blocked view, even the run's Cancel could not be reached by key.
    if (allowed && allowed->isVisible()) {
        QWidget* focus = allowed->focusPolicy() != Qt::NoFocus ? allowed : allowed->nextInFocusChain();
        if (focus && (focus == allowed || allowed->isAncestorOf(focus)))
            focus->setFocus(Qt::OtherFocusReason);
    }
}

void LYRAudioBookController::endRunInputBlock()
{
    if (m_runInputBlock)
        TAVOInputBlocker::unblock(m_runInputBlock);
    m_runInputBlock = 0;
}

bool LYRAudioBookController::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete && isRunning()) {
        // The project went while the run was on the stack: the run ends now, the controller after it.
        m_deleteAfterRun = true;
        stopRuns();
        return true;
    }
    return QObject::event(event);
}

void LYRAudioBookController::stopRuns()
{
    if (isRunning(RunKind::AddFiles))
        addFiles_Cancel();
    if (isRunning(RunKind::Build) && isProcessing())
        window_Build_Process_Cancel();
    if (isRunning(RunKind::ImportCD) && TAVOImportCDController::sharedIsRunning())
        TAVOImportCDController::sharedImportCDController()->abort();
}

bool LYRAudioBookController::closeWaitsForRun()
{
    if (!isRunning(RunKind::AddFiles) && !isRunning(RunKind::ImportCD))
        return false;
    if (isRunning(RunKind::ImportCD) && TAVOImportCDController::sharedIsRunning()) {
        TAVOImportCDController* import = TAVOImportCDController::sharedImportCDController();
        // Asked once: a close confirmed elsewhere has aborted the import already.
        if (!import->aborted() && LYRDocumentServices::shared().confirmCloseImporting() == 0)
            return true;
        import->abort();
    }
    if (isRunning(RunKind::AddFiles))
        addFiles_Cancel();
    m_closeAfterRun = true;
    return true;
}

void LYRAudioBookController::closeDocumentAfterRun()
{
    LYRAudioBookProject* document = m_document;
    if (!document || document->isClosed())
        return;
    // What was to follow the close (an open, a new project) still follows it.
    const std::optional<QVariantMap> kept = LYRAudioBookProject::deferredActionInfo();
    document->performClose();
    if (kept && document->isClosed())
        LYRAudioBookProject::setDeferredActionInfo(kept);
}
