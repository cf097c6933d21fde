/*
 * Keeps the row views and cell widgets of a list in step with its model. Signals of the model, and
 * of a tree when it expands, lead to one routine that walks the rows, asks the suppliers for what
 * is lacking and gives each row view its row's widgets. Row views are found by a persistent index
 * of the row's first column, so they stay with their item when rows move.
 */
#include "views/TAVOViewBasedRows.h"

#include "views/TAVOListView.h"

#include <QAbstractItemView>
#include <QTreeView>
#include <algorithm>

TAVOViewBasedRows::TAVOViewBasedRows(TAVOListView* list, RowViewSupplier rowView, CellViewSupplier cellView)
    : m_list(list), m_rowView(std::move(rowView)), m_cellView(std::move(cellView))
{
    QAbstractItemView* view = list->itemView();
    QAbstractItemModel* model = view->model();
    if (model) {
        // Connected after the view's own slots, so the view has taken the change in when these run.
        const auto refill = [this] { fill(); };
        // Removal has no connection: the persistent index of a removed row turns invalid, so
        // lookups pass it over until the next fill erases the entry.
        connect(model, &QAbstractItemModel::rowsInserted, this, refill);
        connect(model, &QAbstractItemModel::rowsMoved, this, refill);
        connect(model, &QAbstractItemModel::modelReset, this, refill);
        connect(model, &QAbstractItemModel::layoutChanged, this, refill);
    }
    // Expanding shows rows without changing the model, so no model signal would report them.
    if (auto* tree = qobject_cast<QTreeView*>(view))
        connect(tree, &QTreeView::expanded, this, [this] { fill(); });
    // The suppliers are called before the constructor returns, so they must not rely on the caller
    // already holding this object.
    fill();
}

TAVOViewBasedRows::~TAVOViewBasedRows() = default;

std::unique_ptr<TAVOViewBasedRows> TAVOViewBasedRows::forList(TAVOListView* list, bool viewBased, RowViewSupplier rowView,
                                                              CellViewSupplier cellView)
{
    if (!viewBased || !list->itemView()->model())
        return nullptr;
    return std::make_unique<TAVOViewBasedRows>(list, std::move(rowView), std::move(cellView));
}

void TAVOViewBasedRows::fill()
{
    // A supplier that changes the model would come back here.
    if (m_filling)
        return;
    m_filling = true;
    // A model reset invalidates all persistent indexes, so after one every row view is dropped
    // here and asked for anew.
    std::erase_if(m_rowViews, [](const auto& entry) { return !entry.first.isValid(); });
    QAbstractItemView* view = m_list->itemView();
    const int rows = m_list->numberOfRows();
    const int columns = m_list->numberOfColumns();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex item = m_list->indexAtRow(row, 0);
        if (!item.isValid())
            continue;
        QList<QWidget*> controls;
        for (int column = 0; column < columns; ++column) {
            const QModelIndex cell = m_list->indexAtRow(row, column);
            QWidget* widget = view->indexWidget(cell);
            if (!widget && m_cellView && (widget = m_cellView(column, row)))
                view->setIndexWidget(cell, widget);
            // Widgets set earlier count too, and gaps are left out: with widgets in columns 0 and
            // 2, the second entry belongs to column 2.
            if (widget)
                controls.append(widget);
        }
        auto found = std::find_if(m_rowViews.begin(), m_rowViews.end(),
                                  [&](const auto& entry) { return entry.first == item; });
        // A null answer is not remembered, so the supplier is asked again for that row at the next
        // fill.
        if (found == m_rowViews.end() && m_rowView)
            if (std::unique_ptr<QKTableRowView> rowView = m_rowView(row)) {
                rowView->setTableView(m_list);
                m_rowViews.emplace_back(QPersistentModelIndex(item), std::move(rowView));
                // Adding an entry may reallocate the vector, so the iterator is taken afresh. The
                // row views themselves do not move, as they are held by pointer.
                found = std::prev(m_rowViews.end());
            }
        // Done for old row views too, because a cell may have gained its widget in this pass.
        if (found != m_rowViews.end())
            found->second->setControls(controls);
    }
    m_filling = false;
}

QKTableRowView* TAVOViewBasedRows::rowViewAtRow(int row) const
{
    const QModelIndex item = m_list->indexAtRow(row, 0);
    if (!item.isValid())
        return nullptr;
    for (const auto& [owner, rowView] : m_rowViews)
        if (owner == item) {
            // The row view finds its row from where it lies.
            rowView->setFrame(m_list->rectOfRow(row));
            return rowView.get();
        }
    return nullptr;
}

void TAVOViewBasedRows::setDropTargetRow(int row)
{
    const QModelIndex target = row >= 0 ? m_list->indexAtRow(row, 0) : QModelIndex();
    for (const auto& [item, rowView] : m_rowViews) {
        // The validity test matters for row -1: the invalid target would otherwise equal the index
        // of every removed row still listed.
        const bool isTarget = target.isValid() && item == target;
        if (rowView->isTargetForDropOperation() != isTarget)
            rowView->setTargetForDropOperation(isTarget);
    }
}
