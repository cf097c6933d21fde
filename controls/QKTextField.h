#pragma once
// A text field that remembers its value when it takes the keyboard focus and puts it back when the
// user presses Escape, and that can be edited with a formatter of its own (an editing formatter)
// instead of the one it is shown with. Inside a list whose rows draw it as a table cell, Escape also
// hands the focus back to the list. A disabled field lets clicks through to what lies behind it.
//
// The field's value is an object value: its formatter makes the text from it and reads it back when
// editing ends; without a formatter the value is the text. Formatters are not owned. Main thread only.
#include "controls/QKEditedValue.h"

#include <QLineEdit>
#include <QPointer>
#include <optional>

class QKTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit QKTextField(QWidget* parent = nullptr);

    void setFormatter(const QKFormatter* formatter) { m_value.setFormatter(formatter); }
    const QKFormatter* formatter() const { return m_value.formatter(); }
    void setEditingFormatter(const QKFormatter* formatter) { m_value.setEditingFormatter(formatter); }
    const QKFormatter* editingFormatter() const { return m_value.editingFormatter(); }
    void setSavedFormatter(const QKFormatter* formatter) { m_value.setSavedFormatter(formatter); }
    const QKFormatter* savedFormatter() const { return m_value.savedFormatter(); }

    // Sets the value and shows it with the formatter in force.
    void setObjectValue(const QVariant& value) { m_value.setObjectValue(value); }
    // Without a formatter in force the value is the text.
    QVariant objectValue() const { return m_value.objectValue(); }
    // The text, read into the value with the formatter in force.
    void setStringValue(const QString& string) { m_value.setStringValue(string); }
    QString stringValue() const { return text(); }

    QVariant savedObjectValue() const { return m_value.savedObjectValue(); }
    void setSavedObjectValue(const QVariant& value) { m_value.setSavedObjectValue(value); }
    std::optional<QString> savedStringValue() const { return m_value.savedStringValue(); }
    void setSavedStringValue(const std::optional<QString>& value) { m_value.setSavedStringValue(value); }

    // The drawing mode of a field that is drawn as a list cell: 0 as a table cell when inside a list,
    // 2 always as a table cell, anything else as a plain field. Nothing: a plain field's cell.
    void setViewMode(std::optional<int> mode) { m_viewMode = mode; }
    std::optional<int> viewMode() const { return m_viewMode; }

    // Escape: puts the saved value back; in a list row drawn as a table cell the list then takes the
    // focus. The key then goes on to the window (which may cancel with it).
    void cancelOperation();
    // Sets the saved object value, then the saved text over it; the formatter in force stays.
    void restoreSavedValue() { m_value.restoreSavedValue(); }

protected:
    // Taking the focus saves the formatter and switches to the editing formatter, then saves the value.
    void focusInEvent(QFocusEvent* event) override;
    // Editing ends: the text is read into the value and the saved formatter comes back.
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QKEditedValue m_value{[this] { return text(); }, [this](const QString& string) { setText(string); }};
    std::optional<int> m_viewMode;
};
