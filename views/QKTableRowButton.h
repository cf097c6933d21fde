#pragma once
// A button inside a row of a house list: it takes the keyboard focus only where the list's delegate
// lets that cell be edited, and Tab and Backtab move on to the list's next or previous editable control.
#include "controls/TAVOButton.h"

class QKTableRowButton : public TAVOButton {
    Q_OBJECT
public:
    explicit QKTableRowButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};
