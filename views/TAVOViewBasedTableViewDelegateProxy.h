#pragma once
// Makes a house table view-based: installed as the table's delegate, it answers the table's requests
// for row and cell views by asking its target under names of their own, and hands every other hook to
// the target, so the table behaves as if the target were its delegate. Its answer to
// implementsRowViewForRow makes the table view-based.
#include "views/TAVOTableViewDelegate.h"

// The real delegate behind the proxy. Both view hooks must be answered: a proxy is only ever installed
// with a target that gives the views.
class TAVOViewBasedTableViewDelegateProxyTarget : public TAVOTableViewDelegate {
public:
    // The row view of the row; null for none.
    virtual std::unique_ptr<QKTableRowView> viewBasedTableViewRowViewForRow(TAVOTableView* table, int row) = 0;
    // The widget of the cell; null lets the table's item delegate draw it.
    virtual QWidget* viewBasedTableViewViewForTableColumn(TAVOTableView* table, int column, int row) = 0;
};

class TAVOViewBasedTableViewDelegateProxy : public TAVOTableViewDelegate {
public:
    // The target is not owned. Without one the proxy answers every hook as unimplemented, gives no views
    // and still makes its table view-based.
    TAVOViewBasedTableViewDelegateProxyTarget* target() const { return m_target; }
    void setTarget(TAVOViewBasedTableViewDelegateProxyTarget* target) { m_target = target; }

    bool implementsRowViewForRow() const override { return true; }
    std::unique_ptr<QKTableRowView> tableViewRowViewForRow(TAVOTableView* table, int row) override;
    QWidget* tableViewViewForTableColumn(TAVOTableView* table, int column, int row) override;

    // Every other hook of the table's delegate goes to the target. A hook added to the delegate class
    // must be added here too.
    std::optional<bool> tableViewReturnKey(TAVOTableView* table) override;
    std::optional<bool> tableViewDeleteBackward(TAVOTableView* table) override;
    std::optional<bool> tableViewShouldSelectRow(TAVOTableView* table, int row) override;
    void tableViewSelectionDidChangeInResponseToUserInput(TAVOTableView* table) override;
    void tableViewUserDidChangeSelection(TAVOTableView* table) override;
    std::optional<bool> tableViewShouldEditTableColumn(TAVOTableView* table, int column, int row) override;
    void tableViewWillTabToColumn(TAVOTableView* table, int* column, int* row, int fromColumn, int fromRow) override;
    void tableViewWillDrawRect(TAVOTableView* table, const QRect& rect) override;
    void tableViewWillDrawRow(TAVOTableView* table, int row, const QRect& rect) override;
    QImage tableViewCustomHighlightImageForRow(TAVOTableView* table, int row) override;
    std::optional<bool> addDataToPasteboard(QMimeData* data, TAVOTableView* table) override;
    std::optional<bool> canAddDataToPasteboard(TAVOTableView* table) override;
    std::optional<bool> canAddDataFromPasteboard(const QMimeData* data, TAVOTableView* table) override;
    std::optional<bool> addDataFromPasteboard(const QMimeData* data, TAVOTableView* table) override;

private:
    TAVOViewBasedTableViewDelegateProxyTarget* m_target = nullptr;
};
