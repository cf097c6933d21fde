#include "controls/QKNSBezierPathAdditions.h"

#include <algorithm>

namespace QKNSBezierPathAdditions {

namespace {

// A quarter arc around `centre` from `startAngle` on, counter-clockwise with y upwards (angles in
// degrees), joined to the path's current point by a straight edge. Qt measures angles with y
// downwards, hence the negated angles.
void appendQuarterArc(QPainterPath& path, const QPointF& centre, double radius, double startAngle)
{
    if (!(radius > 0)) {
        // Qt draws no arc of an empty box; the corner is then one point of the outline.
        path.lineTo(centre);
        return;
    }
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startAngle, -90);
}

} // namespace

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float cornerRadius)
{
    const QRectF r = rect.normalized();
    const double half = std::min(r.width(), r.height()) / 2;
    // Single precision, as the radius is given; a rectangle with no area limits it to 0.
    const float radius = std::max(0.0f, half > cornerRadius ? cornerRadius : float(half));
    // Corner centres in single precision too. QRectF's top() is the minimum y.
    const float minX = float(r.left() + radius), maxX = float(r.right() - radius);
    const float minY = float(r.top() + radius), maxY = float(r.bottom() - radius);

    QPainterPath path;
    path.moveTo(r.left(), minY);
    appendQuarterArc(path, QPointF(minX, minY), radius, 180);
    appendQuarterArc(path, QPointF(maxX, minY), radius, 270);
    appendQuarterArc(path, QPointF(maxX, maxY), radius, 0);
    appendQuarterArc(path, QPointF(minX, maxY), radius, 90);
    path.closeSubpath();
    return path;
}

} // namespace QKNSBezierPathAdditions
