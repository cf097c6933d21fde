#include "controls/QKTextField.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

QKTextField::QKTextField(QWidget* parent) : QLineEdit(parent) {}

void QKTextField::focusInEvent(QFocusEvent* event)
{
    // The window coming back to the front, or the menu bar giving the keyboard back, does not begin a
    // new edit.
    if (!(m_value.isEditing() && (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::MenuBarFocusReason)))
        m_value.becomeFirstResponder();
    QLineEdit::focusInEvent(event);
}

void QKTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu coming to the front does not end the edit, nor the menu bar taking the
    // keyboard on loan (Alt, a menu left by Escape).
    if (m_value.isEditing() && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        m_value.textDidEndEditing();
}

void QKTextField::cancelOperation()
{
    restoreSavedValue();
    if (!m_viewMode || (*m_viewMode != 0 && *m_viewMode != 2))
        return;
    // A field inside a list row: an editor or row widget on the list's viewport.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* list = qobject_cast<QAbstractItemView*>(w)) {
            list->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void QKTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelOperation();
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QKTextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    QLineEdit::changeEvent(event);
}
