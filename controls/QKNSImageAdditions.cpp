/*
 * Redraws, converts and measures QImages, and paints them in nine slices or mirrored. Two units
 * run through the code: stored pixels, and points, which are pixels divided by the device pixel
 * ratio. Where a QPainter fills a new bitmap, the moment that bitmap's ratio is set decides which
 * unit the drawing coordinates mean. The long bitmap form lets the short form do the drawing and
 * then only changes the memory layout. Functions that make an image report failure by returning a
 * null one, so callers must test the result.
 */
#include "controls/QKNSImageAdditions.h"

#include "foundation/QKGeometry.h"

#include <QPainter>
#include <cmath>
#include <cstring>
#include <limits>

namespace QKNSImageAdditions {

QImage asBitmapImageRepWithSize(const QImage& image, const QSizeF& size, const QSizeF& pixelSize)
{
    // Truncated here once, so that the checks, the allocation and the drawing rectangle all use
    // the same whole numbers: 10.9 pixels become 10.
    const double wide = std::trunc(pixelSize.width());
    const double high = std::trunc(pixelSize.height());
    // Written as a negated comparison so that a NaN size is refused too. The upper bound keeps the
    // conversion to int below defined.
    if (image.isNull() || !(wide >= 1 && high >= 1) || wide > std::numeric_limits<int>::max() || high > std::numeric_limits<int>::max())
        return QImage();
    QImage bitmap(int(wide), int(high), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    // A new QImage holds uninitialised memory; without the fill, source-over drawing would blend
    // with garbage.
    bitmap.fill(Qt::transparent);
    {
        // Drawn before the ratio is set, in whole pixels: the image covers the bitmap whatever the
        // relation of point size to pixel size.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QRectF(0, 0, wide, high), image);
    }
    // The width alone sets the ratio: 200 pixels for 100 points give 2.0, and the height in points
    // follows from that same ratio. A width that is zero, negative or not finite leaves the ratio
    // at 1.
    if (size.width() > 0 && std::isfinite(size.width()))
        bitmap.setDevicePixelRatio(wide / size.width());
    return bitmap;
}

platform::PixelBuffer asCVPixelBuffer(const QImage& image)
{
    const QSizeF size = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    // A null image gets an invalid size of -1 × -1, so this one test covers it as well.
    if (!(size.width() >= 1 && size.height() >= 1))
        return platform::PixelBuffer();
    // An image of 10.5 × 20.5 points gets a buffer of 10 × 20. The drawing below then starts at y
    // = 20 - 20.5 = -0.5, which cuts half a row at the top and half a column at the right.
    platform::PixelBuffer buffer = platform::pixelBufferCreate(qint64(size.width()), qint64(size.height()));
    if (buffer.isNull())
        return buffer;
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The image stands on the bottom edge, as in a drawing space whose y grows upwards.
    painter.drawImage(QRectF(0, buffer.height() - size.height(), size.width(), size.height()), image);
    // The painter would otherwise be destroyed only after the return value is made, and so still
    // be active on the buffer while it is handed over.
    painter.end();
    return buffer;
}

QImage asBitmapImageRepWithSize(const QImage& image, const QSizeF& size, const QSizeF& pixelSize, qint64 bitsPerSample,
                                qint64 samplesPerPixel, bool hasAlpha, const QString&, quint64 bitmapFormat,
                                qint64 bytesPerRow, qint64 bitsPerPixel)
{
    if (bitmapFormat & FloatingPointSamples)
        return QImage();
    const bool premultiplied = !(bitmapFormat & AlphaNonpremultiplied);
    QImage::Format format = QImage::Format_Invalid;
    // The sample description must agree in every part with one Qt format, or the format stays
    // invalid: 8 bits with 3 samples is taken at 24 bits per pixel but refused at 32. Alpha first
    // is matched only for 8-bit samples.
    if (bitsPerSample == 8 && samplesPerPixel == 4 && hasAlpha && bitsPerPixel == 32)
        format = (bitmapFormat & AlphaFirst) ? (premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32)
                                            : (premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    else if (bitsPerSample == 8 && samplesPerPixel == 3 && !hasAlpha && bitsPerPixel == 24)
        format = QImage::Format_RGB888;
    else if (bitsPerSample == 8 && samplesPerPixel == 1 && !hasAlpha && bitsPerPixel == 8)
        format = QImage::Format_Grayscale8;
    else if (bitsPerSample == 16 && samplesPerPixel == 4 && hasAlpha && bitsPerPixel == 64 && !(bitmapFormat & AlphaFirst))
        format = premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    if (format == QImage::Format_Invalid)
        return QImage();
    // QPainter works on the premultiplied bitmap of the short form, and the asked layout is
    // produced afterwards by conversion.
    QImage drawn = asBitmapImageRepWithSize(image, size, pixelSize);
    if (drawn.isNull())
        return drawn;
    QImage converted = drawn.convertToFormat(format);
    if (bytesPerRow > 0) {
        // The copy below takes Qt's whole line, padding included, so a shorter row would let each
        // line run over into the next and the last one past the end.
        if (bytesPerRow < converted.bytesPerLine())
            return QImage();
        // Rows of the asked length: a copy into memory laid out so, owned by the image.
        auto* memory = new QByteArray(bytesPerRow * converted.height(), 0);
        // Copied line by line because the two row lengths may differ; the extra bytes of a longer
        // row stay zero.
        for (int y = 0; y < converted.height(); ++y)
            std::memcpy(memory->data() + y * bytesPerRow, converted.constScanLine(y), size_t(converted.bytesPerLine()));
        // QImage does not own memory passed to it. The clean-up function deletes the byte array
        // once the last image sharing this data is gone, so nothing else may delete it.
        converted = QImage(reinterpret_cast<uchar*>(memory->data()), converted.width(), converted.height(), bytesPerRow,
                           format, [](void* info) { delete static_cast<QByteArray*>(info); }, memory);
    }
    // An image wrapped round outside memory starts at ratio 1, so the ratio is carried over from
    // the drawn bitmap.
    converted.setDevicePixelRatio(drawn.devicePixelRatio());
    return converted;
}

QRectF visiblePixelsFrame(const QImage& image)
{
    if (image.isNull())
        return QRectF();
    // One known layout lets each line be read as QRgb values, whatever format the image came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start inside out, so the first visible pixel sets all four. If right is still -1
    // after the scan, no pixel was visible.
    int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return QRectF();
    const double ratio = image.devicePixelRatio();
    // Right and bottom are the last visible pixels themselves, hence the + 1. Visible columns 2 to
    // 5 at ratio 2 give x = 1 and a width of (5 - 2 + 1) / 2 = 2 points.
    return QRectF(left / ratio, top / ratio, (right - left + 1) / ratio, (bottom - top + 1) / ratio);
}

QImage asFullAlphaMask(const QImage& image)
{
    if (image.isNull())
        return QImage();
    // The format must not be premultiplied: there a half-transparent pure red is stored as about
    // 128, and raising only its alpha would leave a dark red. Here it is stored as 255 and keeps
    // its colour.
    QImage mask = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            if (qAlpha(line[x]) != 0)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255);
    }
    mask.setDevicePixelRatio(image.devicePixelRatio());
    return mask;
}

QImage bestRepresentationForPixelSize(const QList<QImage>& representations, const QSize& pixelSize)
{
    QImage best;
    for (const QImage& each : representations) {
        if (each.size() == pixelSize)
            return each;
        // Both sides must be at least as large. After 32 × 32, an image of 24 × 40 is passed over
        // because it is narrower, while a second 32 × 32 takes the place of the first.
        if (best.isNull() || (each.width() >= best.width() && each.height() >= best.height()))
            best = each;
    }
    return best;
}

float backingScaleFactor(const QImage& image)
{
    return image.isNull() ? 1.0f : float(image.devicePixelRatio());
}

QImage scaledToSize(const QImage& image, const QSizeF& size, double scale)
{
    if (image.isNull() || !(scale > 0))
        return QImage();
    // Fitting is done in points and the scale applied afterwards: 100 × 50 points fitted into 40 ×
    // 40 give 40 × 20, which at scale 2 become 80 × 40 pixels.
    const QSizeF fitted = QKRectScaledToFitRect(QRectF(QPointF(), image.deviceIndependentSize()), QRectF(QPointF(), size)).size();
    const QSize pixels(int(std::round(fitted.width() * scale)), int(std::round(fitted.height() * scale)));
    // A very thin image can round away: 1000 × 1 fitted into 100 × 100 is 0.1 high, which gives 0
    // pixels and a null result.
    if (pixels.isEmpty())
        return QImage();
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(), QSizeF(pixels)), image);
    }
    // Set only after drawing, because the target rectangle above is in pixels.
    result.setDevicePixelRatio(scale);
    return result;
}

QImage imageByCompositingImages(const QList<QImage>& images)
{
    // The first image defines the canvas, so it must not be null; later null images are just
    // skipped.
    if (images.isEmpty() || images.first().isNull())
        return QImage();
    const QSizeF points = images.first().deviceIndependentSize();
    const double ratio = images.first().devicePixelRatio();
    QImage result(images.first().size(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that the drawing coordinates below are points of the
    // canvas.
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QImage& each : images) {
        if (each.isNull())
            continue;
        const QRectF fitted = QKRectScaledToFitRect(QRectF(QPointF(), each.deviceIndependentSize()), QRectF(QPointF(), points));
        QRectF target = QKCenterRectInRect(fitted, QRectF(QPointF(), points));
        // A layer fitted to 100 × 15 on a canvas of 100 × 100 is centred at y = 42.5 and moves to
        // 43, with its size unchanged.
        target = QRectF(std::round(target.x()), std::round(target.y()), std::round(target.width()), std::round(target.height()));
        painter.drawImage(target, each);
    }
    return result;
}

void drawInRectCapInsets(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& source,
                         double opacity, const QMarginsF& insets)
{
    if (image.isNull())
        return;
    // An empty source rectangle means the whole image.
    const QRectF src = source.isEmpty() ? QRectF(QPointF(), image.deviceIndependentSize()) : source;
    const double ratio = image.devicePixelRatio();
    const double l = insets.left(), t = insets.top(), r = insets.right(), b = insets.bottom();
    // Columns and rows of the source and the destination: before, middle and after each inset.
    const double sx[4] = {src.left(), src.left() + l, src.right() - r, src.right()};
    const double sy[4] = {src.top(), src.top() + t, src.bottom() - b, src.bottom()};
    const double dx[4] = {destination.left(), destination.left() + l, destination.right() - r, destination.right()};
    const double dy[4] = {destination.top(), destination.top() + t, destination.bottom() - b, destination.bottom()};
    // An outer column or row without a positive inset has no slice; the middle one is always
    // tried.
    const bool columns[3] = {l > 0, true, r > 0};
    const bool rows[3] = {t > 0, true, b > 0};
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (!rows[row] || !columns[column])
                continue;
            // QPainter takes the source rectangle in image pixels, but the insets and rectangles
            // are in points. With insets of 4 on a 20-point image at ratio 2, the middle column
            // runs from pixel 8 and is 24 wide; in a 100-point destination it is stretched to 92
            // points.
            const QRectF from(sx[column] * ratio, sy[row] * ratio, (sx[column + 1] - sx[column]) * ratio,
                              (sy[row + 1] - sy[row]) * ratio);
            const QRectF to(dx[column], dy[row], dx[column + 1] - dx[column], dy[row + 1] - dy[row]);
            // When the insets exceed the space, the middle size turns negative and its slices are
            // dropped: a destination 6 wide with insets of 4 gives 2 - 4 = -2.
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                painter.drawImage(to, image, from);
        }
    }
    painter.restore();
}

void drawInRectFlippedStyle(QPainter& painter, const QImage& image, const QRectF& destination, qint64 flippedStyle)
{
    painter.save();
    if (flippedStyle & FlipHorizontally) {
        // Together with the scale this maps x to 2 × left + width - x, a mirror about the middle
        // of the destination. With left 10 and width 30, x = 10 goes to 40 and 40 to 10, so the
        // image stays in its rectangle.
        painter.translate(destination.left() * 2 + destination.width(), 0);
        painter.scale(-1, 1);
    }
    if (flippedStyle & FlipVertically) {
        painter.translate(0, destination.top() * 2 + destination.height());
        painter.scale(1, -1);
    }
    painter.drawImage(destination, image);
    painter.restore();
}

} // namespace QKNSImageAdditions
