#pragma once
// The cells of the chapter outline: the house cells, with what depends on the view rather than on the
// book. The track column shows the row's place among the outline's visible rows (counted from 1; empty
// for an item no row shows), and a row selected in the focused outline of the key window takes the
// model's SelectedForegroundRole colour, except while a drag image is drawn.
#include "views/TAVOTableViewItemDelegate.h"

class LYRAudioBookOutlineItemDelegate : public TAVOTableViewItemDelegate {
    Q_OBJECT
public:
    using TAVOTableViewItemDelegate::TAVOTableViewItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
