#include "controls/QKTextField.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

QKTextField::QKTextField(QWidget* parent) : QLineEdit(parent) {}

void QKTextField::setFormatter(const QKFormatter* formatter)
{
    const QVariant value = objectValue();
    m_formatter = formatter;
    m_objectValue = value;
    showObjectValue();
}

void QKTextField::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
    showObjectValue();
}

void QKTextField::setStringValue(const QString& string)
{
    setText(string);
    commitText();
}

void QKTextField::showObjectValue()
{
    setText(m_formatter ? m_formatter->stringForObjectValue(m_objectValue) : m_objectValue.toString());
}

// A text the formatter cannot read leaves the value as it was, and the field shows that value again.
void QKTextField::commitText()
{
    if (!m_formatter) {
        m_objectValue = text();
        return;
    }
    QVariant value;
    if (m_formatter->getObjectValue(&value, text()))
        m_objectValue = value;
}

void QKTextField::becomeFirstResponder()
{
    const QVariant value = objectValue();
    m_editing = true;
    m_savedFormatter = m_formatter;
    // Without an editing formatter the field is edited without any.
    m_formatter = m_editingFormatter;
    m_objectValue = value;
    showObjectValue();
    m_savedObjectValue = objectValue();
    m_savedStringValue = text();
}

void QKTextField::textDidEndEditing()
{
    m_editing = false;
    commitText();
    m_formatter = m_savedFormatter;
    m_savedFormatter = nullptr;
    showObjectValue();
}

void QKTextField::focusInEvent(QFocusEvent* event)
{
    // The window coming back to the front does not begin a new edit.
    if (!(m_editing && event->reason() == Qt::ActiveWindowFocusReason))
        becomeFirstResponder();
    QLineEdit::focusInEvent(event);
}

void QKTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu coming to the front does not end the edit.
    if (m_editing && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        textDidEndEditing();
}

void QKTextField::restoreSavedValue()
{
    if (m_savedObjectValue.isValid())
        m_objectValue = m_savedObjectValue;
    if (m_savedStringValue)
        setText(*m_savedStringValue);
    else if (m_savedObjectValue.isValid())
        showObjectValue();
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
