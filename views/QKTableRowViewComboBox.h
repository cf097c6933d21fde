#pragma once
// A combo box inside a row of a house list: its base value is drawn white, bold and shadowed while its
// row is highlighted and it is not being edited; the whole text shows as a tool tip when it is cut off;
// a click selects its row first; it takes the keyboard focus only where the list's delegate lets that
// cell be edited, and hands Tab, Backtab and Return to the list, which moves editing on.
#include "controls/QKComboBox.h"

#include <optional>

class QKTableRowViewComboBox : public QKComboBox {
    Q_OBJECT
public:
    explicit QKTableRowViewComboBox(QWidget* parent = nullptr);

    void setAttributedStringValue(const QString& value);
    std::optional<QString> baseAttributedStringValue() const { return m_baseAttributedStringValue; }
    bool shouldHighlight() const;
    void updateExpansionToolTip();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_baseAttributedStringValue;
};
