// The drawing the build does for a chapter picture: a canvas at scale 1 filled with the colour string's
// colour, the picture fitted and centred on it, then handed over as a pixel buffer.
#include "DrawingSupport.h"
#include "foundation/QKGeometry.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "controls/QKNSImageAdditions.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace QKNSBitmapImageRepAdditions;

namespace {

TEST(ChapterCanvas, PictureFittedCentredAndUprightOverTheBackground)
{
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 20, 10, Qt::red);

    const QRectF canvasRect = QKRectFromSize(40, 30);
    QImage canvas = bitmapImageRepWithSize(canvasRect.size(), 1);
    lockFocus(canvas);
    const auto context = platform::GraphicsContext::currentContext();
    context->painter()->fillRect(canvasRect, TAVONSColorAdditions::colorFromCalibratedRGBString(
                                                 QStringLiteral("0.00000,1.00000,0.00000,1.00000")));
    context->drawImage(QKCenterRectInRect(QKRectScaledToFitRect(QKRectFromSize(20, 20), canvasRect), canvasRect),
                       picture);
    unlockFocus(canvas);

    // 30 × 30 in the middle, a 5-point green band on either side.
    EXPECT_EQ(rgba8(pixelAtPoint(canvas, 2, 15)), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(rgba8(pixelAtPoint(canvas, 37, 15)), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(rgba8(pixelAtPoint(canvas, 20, 28)), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba8(pixelAtPoint(canvas, 20, 2)), (std::array<int, 4>{0, 0, 255, 255}));

    const platform::PixelBuffer buffer = QKNSImageAdditions::asCVPixelBuffer(canvas);
    ASSERT_EQ(buffer.size(), QSize(40, 30));
    EXPECT_EQ(buffer.pixel(20, 1), qRgb(255, 0, 0));
    EXPECT_EQ(buffer.pixel(1, 1), qRgb(0, 255, 0));
}

} // namespace
