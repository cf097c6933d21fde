#pragma once
// The optional hooks of the house table view's delegate. A hook answering nullopt (the default) is a
// hook the delegate does not implement: the table then behaves as without a delegate.
#include "views/QKTableRowView.h"

#include <QImage>
#include <QRect>
#include <memory>
#include <optional>

class QMimeData;
class QWidget;
class TAVOTableView;

class TAVOTableViewDelegate {
public:
    virtual ~TAVOTableViewDelegate() = default;

    // Keys: true when handled (the platform does not see the key).
    virtual std::optional<bool> tableViewReturnKey(TAVOTableView*) { return std::nullopt; }
    virtual std::optional<bool> tableViewDeleteBackward(TAVOTableView*) { return std::nullopt; }
    // Asked by a right click on an unselected row: false keeps the selection.
    virtual std::optional<bool> tableViewShouldSelectRow(TAVOTableView*, int /*row*/) { return std::nullopt; }
    virtual void tableViewSelectionDidChangeInResponseToUserInput(TAVOTableView*) {}
    virtual void tableViewUserDidChangeSelection(TAVOTableView*) {}
    // Decides whether a cell is editable, whatever the model's flags say.
    virtual std::optional<bool> tableViewShouldEditTableColumn(TAVOTableView*, int /*column*/, int /*row*/)
    {
        return std::nullopt;
    }
    // May redirect the cell that Tab moves editing to.
    virtual void tableViewWillTabToColumn(TAVOTableView*, int* /*column*/, int* /*row*/, int /*fromColumn*/,
                                          int /*fromRow*/)
    {
    }
    // Drawing.
    virtual void tableViewWillDrawRect(TAVOTableView*, const QRect&) {}
    virtual void tableViewWillDrawRow(TAVOTableView*, int /*row*/, const QRect&) {}
    // An image drawn as the row's selection; null for the normal drawing.
    virtual QImage tableViewCustomHighlightImageForRow(TAVOTableView*, int /*row*/) { return QImage(); }
    // The clipboard: true when the delegate has written (or may write) the data itself.
    virtual std::optional<bool> addDataToPasteboard(QMimeData*, TAVOTableView*) { return std::nullopt; }
    virtual std::optional<bool> canAddDataToPasteboard(TAVOTableView*) { return std::nullopt; }
    virtual std::optional<bool> canAddDataFromPasteboard(const QMimeData*, TAVOTableView*) { return std::nullopt; }
    // Adds the pasted data; nullopt when the delegate does not implement it.
    virtual std::optional<bool> addDataFromPasteboard(const QMimeData*, TAVOTableView*) { return std::nullopt; }
    // True when the delegate gives row views (a view-based list); the table then asks the two hooks
    // below for every row that appears.
    virtual bool implementsRowViewForRow() const { return false; }
    // The row view of the row (the table owns it); null for none.
    virtual std::unique_ptr<QKTableRowView> tableViewRowViewForRow(TAVOTableView*, int /*row*/) { return nullptr; }
    // The widget of a cell (it becomes the cell's index widget); null lets the item delegate draw it.
    virtual QWidget* tableViewViewForTableColumn(TAVOTableView*, int /*column*/, int /*row*/) { return nullptr; }
};
