#pragma once
// A matrix of button cells (radio groups and the like) that the keyboard moves through cell by cell:
// the matrix holds the keyboard focus and one of its cells is the key cell, framed by the focus ring
// while the matrix has the focus. Tab and Shift-Tab step to the next or previous usable cell and leave
// the matrix at either end; the arrow keys move the key cell too, and Space presses it. A cell is usable
// when it is enabled, does not refuse the focus (property "refusesFirstResponder") and is not
// transparent (property "transparent": a cell that is clickable but never drawn). Main thread only.
//
// Cells are the buttons laid out in the matrix's grid layout, numbered row by row: index i lies at row
// i / numberOfColumns() and column i % numberOfColumns(). Without a grid layout the buttons are one
// column in the order they were added.
#include <QPointer>
#include <QWidget>

class QAbstractButton;

class QKMatrix : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool tabKeyTraversesCells READ tabKeyTraversesCells WRITE setTabKeyTraversesCells)
public:
    explicit QKMatrix(QWidget* parent = nullptr);
    ~QKMatrix() override;

    QList<QAbstractButton*> cells() const;
    int numberOfColumns() const;

    QAbstractButton* keyCell() const { return m_keyCell; }
    // A transparent, disabled or focus-refusing cell is ignored: the key cell stays as it was.
    void setKeyCell(QAbstractButton* cell);
    // The first usable cell after the key cell (from the first cell without one) becomes the key cell;
    // null (key cell unchanged) when there is none.
    QAbstractButton* selectNextKeyCell();
    // The same backwards, from the cell before the key cell (from the last without one).
    QAbstractButton* selectPreviousKeyCell();

    bool tabKeyTraversesCells() const { return m_tabKeyTraversesCells; }
    void setTabKeyTraversesCells(bool traverses) { m_tabKeyTraversesCells = traverses; }

    static bool isUsableCell(const QAbstractButton* cell);
    static bool isTransparentCell(const QAbstractButton* cell);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adoptCell(QAbstractButton* cell);
    void updateFocusRing();

    QPointer<QAbstractButton> m_keyCell;
    bool m_tabKeyTraversesCells = true;
    class FocusRing;
    FocusRing* m_focusRing = nullptr;
};
