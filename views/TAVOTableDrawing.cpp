/*
 * Paints what list views have in common: row backgrounds, grid, selection shapes, drop marks and
 * disclosure images. The view is reached through TAVOListView, whose row and column rectangles are
 * in viewport coordinates and so follow the scrolling. Functions that change the painter's pen,
 * brush or hints save and restore its state, so several can run in turn on one painter. A QRect's
 * bottom is its last pixel, which is why 1 is added where the next free y is meant.
 */
#include "views/TAVOTableDrawing.h"

#include "platform/core/Bundle.h"
#include "views/TAVOListView.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOOutlineViewDelegate.h"

#include <QAbstractItemView>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// One device pixel in the painter's user space.
double onePixel(const QPainter& painter)
{
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The length of the transformed x axis gives the scale, under rotation too. A device ratio of
    // 2 without further scaling gives 0.5; a scale of zero falls back to 1.
    const double m = std::hypot(painter.worldTransform().m11(), painter.worldTransform().m12()) * scale;
    return m > 0 ? 1.0 / m : 1.0;
}

// The rectangle around the rows, as wide as the viewport. An empty list gives a height of 0 at y
// 0, so what lies below counts as beyond the rows.
QRect listBounds(TAVOListView* view)
{
    const QAbstractItemView* v = view->itemView();
    const int rows = view->numberOfRows();
    const int top = rows > 0 ? view->rectOfRow(0).top() : 0;
    const int bottom = rows > 0 ? view->rectOfRow(rows - 1).bottom() + 1 : 0;
    return QRect(0, top, v->viewport()->width(), bottom - top);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// Loads a PNG once per name and keeps it while the program runs. A failed load is kept too, as a
// null image, and is not tried again. The table has no lock, so calls belong on one thread.
QImage TAVONamedImage(const QString& name)
{
    static QHash<QString, QImage> images;
    auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    const QImage image =
        QImage::fromData(platform::Bundle::main().dataForResource(name, QStringLiteral("png"), QStringLiteral("images")));
    images.insert(name, image);
    return image;
}

QImage TAVODisclosureImage(bool expanded, bool highlighted, qreal pixelRatio)
{
    const qreal ratio = std::max<qreal>(1, pixelRatio);
    // Ten units square, so a ratio of 2 gives 20 by 20 pixels; ratios under 1 count as 1. Because
    // the image knows its ratio before the painter opens, the triangle's corners can be given in
    // units: pointing down when expanded, right when collapsed.
    QImage image(QSize(10, 10) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainterPath triangle;
    if (expanded) {
        triangle.moveTo(1, 2);
        triangle.lineTo(10, 2);
        triangle.lineTo(5.5, 9);
    } else {
        triangle.moveTo(2, 1);
        triangle.lineTo(2, 10);
        triangle.lineTo(9, 5.5);
    }
    triangle.closeSubpath();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, highlighted ? QColor(255, 255, 255) : QColor(110, 110, 110));
    return image;
}

// A null image tells drawRow to draw no mark, as for an item without children. A delegate's image
// is returned as it is, even a null one. The highlighted callback runs only when the standard
// triangle is needed.
QImage TAVOOutlineDisclosureImage(TAVOOutlineView* outline, const QModelIndex& item, qreal pixelRatio,
                                  const std::function<bool()>& highlighted)
{
    if (!outline->isExpandable(item))
        return QImage();
    const bool expanded = outline->isExpanded(item);
    if (TAVOOutlineViewDelegate* delegate = outline->outlineDelegate()) {
        const std::optional<QImage> hook = expanded ? delegate->outlineViewExpandedIndicatorForItem(outline, item)
                                                    : delegate->outlineViewCollapsedIndicatorForItem(outline, item);
        if (hook)
            return *hook;
    }
    return TAVODisclosureImage(expanded, highlighted(), pixelRatio);
}

// Turns down rectangles far out of proportion to the bounds. For bounds of 400 by 300 at 0, 0 it
// accepts an x or y down to -1000 and a size up to 2400 by 2300.
bool TAVOCanDrawRect(const QRect& bounds, const QRect& rect)
{
    return !(rect.y() < bounds.y() - 1000 || rect.x() < bounds.x() - 1000 || rect.width() > bounds.width() + 2000 ||
             rect.height() > bounds.height() + 2000);
}

void TAVODrawTableGrid(TAVOListView* view, QPainter& painter, const QRect& rect)
{
    const double p = onePixel(painter);
    painter.save();
    painter.setPen(QPen(view->gridColor(), p));
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF r(rect);
    const quint64 mask = view->gridStyleMask();
    // Either mask can ask for the vertical lines, while the horizontal ones further down depend on
    // the plain mask and are left out in the inset style.
    if ((mask | view->insetGridStyleMask()) & TAVOGridSolidVertical) {
        // A rectangle that touches fewer than two columns gets no vertical line.
        const QList<int> columns = view->columnsInRect(rect);
        if (columns.size() >= 2) {
            double limit = view->itemView()->viewport()->width();
            if (view->insetGridStyleMask() != 0)
                limit -= 14;
            for (int column : columns) {
                const QRect c = view->rectOfColumn(column);
                const double right = c.x() + c.width();
                // The first column past the limit ends the loop, which counts on the columns
                // coming from left to right.
                if (right > limit)
                    break;
                // One device pixel back from the edge, so the line lies inside its own column and
                // not on the next one.
                painter.drawLine(QPointF(right - p, r.top()), QPointF(right - p, r.bottom() + 1));
            }
        }
    }
    if ((mask & TAVOGridSolidHorizontal) && !view->isInsetStyle()) {
        const int rows = view->numberOfRows();
        // With a step of 0 the loops above and below the rows would not end, hence their step > 0
        // tests.
        const double step = view->bandHeight();
        const double firstTop = rows > 0 ? view->rectOfRow(0).top() : 0;
        // Above the first row.
        if (r.top() < firstTop)
            for (double y = firstTop - p; y >= std::trunc(r.top()) && step > 0; y -= step)
                painter.drawLine(QPointF(r.left(), y), QPointF(r.right() + 1, y));
        const QList<int> inRect = view->rowsInRect(rect);
        for (int row : inRect) {
            const QRect band = view->rectOfRow(row);
            // The line is on the last pixel above the row, so it belongs to the row before and is
            // not covered by this one.
            painter.drawLine(QPointF(band.left(), band.top() - p), QPointF(band.right() + 1, band.top() - p));
        }
        // Below the rows the lines go on from the last row in the rectangle, from the list's last
        // row if the rectangle misses the rows, or from a made-up row ending at y 0 if the list is
        // empty. With the last row ending at y 59, a step of 20 and p of 1, they fall at 59, 79,
        // 99 and so on.
        double referenceTop, referenceBottom;
        if (!inRect.isEmpty()) {
            const QRect band = view->rectOfRow(inRect.last());
            referenceTop = band.top();
            referenceBottom = band.bottom() + 1;
        } else if (rows > 0) {
            const QRect band = view->rectOfRow(rows - 1);
            referenceTop = band.top();
            referenceBottom = band.bottom() + 1;
        } else {
            referenceTop = firstTop - view->bandHeight();
            referenceBottom = firstTop;
        }
        const double bottom = r.bottom() + 1;
        if (bottom > referenceTop && step > 0)
            for (double y = referenceBottom - p; y < std::trunc(bottom); y += step)
                painter.drawLine(QPointF(r.left(), y), QPointF(r.right() + 1, y));
    }
    painter.restore();
}

// Returns the area really painted, which in the inset style with alternating colours can be wider
// than the clip passed in. With fewer than two colours, or alternation turned off, the base colour
// fills the clip.
QRect TAVODrawRowBackgrounds(TAVOListView* view, QPainter& painter, QRect clip)
{
    const QAbstractItemView* v = view->itemView();
    const QColor background = v->palette().color(QPalette::Base);
    const QList<QColor> colors = view->alternatingRowBackgroundColors();
    if (!view->usesAlternatingRowBackgroundColors() || colors.size() < 2) {
        painter.fillRect(clip, background);
        return clip;
    }
    const bool inset = view->isInsetStyle();
    if (inset) {
        // Inset bands have rounded ends, so a clip over part of a row is widened to the full
        // viewport; otherwise the corners would be drawn at the clip's edges.
        clip.setLeft(0);
        clip.setWidth(v->viewport()->width());
        painter.fillRect(clip, background);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, inset);
    auto band = [&](int index, const QRect& rect) {
        // In C++ -1 % 2 is -1, not 1. Testing for 0 gives odd negative indexes the second colour,
        // so the pattern runs on unbroken above row 0.
        const QColor& color = colors.at(index % 2 == 0 ? 0 : 1);
        if (inset)
            painter.fillPath(TAVOSquirclePath(QRectF(rect).adjusted(6, 0, -6, -1), 4), color);
        else
            painter.fillRect(rect, color);
    };
    // At least 1, or the loop that fills the space below the rows would not end.
    const int step = std::max(1, view->bandHeight());
    const int rows = view->numberOfRows();
    const int firstTop = rows > 0 ? view->rectOfRow(0).top() : 0;
    // Bands above the first row.
    for (int i = -1, y = firstTop - step; clip.top() < firstTop; --i, y -= step) {
        // With row 0 at y 40, a step of 20 and the clip's top at 5, band -1 is drawn at 20 and
        // band -2 at 0, which reaches past the top and ends the loop.
        band(i, QRect(clip.x(), y, clip.width(), step));
        if (y <= clip.top())
            break;
    }
    // Starting values for a clip that holds no rows: the bands then begin right after the last
    // row. If the clip holds rows, they are replaced below by the place after the last of these.
    int next = rows;
    int y = rows > 0 ? view->rectOfRow(rows - 1).bottom() + 1 : firstTop;
    const QList<int> inClip = view->rowsInRect(clip);
    for (int row : inClip) {
        const QRect r = view->rectOfRow(row);
        band(row, QRect(clip.x(), r.y(), clip.width(), r.height()));
    }
    if (!inClip.isEmpty()) {
        next = inClip.last() + 1;
        y = view->rectOfRow(inClip.last()).bottom() + 1;
    }
    // The count runs on from the rows, so after five rows band 5 takes the second colour. The test
    // against rows keeps these filler bands off numbers that belong to real rows.
    for (; y <= clip.bottom(); y += step, ++next)
        if (next >= rows)
            band(next, QRect(clip.x(), y, clip.width(), step));
    painter.restore();
    return clip;
}

// Draws the grid where the clip reaches past the rows. With the rows ending at y 59 and the clip
// at y 99, the part below starts at 60 and is 40 high.
void TAVODrawGridBeyondRows(TAVOListView* view, QPainter& painter, const QRect& clip)
{
    const QRect bounds = listBounds(view);
    if (clip.top() < bounds.top())
        TAVODrawTableGrid(view, painter, QRect(clip.x(), clip.y(), clip.width(), bounds.top() - clip.y()));
    else if (clip.bottom() + 1 > bounds.bottom() + 1)
        TAVODrawTableGrid(view, painter,
                          QRect(clip.x(), bounds.bottom() + 1, clip.width(), clip.bottom() - bounds.bottom()));
}

QPainterPath TAVOSquirclePath(const QRectF& rect, double radius)
{
    // Continuous corners: each corner starts 1.28 radii before the edge's end and bends with cubic
    // curves whose handles stay on the edges, so the curvature grows smoothly from the straight part.
    QPainterPath path;
    // The radius is held to half of each side, so 10 in a rectangle of 100 by 10 becomes 5. A
    // radius of 0 or an empty rectangle gives a plain rectangle.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // The corner's length needs a limit of its own, so that two corners on a short side meet in
    // the middle and do not overlap. A radius of 4 gives 5.12 where there is room; a radius of 5
    // at a height of 10 gives 5, not 6.4.
    const double e = std::min(r * 1.28, std::min(rect.width(), rect.height()) / 2);
    const double k = e * 0.64;
    const double l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    path.moveTo(l + e, t);
    path.lineTo(ri - e, t);
    path.cubicTo(ri - e + k, t, ri, t + e - k, ri, t + e);
    path.lineTo(ri, b - e);
    path.cubicTo(ri, b - e + k, ri - e + k, b, ri - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + e - k, b, l, b - e + k, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + e - k, l + e - k, t, l + e, t);
    path.closeSubpath();
    return path;
}

// If several of these styles are set, the first match wins: rectangle, then half height, then
// corner radius. With none of them the shape is a rectangle as well.
QPainterPath TAVOSelectionShape(TAVOHighlightStyles style, const QRectF& rect, double cornerRadius)
{
    if (style & TAVOHighlightStyle::Rectangle) {
        QPainterPath path;
        path.addRect(rect);
        return path;
    }
    if (style & TAVOHighlightStyle::HalfHeightSquircle)
        return TAVOSquirclePath(rect, rect.height() / 2);
    if (style & TAVOHighlightStyle::CornerRadiusSquircle)
        return TAVOSquirclePath(rect, cornerRadius);
    QPainterPath path;
    path.addRect(rect);
    return path;
}

void TAVODrawSelectionInRect(QPainter& painter, const QWidget* view, TAVOHighlightStyles style, const QRectF& s,
                             double cornerRadius, const QImage& image, bool clipImageToShape)
{
    namespace colors = TAVONSTableViewSelectionColorAdditions;
    const QPainterPath shape = TAVOSelectionShape(style, s, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A custom image stands in for both fill and outline. It is stretched over s and cut to the
    // shape only if the caller asks for it, which highlightRows does not.
    if (!image.isNull()) {
        if (clipImageToShape)
            painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(s, image);
        painter.restore();
        return;
    }
    // An active selection gets a gradient from top to bottom, another one a flat colour. Missing
    // stops or an invalid colour leave out the fill, but the outline can still be drawn.
    if (colors::selectionShouldDrawActive(view)) {
        const QGradientStops stops = colors::selectionGradient();
        if (!stops.isEmpty()) {
            QLinearGradient gradient(s.topLeft(), s.bottomLeft());
            gradient.setStops(stops);
            painter.fillPath(shape, gradient);
        }
    } else if (colors::selectionColor(view).isValid()) {
        painter.fillPath(shape, colors::selectionColor(view));
    }
    const QColor outline = colors::selectionOutlineColor(view);
    if (outline.isValid()) {
        // A pen 1 wide lies half on each side of its path, so the path moves in by 0.5 to keep the
        // line within s. That makes the shape 1 lower, and at a height of 20 the half-height
        // radius becomes 9.5.
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        if (style & TAVOHighlightStyle::Rectangle)
            painter.drawRect(s.adjusted(0.5, 0.5, -0.5, -0.5));
        else if (style & TAVOHighlightStyle::HalfHeightSquircle)
            painter.drawPath(TAVOSquirclePath(s.adjusted(0.5, 0.5, -0.5, -0.5), (s.height() - 1) / 2));
        else if (style & TAVOHighlightStyle::CornerRadiusSquircle)
            painter.drawPath(TAVOSquirclePath(s.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius));
        else
            painter.drawRect(s.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

// Marks a drop onto one row. A negative row stands for the whole list and frames the viewport, and
// a row past the end draws nothing.
void TAVODrawDropOnRow(TAVOListView* view, QPainter& painter, int row, const QColor& fill, const QColor& outline,
                       bool hasCustomImage)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    if (row < 0) {
        painter.setPen(QPen(withAlpha(outline, 0.9), 2));
        painter.drawRect(QRectF(view->itemView()->viewport()->rect()).adjusted(1, 1, -1, -1));
    } else if (row < view->numberOfRows()) {
        QRectF r = view->rectOfRow(row);
        // Moving in by 1 makes room for the outer half of the pen, which is 2 wide. With a custom
        // highlight image the mark keeps the row's full rectangle.
        if (!hasCustomImage)
            r = r.adjusted(1, 1, -1, -2);
        const bool selected = view->isRowSelected(row);
        const QPainterPath shape = TAVOSquirclePath(r, 4);
        // A selected row gets no tint, just the outline at full strength; other rows get a 15
        // percent fill and a 90 percent outline.
        if (!selected)
            painter.fillPath(shape, withAlpha(fill, 0.15));
        painter.setPen(QPen(selected ? outline : withAlpha(outline, 0.9), 2));
        painter.drawPath(shape);
    }
    painter.restore();
}

// Marks a drop into the gap between two rows. upper -1 with lower 0 means before the first row,
// and the last row with the row count means after the last; a lower beyond the count draws
// nothing.
void TAVODrawDropBetweenRows(TAVOListView* view, QPainter& painter, int upper, int lower, double offset,
                             const QColor& outline, bool fillCircle)
{
    const int rows = view->numberOfRows();
    QRectF line;
    double y;
    // This case also serves an empty list, where lower 0 equals the row count: the line goes to
    // the top of the viewport.
    if (upper < 0 && lower == 0) {
        line = QRectF(view->itemView()->viewport()->rect()).adjusted(1, 1, -1, -1);
        y = line.top();
    } else if (upper >= 0 && upper < lower && lower < rows) {
        line = QRectF(view->rectOfRow(lower)).adjusted(1, 0, -1, 0);
        y = line.top();
    } else if (upper == rows - 1 && lower == rows && rows > 0) {
        line = QRectF(view->rectOfRow(upper)).adjusted(1, 1, -1, -1);
        y = line.bottom();
    } else {
        return;
    }
    // The offset moves the line's start and leaves its end in place. The circle ends where the
    // line begins: with line.x() at 1 and an offset of 20, it runs from x 15 to 21, centred on the
    // line's y.
    const double x0 = line.x() + offset, x1 = line.x() + line.width();
    const QRectF circle(x0 - 6, y - 3, 6, 6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The white pass is 4 wide and the coloured one over it 2 wide, which leaves a white rim of 1
    // on both sides, so the mark stands out against a row's background.
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(fillCircle ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    painter.drawLine(QPointF(x0, y), QPointF(x1, y));
    painter.drawEllipse(circle);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(x0, y), QPointF(x1, y));
    painter.drawEllipse(circle);
    painter.restore();
}
