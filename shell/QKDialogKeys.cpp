/*
 * Gives windows their dialog keys in two ways. The button keys use an event filter on the window,
 * which acts after the controls have declined a key; the close keys use shortcuts, which act
 * before the controls.
 */
#include "shell/QKDialogKeys.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace {

// Sees the key presses that the window's controls left unhandled: Qt hands an ignored key to the
// parent, up to the window.
class DialogKeys : public QObject {
public:
    DialogKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton)
        : QObject(window), m_default(defaultButton), m_cancel(cancelButton)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries the keypad modifier, which must not count as a held key;
        // Ctrl+Return, for one, is left alone.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier)
            return false;
        QPushButton* button = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            button = m_default;
        else if (key->key() == Qt::Key_Escape)
            button = m_cancel;
        // The guarded pointers turn null when a button is deleted, so its key then passes on as
        // well.
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        // Consumed, so that a QDialog does not act on the same key again.
        return true;
    }

private:
    QPointer<QPushButton> m_default;
    QPointer<QPushButton> m_cancel;
};

} // namespace

void QKBindDialogKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton)
{
    if (defaultButton)
        defaultButton->setDefault(true);
    // The window owns the filter, which therefore needs no deletion here.
    new DialogKeys(window, defaultButton, cancelButton);
}

void QKBindCloseKeys(QWidget* window)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    // Added only when absent: two equal shortcuts in one window are ambiguous to Qt, and neither
    // would close it.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        if (!keys.contains(key))
            keys.append(key);
    for (const QKeySequence& key : std::as_const(keys))
        new QShortcut(key, window, window, &QWidget::close);
}
