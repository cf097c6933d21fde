#pragma once
// Makes a house outline view-based: installed as the outline's delegate, it answers the outline's
// requests for row and cell views by asking its target under names of their own, and hands every other
// hook to the target, so the outline behaves as if the target were its delegate. Its answer to
// implementsRowViewForItem makes the outline view-based.
#include "views/TAVOOutlineViewDelegate.h"

// The real delegate behind the proxy. Both view hooks must be answered: a proxy is only ever installed
// with a target that gives the views.
class TAVOViewBasedOutlineViewDelegateProxyTarget : public TAVOOutlineViewDelegate {
public:
    // The row view of the item's row; null for none.
    virtual std::unique_ptr<QKTableRowView> viewBasedOutlineViewRowViewForItem(TAVOOutlineView* outline,
                                                                                const QModelIndex& item) = 0;
    // The widget of the item's cell in the column; null lets the outline's item delegate draw it.
    virtual QWidget* viewBasedOutlineViewViewForTableColumn(TAVOOutlineView* outline, int column,
                                                            const QModelIndex& item) = 0;
};

class TAVOViewBasedOutlineViewDelegateProxy : public TAVOOutlineViewDelegate {
public:
    // The target is not owned. Without one the proxy answers every hook as unimplemented, gives no views
    // and still makes its outline view-based.
    TAVOViewBasedOutlineViewDelegateProxyTarget* target() const { return m_target; }
    void setTarget(TAVOViewBasedOutlineViewDelegateProxyTarget* target) { m_target = target; }

    bool implementsRowViewForItem() const override { return true; }
    std::unique_ptr<QKTableRowView> outlineViewRowViewForItem(TAVOOutlineView* outline, const QModelIndex& item) override;
    QWidget* outlineViewViewForTableColumn(TAVOOutlineView* outline, int column, const QModelIndex& item) override;

    // Every other hook of the outline's delegate goes to the target. A hook added to the delegate class
    // must be added here too.
    void outlineViewDidClickItem(TAVOOutlineView* outline, const QModelIndex& item) override;
    std::optional<bool> outlineViewShouldSelectItem(TAVOOutlineView* outline, const QModelIndex& item) override;
    std::optional<bool> outlineViewReturnKey(TAVOOutlineView* outline) override;
    std::optional<bool> outlineViewDeleteBackward(TAVOOutlineView* outline) override;
    void outlineViewUserDidChangeSelection(TAVOOutlineView* outline) override;
    std::optional<bool> outlineViewShouldEditTableColumn(TAVOOutlineView* outline, int column,
                                                         const QModelIndex& item) override;
    void tableViewWillTabToColumn(TAVOOutlineView* outline, int* column, int* row, int fromColumn,
                                  int fromRow) override;
    void outlineViewWillDrawRect(TAVOOutlineView* outline, const QRect& rect) override;
    void outlineViewPerformAdditionalDrawingForItem(TAVOOutlineView* outline, const QModelIndex& item,
                                                    const QRect& rect) override;
    std::optional<QImage> outlineViewExpandedIndicatorForItem(TAVOOutlineView* outline, const QModelIndex& item) override;
    std::optional<QImage> outlineViewCollapsedIndicatorForItem(TAVOOutlineView* outline,
                                                               const QModelIndex& item) override;
    std::optional<bool> outlineViewDrawSelectionHighlightForRow(TAVOOutlineView* outline, int row,
                                                                const QList<int>& selectedRows) override;
    QImage outlineViewCustomHighlightImageForItem(TAVOOutlineView* outline, const QModelIndex& item) override;
    void outlineViewBeganDragAt(TAVOOutlineView* outline, const QPoint& screenPoint) override;
    void outlineViewEndedDragAt(TAVOOutlineView* outline, const QPoint& screenPoint, Qt::DropAction operation) override;

private:
    TAVOViewBasedOutlineViewDelegateProxyTarget* m_target = nullptr;
};
