#pragma once
// The row of a view-based house list: it draws the row's selection, drop-target feedback, background,
// separator and, in outlines, the disclosure image in the house style of its list (highlight style
// bits, selection colours and gradient, grid colour, alternating colours), and has the controls of its
// row redrawn whenever the row's selection or drop-target state changes.
//
// Drawing is in the row's own coordinates (its bounds start at 0, 0); its frame is in the list's
// viewport coordinates.
#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QPainter;
class TAVOListView;

class QKTableRowView {
public:
    explicit QKTableRowView(TAVOListView* tableView = nullptr) : m_tableView(tableView) {}

    // The list the row belongs to; not owned.
    void setTableView(TAVOListView* tableView) { m_tableView = tableView; }
    TAVOListView* tableView() const { return m_tableView; }
    void setFrame(const QRect& frame) { m_frame = frame; }
    QRect frame() const { return m_frame; }
    QRect bounds() const { return QRect(QPoint(0, 0), m_frame.size()); }
    // The row under the centre of the frame; -1 when none.
    int row() const;
    bool isSelected() const;
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    // The controls inside the row, redrawn when the row's look changes.
    void setControls(const QList<QWidget*>& controls);

    // Before drawing: when the selection changed since the last drawing, the controls are redrawn.
    void viewWillDraw();
    // What its list does to draw it: viewWillDraw, then the whole row drawn at its frame.
    void display(QPainter& painter);
    void drawRect(QPainter& painter, const QRect& dirty);
    void drawSelectionInRect(QPainter& painter, const QRect& rect);
    void drawBackgroundInRect(QPainter& painter, const QRect& dirty);
    // A drop target looks like a selected row.
    void drawDraggingDestinationFeedbackInRect(QPainter& painter, const QRect& rect) { drawSelectionInRect(painter, rect); }
    void drawDisclosureTriangle(QPainter& painter);
    void drawSeparatorInRect(QPainter& painter, const QRect& rect);
    // True when the row's window is active and the focus is in the list or one of its descendants.
    bool selectionShouldDrawActive() const;
    void setTargetForDropOperation(bool target);
    bool isTargetForDropOperation() const { return m_targetForDropOperation; }

private:
    void redrawControls();

    TAVOListView* m_tableView = nullptr;
    QRect m_frame;
    QColor m_backgroundColor = Qt::transparent;
    QList<QPointer<QWidget>> m_controls;
    bool m_wasSelectedInLastDraw = false;
    bool m_targetForDropOperation = false;
};
