/*
 * Paints the symbol as vector shapes at fractions of a square, either with a caller's painter or
 * into a fresh transparent image that runs through the same painting code.
 */
#include "shell/QKWarningSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

void QKPaintWarningSymbol(QPainter& painter, const QRectF& rect)
{
    // The largest centred square is used: a 40 by 20 rectangle gives side 20 and shifts the origin
    // 10 to the right, so at(0.5, 0.08) lies at (20, 1.6).
    const qreal side = std::min(rect.width(), rect.height());
    const QPointF origin = rect.topLeft() + QPointF((rect.width() - side) / 2, (rect.height() - side) / 2);
    const auto at = [&](qreal x, qreal y) { return origin + QPointF(x * side, y * side); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(at(0.5, 0.08));
    triangle.lineTo(at(0.95, 0.88));
    triangle.lineTo(at(0.05, 0.88));
    triangle.closeSubpath();
    // A wide pen with round joins rounds the corners; the darker rim keeps the edge on light grounds.
    painter.setPen(QPen(QColor(0xc7, 0x8a, 0x00), side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle);
    painter.setPen(QPen(QColor(0xfb, 0xc0, 0x2d), side * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xfb, 0xc0, 0x2d));
    painter.drawPath(triangle);

    const QColor mark(0x33, 0x26, 0x00);
    painter.setPen(QPen(mark, side * 0.095, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(at(0.5, 0.36), at(0.5, 0.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    painter.drawEllipse(at(0.5, 0.74), side * 0.055, side * 0.055);
    painter.restore();
}

QImage QKWarningSymbolImage(int side, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounded up so that a fractional size is not cut off: side 15 at ratio 1.5 needs 22.5 pixels
    // and gets 23.
    const int pixels = int(std::ceil(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Must be set before the painter is opened, so that the painting below works in logical units.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    QKPaintWarningSymbol(painter, QRectF(0, 0, side, side));
    return image;
}
