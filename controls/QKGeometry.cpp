#include "controls/QKGeometry.h"

#include <optional>

QRectF QKRectFromSize(double width, double height) { return QRectF(0, 0, width, height); }

QRectF QKRectScaledToFitRect(const QRectF& rect, const QRectF& container)
{
    // A zero side would give an infinite or undefined ratio (and 0 × infinity a size that is not a
    // number), whatever the scale it stays 0, so only the other side decides.
    std::optional<double> widthRatio, heightRatio;
    if (rect.width() != 0)
        widthRatio = container.width() / rect.width();
    if (rect.height() != 0)
        heightRatio = container.height() / rect.height();
    if (!widthRatio && !heightRatio)
        return rect;
    double scale;
    if (!widthRatio)
        scale = *heightRatio;
    else if (!heightRatio)
        scale = *widthRatio;
    else
        scale = *heightRatio < *widthRatio ? *heightRatio : *widthRatio;
    return QRectF(rect.x(), rect.y(), rect.width() * scale, rect.height() * scale);
}

QRectF QKCenterRectInRect(const QRectF& rect, const QRectF& container)
{
    return QRectF(container.x() + (container.width() - rect.width()) * 0.5,
                  container.y() + (container.height() - rect.height()) * 0.5, rect.width(), rect.height());
}
