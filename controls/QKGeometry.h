#pragma once
// Plain rectangle functions of the kit's drawing code. Rectangles are origin and size in points; nothing
// is rounded.
#include <QRectF>

// The rectangle at (0, 0) with that size.
QRectF QKRectFromSize(double width, double height);

// The rectangle with its origin kept and its size multiplied by the smaller of container width / width
// and container height / height: enlarged as well as shrunk, never moved. A side of length 0 stays 0
// and leaves the choice of scale to the other side; a rectangle with no length on either side is
// answered unchanged.
QRectF QKRectScaledToFitRect(const QRectF& rect, const QRectF& container);

// A rectangle of the first one's size with the container's centre: origin = container origin + half the
// difference of the sizes, so a larger rectangle overhangs both sides equally.
QRectF QKCenterRectInRect(const QRectF& rect, const QRectF& container);
