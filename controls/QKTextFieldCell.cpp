/*
 * Computes where a text field's cell puts its text, editor and focus ring, and fills the strip
 * behind edited text. The geometry methods take table mode as an argument rather than calling
 * isInTableMode(). In table mode editingFrame() goes through titleRectForBounds(), so editor and
 * text coincide.
 */
#include "controls/QKTextFieldCell.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

bool QKTextFieldCell::isInTableMode(const QWidget* view) const
{
    if (m_viewMode == ViewModeTable)
        return true;
    if (m_viewMode != ViewModeAutomatic)
        return false;
    // The walk starts at the parent, so a view that is itself a list does not count.
    for (const QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(ancestor))
            return true;
    return false;
}

QRectF QKTextFieldCell::titleRectForBounds(const QRectF& bounds, const QRectF& platformTitleRect, double cellHeight,
                                           bool tableMode) const
{
    if (!tableMode && !m_centerVertically)
        return platformTitleRect;
    QRectF rect = platformTitleRect;
    // Bounds at y 0 and 25 high, a cell height of 16 and an adjustment of 1 give ceil(4.5) - 1 =
    // 4.
    const double y = bounds.y() + std::ceil((bounds.height() - cellHeight) * 0.5) - double(m_baselineAdjustment);
    rect.setY(y);
    // setY() kept the bottom edge and so changed the height, which is why the height is set last.
    rect.setHeight(std::min(bounds.y() + bounds.height() - y, cellHeight));
    return rect;
}

QRectF QKTextFieldCell::editingFrame(const QRectF& frame, const QRectF& platformTitleRect, double cellHeight,
                                     bool tableMode) const
{
    if (tableMode)
        return titleRectForBounds(frame, platformTitleRect, cellHeight, true);
    return frame.translated(0, -double(m_baselineAdjustment));
}

QRectF QKTextFieldCell::focusRingFrame(const QRectF& frame, bool tableMode)
{
    return tableMode ? QRectF(frame.x() - 1, frame.y() - 2, frame.width() + 2, frame.height() + 3) : frame;
}

void QKTextFieldCell::drawEditBackground(QPainter& painter, const QRectF& titleRect, double viewHeight,
                                         const QPalette& palette) const
{
    painter.fillRect(QRectF(titleRect.x(), 0, titleRect.width(), viewHeight), palette.color(QPalette::Base));
}
