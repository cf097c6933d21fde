#pragma once
// The optional hooks of the house outline view's delegate and data source. Items are the model's
// indexes of column 0; the root is the invalid index. A hook answering nullopt (the default) is a hook
// the receiver does not implement.
#include "views/QKTableRowView.h"

#include <QImage>
#include <QModelIndex>
#include <QModelIndexList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>

class QMimeData;
class QWidget;
class TAVOOutlineView;

class TAVOOutlineViewDelegate {
public:
    virtual ~TAVOOutlineViewDelegate() = default;

    virtual void outlineViewDidClickItem(TAVOOutlineView*, const QModelIndex& /*item*/) {}
    // Asked by a right click on an unselected row: false keeps the selection.
    virtual std::optional<bool> outlineViewShouldSelectItem(TAVOOutlineView*, const QModelIndex&) { return std::nullopt; }
    // Keys: true when handled (the platform does not see the key).
    virtual std::optional<bool> outlineViewReturnKey(TAVOOutlineView*) { return std::nullopt; }
    virtual std::optional<bool> outlineViewDeleteBackward(TAVOOutlineView*) { return std::nullopt; }
    virtual void outlineViewUserDidChangeSelection(TAVOOutlineView*) {}
    // Decides whether the cell of the column and item is editable, whatever the model's flags say.
    virtual std::optional<bool> outlineViewShouldEditTableColumn(TAVOOutlineView*, int /*column*/, const QModelIndex&)
    {
        return std::nullopt;
    }
    // May redirect the cell that Tab moves editing to.
    virtual void tableViewWillTabToColumn(TAVOOutlineView*, int* /*column*/, int* /*row*/, int /*fromColumn*/,
                                          int /*fromRow*/)
    {
    }
    // Drawing.
    virtual void outlineViewWillDrawRect(TAVOOutlineView*, const QRect&) {}
    virtual void outlineViewPerformAdditionalDrawingForItem(TAVOOutlineView*, const QModelIndex&, const QRect&) {}
    // The disclosure images; an answer of a null image draws none.
    virtual std::optional<QImage> outlineViewExpandedIndicatorForItem(TAVOOutlineView*, const QModelIndex&)
    {
        return std::nullopt;
    }
    virtual std::optional<QImage> outlineViewCollapsedIndicatorForItem(TAVOOutlineView*, const QModelIndex&)
    {
        return std::nullopt;
    }
    // True: the delegate draws the row's selection itself (and the highlighted disclosure image shows).
    virtual std::optional<bool> outlineViewDrawSelectionHighlightForRow(TAVOOutlineView*, int /*row*/,
                                                                        const QList<int>& /*selectedRows*/)
    {
        return std::nullopt;
    }
    virtual QImage outlineViewCustomHighlightImageForItem(TAVOOutlineView*, const QModelIndex&) { return QImage(); }
    // Drags of the outline's rows.
    virtual void outlineViewBeganDragAt(TAVOOutlineView*, const QPoint& /*screenPoint*/) {}
    virtual void outlineViewEndedDragAt(TAVOOutlineView*, const QPoint& /*screenPoint*/, Qt::DropAction) {}
    // True when the delegate gives row views (a view-based outline); the outline then asks the two hooks
    // below for every row that appears.
    virtual bool implementsRowViewForItem() const { return false; }
    // The row view of the item's row (the outline owns it); null for none.
    virtual std::unique_ptr<QKTableRowView> outlineViewRowViewForItem(TAVOOutlineView*, const QModelIndex&)
    {
        return nullptr;
    }
    // The widget of the item's cell in the column (it becomes the cell's index widget); null lets the
    // item delegate draw the cell.
    virtual QWidget* outlineViewViewForTableColumn(TAVOOutlineView*, int /*column*/, const QModelIndex& /*item*/)
    {
        return nullptr;
    }
};

// What a drop is proposed onto: an item (child index -1), a place among an item's children, or, with
// the root as item and index -1, the whole outline.
struct TAVOOutlineDropTarget {
    QModelIndex item;
    int childIndex = -1;
};

class TAVOOutlineViewDataSource {
public:
    virtual ~TAVOOutlineViewDataSource() = default;

    virtual void outlineViewWillDrawRect(TAVOOutlineView*, const QRect&) {}
    // The image of a drag of the rows; nullopt lets the outline make it.
    virtual std::optional<QPixmap> outlineViewDragImageForRows(TAVOOutlineView*, const QList<int>& /*rows*/)
    {
        return std::nullopt;
    }
    // Writes the items of a drag that starts; false: no drag.
    virtual bool outlineViewWriteItems(TAVOOutlineView*, const QModelIndexList& /*items*/, QMimeData*) { return false; }
    // The drop operation for the proposed target (none: refused); it may retarget the drop. `fromThisOutline`
    // says whether the drag started in this outline.
    virtual Qt::DropAction outlineViewValidateDrop(TAVOOutlineView*, const QMimeData*, bool /*fromThisOutline*/,
                                                   Qt::KeyboardModifiers, TAVOOutlineDropTarget& /*target*/)
    {
        return Qt::IgnoreAction;
    }
    virtual bool outlineViewAcceptDrop(TAVOOutlineView*, const QMimeData*, bool /*fromThisOutline*/,
                                       Qt::KeyboardModifiers, const TAVOOutlineDropTarget&)
    {
        return false;
    }
};
