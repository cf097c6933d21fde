#include "controls/QKComboBox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

QKComboBox::QKComboBox(QWidget* parent) : QKComboBoxCell(parent) {}

void QKComboBox::setFormatter(const QKFormatter* formatter)
{
    const QVariant value = objectValue();
    m_formatter = formatter;
    m_objectValue = value;
    showObjectValue();
}

void QKComboBox::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
    showObjectValue();
}

void QKComboBox::setStringValue(const QString& string)
{
    setEditText(string);
    commitText();
}

void QKComboBox::showObjectValue()
{
    setEditText(m_formatter ? m_formatter->stringForObjectValue(m_objectValue) : m_objectValue.toString());
}

// A text the formatter cannot read leaves the value as it was.
void QKComboBox::commitText()
{
    if (!m_formatter) {
        m_objectValue = currentText();
        return;
    }
    QVariant value;
    if (m_formatter->getObjectValue(&value, currentText()))
        m_objectValue = value;
}

void QKComboBox::becomeFirstResponder()
{
    const QVariant value = objectValue();
    m_editing = true;
    m_savedFormatter = m_formatter;
    // Without an editing formatter the box is edited without any.
    m_formatter = m_editingFormatter;
    m_objectValue = value;
    showObjectValue();
    m_savedObjectValue = objectValue();
    m_savedStringValue = currentText();
}

void QKComboBox::textDidEndEditing()
{
    m_editing = false;
    commitText();
    m_formatter = m_savedFormatter;
    m_savedFormatter = nullptr;
    showObjectValue();
}

void QKComboBox::focusInEvent(QFocusEvent* event)
{
    // The window coming back to the front, or the list closing, does not begin a new edit.
    if (!(m_editing && (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)))
        becomeFirstResponder();
    QKComboBoxCell::focusInEvent(event);
}

void QKComboBox::focusOutEvent(QFocusEvent* event)
{
    // The base ends the text field's edit first (the value takes an item's spelling).
    QKComboBoxCell::focusOutEvent(event);
    if (m_editing && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        textDidEndEditing();
}

void QKComboBox::restoreSavedValue()
{
    const QKFormatter* formatter = m_formatter;
    if (m_savedObjectValue.isValid())
        setObjectValue(m_savedObjectValue);
    if (m_savedStringValue) {
        setEditText(*m_savedStringValue);
        if (!m_formatter)
            m_objectValue = *m_savedStringValue;
    }
    m_formatter = formatter;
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
