#pragma once
// A pop-up button inside a row of a house list: while its row is highlighted (selected, or its row view
// selected or the target of a drop) it draws its text white, bold and shadowed like the list's cells,
// and its own look again otherwise.
#include "controls/QKPopUpButton.h"

class QKTableRowViewPopUpButton : public QKPopUpButton {
    Q_OBJECT
public:
    explicit QKTableRowViewPopUpButton(QWidget* parent = nullptr);

    bool shouldHighlight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
