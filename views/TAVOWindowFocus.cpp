// The keyboard of a TAVOWindow: first responders made at once or a moment later, and the view that
// gets the keyboard back when an attached sheet goes.
#include "views/TAVOWindow_p.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

bool TAVOWindow::makeFirstResponder(QWidget* responder)
{
    QWidget* target = responder ? responder : this;
    if (target != this && !isAncestorOf(target))
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

void TAVOWindow::makeFirstResponderAfterDelay(QWidget* responder, int milliseconds, std::function<bool()> stillWanted)
{
    const QPointer<QWidget> target = responder;
    QTimer::singleShot(milliseconds, this, [this, target, stillWanted = std::move(stillWanted)] {
        const bool wanted = target && !attachedSheet() && (!stillWanted || stillWanted());
        emit delayedFirstResponderDone(wanted && makeFirstResponder(target));
    });
}

void TAVOWindow::watchFocusLentToMenuBar()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    m_private->focusWatch = connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (qobject_cast<QMenuBar*>(now) && now->window() == this && old && old->window() == this && !qobject_cast<QMenuBar*>(old))
            m_private->focusLentToMenuBar = old;
    });
}

void TAVOWindow::rememberFocusBeforeSheet(const TAVOWindow* sheet)
{
    QWidget* focus = focusWidget();
    // The menu bar gives the keyboard back to the view it took it from as soon as it lets go of it, and a
    // sheet that comes while it holds it makes it let go: that view is the one to go back to.
    if (qobject_cast<QMenuBar*>(focus))
        focus = m_private->focusLentToMenuBar;
    m_private->focusBeforeSheet = focus && focus != sheet && !sheet->isAncestorOf(focus) ? focus : nullptr;
}

// Gives the focus back to the view that had it before the sheet came, where that view can take it, or
// to the window itself where it held the keyboard (a page without a view for it: Return is its default
// button's).
void TAVOWindow::restoreFocusAfterSheet()
{
    const QPointer<QWidget> focus = std::exchange(m_private->focusBeforeSheet, nullptr);
    if (!focus || focus->window() != this || !focus->isVisible() || !focus->isEnabled()
        || (focus->focusPolicy() == Qt::NoFocus && focus != this))
        return;
    // A view of the window's own that took the focus meanwhile keeps it; the sheet's views are leaving.
    QWidget* now = focusWidget();
    for (QWidget* w = now; w && w != this; w = w->parentWidget())
        if (auto* sheetWindow = qobject_cast<TAVOWindow*>(w); sheetWindow && sheetWindow->QKisSheet())
            now = nullptr;
    // Nor does the menu bar keep it: it only held it on loan.
    if (now && now != this && now != focus && now->isVisible() && now->isEnabled() && !qobject_cast<QMenuBar*>(now))
        return;
    focus->setFocus(Qt::OtherFocusReason);
}
