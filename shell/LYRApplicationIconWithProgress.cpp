/*
 * Paints the application icon with a progress bar and hands the picture, together with the plain
 * fraction, to the dock tile. Each call starts afresh: the shaded fill and track are made as
 * bitmaps of their own, then the icon, the track and the fill are drawn in that order on a new
 * canvas. Drawing goes to the context that is current between lockFocus() and unlockFocus(), so
 * both small bitmaps are finished before the canvas takes the focus.
 */
#include "shell/LYRApplicationIconWithProgress.h"

#include "controls/QKNSBezierPathAdditions.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "controls/TAVOShading.h"
#include "platform/apps/DockTile.h"
#include "platform/graphics/GraphicsContext.h"

#include <array>
#include <cmath>

namespace {

constexpr double kIconSide = 128;
constexpr double kFillFullWidth = 78;

// A bitmap of the size at the highest backing scale, filled with a vertical shading from the bottom
// colour to the top colour.
QImage shadedBitmap(double width, double height, const std::array<double, 4>& bottom, const std::array<double, 4>& top)
{
    QImage bitmap = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(QSizeF(width, height), 0);
    if (bitmap.isNull())
        return bitmap;
    QKNSBitmapImageRepAdditions::lockFocus(bitmap);
    TAVOShading shading;
    shading.setStartColorComponents(bottom);
    shading.setEndColorComponents(top);
    shading.setStartPoint(QPointF(0, 0));
    shading.setEndPoint(QPointF(0, height));
    shading.drawShading();
    QKNSBitmapImageRepAdditions::unlockFocus(bitmap);
    return bitmap;
}

// Clips to the path, draws the image into the path's bounds and strokes the path in black, 1 point wide.
void drawClippedAndStroked(platform::GraphicsContext& context, const QPainterPath& path, const QImage& image)
{
    QPainter* painter = context.painter();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The clip still holds when the path is stroked, so only the inner half of the 1 point line
    // shows. The save and restore around it keep the clip from cutting off the next shape.
    painter->setClipPath(path);
    context.drawImage(path.boundingRect(), image);
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

} // namespace

QImage LYRApplicationIconWithProgress(float fraction)
{
    static const QImage applicationIcon = platform::DockTile::applicationIconImage();

    // Cut down to whole points: 0.5 gives 39, while 0.01 gives 0.78, hence 0 and no fill at all.
    const double fillWidth = std::trunc(double(fraction) * kFillFullWidth);
    QImage fill;
    if (fillWidth > 0)
        fill = shadedBitmap(fillWidth, 10, {0.007, 0.4235, 0.9882, 1.0}, {0.0392, 0.7176, 0.9176, 1.0});
    const QImage track = shadedBitmap(80, 12, {1, 1, 1, 0.6}, {1, 1, 1, 0.2});

    QImage icon = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(QSizeF(kIconSide, kIconSide), 0);
    // LYRShowApplicationIconProgress() passes a null result on to the tile, the same value the
    // restore uses, and still sets the progress.
    if (icon.isNull())
        return icon;
    QKNSBitmapImageRepAdditions::lockFocus(icon);
    if (const std::shared_ptr<platform::GraphicsContext> context = platform::GraphicsContext::currentContext()) {
        if (!applicationIcon.isNull())
            context->drawImage(QRectF(0, 0, kIconSide, kIconSide), applicationIcon);
        drawClippedAndStroked(*context, QKNSBezierPathAdditions::bezierPathWithRoundedRect(QRectF(24.5, 32.5, 80, 12), 6),
                              track);
        // The bar lies 1 point inside the track on each side: at fraction 1 it runs from 25.5 to
        // 103.5, the track from 24.5 to 104.5.
        if (!fill.isNull()) {
            QPainterPath bar;
            bar.addRect(QRectF(25.5, 33.5, fillWidth, 10));
            drawClippedAndStroked(*context, bar, fill);
        }
    }
    QKNSBitmapImageRepAdditions::unlockFocus(icon);
    return icon;
}

void LYRShowApplicationIconProgress(float fraction)
{
    platform::DockTile::setApplicationIconImage(LYRApplicationIconWithProgress(fraction));
    platform::DockTile::setProgress(double(fraction));
}

void LYRRestoreApplicationIcon()
{
    platform::DockTile::setApplicationIconImage(QImage());
    platform::DockTile::setProgress(std::nullopt);
}
