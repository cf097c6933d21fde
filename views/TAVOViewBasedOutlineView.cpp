#include "views/TAVOViewBasedOutlineView.h"

#include "views/QKTableRowView.h"

#include <QPaintEvent>
#include <QPainter>

TAVOViewBasedOutlineView::TAVOViewBasedOutlineView(QWidget* parent) : TAVOOutlineView(parent) {}

void TAVOViewBasedOutlineView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    QPainter painter(viewport());
    drawDropIndicator(painter);
}

void TAVOViewBasedOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const int row = rowForItem(index.siblingAtColumn(0));
    QKTableRowView* rowView = rowViewAtRow(row);
    if (!rowView) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    rowView->display(*painter);
    // Cells without a widget of their own are drawn over the row view, which has drawn the selection.
    const bool selected = isRowSelected(row);
    for (int column = 0; column < numberOfColumns(); ++column) {
        const QModelIndex cell = index.siblingAtColumn(column);
        if (isColumnHidden(column) || indexWidget(cell))
            continue;
        QStyleOptionViewItem cellOption = option;
        cellOption.rect = frameOfCellAtColumn(column, row);
        cellOption.state.setFlag(QStyle::State_Selected, selected);
        cellOption.palette.setBrush(QPalette::Highlight, Qt::transparent);
        itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
    }
}

// Only rows without a row view come here (drawRow): Qt's own disclosure indicators.
void TAVOViewBasedOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    QTreeView::drawBranches(painter, rect, index);
}

// Qt's selection colours, not the house outline's (which hides Qt's highlight under its own selection).
void TAVOViewBasedOutlineView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTreeView::initViewItemOption(option);
}
