#pragma once
// The row views and cell widgets of a view-based house list, asked of whatever supplies them (the
// list's delegate) as rows appear: when the list gets its model, when the model inserts, moves or
// resets rows or changes its layout, and when an outline expands an item. A cell widget becomes the
// cell's index widget (the list's viewport owns it); a row view is owned here, follows its item, and is
// dropped when its item goes away. Qt's views ask no delegate for views, so this stands in for that.
#include "views/QKTableRowView.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TAVOListView;

class TAVOViewBasedRows : public QObject {
public:
    // The row view of a row (null: the row has none); the widget of a cell (null: the item delegate
    // draws that cell). Both are asked only for cells and rows that have none yet.
    using RowViewSupplier = std::function<std::unique_ptr<QKTableRowView>(int row)>;
    using CellViewSupplier = std::function<QWidget*(int column, int row)>;

    TAVOViewBasedRows(TAVOListView* list, RowViewSupplier rowView, CellViewSupplier cellView);
    ~TAVOViewBasedRows() override;
    // The views of a list that is view-based and has a model; null otherwise.
    static std::unique_ptr<TAVOViewBasedRows> forList(TAVOListView* list, bool viewBased, RowViewSupplier rowView,
                                                      CellViewSupplier cellView);

    // Asks for the views the shown rows still lack.
    void fill();
    // The row's view placed over the row; null when the row has none.
    QKTableRowView* rowViewAtRow(int row) const;
    // The row whose view shows as the drop target; -1 for none.
    void setDropTargetRow(int row);

private:
    TAVOListView* m_list;
    RowViewSupplier m_rowView;
    CellViewSupplier m_cellView;
    std::vector<std::pair<QPersistentModelIndex, std::unique_ptr<QKTableRowView>>> m_rowViews;
    bool m_filling = false;
};
