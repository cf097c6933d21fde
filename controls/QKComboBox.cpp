#include "controls/QKComboBox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

QKComboBox::QKComboBox(QWidget* parent) : QKComboBoxCell(parent) {}

void QKComboBox::focusInEvent(QFocusEvent* event)
{
    // The window coming back to the front, the list closing, or the menu bar giving the keyboard back,
    // does not begin a new edit.
    if (!(m_value.isEditing() && (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason ||
                                  event->reason() == Qt::MenuBarFocusReason)))
        m_value.becomeFirstResponder();
    QKComboBoxCell::focusInEvent(event);
}

void QKComboBox::focusOutEvent(QFocusEvent* event)
{
    // The base ends the text field's edit first (the value takes an item's spelling).
    QKComboBoxCell::focusOutEvent(event);
    // Nor does the menu bar taking the keyboard on loan end it.
    if (m_value.isEditing() && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        m_value.textDidEndEditing();
}

void QKComboBox::cancelOperation()
{
    restoreSavedValue();
    if (viewMode() != 0 && viewMode() != 2)
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* list = qobject_cast<QAbstractItemView*>(w)) {
            list->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void QKComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !menuIsVisible()) {
        cancelOperation();
        // The window may cancel with the same key.
        event->ignore();
        return;
    }
    QKComboBoxCell::keyPressEvent(event);
}
