/*
 * Paints one column's header cell in two steps: the frame pass lays down the pressed look or the
 * separator, then hands a slightly smaller frame to the interior pass for the image or the title
 * with its sort arrow. The cell does not know its column and asks the header for it each time, so
 * it stays right when columns move. The only state it keeps is the probe text's height, written
 * during const drawing and therefore mutable.
 */
#include "views/TAVOTableHeaderCell.h"

#include "views/TAVOListView.h"
#include "views/TAVONSTableHeaderView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyleOption>
#include <cmath>

QFont TAVOTableHeaderCell::font(const TAVONSTableHeaderView* header) const
{
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    if (!header)
        return font;
    const int column = header->columnForHeaderCell(this);
    font.setWeight(header->shouldHighlightHeaderCellTextAtIndex(column) ? QFont::Bold : QFont::Normal);
    return font;
}

void TAVOTableHeaderCell::drawWithFrame(QPainter& painter, const QRect& frame,
                                        const TAVONSTableHeaderView* header) const
{
    if (frame.width() < 1)
        return;
    const TAVOListView* list = header ? header->list() : nullptr;
    if (header) {
        // Leaves the cell wholly empty: returning here skips the interior as well as the edges.
        if (list && list->isInsetStyle() && frame.x() == 0)
            return;
        const int column = header->columnForHeaderCell(this);
        if (header->shouldHighlightHeaderCellAtIndex(column)) {
            painter.save();
            QRectF r(frame);
            // Takes in the point to the left: a frame at x 100, 80 wide, is filled from 99 to 180.
            if (header->mousePoint() == header->clickedPoint())
                r.adjust(-1, 0, 0, 0);
            painter.fillRect(r, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));
            // A one-point pen centred half a point inside the edge covers exactly one point
            // column, and the flat cap keeps the line from running past top and bottom.
            painter.setPen(QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.5f), 1, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(r.x() + 0.5, r.y()), QPointF(r.x() + 0.5, r.y() + r.height()));
            painter.drawLine(QPointF(r.x() + r.width() - 0.5, r.y()), QPointF(r.x() + r.width() - 0.5, r.y() + r.height()));
            painter.restore();
        } else {
            // Walks the sections in visual order, so lastVisible ends as the logical index of the
            // rightmost visible column even after columns were moved.
            int visible = 0, lastVisible = -1;
            for (int position = 0; position < header->count(); ++position) {
                const int logical = header->logicalIndex(position);
                if (!header->isSectionHidden(logical)) {
                    ++visible;
                    lastVisible = logical;
                }
            }
            const int right = header->visualIndex(column) + 1 < header->count()
                                  ? header->logicalIndex(header->visualIndex(column) + 1)
                                  : -1;
            // A highlighted right neighbour draws a line at its own left edge, so the separator is
            // left out there. The last visible column keeps its separator, and a lone column has
            // none.
            if (visible >= 2 && column >= 0 &&
                (column == lastVisible || !header->shouldHighlightHeaderCellAtIndex(right))) {
                painter.save();
                painter.setPen(QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.5f), 1, Qt::SolidLine, Qt::FlatCap));
                const double x = frame.x() + frame.width() - 0.5;
                painter.drawLine(QPointF(x, frame.y() + 5), QPointF(x, frame.y() + frame.height() - 5));
                painter.restore();
            }
        }
    }
    drawInteriorWithFrame(painter, frame.adjusted(1, 1, -1, -1), header);
}

void TAVOTableHeaderCell::drawInteriorWithFrame(QPainter& painter, QRect frame,
                                                const TAVONSTableHeaderView* header) const
{
    if (!header || !header->model())
        return;
    const int column = header->columnForHeaderCell(this);
    if (column < 0)
        return;
    const QAbstractItemModel* model = header->model();
    const QVariant decoration = model->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    // A decoration takes the place of title and sort arrow alike.
    if (decoration.isValid()) {
        const QIcon icon = decoration.canConvert<QIcon>() ? decoration.value<QIcon>()
                                                          : QIcon(QPixmap::fromImage(decoration.value<QImage>()));
        icon.paint(&painter, frame, Qt::AlignCenter);
        return;
    }
    const QFont titleFont = font(header);
    const QFontMetricsF metrics(titleFont);
    m_fontHeight = metrics.tightBoundingRect(QStringLiteral("Xy")).height();
    const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QVariant alignmentValue = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    const Qt::Alignment alignment =
        alignmentValue.isValid() ? Qt::Alignment(alignmentValue.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    QRectF text = QRectF(frame).adjusted(2, 0, -3, 0);
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column) {
        QStyleOptionHeader option;
        option.initFrom(header);
        // The arrow's square is at most 12 points. For an interior frame at x 101, 78 wide and 22
        // high, right() is 178, so the arrow starts at x 164, 5 points down.
        const int size = std::min(frame.height(), 12);
        option.rect = QRect(frame.right() - size - 2, frame.top() + (frame.height() - size) / 2, size, size);
        // Ascending pairs with SortDown, as in QHeaderView's own drawing.
        option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                   : QStyleOptionHeader::SortUp;
        header->style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, &painter, header);
        // Continuing that example, the text starts at 103 and shrinks from 73 to 59 points, ending
        // 2 before the arrow.
        text.setWidth(std::min(option.rect.x() - 2 - text.x(), text.width()));
    }
    const double height = std::max(m_fontHeight, metrics.height());
    text.setHeight(height);
    text.moveTop(frame.y() + (frame.height() - height) / 2);
    painter.setFont(titleFont);
    painter.setPen(header->palette().color(header->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
    // toAlignedRect rounds outwards, so the box is never narrower than the width the title was
    // elided to.
    painter.drawText(text.toAlignedRect(), int(alignment | Qt::AlignVCenter),
                     metrics.elidedText(title, Qt::ElideRight, text.width()));
}
