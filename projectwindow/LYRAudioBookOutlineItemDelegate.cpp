/*
 * Completes a cell's style option, after the base class has filled it from the model, with the row
 * number and the selected text colour, which depend on the view.
 */
#include "projectwindow/LYRAudioBookOutlineItemDelegate.h"

#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "views/TAVOOutlineView.h"

void LYRAudioBookOutlineItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TAVOTableViewItemDelegate::initStyleOption(option, index);
    const auto* outline = qobject_cast<const TAVOOutlineView*>(option->widget);
    if (!outline)
        return;
    if (index.column() == LYRAudioBookOutlineModel::TrackColumn) {
        // Rows are looked up by the item in column 0, whichever column is painted; row 0 shows as
        // "1".
        const int row = outline->rowForItem(index.siblingAtColumn(0));
        option->text = row < 0 ? QString() : QString::number(row + 1);
        // The model gives no text for this column, and without this flag the style would draw
        // none.
        option->features |= QStyleOptionViewItem::HasDisplay;
    }
    // The option says whether the row is selected and the window active; the view it names, whether it
    // has the focus.
    const QStyle::State selectedInKeyWindow = QStyle::State_Selected | QStyle::State_Active;
    // Compared with the whole mask, since both states must be set, not just one.
    if ((option->state & selectedInKeyWindow) == selectedInKeyWindow && outline->hasFocus() && !outline->inDragPrep()) {
        const QVariant selected = index.data(LYRAudioBookOutlineModel::SelectedForegroundRole);
        if (selected.canConvert<QBrush>())
            option->palette.setBrush(QPalette::Text, selected.value<QBrush>());
    }
}
