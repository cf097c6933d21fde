/*
 * Keeps the value in one of two places: m_objectValue while a formatter is in force, the control's
 * text otherwise, so code that swaps formatters reads objectValue() first. becomeFirstResponder()
 * and textDidEndEditing() must alternate, or the saved formatter is overwritten.
 */
#include "controls/QKEditedValue.h"

void QKEditedValue::setFormatter(const QKFormatter* formatter)
{
    const QVariant value = objectValue();
    m_formatter = formatter;
    m_objectValue = value;
    showObjectValue();
}

void QKEditedValue::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
    showObjectValue();
}

void QKEditedValue::setStringValue(const QString& string)
{
    m_setText(string);
    commitText();
}

void QKEditedValue::showObjectValue()
{
    m_setText(m_formatter ? m_formatter->stringForObjectValue(m_objectValue) : m_objectValue.toString());
}

void QKEditedValue::commitText()
{
    if (!m_formatter) {
        m_objectValue = m_text();
        return;
    }
    QVariant value;
    if (m_formatter->getObjectValue(&value, m_text()))
        m_objectValue = value;
}

void QKEditedValue::becomeFirstResponder()
{
    const QVariant value = objectValue();
    m_editing = true;
    m_savedFormatter = m_formatter;
    // Without an editing formatter the control is edited without any.
    m_formatter = m_editingFormatter;
    m_objectValue = value;
    showObjectValue();
    // Read after the switch: without an editing formatter, a value of 5 is saved as the text "5".
    m_savedObjectValue = objectValue();
    m_savedStringValue = m_text();
}

void QKEditedValue::textDidEndEditing()
{
    m_editing = false;
    // Must run before the formatter is put back, since the text is in the editing formatter's
    // form.
    commitText();
    m_formatter = m_savedFormatter;
    m_savedFormatter = nullptr;
    showObjectValue();
}

void QKEditedValue::restoreSavedValue()
{
    if (m_savedObjectValue.isValid())
        m_objectValue = m_savedObjectValue;
    // The saved text is shown as it was, not rebuilt from the value.
    if (m_savedStringValue) {
        m_setText(*m_savedStringValue);
        if (!m_formatter)
            m_objectValue = *m_savedStringValue;
    } else if (m_savedObjectValue.isValid()) {
        showObjectValue();
    }
}
