/*
 * Measures a logical column by walking the model for its cells and taking the widest size hint the
 * view gives, then adds the paddings and caps the sum. Nothing is kept between calls, but a house
 * list carries a measuring flag for the length of one measurement, so the hints must be asked for
 * while it is set.
 */
#include "views/TAVONSTableColumnAdditions.h"

#include "views/TAVOListView.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <cmath>

namespace TAVONSTableColumnAdditions {

namespace {

QHeaderView* headerOf(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    return nullptr;
}

// The cells of the column in the rows shown, top to bottom, with their outline levels.
void collectRows(QAbstractItemView* view, const QModelIndex& parent, int column, int level,
                 QList<std::pair<QModelIndex, int>>* rows)
{
    const QAbstractItemModel* model = view->model();
    auto* tree = qobject_cast<QTreeView*>(view);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex first = model->index(row, 0, parent);
        rows->append({model->index(row, column, parent), level});
        // QTreeView keeps expansion on the index of column 0, so that index is asked, not the
        // measured column's. A table view gives a null tree and stays at the top level.
        if (tree && tree->isExpanded(first))
            collectRows(view, first, column, level + 1, rows);
    }
}

} // namespace

float dataWidth(QAbstractItemView* view, int column)
{
    QHeaderView* header = headerOf(view);
    float width = header ? float(header->minimumSectionSize()) : 0.0f;
    // Without a header the answer is 0; without a model it is the minimum section size.
    if (!view || !view->model() || !header)
        return width;
    TAVOListView* list = dynamic_cast<TAVOListView*>(view);
    if (list)
        list->setMeasuringTableColumnDataWidths(true);
    auto* tree = qobject_cast<QTreeView*>(view);
    const bool outlineColumn = tree && column == tree->treePosition();
    const int indentation = outlineColumn ? int(std::trunc(double(tree->indentation()))) : 0;
    QList<std::pair<QModelIndex, int>> rows;
    collectRows(view, QModelIndex(), column, 0, &rows);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        // In a tree column with indentation 20, a hint of 80 at level 2 gives 120; the 16 and a
        // spacing of 3 then make 142.
        const float cell = float(view->sizeHintForIndex(it->first).width() + it->second * indentation);
        width = std::max(width, cell);
    }
    if (outlineColumn)
        width += 16;
    if (list)
        width += 2.0f * float(list->intercellSpacing().width());
    if (list)
        list->setMeasuringTableColumnDataWidths(false);
    // The maximum is applied last, so it caps the paddings too.
    return std::min(std::ceil(width), float(header->maximumSectionSize()));
}

void sizeToFitData(QAbstractItemView* view, int column)
{
    if (QHeaderView* header = headerOf(view))
        header->resizeSection(column, int(dataWidth(view, column)));
}

} // namespace TAVONSTableColumnAdditions
