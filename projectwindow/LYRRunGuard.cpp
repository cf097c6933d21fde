// The runs of the project window (the build, the add run, the CD import) share one guard: the
// controller outlives them, closing the project waits for them, and the input blocker keeps the user
// out of everything but the run's own controls.
#include "projectwindow/LYRRunGuard.h"

#include "projectwindow/TAVOImportCDController.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "views/TAVOInputBlocker.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

LYRRunGuard::LYRRunGuard(QObject& owner, Hooks hooks) : m_owner(owner), m_hooks(std::move(hooks))
{
    m_owner.installEventFilter(this);
}

LYRRunGuard::Scope::Scope(LYRRunGuard& guard, Kind kind) : m_guard(guard)
{
    m_guard.m_runs.append(kind);
    m_guard.m_hooks.validateMenus();
}

LYRRunGuard::Scope::~Scope()
{
    LYRRunGuard& g = m_guard;
    g.m_runs.removeLast();
    if (g.isRunning())
        return;
    g.endInputBlock();
    g.m_hooks.validateMenus();
    if (g.m_deleteAfterRun) {
        // The project has closed meanwhile: the owner goes once the stack has unwound.
        g.m_owner.deleteLater();
    } else if (g.m_closeAfterRun) {
        g.m_closeAfterRun = false;
        QTimer::singleShot(0, &g.m_owner, [&g] { g.closeDocumentAfterRun(); });
    }
}

void LYRRunGuard::beginInputBlock(QWidget* allowed)
{
    endInputBlock();
    m_inputBlock = TAVOInputBlocker::block(nullptr, allowed);
    // Keys go to the focus: left on a blocked view, even the run's Cancel could not be reached by key.
    // The control inside takes it (the add's Cancel, not its sheet's panel), so that Return and Space
    // press it and a question over the run gives it back there.
    if (allowed && allowed->isVisible())
        TAVOInputBlocker::keyboardTargetIn(allowed)->setFocus(Qt::OtherFocusReason);
}

void LYRRunGuard::endInputBlock()
{
    if (m_inputBlock)
        TAVOInputBlocker::unblock(m_inputBlock);
    m_inputBlock = 0;
}

bool LYRRunGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_owner && event->type() == QEvent::DeferredDelete && isRunning()) {
        // The project went while the run was on the stack: the run ends now, the owner after it.
        m_deleteAfterRun = true;
        stopRuns();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LYRRunGuard::stopRuns()
{
    if (isRunning(Kind::AddFiles))
        m_hooks.cancelAddFiles();
    if (isRunning(Kind::Build))
        m_hooks.cancelBuild();
    if (isRunning(Kind::ImportCD) && TAVOImportCDController::sharedIsRunning())
        TAVOImportCDController::sharedImportCDController()->abort();
}

bool LYRRunGuard::closeWaitsForRun()
{
    if (!isRunning(Kind::AddFiles) && !isRunning(Kind::ImportCD))
        return false;
    if (m_asking || m_closeAfterRun)
        return true;
    const QScopedValueRollback asking(m_asking, true);
    if (isRunning(Kind::ImportCD) && TAVOImportCDController::sharedIsRunning()) {
        TAVOImportCDController* import = TAVOImportCDController::sharedImportCDController();
        // Asked once: a close confirmed elsewhere has aborted the import already.
        if (!import->aborted() && LYRDocumentServices::shared().confirmCloseImporting() == 0)
            return true;
        import->abort();
    } else if (isRunning(Kind::AddFiles) && LYRDocumentServices::shared().confirmCloseAdding(m_hooks.document()) == 0) {
        return true;
    }
    if (isRunning(Kind::AddFiles))
        m_hooks.cancelAddFiles();
    m_closeAfterRun = true;
    return true;
}

void LYRRunGuard::closeDocumentAfterRun()
{
    LYRAudioBookProject* document = m_hooks.document();
    if (!document || document->isClosed())
        return;
    // What was to follow the close (an open, a new project) still follows it.
    const std::optional<QVariantMap> kept = LYRAudioBookProject::deferredActionInfo();
    document->performClose();
    if (kept && document->isClosed())
        LYRAudioBookProject::setDeferredActionInfo(kept);
}
