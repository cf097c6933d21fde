#include "controls/QKNSBezierPathAdditions.h"

#include "platform/graphics/GraphicsContext.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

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

namespace {

bool rounds(qint32 style, qint32 sideA, qint32 sideB)
{
    return (style & sideA) && (style & sideB);
}

} // namespace

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float cornerRadius)
{
    return bezierPathWithRoundedRect(rect, cornerRadius, AllCorners);
}

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, float cornerRadius, qint32 roundingStyle)
{
    if (roundingStyle & AllCorners)
        roundingStyle = MinXSide | MaxXSide | MaxYSide | MinYSide;
    const QRectF r = rect.normalized();
    const double half = std::min(r.width(), r.height()) / 2;
    // Single precision, as the radius is given; a rectangle with no area limits it to 0.
    const float radius = std::max(0.0f, half > cornerRadius ? cornerRadius : float(half));
    // Corner centres in single precision too. QRectF's top() is the minimum y.
    const float minX = float(r.left() + radius), maxX = float(r.right() - radius);
    const float minY = float(r.top() + radius), maxY = float(r.bottom() - radius);

    QPainterPath path;
    if (rounds(roundingStyle, MinXSide, MinYSide)) {
        path.moveTo(r.left(), minY);
        appendQuarterArc(path, QPointF(minX, minY), radius, 180);
    } else {
        path.moveTo(r.left(), r.top());
    }
    if (rounds(roundingStyle, MaxXSide, MinYSide))
        appendQuarterArc(path, QPointF(maxX, minY), radius, 270);
    else
        path.lineTo(r.right(), r.top());
    if (rounds(roundingStyle, MaxXSide, MaxYSide))
        appendQuarterArc(path, QPointF(maxX, maxY), radius, 0);
    else
        path.lineTo(r.right(), r.bottom());
    if (rounds(roundingStyle, MinXSide, MaxYSide))
        appendQuarterArc(path, QPointF(minX, maxY), radius, 90);
    else
        path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath bezierPathWithSquircle(const QRectF& rect, double cornerRadius)
{
    return bezierPathWithSquircle(rect, cornerRadius, AllCorners);
}

// The corner factors are fixed values, each used exactly as given: they differ from corner to corner in
// their last digits.
QPainterPath bezierPathWithSquircle(const QRectF& rect, double cornerRadius, qint32 roundingStyle)
{
    const QRectF b = rect.normalized();
    const double x0 = b.left(), x1 = b.right(), y0 = b.top(), y1 = b.bottom();
    const double r = std::min(cornerRadius, std::min(b.width(), b.height()) / 2 / 1.52866483);
    const bool all = roundingStyle & AllCorners;
    const auto corner = [&](qint32 sideA, qint32 sideB) { return all || rounds(roundingStyle, sideA, sideB); };
    QPainterPath path;
    path.moveTo(x0 + 1.52866483 * r, y1);
    if (corner(MaxXSide, MaxYSide)) {
        path.lineTo(x1 - 1.52866471 * r, y1);
        path.cubicTo(x1 - 1.08849323 * r, y1, x1 - 0.86840689 * r, y1, x1 - 0.66993427 * r, y1 - 0.065496 * r);
        path.lineTo(x1 - 0.63149399 * r, y1 - 0.074911 * r);
        path.cubicTo(x1 - 0.37282392 * r, y1 - 0.16905899 * r, x1 - 0.16906013 * r, y1 - 0.37282401 * r,
                     x1 - 0.07491176 * r, y1 - 0.63149399 * r);
        path.cubicTo(x1, y1 - 0.86840701 * r, x1, y1 - 1.08849299 * r, x1, y1 - 1.52866483 * r);
    } else {
        path.lineTo(x1, y1);
    }
    if (corner(MaxXSide, MinYSide)) {
        path.lineTo(x1, y0 + 1.52866471 * r);
        path.cubicTo(x1, y0 + 1.08849323 * r, x1, y0 + 0.86840689 * r, x1 - 0.06549569 * r, y0 + 0.66993493 * r);
        path.lineTo(x1 - 0.07491111 * r, y0 + 0.63149399 * r);
        path.cubicTo(x1 - 0.16905883 * r, y0 + 0.37282392 * r, x1 - 0.37282392 * r, y0 + 0.16905883 * r,
                     x1 - 0.63149399 * r, y0 + 0.07491111 * r);
        path.cubicTo(x1 - 0.86840689 * r, y0, x1 - 1.08849323 * r, y0, x1 - 1.52866471 * r, y0);
    } else {
        path.lineTo(x1, y0);
    }
    if (corner(MinXSide, MinYSide)) {
        path.lineTo(x0 + 1.52866483 * r, y0);
        path.cubicTo(x0 + 1.08849299 * r, y0, x0 + 0.86840701 * r, y0, x0 + 0.66993397 * r, y0 + 0.06549569 * r);
        path.lineTo(x0 + 0.63149399 * r, y0 + 0.07491111 * r);
        path.cubicTo(x0 + 0.37282401 * r, y0 + 0.16905883 * r, x0 + 0.16906001 * r, y0 + 0.37282392 * r,
                     x0 + 0.074911 * r, y0 + 0.63149399 * r);
        path.cubicTo(x0, y0 + 0.86840689 * r, x0, y0 + 1.08849323 * r, x0, y0 + 1.52866471 * r);
    } else {
        path.lineTo(x0, y0);
    }
    if (corner(MinXSide, MaxYSide)) {
        path.lineTo(x0, y1 - 1.52866483 * r);
        path.cubicTo(x0, y1 - 1.08849299 * r, x0, y1 - 0.86840701 * r, x0 + 0.065496 * r, y1 - 0.66993397 * r);
        path.lineTo(x0 + 0.074911 * r, y1 - 0.63149399 * r);
        path.cubicTo(x0 + 0.16906001 * r, y1 - 0.37282401 * r, x0 + 0.37282401 * r, y1 - 0.16906001 * r,
                     x0 + 0.63149399 * r, y1 - 0.074911 * r);
        path.cubicTo(x0 + 0.86840701 * r, y1, x0 + 1.08849299 * r, y1, x0 + 1.52866483 * r, y1);
    } else {
        path.lineTo(x0, y1);
    }
    path.closeSubpath();
    return path;
}

namespace {

QPainter* currentPainter()
{
    const std::shared_ptr<platform::GraphicsContext> context = platform::GraphicsContext::currentContext();
    return context ? context->painter() : nullptr;
}

} // namespace

void fillWithCGImage(const QPainterPath& path, const QImage& image, QPainter::CompositionMode operation, double scale,
                     double fraction)
{
    QPainter* painter = currentPainter();
    if (!painter || image.isNull() || !(scale > 0))
        return;
    // Tiles are measured in the image's pixels here, whatever density it claims.
    QImage tile = image;
    tile.setDevicePixelRatio(1);
    QBrush brush(tile);
    // The user space runs y upwards: the tile is turned so that its top row lies at its maximum y.
    brush.setTransform(QTransform::fromScale(scale, -scale));
    painter->save();
    painter->setCompositionMode(operation);
    painter->setOpacity(std::clamp(fraction, 0.0, 1.0));
    // Scaled pixels stay sharp, so neighbouring tiles meet without a blended seam.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->fillPath(path, brush);
    painter->restore();
}

void fillWithCGImage(const QPainterPath& path, const QImage& image, QPainter::CompositionMode operation, double fraction)
{
    QPainter* painter = currentPainter();
    if (!painter)
        return;
    // The length a 1 × 1 size takes on the device.
    const double deviceScale = std::abs(painter->deviceTransform().map(QLineF(0, 0, 1, 0)).dx());
    fillWithCGImage(path, image, operation, deviceScale > 0 ? 1 / deviceScale : 1, fraction);
}

void fillWithImageRep(const QPainterPath& path, const QImage& representation, QPainter::CompositionMode operation,
                      double fraction)
{
    const double ratio = representation.devicePixelRatio();
    fillWithCGImage(path, representation, operation, ratio > 0 ? 1 / ratio : 1, fraction);
}

} // namespace QKNSBezierPathAdditions
