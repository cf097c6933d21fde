// The house outline's rows: the expanded tree flattened into display order, each item's row and each
// row's place, and the selected rows, all kept until the model, the expansion or the selection changes,
// so that asking for a row, its place or whether it is selected costs no search of the list.
#include "views/TAVOOutlineView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>
#include <functional>
#include <numeric>

// Maps between row numbers, model items and places on screen. The first question after a change
// makes rebuildRows walk the tree into m_rows and the reverse table m_rowOfItem; later ones read
// from these until invalidateRows drops them. The selected rows form a second cache on top, which
// can be dropped on its own when just the selection changes. The kept indexes are not persistent,
// so after a change to the model or the expansion invalidateRows has to run before rows are asked
// for again.
void TAVOOutlineView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    disconnect(m_selectionConnection);
    QTreeView::setSelectionModel(selectionModel);
    invalidateSelectedRows();
    // Asked for again and not taken from the argument: Qt refuses a selection model made for
    // another model and keeps the one it had.
    if (this->selectionModel())
        m_selectionConnection = connect(this->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                        [this] { invalidateSelectedRows(); });
}

void TAVOOutlineView::invalidateRows()
{
    m_rowsValid = false;
    m_rows.clear();
    m_rowOfItem.clear();
    // Makes rectOfRow measure the common row height again.
    m_uniformRowHeight = -1;
    // Selected rows are kept as numbers, so they go stale together with the rows.
    invalidateSelectedRows();
}

void TAVOOutlineView::invalidateSelectedRows()
{
    m_selectedRows.reset();
    // Rises on each call, even with nothing cached, so a number noted earlier tells whether the
    // selected rows may have changed since.
    ++m_selectedRowsVersion;
}

void TAVOOutlineView::rebuildRows() const
{
    if (m_rowsValid)
        return;
    m_rows.clear();
    m_rowOfItem.clear();
    m_anyRowHidden = false;
    const QAbstractItemModel* m = model();
    if (m) {
        // Depth first: each item, then the rows of its children while it is expanded.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parentItem) {
            const int count = m->rowCount(parentItem);
            for (int i = 0; i < count; ++i) {
                const QModelIndex item = m->index(i, 0, parentItem);
                // The list's size before the append is the item's row: an expanded A with children
                // A1 and A2, followed by B, gives rows 0, 1, 2 and 3.
                m_rowOfItem.insert(item, int(m_rows.size()));
                m_rows.append(item);
                // A hidden row still gets a number, which breaks the arithmetic in rectOfRow; one
                // such row is enough to turn that shortcut off.
                m_anyRowHidden = m_anyRowHidden || isRowHidden(i, parentItem);
                if (isExpanded(item))
                    walk(item);
            }
        };
        walk(rootIndex());
    }
    m_rowsValid = true;
}

QModelIndex TAVOOutlineView::itemAtRow(int row) const
{
    rebuildRows();
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QModelIndex();
}

int TAVOOutlineView::rowForItem(const QModelIndex& item) const
{
    if (!item.isValid())
        return -1;
    rebuildRows();
    // An index from another column works too, as the table is keyed by column 0. An item under a
    // collapsed parent is not in the table and gives -1.
    return m_rowOfItem.value(item.siblingAtColumn(0), -1);
}

bool TAVOOutlineView::isExpandable(const QModelIndex& item) const
{
    return item.isValid() && model() && model()->hasChildren(item);
}

int TAVOOutlineView::numberOfRows() const
{
    rebuildRows();
    return int(m_rows.size());
}

int TAVOOutlineView::numberOfColumns() const
{
    // Hidden columns are counted as well, so code that walks the columns has to skip them, as
    // drawRow does.
    return header()->count();
}

QRect TAVOOutlineView::rectOfRow(int row) const
{
    const QModelIndex item = itemAtRow(row);
    if (!item.isValid())
        return QRect();
    // The row starts at minus the horizontal offset, so the offset is added to reach the
    // viewport's right edge: with a viewport of 300, an offset of 50 and a header of 200, the row
    // is 350 wide and runs from -50 to 300.
    const int width = std::max(viewport()->width() + horizontalOffset(), header()->length());
    // The view finds an item's place by searching its rows; with rows of one height the place follows
    // from the row's number, so that drawing and hit tests cost the same in any size of list.
    if (uniformRowHeights() && verticalScrollMode() == ScrollPerPixel && !m_anyRowHidden) {
        if (m_uniformRowHeight <= 0)
            m_uniformRowHeight = visualRect(itemAtRow(0)).height();
        // Row 10 at a height of 20, scrolled down by 150, starts at 10 * 20 - 150 = 50. If no
        // height could be measured, visualRect answers below and the next call measures again.
        if (m_uniformRowHeight > 0)
            return QRect(-horizontalOffset(), row * m_uniformRowHeight - verticalOffset(), width, m_uniformRowHeight);
    }
    const QRect cell = visualRect(item);
    return QRect(-horizontalOffset(), cell.y(), width, cell.height());
}

QRect TAVOOutlineView::rectOfColumn(int column) const
{
    return QRect(header()->sectionViewportPosition(column), 0, header()->sectionSize(column), viewport()->height());
}

int TAVOOutlineView::rowAtPoint(const QPoint& point) const
{
    // A binary search, which relies on the rows' tops rising with their numbers; x plays no part.
    // Among eight rows of 20 from y 0, y 65 meets row 3 (60 to 79) at the first try. A point above
    // or below the rows gives -1.
    int low = 0, high = numberOfRows() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const QRect band = rectOfRow(middle);
        if (point.y() < band.top())
            high = middle - 1;
        else if (point.y() > band.bottom())
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

QModelIndex TAVOOutlineView::indexAtRow(int row, int column) const
{
    const QModelIndex item = itemAtRow(row);
    return item.isValid() ? item.siblingAtColumn(column) : QModelIndex();
}

bool TAVOOutlineView::isRowSelected(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return false;
    // While the flag is set, each existing row counts as selected, though the selection model
    // stays untouched.
    if (m_pretendAllIsSelected)
        return true;
    const QList<int>& rows = cachedSelectedRows();
    return std::binary_search(rows.begin(), rows.end(), row);
}

QList<int> TAVOOutlineView::selectedRows() const
{
    if (m_pretendAllIsSelected) {
        QList<int> rows(numberOfRows());
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    return cachedSelectedRows();
}

QModelIndexList TAVOOutlineView::selectedItems(const QItemSelectionModel* selection)
{
    // The items come in the order of the selection's ranges, not in display order;
    // cachedSelectedRows does the sorting.
    QModelIndexList items;
    const QAbstractItemModel* m = selection ? selection->model() : nullptr;
    if (!m)
        return items;
    // A row selected cell by cell can turn up in several ranges; the set keeps it from being
    // listed twice.
    QSet<QModelIndex> seen;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (!range.isValid())
            continue;
        const QModelIndex parent = range.parent();
        // A range over every column holds its rows whole; any other leaves the row to the model's test.
        const bool whole = range.left() == 0 && range.right() >= m->columnCount(parent) - 1;
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QModelIndex item = m->index(r, 0, parent);
            if (seen.contains(item))
                continue;
            // With three columns, a range over columns 0 to 2 is whole, and the item's own flag
            // settles the row without isRowSelected, which has to look through the selection. A
            // range over 1 to 2 needs that test, as another range may cover column 0.
            if ((whole && (item.flags() & Qt::ItemIsSelectable)) || selection->isRowSelected(r, parent)) {
                seen.insert(item);
                items.append(item);
            }
        }
    }
    return items;
}

const QList<int>& TAVOOutlineView::cachedSelectedRows() const
{
    if (!m_selectedRows) {
        QList<int> rows;
        // Selected items under a collapsed parent have no row and are left out. The sort that
        // follows is required by the binary search in isRowSelected.
        for (const QModelIndex& item : selectedItems(selectionModel()))
            if (const int row = rowForItem(item); row >= 0)
                rows.append(row);
        std::sort(rows.begin(), rows.end());
        m_selectedRows = std::move(rows);
    }
    // The reference holds until the next invalidation; selectedRows hands out a copy for longer
    // use.
    return *m_selectedRows;
}

// Replaces the selection with one select call. An empty list clears it and leaves the current item
// alone, and numbers outside the rows are skipped.
void TAVOOutlineView::selectRows(const QList<int>& rows)
{
    if (!selectionModel())
        return;
    // Rows 5, 2, 3, 2 become 2, 3, 5. If 2 and 3 are neighbours under one parent they share a
    // range, and 5 gets its own, so a long run of rows costs one range and not one per row.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const int lastColumn = std::max(0, numberOfColumns() - 1);
    QItemSelection selection;
    QModelIndex first, last;
    const auto close = [&] {
        if (first.isValid())
            selection.append(QItemSelectionRange(first, last.siblingAtColumn(lastColumn)));
    };
    for (int row : std::as_const(sorted)) {
        const QModelIndex item = itemAtRow(row);
        if (!item.isValid())
            continue;
        // Neighbours under one parent share a range.
        if (first.isValid() && item.parent() == last.parent() && item.row() == last.row() + 1) {
            last = item;
            continue;
        }
        close();
        first = last = item;
    }
    close();
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current item is the first row as the caller listed them, not the topmost: 5 for the list
    // 5, 2, 3, 2.
    if (!rows.isEmpty())
        selectionModel()->setCurrentIndex(itemAtRow(rows.first()), QItemSelectionModel::NoUpdate);
}

