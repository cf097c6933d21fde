// How the house table draws: its own row bands, selection and grid around the cells of the platform.
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVOTableView.h"
#include "views/TAVOViewBasedRows.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

void TAVOTableView::paintEvent(QPaintEvent* event)
{
    const QRect clip = event->rect();
    const QRect bounds(-horizontalOffset(), -verticalOffset(), std::max(viewport()->width(), horizontalHeader()->length()),
                       std::max(viewport()->height(), numberOfRows() > 0 ? rectOfRow(numberOfRows() - 1).bottom() + 1 : 0));
    if (!TAVOCanDrawRect(bounds, clip))
        return;
    if (m_delegate)
        m_delegate->tableViewWillDrawRect(this, clip);
    {
        // This painter must end with the block: the platform's paintEvent opens its own on the
        // viewport, and a widget takes one active painter at a time.
        QPainter painter(viewport());
        const QRect background = TAVODrawRowBackgrounds(this, painter, clip);
        TAVODrawGridBeyondRows(this, painter, background);
        // Without OwnSelection nothing is drawn here, and TAVOTableViewItemDelegate paints the
        // platform's selection panel cell by cell instead.
        if (selectionMode() != NoSelection && (m_highlightStyle & TAVOHighlightStyle::OwnSelection)) {
            const QList<int> rows = selectedRowsForClip(clip);
            if (!rows.isEmpty())
                highlightRows(painter, rows, clip);
        }
        if (m_delegate)
            for (int row : rowsInRect(clip))
                m_delegate->tableViewWillDrawRow(this, row, rectOfRow(row));
    }
    // The cells go over the backgrounds and the selection. The grid and the drop indicator follow
    // with a second painter, so that cells cannot cover them.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    TAVODrawTableGrid(this, painter, clip);
    drawDropIndicator(painter);
}

void TAVOTableView::highlightRows(QPainter& painter, const QList<int>& rows, const QRect&)
{
    if (selectionMode() == NoSelection)
        return;
    for (int row : rows) {
        const QImage image = customHighlightImageForRow(row);
        QRectF s = rectOfRow(row);
        // The inset style takes 6 off each side, and the row spacing comes off the bottom. A row
        // 200 wide and 24 high with a spacing of 2 gives a highlight 188 wide and 22 high.
        if (isInsetStyle())
            s.adjust(6, 0, -6, 0);
        s.setHeight(s.height() - m_intercellSpacing.height());
        TAVODrawSelectionInRect(painter, this, m_highlightStyle, s, effectiveCornerRadius(), image, true);
    }
}

void TAVOTableView::setDropTarget(int row, bool onRow)
{
    m_dropRow = row;
    m_dropOnRow = onRow;
    // The row views are told only of a drop onto a row. For a drop between rows they get -1, and
    // the line is left to drawDropIndicator.
    if (m_viewBasedRows)
        m_viewBasedRows->setDropTargetRow(onRow ? row : -1);
    viewport()->update();
}

void TAVOTableView::clearDropTarget()
{
    // -2 stands for no target, because -1 is a real one: a drop on the viewport outside the rows.
    // drawDropIndicator therefore returns only below -1.
    m_dropRow = -2;
    if (m_viewBasedRows)
        m_viewBasedRows->setDropTargetRow(-1);
    viewport()->update();
}

void TAVOTableView::drawDropIndicator(QPainter& painter)
{
    namespace colors = TAVONSTableViewSelectionColorAdditions;
    if (m_dropRow < -1)
        return;
    if (m_dropOnRow)
        TAVODrawDropOnRow(this, painter, m_dropRow, colors::selectionColor(this), colors::selectionOutlineColor(this),
                          m_dropRow >= 0 && !customHighlightImageForRow(m_dropRow).isNull());
    else
        TAVODrawDropBetweenRows(this, painter, m_dropRow - 1, m_dropRow, 0, colors::selectionOutlineColor(this), true);
}

void TAVOTableView::dragMoveEvent(QDragMoveEvent* event)
{
    // The platform goes first, because it decides whether the drag is accepted and works out the
    // drop position read below.
    QTableView::dragMoveEvent(event);
    if (!event->isAccepted()) {
        clearDropTarget();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    switch (dropIndicatorPosition()) {
    case OnItem: setDropTarget(index.row(), true); break;
    case AboveItem: setDropTarget(index.row(), false); break;
    case BelowItem: setDropTarget(index.row() + 1, false); break;
    case OnViewport: setDropTarget(-1, true); break;
    }
}

void TAVOTableView::startDrag(Qt::DropActions supportedActions)
{
    setInDragPrep(true);
    // The platform's startDrag returns only when the drag is over, so the preparation state spans
    // the whole drag and is then reset by draggedImageEnded.
    QTableView::startDrag(supportedActions);
    draggedImageEnded();
}

void TAVOTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    clearDropTarget();
    QTableView::dragLeaveEvent(event);
}

void TAVOTableView::dropEvent(QDropEvent* event)
{
    clearDropTarget();
    QTableView::dropEvent(event);
}

QPixmap TAVOTableView::dragImageForRows(const QList<int>& rows)
{
    // The state stays on after this method returns, also when the image is null; draggedImageEnded
    // switches it off.
    setInDragPrep(true);
    QRect area;
    for (int row : rows)
        area = area.united(rectOfRow(row));
    if (area.isEmpty())
        return QPixmap();
    // Only the visible part of the rows is grabbed. The area spans from the first to the last row
    // given, so unselected rows between them are in the picture too.
    return viewport()->grab(area.intersected(viewport()->rect()));
}

void TAVOTableView::draggedImageEnded()
{
    setInDragPrep(false);
    viewport()->update();
}
