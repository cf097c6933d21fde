// Layout and the two runs of the alert panel.
#include "shell/QKSoundPlay.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"

#include "ui_Alert.h"


namespace {

// The height a sheet gains in place of the title bar it does not have.
constexpr int kSheetTitleBarHeight = 28;

} // namespace

// Child positions count from the top, so each direct child's gap to the bottom is taken before the
// resize and restored after it. When the height goes from 200 to 260, a child at y 150 with height
// 30 has a gap of 20 and moves to y 210.
void QKAlert::resizeKeepingBottoms(const QRect& frame)
{
    const int oldHeight = m_window->height();
    QList<QPair<QWidget*, int>> bottoms;
    for (QWidget* child : m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        bottoms.append({child, oldHeight - (child->y() + child->height())});
    m_window->setFrame(frame, false);
    const int newHeight = m_window->height();
    for (const auto& [child, bottom] : std::as_const(bottoms))
        child->move(child->x(), newHeight - bottom - child->height());
}

// Relies on the sizes the message, statement and buttons already have: it settles the window's
// size first, then places the buttons and stacks message and statement upwards from them. It must
// run again when one of those sizes changes, as the button countdown does on its ticks.
void QKAlert::layoutSubviews()
{
    QLabel* statement = m_ui->statementField;
    QTextEdit* message = m_ui->messageView;
    QCheckBox* box = m_ui->dontShowThisAgainButton;
    QLabel* label = m_ui->dontShowThisAgainButtonLabel;
    const int buttonHeight = m_buttons.isEmpty() ? m_ui->button->height() : m_buttons.first()->height();
    const QRect frame = m_window->frame();

    int height = m_spacings.topWindowEdgeToStatement + statement->height() + m_spacings.statementToMessage
                 + message->height() + m_spacings.messageToButtons + buttonHeight + m_spacings.buttonsToBottomWindowEdge
                 + m_sheetTopHeight;
    // Comes before the width is worked out, because only a check box that is not hidden can widen
    // the window.
    if (!m_dontShowThisAgainIdentifier.isEmpty() && canShowAlertForIdentifier(m_dontShowThisAgainIdentifier)) {
        box->show();
        label->show();
    }
    int width = m_spacings.defaultWindowWidth;
    // The last button stands leftmost, and its x is still that of the previous layout. With a box
    // ending at 200, need is 212; against a button at 190, a default width of 420 grows by 22 to
    // 442. The next pass finds the button at 212 and keeps the frame's width, where the default
    // would shrink the window again.
    if (!box->isHidden() && !m_buttons.isEmpty()) {
        const int need = box->x() + box->width() + 12;
        const int lastLeft = m_buttons.last()->x();
        width = need > lastLeft ? m_spacings.defaultWindowWidth + (need - lastLeft) : frame.width();
    }
    // Without a title, a sheet's room in place of the title bar is the top spacing. A window keeps it:
    // the window manager's title bar above it is no part of the alert's ground.
    if (title().isEmpty() && m_sheetTopHeight > 0)
        height -= m_spacings.topWindowEdgeToStatement;

    // Same centre as before.
    const QRect newFrame(frame.x() + (frame.width() - width) / 2, frame.y() + (frame.height() - height) / 2, width, height);
    resizeKeepingBottoms(newFrame);
    const int contentHeight = m_window->height();
    const int contentWidth = m_window->width();

    int right = contentWidth - m_spacings.buttonsToSideWindowEdge;
    // The first button ends at the side spacing and each later one directly to its left; the gap
    // seen between them comes from the bezel inset.
    for (QKAlertButton* button : std::as_const(m_buttons)) {
        button->move(right - button->width(), contentHeight - m_spacings.buttonsToBottomWindowEdge - button->height());
        right = button->x();
    }
    const int buttonsTop = m_buttons.isEmpty() ? contentHeight - m_spacings.buttonsToBottomWindowEdge - buttonHeight
                                               : m_buttons.first()->y();
    message->move(message->x(), buttonsTop - m_spacings.messageToButtons - message->height());
    statement->move(statement->x(), message->y() - m_spacings.statementToMessage - statement->height());
    m_ui->iconView->move(m_ui->iconView->x(), statement->y());
}

// --- Runs ----------------------------------------------------------------------------------------------------

qint64 QKAlert::runModal()
{
    return runModalWithAlertSoundPath(QString());
}

qint64 QKAlert::runModalWithCompletionBlock(const std::function<void(qint64)>& completion)
{
    const qint64 result = runModal();
    if (completion)
        completion(result);
    return result;
}

// The layout precedes the centring, which depends on the final size, and the session must begin
// before runLoop(), which pumps the current one. Without an application nothing is shown and the
// answer is 0.
qint64 QKAlert::runModalWithAlertSoundPath(const QString& soundPath)
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return 0;
    layoutSubviews();
    applyDefaultKeys();
    m_window->centerForReal();
    m_window->makeKeyAndOrderFront();
    if (soundPath.isEmpty())
        QKBeep();
    else
        QKSoundPlay(soundPath);
    TAVOModalSession* session = app->beginModalSessionForWindow(m_window.get(), m_requestUserAttentionType);
    m_window->makeFirstResponder(m_window.get());
    const qint64 result = runLoop();
    app->endModalSession(session);
    finishRun(result);
    return result;
}

qint64 QKAlert::runAsSheetForWindow(TAVOWindow* window)
{
    return runAsSheetForWindow(window, QString());
}

qint64 QKAlert::runAsSheetForWindow(TAVOWindow* window, const std::function<void(qint64)>& completion)
{
    // After a run, the completion is called once the window is hidden and the delegate told, but
    // before the caller gets the result.
    const qint64 result = runAsSheetForWindow(window);
    if (completion)
        completion(result);
    return result;
}

qint64 QKAlert::runAsSheetForWindow(TAVOWindow* window, const QString& soundPath)
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return 0;
    if (!window)
        return runModalWithAlertSoundPath(soundPath);
    if (soundPath.isEmpty())
        QKBeep();
    else
        QKSoundPlay(soundPath);
    // A sheet has no title bar: the room it took is kept at the top, in every later layout too.
    m_sheetTopHeight = kSheetTitleBarHeight;
    layoutSubviews();
    applyDefaultKeys();
    app->beginSheet(m_window.get(), window, {}, m_requestUserAttentionType);
    TAVOModalSession* session = app->beginModalSessionForWindow(m_window.get(), m_requestUserAttentionType);
    m_window->makeFirstResponder(m_window.get());
    const qint64 result = runLoop();
    app->endSheet(m_window.get());
    app->endModalSession(session);
    // Back to 0, or a later runModal() of the same alert would still reserve the 28 pixels.
    m_sheetTopHeight = 0;
    finishRun(result);
    return result;
}

qint64 QKAlert::runLoop()
{
    TAVOApplication* app = TAVOApplication::shared();
    // The delegate can end the run between any two events.
    return app->runModalSessionUntilStopped(app->currentModalSession(),
                                            [this] { return !m_delegate || m_delegate->alertShouldContinueRunning(this); });
}

// Considers only buttons that are not hidden. A key equivalent set by the caller wins; otherwise
// Return goes to the first button and Escape is matched by title. With "Delete" and "Cancel",
// Delete becomes the default and Cancel takes Escape.
void QKAlert::applyDefaultKeys()
{
    QList<QKAlertButton*> shown;
    for (QKAlertButton* button : std::as_const(m_buttons))
        if (!button->isHidden())
            shown.append(button);
    if (shown.isEmpty())
        return;
    const auto withKey = [&shown](const QString& key) -> QKAlertButton* {
        const auto found = std::find_if(shown.cbegin(), shown.cend(), [&key](const QKAlertButton* b) { return b->keyEquivalent() == key; });
        return found == shown.cend() ? nullptr : *found;
    };
    // The Return and Escape buttons are the window's default and cancel buttons too, so that the keys
    // press them wherever the focus is, also where their shortcuts do not reach (a sheet).
    QKAlertButton* returnButton = withKey(QStringLiteral("\r"));
    (returnButton ? returnButton : shown.first())->setDefault(true);
    if (QKAlertButton* escapeButton = withKey(QStringLiteral("\033"))) {
        TAVOWindow::setCancelButton(escapeButton);
        return;
    }
    // Escape cancels: Cancel, else the button that goes back, else the one that only acknowledges.
    const platform::Bundle& bundle = platform::Bundle::main();
    // The order of these titles decides, not that of the buttons: in a row of OK and Cancel,
    // Escape goes to Cancel.
    for (const char* title : {"Cancel", "Go Back", "OK"}) {
        const QString english = QString::fromLatin1(title);
        const QString localized = bundle.localizedString(english, QString(), QStringLiteral("QuorilMacKit"));
        for (QKAlertButton* button : std::as_const(shown))
            if (button->text() == localized || button->text() == english) {
                TAVOWindow::setCancelButton(button);
                return;
            }
    }
    // A lone button with another title, such as "Close", still gets Escape; two buttons that match
    // no title leave it unassigned.
    if (shown.size() == 1)
        TAVOWindow::setCancelButton(shown.first());
}

// The check box is stored whichever button ended the run, and an unchecked one stores false, so
// the alert can be shown again.
void QKAlert::finishRun(qint64 result)
{
    if (!m_ui->dontShowThisAgainButton->isHidden() && !m_dontShowThisAgainIdentifier.isEmpty())
        platform::UserDefaults::standard().setBool(dontShowAlertKey(m_dontShowThisAgainIdentifier),
                                                   m_ui->dontShowThisAgainButton->isChecked());
    m_window->orderOut();
    if (m_delegate)
        m_delegate->alertDidStopWithCode(this, result);
}

// The button's "tag" property becomes the result of the run, and a delegate that refuses leaves
// the session running. This only stops the session; hiding the window and storing the check box
// follow once runLoop() has returned.
void QKAlert::buttonPressed(QKAlertButton* button)
{
    const qint64 tag = button->property("tag").toLongLong();
    if (m_delegate && !m_delegate->alertShouldStopWithCode(this, tag))
        return;
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(tag);
}
