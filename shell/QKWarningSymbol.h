#pragma once
// The caution symbol of alerts and the error window: an amber triangle with a dark exclamation mark,
// drawn as shapes, so that it is sharp at every size and pixel ratio (a style's bitmap is not).
#include <QImage>
#include <QRectF>

class QPainter;

// Draws the symbol into the square `rect` (logical coordinates of the painter).
void QKPaintWarningSymbol(QPainter& painter, const QRectF& rect);
// The symbol `side` logical pixels square, drawn for a device of the pixel ratio.
QImage QKWarningSymbolImage(int side, qreal devicePixelRatio = 1);
