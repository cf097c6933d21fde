/*
 * Paints one row from state it asks of the list at each drawing; it stores only its frame,
 * background colour, controls and two flags. display first has the controls redrawn if the
 * selection has changed, then drawRect layers background, selection, drop feedback, the outline
 * delegate's own drawing and the disclosure image. The separator is not part of that and needs its
 * own call. Since the row number is derived from the frame, the frame must be set before anything
 * that depends on the row.
 */
#include "views/QKTableRowView.h"

#include "views/TAVOListView.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOTableDrawing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace colors = TAVONSTableViewSelectionColorAdditions;

int QKTableRowView::row() const
{
    // A frame at (0, 40) of 200 by 20 asks the list for the row at (99, 49).
    return m_tableView ? m_tableView->rowAtPoint(m_frame.center()) : -1;
}

bool QKTableRowView::isSelected() const
{
    return m_tableView && m_tableView->isRowSelected(row());
}

void QKTableRowView::setControls(const QList<QWidget*>& controls)
{
    // The controls are not owned; one destroyed elsewhere turns null in its QPointer and is
    // skipped when redrawing.
    m_controls.clear();
    for (QWidget* control : controls)
        m_controls.append(control);
}

void QKTableRowView::redrawControls()
{
    for (const QPointer<QWidget>& control : std::as_const(m_controls))
        if (control)
            control->update();
}

void QKTableRowView::viewWillDraw()
{
    const bool selected = isSelected();
    // Without this test each drawing would ask all controls for yet another repaint.
    if (selected != m_wasSelectedInLastDraw)
        redrawControls();
    m_wasSelectedInLastDraw = selected;
}

void QKTableRowView::display(QPainter& painter)
{
    viewWillDraw();
    painter.save();
    painter.translate(m_frame.topLeft());
    drawRect(painter, bounds());
    painter.restore();
}

void QKTableRowView::setTargetForDropOperation(bool target)
{
    // Only the controls are asked to repaint here; the row itself shows the new state when it is
    // next displayed.
    m_targetForDropOperation = target;
    redrawControls();
}

bool QKTableRowView::selectionShouldDrawActive() const
{
    if (!m_tableView)
        return false;
    const QWidget* list = m_tableView->itemView();
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the list itself, hence the separate comparison.
    return list->window()->isActiveWindow() && focus && (focus == list || list->isAncestorOf(focus));
}

void QKTableRowView::drawRect(QPainter& painter, const QRect& dirty)
{
    drawBackgroundInRect(painter, dirty);
    if (isSelected())
        drawSelectionInRect(painter, dirty);
    if (m_targetForDropOperation)
        drawDraggingDestinationFeedbackInRect(painter, dirty);
    // Without a list the cast gives null as well, so such a row draws just its background and any
    // drop feedback call returns early.
    if (auto* outline = dynamic_cast<TAVOOutlineView*>(m_tableView))
        if (TAVOOutlineViewDelegate* delegate = outline->outlineDelegate())
            delegate->outlineViewPerformAdditionalDrawingForItem(outline, outline->itemAtRow(row()), bounds());
    // Comes last so that the selection fill does not cover the image.
    drawDisclosureTriangle(painter);
}

void QKTableRowView::drawSelectionInRect(QPainter& painter, const QRect&)
{
    if (!m_tableView)
        return;
    const bool active = selectionShouldDrawActive();
    const TAVOHighlightStyles style = m_tableView->highlightStyle();
    QRectF r(bounds());
    // The gap between rows stays unfilled at the bottom: a height of 24 with a spacing of 2 gives
    // 22. The inset style then narrows a width of 200 to 188.
    r.setHeight(r.height() - m_tableView->intercellSpacing().height());
    if (m_tableView->isInsetStyle())
        r.adjust(6, 0, -6, 0);
    const double radius = m_tableView->effectiveCornerRadius();
    QPainterPath fill;
    // If several bits are set, the first match wins, and without any the shape is a rectangle. The
    // outline below must test in the same order, or it would not fit the fill.
    if (style & TAVOHighlightStyle::Rectangle)
        fill.addRect(r);
    else if (style & TAVOHighlightStyle::HalfHeightSquircle)
        fill.addRoundedRect(r, r.height() * 0.5, r.height() * 0.5);
    else if (style & TAVOHighlightStyle::CornerRadiusSquircle)
        fill = TAVOSquirclePath(r, radius);
    else
        fill.addRect(r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (active) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setStops(colors::selectionGradient());
        if (!gradient.stops().isEmpty())
            painter.fillPath(fill, gradient);
    } else if (colors::selectionInactiveColor().isValid()) {
        painter.fillPath(fill, colors::selectionInactiveColor());
    }
    const QColor outline = active ? colors::selectionOutlineActiveColor() : colors::selectionOutlineInactiveColor();
    if (outline.isValid()) {
        painter.setPen(QPen(outline, 1.0));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, so half a pixel inwards keeps the line within the
        // fill. The radius shrinks too: a height of 22 gives 10.5, half of the inner 21.
        const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
        if (style & TAVOHighlightStyle::Rectangle)
            painter.drawRect(inner);
        else if (style & TAVOHighlightStyle::HalfHeightSquircle)
            painter.drawRoundedRect(inner, (r.height() - 1) * 0.5, (r.height() - 1) * 0.5);
        else if (style & TAVOHighlightStyle::CornerRadiusSquircle)
            painter.drawPath(TAVOSquirclePath(inner, radius));
        else
            painter.drawRect(inner);
    }
    painter.restore();
}

void QKTableRowView::drawBackgroundInRect(QPainter& painter, const QRect& dirty)
{
    const QList<QColor> alternating = m_tableView ? m_tableView->alternatingRowBackgroundColors() : QList<QColor>();
    // Row 3 takes the second colour, row 4 the first. Any number of colours other than two falls
    // back to the row's own background.
    if (m_tableView && m_tableView->usesAlternatingRowBackgroundColors() && alternating.size() == 2) {
        // A row view over no row takes the first colour.
        painter.fillRect(bounds(), alternating.at(std::max(0, row()) % 2));
        return;
    }
    painter.fillRect(dirty, m_backgroundColor);
}

void QKTableRowView::drawDisclosureTriangle(QPainter& painter)
{
    auto* outline = dynamic_cast<TAVOOutlineView*>(m_tableView);
    if (!outline)
        return;
    const int r = row();
    const QModelIndex item = outline->itemAtRow(r);
    if (!item.isValid())
        return;
    const QImage image = TAVOOutlineDisclosureImage(outline, item, painter.device() ? painter.device()->devicePixelRatioF() : 1.0,
                                                    [&] { return outline->isRowSelected(r) || m_targetForDropOperation; });
    if (image.isNull())
        return;
    // Size in logical units: 32 pixels at a ratio of 2 count as 16.
    const QSizeF size = image.deviceIndependentSize();
    // The cell's frame is in viewport coordinates, so the row's x is taken off.
    const double x = outline->frameOfOutlineCellAtRow(r).x() - m_frame.x();
    // Truncated to a whole unit: 16 in a height of 25 starts at 4, not 4.5.
    const double y = bounds().y() + std::trunc((bounds().height() - size.height()) * 0.5);
    painter.drawImage(QRectF(QPointF(x, y), size), image);
}

void QKTableRowView::drawSeparatorInRect(QPainter& painter, const QRect&)
{
    if (!m_tableView)
        return;
    painter.save();
    painter.setPen(QPen(m_tableView->gridColor(), 1));
    // A row of 200 by 24 gets its line at y = 23, from x = 7 to 193.
    const double y = bounds().height() - 1;
    painter.drawLine(QPointF(bounds().x() + 7, y), QPointF(bounds().width() - 7, y));
    painter.restore();
}
