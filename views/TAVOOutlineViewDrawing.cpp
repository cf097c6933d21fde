// How the house outline draws: its background, its own selection from each row's indentation, its rows
// with their disclosure images, the grid, the drop indicators in the active colours and the empty text.
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVOTableViewEmptyStringOverlayView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>


// Paints the outline in layers, for the most part with drawing functions shared with other lists.
// paintEvent lays down the row backgrounds, the grid beyond the rows and the selection, lets
// QTreeView paint, which calls drawRow for the rows, and then puts the grid, the drop indicator
// and the empty text on top. The delegate can take over a row's highlight or disclosure image. The
// drag image uses drawRow too, so drawRow has to work with a translated painter as well as on the
// viewport.
void TAVOOutlineView::paintEvent(QPaintEvent* event)
{
    if (m_drawRectDisabled)
        return;
    const QRect clip = event->rect();
    if (m_delegate)
        m_delegate->outlineViewWillDrawRect(this, clip);
    if (m_dataSource)
        m_dataSource->outlineViewWillDrawRect(this, clip);
    {
        // This painter must end before QTreeView::paintEvent opens its own, since a widget takes
        // one active painter at a time; hence the block here and the second painter further down.
        QPainter painter(viewport());
        TAVODrawRowBackgrounds(this, painter, clip);
        TAVODrawGridBeyondRows(this, painter, clip);
        if (selectionMode() != NoSelection && (m_highlightStyle & TAVOHighlightStyle::OwnSelection)) {
            const QList<int> rows = selectedRowsForClip(clip);
            if (!rows.isEmpty())
                highlightRows(painter, rows, clip);
        }
    }
    QTreeView::paintEvent(event);
    QPainter painter(viewport());
    TAVODrawTableGrid(this, painter, clip);
    drawDropIndicator(painter);
    if (numberOfRows() == 0)
        TAVODrawEmptyListText(painter, viewport()->rect(), m_emptyString, m_emptyAttributedString);
}

QImage TAVOOutlineView::disclosureImageForRow(int row, const QModelIndex& item) const
{
    auto* self = const_cast<TAVOOutlineView*>(this);
    // Passed as a callback so that the delegate is asked only when the standard triangle gets
    // drawn. On a selected row a missing answer counts as yes and gives the white triangle; an
    // explicit false gives the grey one.
    return TAVOOutlineDisclosureImage(self, item, viewport()->devicePixelRatioF(), [self, row] {
        if (!self->isRowSelected(row))
            return false;
        const auto answer = self->m_delegate
            ? self->m_delegate->outlineViewDrawSelectionHighlightForRow(self, row, self->selectedRows())
            : std::nullopt;
        return answer.value_or(true);
    });
}

void TAVOOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* self = const_cast<TAVOOutlineView*>(this);
    const QModelIndex item = index.siblingAtColumn(0);
    const int row = rowForItem(item);
    if (row < 0)
        return;
    painter->save();
    if (m_delegate)
        m_delegate->outlineViewPerformAdditionalDrawingForItem(self, item, rectOfRow(row));
    const QImage image = disclosureImageForRow(row, item);
    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        const QRect disclosure = frameOfOutlineCellAtRow(row);
        const QRect cell = frameOfCellAtColumn(std::max(0, treePosition()), row);
        // Centred on whole units: an image 10 high in a cell 17 high starts 3 below the cell's
        // top, not 3.5, which could blur it.
        const double x = disclosure.x() + std::trunc((disclosure.width() - size.width()) * 0.5);
        const double y = cell.y() + std::trunc((cell.height() - size.height()) * 0.5);
        painter->drawImage(QRectF(QPointF(x, y), size), image);
    }
    const bool selected = isRowSelected(row);
    // QTreeView::drawRow is not called, so Qt's branch marks do not appear. The item delegates
    // paint the visible columns, and their selected state comes from isRowSelected, not from the
    // option passed in.
    for (int column = 0; column < numberOfColumns(); ++column) {
        if (isColumnHidden(column))
            continue;
        const QModelIndex cellIndex = item.siblingAtColumn(column);
        QStyleOptionViewItem cellOption = option;
        cellOption.rect = frameOfCellAtColumn(column, row);
        cellOption.state.setFlag(QStyle::State_Selected, selected);
        itemDelegateForIndex(cellIndex)->paint(painter, cellOption, cellIndex);
    }
    painter->restore();
}

void TAVOOutlineView::highlightRows(QPainter& painter, const QList<int>& rows, const QRect&)
{
    if (selectionMode() == NoSelection || rows.isEmpty())
        return;
    const QList<int> selection = selectedRows();
    for (int row : rows) {
        // A delegate that answers true has dealt with the row's highlight itself; false or no
        // answer leads to the standard one.
        if (m_delegate && m_delegate->outlineViewDrawSelectionHighlightForRow(this, row, selection).value_or(false))
            continue;
        const QImage image = customHighlightImageForRow(row);
        QRectF s = rectOfRow(row);
        s.setHeight(s.height() - m_intercellSpacing.height());
        if (isInsetStyle())
            s.adjust(6, 0, -6, 0);
        if (m_highlightFollowsIndentation) {
            const int level = levelForRow(row);
            // At level 2 with an indentation of 14 the highlight starts 28 further right, and for
            // a leaf 44, as the added 16 is the width of the disclosure area in mouseReleaseEvent.
            // A top-level leaf is not shifted, and the right edge stays where it was.
            int indent = int(std::trunc(level * double(indentation())));
            if (!isExpandable(itemAtRow(row)) && level != 0)
                indent += 16;
            s.setLeft(s.left() + indent);
        }
        TAVODrawSelectionInRect(painter, this, m_highlightStyle, s, effectiveCornerRadius(), image, false);
    }
}

void TAVOOutlineView::drawDropIndicator(QPainter& painter)
{
    namespace colors = TAVONSTableViewSelectionColorAdditions;
    if (!m_dropTarget)
        return;
    const QColor fill = colors::selectionActiveColor();
    const QColor outline = colors::selectionOutlineActiveColor();
    const QModelIndex item = m_dropTarget->item;
    if (m_dropTarget->childIndex < 0) {
        // An invalid item stands for the whole list and keeps row -1, which frames the viewport. A
        // valid item that has no row at present draws nothing.
        const int row = item.isValid() ? rowForItem(item) : -1;
        if (item.isValid() && row < 0)
            return;
        TAVODrawDropOnRow(this, painter, row, fill, outline, row >= 0 && !customHighlightImageForRow(row).isNull());
        return;
    }
    const int count = model() ? model()->rowCount(item) : 0;
    int lower;
    if (m_dropTarget->childIndex < count) {
        // A child under a collapsed parent has no row; the -1 then ends the method below.
        lower = rowForItem(model()->index(m_dropTarget->childIndex, 0, item));
    } else {
        // After the last child: below the last row that the item's subtree shows.
        int last = count > 0 ? rowForItem(model()->index(count - 1, 0, item)) : rowForItem(item);
        if (last < 0 && !item.isValid())
            last = numberOfRows() - 1;
        if (last >= 0) {
            // Deeper rows that follow belong to the last child's subtree. If that child is row 5
            // at level 1 and rows 6 and 7 are at level 2, last moves to 7 and the line is drawn
            // between rows 7 and 8.
            const int level = levelForRow(last);
            while (last + 1 < numberOfRows() && levelForRow(last + 1) > level)
                ++last;
        }
        lower = last + 1;
    }
    if (lower < 0)
        return;
    // The depth is counted from the parent, not from a neighbouring row, so the line's start shows
    // which parent will get the drop: with an indentation of 20 the offset is 20 at the top level
    // and 40 under a top-level item.
    int level = 0;
    for (QModelIndex up = item; up.isValid(); up = up.parent())
        ++level;
    TAVODrawDropBetweenRows(this, painter, lower - 1, lower, (level + 1) * indentation(), outline, false);
}
