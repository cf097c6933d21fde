#pragma once
// The value of an editable text control (a field or a combo box) as an object value with a formatter:
// the formatter in force makes the text from the value and reads it back when editing ends; without a
// formatter the value is the text. When the control takes the keyboard focus the value and the
// formatter are saved and the editing formatter takes over; when the edit ends the saved formatter comes
// back; the saved value can be put back (Escape). The control's text is reached through the two
// functions given. Formatters are not owned. Main thread only.
#include "controls/QKFormatter.h"

#include <QVariant>
#include <functional>
#include <optional>

class QKEditedValue {
public:
    QKEditedValue(std::function<QString()> text, std::function<void(const QString&)> setText)
        : m_text(std::move(text)), m_setText(std::move(setText))
    {
    }

    void setFormatter(const QKFormatter* formatter);
    const QKFormatter* formatter() const { return m_formatter; }
    void setEditingFormatter(const QKFormatter* formatter) { m_editingFormatter = formatter; }
    const QKFormatter* editingFormatter() const { return m_editingFormatter; }
    void setSavedFormatter(const QKFormatter* formatter) { m_savedFormatter = formatter; }
    const QKFormatter* savedFormatter() const { return m_savedFormatter; }

    // Sets the value and shows it with the formatter in force.
    void setObjectValue(const QVariant& value);
    QVariant objectValue() const { return m_formatter ? m_objectValue : QVariant(m_text()); }
    // Shows the text and reads it into the value with the formatter in force.
    void setStringValue(const QString& string);

    QVariant savedObjectValue() const { return m_savedObjectValue; }
    void setSavedObjectValue(const QVariant& value) { m_savedObjectValue = value; }
    std::optional<QString> savedStringValue() const { return m_savedStringValue; }
    void setSavedStringValue(const std::optional<QString>& value) { m_savedStringValue = value; }

    bool isEditing() const { return m_editing; }
    // Saves the formatter and switches to the editing formatter, then saves the value.
    void becomeFirstResponder();
    // Reads the text into the value and puts the saved formatter back.
    void textDidEndEditing();
    // Sets the saved object value, then the saved text over it; the formatter in force stays.
    void restoreSavedValue();

private:
    // A text the formatter cannot read leaves the value as it was.
    void commitText();
    void showObjectValue();

    std::function<QString()> m_text;
    std::function<void(const QString&)> m_setText;
    const QKFormatter* m_formatter = nullptr;
    const QKFormatter* m_editingFormatter = nullptr;
    const QKFormatter* m_savedFormatter = nullptr;
    bool m_editing = false;
    QVariant m_objectValue;
    QVariant m_savedObjectValue;
    std::optional<QString> m_savedStringValue;
};
