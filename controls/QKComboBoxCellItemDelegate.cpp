/*
 * Draws and measures the list's rows from the same two helpers, itemText() and layOut(), so the
 * width reported matches the text painted. A row with neither a bold run nor an indent is left to
 * Qt's own painting. The highlight and the indents are read from the box at each call, so nothing
 * here needs updating when they change.
 */
#include "controls/QKComboBoxCellItemDelegate.h"

#include "foundation/QKBoldFontCache.h"
#include "controls/QKComboBoxCell.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace {

// The item's text with its bold run, laid out on one line.
struct ItemText {
    QString text;
    std::optional<std::pair<int, int>> bold;
    int indentation = 0;
};

// The option must already have gone through initStyleOption(), as the text is taken from it; a
// negative indent counts as 0.
ItemText itemText(const QKComboBoxCell* cell, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    ItemText item;
    item.text = option.text;
    item.bold = QKComboBoxCellAdditions::rangeOfSubstringToHighlight(item.text, cell->substringToHighlight());
    // An empty text gets no indentation.
    item.indentation = item.text.isEmpty() ? 0 : std::max(cell->indentationForItemAtIndex(index.row()), 0);
    return item;
}

void layOut(QTextLayout* layout, const ItemText& item, const QFont& font)
{
    layout->setText(item.text);
    layout->setFont(font);
    if (item.bold) {
        QTextLayout::FormatRange range;
        range.start = item.bold->first;
        range.length = item.bold->second;
        range.format.setFont(QKBoldFontCache::cachedBoldFontForFont(font));
        layout->setFormats({range});
    }
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // One column per character keeps the whole text on a single line, which paint() and sizeHint()
    // rely on with lineAt(0).
    line.setNumColumns(int(item.text.size()));
    layout->endLayout();
}

} // namespace

QKComboBoxCellItemDelegate::QKComboBoxCellItemDelegate(QKComboBoxCell* cell) : QStyledItemDelegate(cell), m_cell(cell) {}

void QKComboBoxCellItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const ItemText item = itemText(m_cell, opt, index);
    if (!item.bold && item.indentation == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Taken while the option still has its text, because the style lays the item out from it.
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The panel (selection, focus) without the text, which is drawn here with its bold run.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a margin of 3 and an indent of 10 the left edge moves in by 13 and the right edge by 3.
    textRect.adjust(margin + item.indentation, 0, -margin, 0);

    QTextLayout layout;
    layOut(&layout, item, opt.font);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active)  ? QPalette::Active
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    // The line is not elided, so text too wide for the row is cut off here; restore() lifts the
    // clip again.
    painter->setClipRect(textRect);
    painter->setPen(opt.palette.color(group, role));
    const QTextLine line = layout.lineAt(0);
    const qreal y = textRect.top() + (textRect.height() - line.height()) / 2.0;
    layout.draw(painter, QPointF(textRect.left(), y));
    painter->restore();
}

QSize QKComboBoxCellItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const ItemText item = itemText(m_cell, opt, index);
    if (item.bold) {
        QTextLayout layout;
        layOut(&layout, item, opt.font);
        // Qt's hint already covers the text in the plain font, so only the extra width of the bold
        // run is added: 80 plain and 83.4 laid out give 84 - 80 = 4.
        const int plain = opt.fontMetrics.horizontalAdvance(item.text);
        size.rwidth() += std::max(0, int(std::ceil(layout.lineAt(0).naturalTextWidth())) - plain);
    }
    size.rwidth() += item.indentation;
    return size;
}
