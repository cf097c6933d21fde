#pragma once
// The kit's combo box control: when it takes the keyboard focus it remembers its value and its
// formatter and switches to its editing formatter; when the edit ends the formatter comes back; Escape
// puts the remembered value back and, inside a list row drawn as a table cell, hands the focus back to
// the list. The completion, the list and table mode are those of QKComboBoxCell.
//
// The value is an object value: the formatter in force makes the text from it and reads it back when
// editing ends; without a formatter the value is the text. Formatters are not owned. Main thread only.
#include "controls/QKComboBoxCell.h"
#include "controls/QKFormatter.h"

#include <QVariant>
#include <optional>

class QKComboBox : public QKComboBoxCell {
    Q_OBJECT
public:
    explicit QKComboBox(QWidget* parent = nullptr);

    void setFormatter(const QKFormatter* formatter);
    const QKFormatter* formatter() const { return m_formatter; }
    void setEditingFormatter(const QKFormatter* formatter) { m_editingFormatter = formatter; }
    const QKFormatter* editingFormatter() const { return m_editingFormatter; }
    const QKFormatter* savedFormatter() const { return m_savedFormatter; }

    void setObjectValue(const QVariant& value);
    QVariant objectValue() const { return m_formatter ? m_objectValue : QVariant(currentText()); }
    void setStringValue(const QString& string);
    QString stringValue() const { return currentText(); }

    // What the box held when it last took the focus; kept until it takes the focus again.
    QVariant savedObjectValue() const { return m_savedObjectValue; }
    std::optional<QString> savedStringValue() const { return m_savedStringValue; }

    // Escape: the saved value comes back; in a list row drawn as a table cell the list takes the focus.
    void cancelOperation();
    // Sets the saved object value, then the saved text over it; the formatter in force stays.
    void restoreSavedValue();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void becomeFirstResponder();
    void textDidEndEditing();
    void commitText();
    void showObjectValue();

    const QKFormatter* m_formatter = nullptr;
    const QKFormatter* m_editingFormatter = nullptr;
    const QKFormatter* m_savedFormatter = nullptr;
    bool m_editing = false;
    QVariant m_objectValue;
    QVariant m_savedObjectValue;
    std::optional<QString> m_savedStringValue;
};
