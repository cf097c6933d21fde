#pragma once
// A house outline whose cells are widgets (views its delegate gives, see
// TAVOViewBasedOutlineViewDelegateProxy): it keeps the outline's set-up, keys, editing, copying,
// dragging and selection behaviour, but leaves the drawing of rows, selection and the whole view to
// QTreeView itself: no house background, grid pass, empty-list text or will-draw hook. A row that has
// a row view is drawn by that row view (background, selection, drop-target look, disclosure image);
// the drop indicators are still drawn.
#include "views/TAVOOutlineView.h"

class TAVOViewBasedOutlineView : public TAVOOutlineView {
    Q_OBJECT
public:
    explicit TAVOViewBasedOutlineView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
};
