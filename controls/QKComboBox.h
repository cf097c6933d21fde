#pragma once
// The kit's combo box control: when it takes the keyboard focus it remembers its value and its
// formatter and switches to its editing formatter; when the edit ends the formatter comes back; Escape
// puts the remembered value back and, inside a list row drawn as a table cell, hands the focus back to
// the list. The completion, the list and table mode are those of QKComboBoxCell; the value is a
// QKEditedValue over the box's text.
#include "controls/QKComboBoxCell.h"
#include "controls/QKEditedValue.h"

class QKComboBox : public QKComboBoxCell {
    Q_OBJECT
public:
    explicit QKComboBox(QWidget* parent = nullptr);

    void setFormatter(const QKFormatter* formatter) { m_value.setFormatter(formatter); }
    const QKFormatter* formatter() const { return m_value.formatter(); }
    void setEditingFormatter(const QKFormatter* formatter) { m_value.setEditingFormatter(formatter); }
    const QKFormatter* editingFormatter() const { return m_value.editingFormatter(); }
    const QKFormatter* savedFormatter() const { return m_value.savedFormatter(); }

    void setObjectValue(const QVariant& value) { m_value.setObjectValue(value); }
    QVariant objectValue() const { return m_value.objectValue(); }
    void setStringValue(const QString& string) { m_value.setStringValue(string); }
    QString stringValue() const { return currentText(); }

    // What the box held when it last took the focus; kept until it takes the focus again.
    QVariant savedObjectValue() const { return m_value.savedObjectValue(); }
    std::optional<QString> savedStringValue() const { return m_value.savedStringValue(); }

    // Escape: the saved value comes back; in a list row drawn as a table cell the list takes the focus.
    void cancelOperation();
    // Sets the saved object value, then the saved text over it; the formatter in force stays.
    void restoreSavedValue() { m_value.restoreSavedValue(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QKEditedValue m_value{[this] { return currentText(); }, [this](const QString& string) { setEditText(string); }};
};
