#include "controls/QKNSImageAdditions.h"

#include <QPainter>
#include <cmath>
#include <limits>

namespace QKNSImageAdditions {

QImage asBitmapImageRepWithSize(const QImage& image, const QSizeF& size, const QSizeF& pixelSize)
{
    const double wide = std::trunc(pixelSize.width());
    const double high = std::trunc(pixelSize.height());
    if (image.isNull() || !(wide >= 1 && high >= 1) || wide > std::numeric_limits<int>::max() || high > std::numeric_limits<int>::max())
        return QImage();
    QImage bitmap(int(wide), int(high), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    bitmap.fill(Qt::transparent);
    {
        // Drawn before the ratio is set, in whole pixels: the image covers the bitmap whatever the
        // relation of point size to pixel size.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QRectF(0, 0, wide, high), image);
    }
    if (size.width() > 0 && std::isfinite(size.width()))
        bitmap.setDevicePixelRatio(wide / size.width());
    return bitmap;
}

platform::PixelBuffer asCVPixelBuffer(const QImage& image)
{
    const QSizeF size = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    if (!(size.width() >= 1 && size.height() >= 1))
        return platform::PixelBuffer();
    platform::PixelBuffer buffer = platform::pixelBufferCreate(qint64(size.width()), qint64(size.height()));
    if (buffer.isNull())
        return buffer;
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The image stands on the bottom edge, as in a drawing space whose y grows upwards.
    painter.drawImage(QRectF(0, buffer.height() - size.height(), size.width(), size.height()), image);
    painter.end();
    return buffer;
}

} // namespace QKNSImageAdditions
