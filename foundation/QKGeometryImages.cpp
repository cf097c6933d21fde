// The image-drawing half of the kit's geometry functions: three-part images, colourising and tinting,
// nine-part resizing and layered images, all drawn in the y-up user space of the current context.
#include "foundation/QKGeometry.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "platform/graphics/GraphicsContext.h"

#include <cmath>

namespace {

using platform::GraphicsContext;

// Pixels divided by the device pixel ratio: a bitmap of 64 × 32 pixels at ratio 2 measures 32 × 16
// points. Layout here is done in these points, and drawPiece turns them back into pixels.
QSizeF pointSize(const QImage& image)
{
    return image.deviceIndependentSize();
}

// Draws the part `source` (points of the image, y-up from its lower left) into `destination` of the
// painter's y-up space, upright.
void drawPiece(QPainter* painter, const QRectF& destination, const QImage& image, const QRectF& source,
               QPainter::CompositionMode operation, double fraction)
{
    // isEmpty also holds for a negative width or height, so callers may pass pieces that have
    // collapsed, such as the middle of a three-part image narrower than its two caps.
    if (destination.isEmpty() || source.isEmpty())
        return;
    const double ratio = image.devicePixelRatio();
    const double height = pointSize(image).height();
    // Pixel rows count from the top while `source` counts from the bottom, so y is turned over. In
    // an image 20 points high at ratio 2, a source at y 0 with height 5 starts at pixel row (20 −
    // 0 − 5) × 2 = 30 and is 10 rows high.
    const QRectF pixels(source.x() * ratio, (height - source.y() - source.height()) * ratio, source.width() * ratio,
                        source.height() * ratio);
    painter->save();
    // QRectF::bottom() is y + height, which is the upper edge in a y-up space. With the origin
    // moved there and y flipped, drawImage runs downwards from the top of the destination and the
    // image stands upright. The order matters: the translation is still in y-up units.
    painter->translate(destination.left(), destination.bottom());
    painter->scale(1, -1);
    painter->setCompositionMode(operation);
    // Replaces the painter's opacity instead of multiplying it; restore() brings back the former
    // value along with the transform and the mode.
    painter->setOpacity(fraction);
    painter->drawImage(QRectF(0, 0, destination.width(), destination.height()), image, pixels);
    painter->restore();
}

// Draws the image at its natural size in points, with its lower left corner at `at`.
void drawWhole(QPainter* painter, const QImage& image, const QPointF& at, QPainter::CompositionMode operation,
               double fraction = 1.0)
{
    const QSizeF size = pointSize(image);
    drawPiece(painter, QRectF(at, size), image, QRectF(QPointF(0, 0), size), operation, fraction);
}

// Fills the rectangle as the platform's plain rectangle fill does: the colour replaces what was there.
void fillRect(QPainter* painter, const QRectF& rect, const QColor& color,
              QPainter::CompositionMode operation = QPainter::CompositionMode_Source)
{
    painter->save();
    painter->setCompositionMode(operation);
    painter->fillRect(rect, color);
    painter->restore();
}

// Runs `draw` with a context over a new transparent bitmap of `size` points at `scale` (0: the screens'
// highest) current, and answers the bitmap; null when it cannot be made.
template <class Draw>
QImage drawnBitmap(const QSizeF& size, float scale, Draw draw)
{
    QImage bitmap = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(size, scale);
    if (bitmap.isNull())
        return bitmap;
    QKNSBitmapImageRepAdditions::lockFocus(bitmap);
    // Drawing functions that look up the current context themselves also paint into this bitmap
    // while it has the focus. Without a context `draw` is skipped and the bitmap is answered
    // undrawn.
    if (const std::shared_ptr<GraphicsContext> context = GraphicsContext::currentContext())
        draw(context->painter());
    QKNSBitmapImageRepAdditions::unlockFocus(bitmap);
    return bitmap;
}

// A bitmap of exactly that many pixels whose size in points is `points`.
template <class Draw>
QImage drawnBitmapOfPixels(const QSize& pixels, const QSizeF& points, Draw draw)
{
    // Also keeps the division by the width in points below from meeting zero.
    if (pixels.isEmpty() || points.isEmpty())
        return QImage();
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    // The ratio comes from the widths alone: 64 pixels for 32 points gives 2. The height in points
    // then follows from the pixel height and that same ratio.
    bitmap.setDevicePixelRatio(double(pixels.width()) / points.width());
    // A QImage made from a size has undefined contents, and the composition modes used by the
    // callers read what is already there.
    bitmap.fill(Qt::transparent);
    QKNSBitmapImageRepAdditions::lockFocus(bitmap);
    if (const std::shared_ptr<GraphicsContext> context = GraphicsContext::currentContext())
        draw(context->painter());
    QKNSBitmapImageRepAdditions::unlockFocus(bitmap);
    return bitmap;
}

// The shared pointer ends with this call, so the painter does not keep its context alive. Use it
// only while that context stays current, and do not store it.
QPainter* currentPainter()
{
    const std::shared_ptr<GraphicsContext> context = GraphicsContext::currentContext();
    return context ? context->painter() : nullptr;
}

} // namespace

void QKDrawThreePartImage(const QImage& image, const QRectF& rect, double cap, bool vertical,
                          QPainter::CompositionMode operation, double fraction)
{
    QPainter* painter = currentPainter();
    if (!painter || image.isNull())
        return;
    // The length a 1 × 1 size takes on the device: the scale to rasterise at.
    const float deviceScale = float(std::abs(painter->deviceTransform().map(QLineF(0, 0, 1, 0)).dx()));
    const QSizeF size = pointSize(image);
    // Drawn once at natural size so that the three pieces are cut from pixels that already match
    // the device. A context that shrinks to 0.5 still rasterises at 1.
    const QImage bitmap = drawnBitmap(size, std::max(deviceScale, 1.0f), [&](QPainter* p) {
        // Nearest pixels: the caps' edges must not blur into the middle.
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        drawPiece(p, QRectF(QPointF(0, 0), size), image, QRectF(QPointF(0, 0), size), QPainter::CompositionMode_Source, 1.0);
    });
    if (bitmap.isNull())
        return;
    // Left off afterwards, as callers expect.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // With an image 30 points wide, a cap of 10 and W = 100, the caps are drawn at x and x + 90,
    // and the 10 source points between them are stretched over 80. When W is not more than two
    // caps the middle is empty and drawPiece leaves it out.
    const double w = size.width(), h = size.height();
    const double x = rect.x(), y = rect.y(), W = rect.width(), H = rect.height();
    if (!vertical) {
        drawPiece(painter, QRectF(x, y, cap, H), bitmap, QRectF(0, 0, cap, h), operation, fraction);
        drawPiece(painter, QRectF(x + cap, y, W - 2 * cap, H), bitmap, QRectF(cap, 0, w - 2 * cap, h), operation, fraction);
        drawPiece(painter, QRectF(x + W - cap, y, cap, H), bitmap, QRectF(w - cap, 0, cap, h), operation, fraction);
    } else {
        // y runs upwards, so the start cap is the bottom of both the image and the rectangle, and
        // the end cap is the top.
        drawPiece(painter, QRectF(x, y, W, cap), bitmap, QRectF(0, 0, w, cap), operation, fraction);
        drawPiece(painter, QRectF(x, y + cap, W, H - 2 * cap), bitmap, QRectF(0, cap, w, h - 2 * cap), operation, fraction);
        drawPiece(painter, QRectF(x, y + H - cap, W, cap), bitmap, QRectF(0, h - cap, w, cap), operation, fraction);
    }
}

// --- Colour over an image's shape -------------------------------------------------------------------

QKImageRepresentations QKColorizedImage(const QKImageRepresentations& image, const QColor& color)
{
    QKImageRepresentations result;
    if (image.isEmpty() || !color.isValid())
        return result;
    // Null representations are left out, so the result can be shorter than the input and positions
    // need not correspond. A bitmap that cannot be made is still appended, as a null image.
    for (const QImage& representation : image) {
        if (representation.isNull())
            continue;
        const QSizeF points = pointSize(representation);
        result.append(drawnBitmapOfPixels(representation.size(), points, [&](QPainter* p) {
            const QRectF whole(QPointF(0, 0), points);
            // A translucent colour is first blended over white so that the whole rectangle is
            // opaque before masking: black at half opacity becomes a solid mid grey. The result's
            // transparency then comes from the image alone.
            if (color.alphaF() != 1.0f) {
                fillRect(p, whole, Qt::white);
                fillRect(p, whole, color, QPainter::CompositionMode_SourceOver);
            } else {
                fillRect(p, whole, color);
            }
            // Destination-in multiplies what is there by the image's alpha and ignores the image's
            // own colours. A half-covered edge pixel keeps the fill at half strength.
            drawWhole(p, representation, QPointF(0, 0), QPainter::CompositionMode_DestinationIn);
        }));
    }
    return result;
}

QImage QKColorizedImage(const QImage& image, const QColor& color)
{
    if (image.isNull() || !color.isValid())
        return QImage();
    // Goes through the list form with a single representation, so the result keeps the image's
    // pixel size instead of taking the screens' highest scale.
    const QKImageRepresentations result = QKColorizedImage(QKImageRepresentations{image}, color);
    return result.isEmpty() ? QImage() : result.first();
}

void QKDrawImageTintedWithColor(const QImage& image, const QColor& color, const QPointF& point)
{
    QPainter* painter = currentPainter();
    if (!painter || image.isNull() || !color.isValid() || color.alpha() == 0)
        return;
    // The fill replaces whatever the context held in this rectangle, so nothing drawn there
    // earlier shows through the tinted image.
    fillRect(painter, QRectF(point, pointSize(image)), color);
    // The result takes the image's alpha, and the image shows through as far as the colour is not
    // opaque: over an opaque image pixel, a colour of alpha 0.25 gives a quarter colour and three
    // quarters image.
    drawWhole(painter, image, point, QPainter::CompositionMode_DestinationAtop);
}

QImage QKImageTintedWithColor(const QImage& image, const QColor& color)
{
    if (image.isNull())
        return QImage();
    // The bitmap's context is current during the call, which is how the drawing function finds it.
    // An invalid or fully transparent colour makes that function return early, so the answer is
    // then a transparent bitmap, not a null image.
    return drawnBitmap(pointSize(image), 0, [&](QPainter*) { QKDrawImageTintedWithColor(image, color, QPointF(0, 0)); });
}

QImage QKImageFilledWithColor(const QImage& image, const QColor& color)
{
    if (image.isNull() || !color.isValid())
        return QImage();
    const QSizeF size = pointSize(image);
    return drawnBitmap(size, 0, [&](QPainter* p) {
        drawWhole(p, image, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
        // Source-atop lays the colour over the image but keeps the image's alpha, so transparent
        // parts stay transparent. A colour at half opacity mixes evenly with an opaque image.
        fillRect(p, QRectF(QPointF(0, 0), size), color, QPainter::CompositionMode_SourceAtop);
    });
}

void QKDrawImageOverTintedImageAtPoint(const QImage& image, const QImage& overlay, const QColor& color,
                                       const QPointF& point)
{
    QPainter* painter = currentPainter();
    if (!painter || image.isNull() || !color.isValid())
        return;
    // A transparent colour must skip the fill, because filling in source mode would erase the
    // rectangle. With a nil overlay the fill stays a plain rectangle of colour under the image.
    if (color.alpha() != 0) {
        fillRect(painter, QRectF(point, pointSize(image)), color);
        if (!overlay.isNull())
            drawWhole(painter, overlay, point, QPainter::CompositionMode_DestinationAtop);
    }
    drawWhole(painter, image, point, QPainter::CompositionMode_SourceOver);
}

void QKDrawImageOverTintedImage(const QImage& image, const QImage& overlay, const QColor& color)
{
    QKDrawImageOverTintedImageAtPoint(image, overlay, color, QPointF(0, 0));
}

QImage QKImageOverTintedImage(const QImage& image, const QImage& overlay, const QColor& color)
{
    if (image.isNull())
        return QImage();
    // A nil colour gives a transparent bitmap of the image's size, since the drawing function then
    // returns before painting anything.
    return drawnBitmap(pointSize(image), 0,
                       [&](QPainter*) { QKDrawImageOverTintedImageAtPoint(image, overlay, color, QPointF(0, 0)); });
}

QKImageRepresentations QKImageOverTintedImageByRepresentation(const QKImageRepresentations& image,
                                                              const QKImageRepresentations& overlay,
                                                              const QColor& color)
{
    QKImageRepresentations result;
    if (image.isEmpty() || overlay.isEmpty() || !color.isValid())
        return result;
    for (const QImage& representation : image) {
        if (representation.isNull())
            continue;
        // The overlay's representation nearest in pixel width.
        const QImage* best = &overlay.first();
        // Only a strictly smaller difference replaces the choice, so the earlier one wins a tie:
        // for a width of 64, candidates of 48 and 80 leave the 48.
        for (const QImage& candidate : overlay)
            if (std::abs(candidate.width() - representation.width()) < std::abs(best->width() - representation.width()))
                best = &candidate;
        const QSizeF points = pointSize(representation);
        result.append(drawnBitmapOfPixels(representation.size(), points, [&](QPainter* p) {
            QImage tint = *best;
            // Makes the overlay as wide in points as the representation: 32 pixels over 16 points
            // gives ratio 2. Its height follows from its own proportions. The ratio is set on a
            // copy, so the caller's list is untouched.
            tint.setDevicePixelRatio(double(best->width()) / points.width());
            QKDrawImageTintedWithColor(tint, color, QPointF(0, 0));
            drawWhole(p, representation, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
        }));
    }
    return result;
}

// --- Composed images ------------------------------------------------------------------------------------

QImage QKImageResizedInNineParts(const QImage& source, const QSizeF& size)
{
    if (source.isNull() || size.isEmpty())
        return QImage();
    QImage image = source;
    QSizeF from = pointSize(image);
    if (from.width() > size.width() || from.height() > size.height()) {
        // Shrunk to whole points first, so that the corners still fit.
        const QRectF fitted = QKRoundRect(QKRectScaledDownToFitRect(QRectF(QPointF(0, 0), from), QRectF(QPointF(0, 0), size)));
        // At least one point a side, as rounding can reach zero: 100 × 1 fitted into 10 × 10
        // becomes 10 × 0.1, rounds to 10 × 0 and is used as 10 × 1.
        from = QSizeF(std::max(1.0, fitted.width()), std::max(1.0, fitted.height()));
        image = drawnBitmap(from, 0, [&](QPainter* p) {
            drawPiece(p, QRectF(QPointF(0, 0), from), source, QRectF(QPointF(0, 0), pointSize(source)),
                      QPainter::CompositionMode_Source, 1.0);
        });
    }
    // A width of 20 gives corners of 6 and a middle of 8. Below 3 points the corners are 0 and
    // drawPiece skips them, so the middle covers that whole side.
    const double cw = std::floor(from.width() / 3), ch = std::floor(from.height() / 3);
    // Cut positions in the source (s) and the destination (d), from the left and from the bottom.
    // For 20 points drawn into 50, the source cuts are 0, 6, 14, 20 and the destination cuts 0, 6,
    // 44, 50, so 8 points are stretched over 38.
    const double xs[] = {0, cw, from.width() - cw, from.width()};
    const double ys[] = {0, ch, from.height() - ch, from.height()};
    const double xd[] = {0, cw, size.width() - cw, size.width()};
    const double yd[] = {0, ch, size.height() - ch, size.height()};
    return drawnBitmap(size, 0, [&](QPainter* p) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                drawPiece(p, QRectF(xd[column], yd[row], xd[column + 1] - xd[column], yd[row + 1] - yd[row]), image,
                          QRectF(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]),
                          QPainter::CompositionMode_SourceOver, 1.0);
    });
}

QImage QKImageCompositedOverImage(const QImage& image, const QImage& base)
{
    if (image.isNull() || base.isNull())
        return QImage();
    const QSizeF size = pointSize(base);
    // The base alone decides the size; a larger image is shrunk by the nine-part step before it is
    // divided.
    const QImage resized = QKImageResizedInNineParts(image, size);
    return drawnBitmap(size, 0, [&](QPainter* p) {
        drawWhole(p, base, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
        if (!resized.isNull())
            drawWhole(p, resized, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
    });
}

QImage QKLayeredImage(const QImage& base, const QImage& top, const QColor& color, const QImage& middle)
{
    if (base.isNull())
        return QImage();
    return drawnBitmap(pointSize(base), 0, [&](QPainter* p) {
        drawWhole(p, base, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
        // Middle and top are not scaled to the base: they lie at their own size from the lower
        // left corner, and what passes the base's edges is lost. A nil middle stays nil when
        // colourised and is skipped.
        const QImage shownMiddle = color.isValid() ? QKColorizedImage(middle, color) : middle;
        if (!shownMiddle.isNull())
            drawWhole(p, shownMiddle, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
        if (!top.isNull())
            drawWhole(p, top, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
    });
}

QImage QKImageFromImageArray(const QList<QImage>& images)
{
    // The first image sets the canvas and so must not be null; later null images are passed over.
    if (images.isEmpty() || images.first().isNull())
        return QImage();
    const QRectF canvas(QPointF(0, 0), pointSize(images.first()));
    return drawnBitmap(canvas.size(), 0, [&](QPainter* p) {
        for (const QImage& image : images) {
            if (image.isNull())
                continue;
            const QSizeF size = pointSize(image);
            // Rounding comes last so that the centred origin is whole too. A 64 × 30 image on a 32
            // × 32 canvas is scaled to 32 × 15 and centred at y 8.5, which rounds to 8.
            const QRectF place = QKRoundRect(QKCenterRectInRect(QKRectScaledToFitRect(QRectF(QPointF(0, 0), size), canvas), canvas));
            drawPiece(p, place, image, QRectF(QPointF(0, 0), size), QPainter::CompositionMode_SourceOver, 1.0);
        }
    });
}

QImage QKImageWithOverlayAtPosition(const QImage& base, const QImage& overlay, int position)
{
    if (base.isNull())
        return QImage();
    const QRectF canvas(QPointF(0, 0), pointSize(base));
    return drawnBitmap(canvas.size(), 0, [&](QPainter* p) {
        drawWhole(p, base, QPointF(0, 0), QPainter::CompositionMode_SourceOver);
        if (!overlay.isNull()) {
            const QSizeF size = pointSize(overlay);
            // On a 32 × 32 base, a 10 × 10 overlay at position 2 lands at (22, 22). A position
            // outside 0 to 8 leaves it at the origin, the lower left corner.
            drawPiece(p, QKAlignRectInRect(QRectF(QPointF(0, 0), size), canvas, position), overlay,
                      QRectF(QPointF(0, 0), size), QPainter::CompositionMode_SourceOver, 1.0);
        }
    });
}
