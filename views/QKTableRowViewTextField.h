#pragma once
// A text field inside a row of a house list. Its base value (set with setAttributedStringValue) is
// drawn white, bold and shadowed while its row is highlighted, and plainly otherwise; a field given only
// plain text is never restyled. The whole text shows as a tool tip when it is cut off. It takes the
// keyboard focus only where the list's delegate lets that cell be edited, and hands Tab, Backtab and
// Return to the list, which moves editing to the next control.
#include "controls/QKTextField.h"

#include <optional>

class QKTableRowViewTextField : public QKTextField {
    Q_OBJECT
public:
    explicit QKTableRowViewTextField(QWidget* parent = nullptr);

    // The text as the owner set it, before any highlighting; it is what the field shows.
    void setAttributedStringValue(const QString& value);
    std::optional<QString> baseAttributedStringValue() const { return m_baseAttributedStringValue; }
    bool shouldHighlight() const;
    void updateExpansionToolTip();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect titleRect() const;

    std::optional<QString> m_baseAttributedStringValue;
};
