#include "foundation/QKNSBitmapImageRepAdditions.h"

#include "platform/graphics/GraphicsContext.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <cmath>
#include <limits>

namespace QKNSBitmapImageRepAdditions {

namespace {

// Written on the main thread, read by the constructors on any thread.
std::atomic<double> g_highestBackingScale{1.0};

void followScreen(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, qApp, [] { applicationDidChangeScreenParameters(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qApp,
                     [] { applicationDidChangeScreenParameters(); });
}

bool isMainThread() { return qApp && QThread::currentThread() == qApp->thread(); }

} // namespace

void applicationDidChangeScreenParameters()
{
    double highest = 1.0;
    if (isMainThread() && qobject_cast<QGuiApplication*>(qApp))
        for (const QScreen* screen : QGuiApplication::screens())
            highest = std::max(highest, screen->devicePixelRatio());
    g_highestBackingScale = highest;
}

void load()
{
    static bool loaded = false; // main thread only
    if (!isMainThread() || loaded || !qobject_cast<QGuiApplication*>(qApp))
        return;
    loaded = true;
    auto* app = static_cast<QGuiApplication*>(qApp);
    for (QScreen* screen : QGuiApplication::screens())
        followScreen(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, app, [](QScreen* screen) {
        followScreen(screen);
        applicationDidChangeScreenParameters();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, app, [] { applicationDidChangeScreenParameters(); });
    applicationDidChangeScreenParameters();
}

QImage bitmapImageRepWithSize(const QSizeF& size, float scale)
{
    double s = scale;
    if (scale == 0.0f) {
        load();
        s = float(g_highestBackingScale.load());
    }
    else if (!(s >= 1.0))
        s = 1.0;
    const double wide = std::trunc(s * size.width());
    const double high = std::trunc(s * size.height());
    if (!(wide >= 1 && high >= 1) || wide > std::numeric_limits<int>::max() || high > std::numeric_limits<int>::max())
        return QImage();
    QImage bitmap(int(wide), int(high), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    bitmap.fill(Qt::transparent);
    // One point is `s` pixels on both axes, so drawing at whole points lands on pixel edges and a fill
    // of the asked size covers every pixel; the truncated pixels leave the size in points short of the
    // asked one by less than a pixel.
    bitmap.setDevicePixelRatio(s);
    return bitmap;
}

void lockFocusFlipped(QImage& bitmap, bool flipped)
{
    platform::GraphicsContext::saveGraphicsState();
    platform::GraphicsContext::setCurrentContext(platform::GraphicsContext::graphicsContextWithPaintDevice(&bitmap, flipped));
}

void lockFocus(QImage& bitmap) { lockFocusFlipped(bitmap, true); }

void unlockFocus(QImage& bitmap)
{
    Q_UNUSED(bitmap);
    platform::GraphicsContext::restoreGraphicsState();
}

} // namespace QKNSBitmapImageRepAdditions
