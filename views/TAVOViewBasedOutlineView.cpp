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
    rowView->viewWillDraw();
    painter->save();
    painter->translate(rowView->frame().topLeft());
    rowView->drawRect(*painter, rowView->bounds());
    painter->restore();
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

void TAVOViewBasedOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // A row view draws its own disclosure image.
    if (!rowViewAtRow(rowForItem(index.siblingAtColumn(0))))
        QTreeView::drawBranches(painter, rect, index);
}

void TAVOViewBasedOutlineView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTreeView::initViewItemOption(option);
}
