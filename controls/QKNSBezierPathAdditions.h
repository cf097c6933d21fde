#pragma once
// Outlines built as paths in the rectangle's own coordinates; nothing is drawn.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace QKNSBezierPathAdditions {

// A closed rectangle with four quarter-circle corners of the radius, limited to half the shorter side
// (so half the height of a wide rectangle gives a capsule). Measured with y upwards, the outline starts
// at (minimum x, minimum y + radius) and runs counter-clockwise. A negative radius counts as 0.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float cornerRadius);

// Rounding style bits: a corner is rounded when the bits of both its sides are set; AllCorners rounds
// every corner whatever the other bits say. The sides are named with y upwards (QRectF's top() is the
// minimum y).
enum RoundingStyle : qint32 {
    AllCorners = 1,
    MinXSide = 2,
    MaxXSide = 4,
    MaxYSide = 8,
    MinYSide = 16,
};

// The rounded rectangle with only the corners the style selects rounded; the others are square. The
// outline starts at the minimum-x, minimum-y corner (or its arc) and runs counter-clockwise with y
// upwards. AllCorners answers bezierPathWithRoundedRect itself.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float cornerRadius, qint32 roundingStyle);

// A rectangle with continuous-curvature ("squircle") corners of the radius, limited so that each corner
// takes at most half the shorter side (r = min(radius, shorter side / 2 / 1.52866483)). With y upwards the
// outline starts on the maximum-y edge, 1.52866483 r from the minimum-x corner, and runs clockwise.
QPainterPath bezierPathWithSquircle(const QRectF& rect, double cornerRadius);
// The same with only the selected corners curved, the others square; AllCorners answers the full one.
QPainterPath bezierPathWithSquircle(const QRectF& rect, double cornerRadius, qint32 roundingStyle);

// --- Image fills: they draw into the calling thread's current graphics context (y upwards) and leave its
// state as it was; nothing without a current context or with a null image. ---------------------------

// Fills the path's interior with the image tiled from the origin, standing upright, each tile the
// image's pixel size times `scale` in points, with that compositing and opacity (0 to 1). Scaled pixels
// are not smoothed.
void fillWithCGImage(const QPainterPath& path, const QImage& image, QPainter::CompositionMode operation, double scale,
                     double fraction);
// The same with one image pixel per device pixel.
void fillWithCGImage(const QPainterPath& path, const QImage& image, QPainter::CompositionMode operation, double fraction);
// The same with each tile the representation's size in points (its pixels over its device pixel ratio).
void fillWithImageRep(const QPainterPath& path, const QImage& representation, QPainter::CompositionMode operation,
                      double fraction);

} // namespace QKNSBezierPathAdditions
