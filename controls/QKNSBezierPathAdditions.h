#pragma once
// Outlines built as paths in the rectangle's own coordinates; nothing is drawn.
#include <QPainterPath>
#include <QRectF>

namespace QKNSBezierPathAdditions {

// A closed rectangle with four quarter-circle corners of the radius, limited to half the shorter side
// (so half the height of a wide rectangle gives a capsule). Measured with y upwards, the outline starts
// at (minimum x, minimum y + radius) and runs counter-clockwise. A negative radius counts as 0.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float cornerRadius);

} // namespace QKNSBezierPathAdditions
