/*
 * Draws, measures and edits the cells of a list, and also works in a plain view, where the list's
 * insets and highlight styles do not apply. All three tasks take their geometry from frameOfCell,
 * so text is measured, painted and edited within the same frame. For painting, preparedCell first
 * settles text, font, colours and icon, and paint then draws the result. Each method that needs
 * the model's values fills its own copy of the style option, since the one passed in does not
 * carry them yet.
 */
#include "views/TAVOTableViewItemDelegate.h"

#include "controls/QKComboBoxCell.h"
#include "controls/QKStorableTextField.h"
#include "views/TAVOListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTreeView>
#include <cmath>

namespace {

// Null for a null widget or one that is not a TAVOListView; callers then treat the view as a plain
// one.
const TAVOListView* listOf(const QWidget* widget)
{
    return dynamic_cast<const TAVOListView*>(widget);
}

// The position of the column among the displayed ones: the first and last are narrowed.
std::pair<bool, bool> isFirstOrLastColumn(const TAVOListView* list, int column)
{
    const int count = list->numberOfColumns();
    // Positions are turned into logical columns, so the narrowing follows the order shown after
    // columns are moved. A single column is both first and last.
    return {count > 0 && list->logicalColumn(0) == column, count > 0 && list->logicalColumn(count - 1) == column};
}

} // namespace

QRect TAVOTableViewItemDelegate::frameOfCell(const TAVOListView* list, int column, const QRect& rect)
{
    if (!list)
        return rect;
    const QSizeF inset = list->cellInset();
    QRect frame = rect.adjusted(int(inset.width()), int(inset.height()), -int(inset.width()), -int(inset.height()));
    const TAVOHighlightStyles style = list->highlightStyle();
    if (style & (TAVOHighlightStyle::HalfHeightSquircle | TAVOHighlightStyle::CornerRadiusSquircle)) {
        // The narrowing follows the height left after the inset: a frame 20 high loses 5 with
        // HalfHeightSquircle and 2 (2.5 truncated) with the corner radius style. The half-height
        // style wins if both are set. Only the outer edges of the first and last columns move.
        const int d = int(std::trunc(frame.height() * ((style & TAVOHighlightStyle::HalfHeightSquircle) ? 0.25 : 0.125)));
        const auto [first, last] = isFirstOrLastColumn(list, column);
        if (first)
            frame.setLeft(frame.left() + d);
        if (last)
            frame.setRight(frame.right() - d);
    }
    return frame;
}

TAVOTableViewItemDelegate::PreparedCell TAVOTableViewItemDelegate::preparedCell(const TAVOListView* list,
                                                                                const QStyleOptionViewItem& option,
                                                                                const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    PreparedCell cell;
    cell.text = opt.text;
    cell.font = opt.font;
    // The model's foreground, or what a subclass made of it, is the option's text colour by now.
    cell.color = opt.palette.color(QPalette::Text);
    // An option without a widget gets the disabled colour too.
    if (!opt.widget || !opt.widget->isEnabled())
        cell.color = opt.palette.color(QPalette::Disabled, QPalette::Text);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    if (alignment.isValid())
        cell.alignment = Qt::Alignment(alignment.toInt());
    // A model that gives only a horizontal alignment, such as right, would otherwise have its text
    // at the top of the cell.
    if (!(cell.alignment & Qt::AlignVertical_Mask))
        cell.alignment |= Qt::AlignVCenter;
    cell.icon = opt.icon;
    cell.iconSize = opt.decorationSize;
    cell.frame = frameOfCell(list, index.column(), opt.rect);
    const QAbstractItemView* view = list ? list->itemView() : nullptr;
    // This comes last because white must replace both the model's colour and the disabled one. The
    // list decides which rows count as highlighted; the option's selected state is not consulted.
    if (list && view && view->selectionMode() != QAbstractItemView::NoSelection &&
        list->shouldHighlightCellsOfRow(list->rowForIndex(index))) {
        cell.highlighted = true;
        cell.color = Qt::white;
        if (list->highlightStyle() & TAVOHighlightStyle::BoldShadowedText) {
            cell.font.setBold(true);
            cell.shadow = true;
        }
    }
    return cell;
}

QSize TAVOTableViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const TAVOListView* list = listOf(option.widget);
    if (!list)
        return size;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QFont font = opt.font;
    // Measured in bold for every row, because a row turns bold when highlighted and its text would
    // then be cut short in a column sized for the normal font.
    if (list->highlightStyle() & TAVOHighlightStyle::BoldShadowedText)
        font.setBold(true);
    // The 4 is the margin of 2 that paint leaves on each side; the 1 is spare. Text 50 wide with
    // an icon of no given size needs 50 + 5 + 12 + 4 = 71 before the frame's share is added.
    int width = QFontMetrics(font).horizontalAdvance(opt.text) + 4 + 1;
    if (!opt.icon.isNull())
        width += (opt.decorationSize.isValid() ? opt.decorationSize.width() : 12) + 4;
    // What the cell frame takes away: the inset and the narrowing of the first and last columns.
    const QRect full(0, 0, 10000, std::max(size.height(), list->bandHeight()));
    // The wide trial rectangle only serves to measure the loss. With a horizontal inset of 3, no
    // vertical one, a height of 24 and HalfHeightSquircle, the first column loses 3 + 3 + 6 = 12.
    // The height must be the real one, since the narrowing depends on it.
    width += full.width() - frameOfCell(list, index.column(), full).width();
    size.setWidth(std::max(size.width(), width));
    return size;
}

void TAVOTableViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const TAVOListView* list = listOf(option.widget);
    const PreparedCell cell = preparedCell(list, option, index);
    painter->save();
    // With OwnSelection the table has already painted the selection beneath the cells, and a panel
    // here would cover it. Text and icon are cleared because they are drawn separately below.
    if (list && !(list->highlightStyle() & TAVOHighlightStyle::OwnSelection) && (option.state & QStyle::State_Selected)) {
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        panel.text.clear();
        panel.icon = QIcon();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter,
                                                                          widget);
    }
    QRect textRect = cell.frame.adjusted(2, 0, -2, 0);
    if (!cell.icon.isNull()) {
        // The 12 by 12 fallback must match the width that sizeHint reserves.
        const QSize size = cell.iconSize.isValid() ? cell.iconSize : QSize(12, 12);
        const QRect iconRect(textRect.left(), textRect.top() + (textRect.height() - size.height()) / 2, size.width(),
                             size.height());
        const QIcon::Mode mode = option.widget && !option.widget->isEnabled() ? QIcon::Disabled : QIcon::Normal;
        if (cell.highlighted) {
            // A coloured icon would melt into the highlight: on a highlighted row it takes the text's colour.
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            QPixmap shape = cell.icon.pixmap(size, ratio, mode);
            {
                // SourceIn keeps the icon's transparency and replaces its colour. The inner block
                // ends this painter before the pixmap is drawn.
                QPainter tint(&shape);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(QRect(QPoint(), shape.size()), cell.color);
            }
            // An icon may supply a pixmap smaller than asked for; it is centred at its own size
            // rather than stretched.
            const QSizeF drawn = shape.deviceIndependentSize();
            painter->drawPixmap(QRectF(iconRect.x() + (iconRect.width() - drawn.width()) / 2,
                                       iconRect.y() + (iconRect.height() - drawn.height()) / 2, drawn.width(), drawn.height()),
                                shape, QRectF(shape.rect()));
        } else {
            cell.icon.paint(painter, iconRect, Qt::AlignCenter, mode);
        }
        // right() is the last pixel inside the rectangle: an icon 12 wide at x 2 ends at 13, and
        // the text starts at 17.
        textRect.setLeft(iconRect.right() + 4);
    }
    painter->setFont(cell.font);
    // Shortened with the font it is drawn in, so bold text is cut where bold text runs out of
    // room.
    const QString text = QFontMetrics(cell.font).elidedText(cell.text, Qt::ElideRight, textRect.width());
    if (cell.shadow) {
        painter->setPen(QColor::fromRgbF(0, 0, 0, 0.5f));
        // The shadow lies one unit lower and is drawn first, so the text covers it.
        painter->drawText(textRect.translated(0, 1), int(cell.alignment), text);
    }
    painter->setPen(cell.color);
    painter->drawText(textRect, int(cell.alignment), text);
    painter->restore();
}

QWidget* TAVOTableViewItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (!editor)
        return nullptr;
    // The text is typed in the cell's own font (the model's), not the view's.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    editor->setFont(opt.font);
    // What a cell holds is stored with the project.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        QKKeepTextStorable(line);
    // The option carries a const widget, but the list has to be told of the new editor, hence the
    // cast.
    if (auto* list = const_cast<TAVOListView*>(listOf(option.widget)))
        list->setEditedCell(editor);
    return editor;
}

void TAVOTableViewItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                             const QModelIndex& index) const
{
    // The combo box cell finishes its own editing first, so the platform reads the value only
    // after that.
    if (auto* cell = qobject_cast<QKComboBoxCell*>(editor))
        cell->endEditing();
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TAVOTableViewItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // The platform's geometry is narrowed to the frame used for painting, so the text does not
    // jump sideways by the inset when editing begins.
    if (const TAVOListView* list = listOf(option.widget))
        editor->setGeometry(frameOfCell(list, index.column(), editor->geometry()));
}
