// The general image operations: long-form bitmaps, visible frames, masks, representation choice, scaling,
// compositing, nine-slice and mirrored drawing.
#include "controls/QKNSImageAdditions.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace QKNSImageAdditions;

namespace {

// Width and height are pixels; the ratio only marks density, so a 40 x 40 image at ratio 2
// measures 20 x 20 points.
QImage filled(int width, int height, const QColor& colour, qreal ratio = 1)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.setDevicePixelRatio(ratio);
    return image;
}

struct LongFormCase {
    const char* name;
    qint64 bits, samples;
    bool alpha;
    quint64 format;
    // A rowBytes of 0 skips the check on row length. In the rows that give a bitmap, pixelBits is
    // bits times samples, such as 8 x 4 = 32.
    qint64 rowBytes, pixelBits;
    QImage::Format expected; // Format_Invalid: no bitmap
};

void PrintTo(const LongFormCase& c, std::ostream* os) { *os << c.name; }

class LongFormBitmap : public ::testing::TestWithParam<LongFormCase> {};

TEST_P(LongFormBitmap, HasTheAskedLayoutAndHoldsTheImage)
{
    const LongFormCase& c = GetParam();
    const QImage bitmap = asBitmapImageRepWithSize(filled(10, 10, Qt::red), QSizeF(20, 10), QSizeF(20, 10), c.bits,
                                                   c.samples, c.alpha, QStringLiteral("NSDeviceRGBColorSpace"), c.format,
                                                   c.rowBytes, c.pixelBits);
    if (c.expected == QImage::Format_Invalid) {
        EXPECT_TRUE(bitmap.isNull());
        return;
    }
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.format(), c.expected);
    EXPECT_EQ(bitmap.size(), QSize(20, 10));
    if (c.rowBytes > 0) {
        EXPECT_EQ(bitmap.bytesPerLine(), c.rowBytes);
    }
    // The bitmap is twice as wide as the square source, so the probe sits at the centre, which the
    // picture covers whether stretched or fitted.
    const QColor centre = bitmap.pixelColor(10, 5);
    if (c.samples == 1) {
        EXPECT_EQ(centre.red(), centre.blue());
    } else {
        EXPECT_EQ(centre.rgb(), QColor(Qt::red).rgb());
    }
}

// Twenty pixels of 32 bits need 80 bytes a row: 128 is accepted with 48 bytes of padding, 40 is
// refused. Float samples are refused although 32 x 4 = 128 agrees with the pixel size; in the last
// row 8 x 4 = 32 disagrees with the stated 24.
INSTANTIATE_TEST_SUITE_P(Cases, LongFormBitmap, ::testing::Values(
    LongFormCase{"AlphaFirstPremultiplied", 8, 4, true, AlphaFirst, 0, 32, QImage::Format_ARGB32_Premultiplied},
    LongFormCase{"AlphaLastStraight", 8, 4, true, AlphaNonpremultiplied, 0, 32, QImage::Format_RGBA8888},
    LongFormCase{"ThreeSamples", 8, 3, false, 0, 0, 24, QImage::Format_RGB888},
    LongFormCase{"Grey", 8, 1, false, 0, 0, 8, QImage::Format_Grayscale8},
    LongFormCase{"SixteenBits", 16, 4, true, 0, 0, 64, QImage::Format_RGBA64_Premultiplied},
    LongFormCase{"WideRows", 8, 4, true, AlphaFirst, 128, 32, QImage::Format_ARGB32_Premultiplied},
    LongFormCase{"RowsTooShort", 8, 4, true, AlphaFirst, 40, 32, QImage::Format_Invalid},
    LongFormCase{"FloatSamples", 32, 4, true, FloatingPointSamples, 0, 128, QImage::Format_Invalid},
    LongFormCase{"MismatchedBits", 8, 4, true, AlphaFirst, 0, 24, QImage::Format_Invalid}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ImageAdditions, TheVisibleFrameIsInPointsFromTheTop)
{
    QImage image = filled(40, 40, Qt::transparent, 2);
    // The temporary painter ends with this statement, before the image is read.
    QPainter(&image).fillRect(QRect(10, 4, 6, 8), Qt::green); // pixels; the painter works in points
    // The rectangle covers pixels 20 to 31 across and 8 to 23 down. A frame in pixels would be
    // (20, 8, 12, 16); one measured from the bottom would start at y 20 - 4 - 8 = 8.
    EXPECT_EQ(visiblePixelsFrame(image), QRectF(10, 4, 6, 8));
    EXPECT_TRUE(visiblePixelsFrame(filled(5, 5, Qt::transparent)).isEmpty());
}

TEST(ImageAdditions, TheFullAlphaMaskKeepsColoursAndClearPixels)
{
    // Straight alpha keeps the 200 exact. Premultiplied at alpha 10 it would be stored as about 8
    // and read back near 204.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 10));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage mask = asFullAlphaMask(image);
    EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(mask.pixel(0, 0)), 200);
    EXPECT_EQ(qAlpha(mask.pixel(1, 0)), 0);
}

TEST(ImageAdditions, TheBestRepresentationIsTheExactSizeElseTheLargest)
{
    // The sizes are out of order, so no fixed position in the list satisfies both requests below.
    const QList<QImage> reps = {filled(16, 16, Qt::red), filled(64, 64, Qt::green), filled(32, 32, Qt::blue)};
    EXPECT_EQ(bestRepresentationForPixelSize(reps, QSize(32, 32)).size(), QSize(32, 32));
    EXPECT_EQ(bestRepresentationForPixelSize(reps, QSize(128, 128)).size(), QSize(64, 64));
    EXPECT_TRUE(bestRepresentationForPixelSize({}, QSize(1, 1)).isNull());
    EXPECT_EQ(backingScaleFactor(filled(4, 4, Qt::red, 2)), 2.0f);
    EXPECT_EQ(backingScaleFactor(QImage()), 1.0f);
}

TEST(ImageAdditions, ScalingFitsKeepingProportionsAndEnlarges)
{
    // The factor is min(100 / 40, 100 / 20) = 2.5, giving 100 x 50 points; the scale of 2 then
    // doubles the pixels only.
    const QImage scaled = scaledToSize(filled(40, 20, Qt::red), QSizeF(100, 100), 2);
    EXPECT_EQ(scaled.deviceIndependentSize(), QSizeF(100, 50));
    EXPECT_EQ(scaled.size(), QSize(200, 100));
}

TEST(ImageAdditions, CompositingDrawsEachImageFittedAndCentredOnTheFirst)
{
    // The first image sets the canvas and lies at the bottom; the second grows by min(40 / 10, 20
    // / 10) = 2.
    const QImage composite = imageByCompositingImages({filled(40, 20, Qt::red), filled(10, 10, Qt::blue)});
    ASSERT_EQ(composite.size(), QSize(40, 20));
    // The square is enlarged to 20 x 20 and centred: blue from x 10 to 30, red beside it.
    EXPECT_EQ(composite.pixelColor(20, 10).rgb(), QColor(Qt::blue).rgb());
    EXPECT_EQ(composite.pixelColor(5, 10).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(composite.pixelColor(35, 10).rgb(), QColor(Qt::red).rgb());
    EXPECT_TRUE(imageByCompositingImages({}).isNull());
}

TEST(ImageAdditions, NineSlicesKeepTheCornersAndStretchTheMiddle)
{
    // A 10 x 10 source: a 2-pixel red frame around green.
    QImage source = filled(10, 10, Qt::red);
    QPainter(&source).fillRect(QRect(2, 2, 6, 6), Qt::green);
    QImage target = filled(40, 30, Qt::transparent);
    {
        QPainter painter(&target);
        // The empty source rectangle stands for the whole image. With 2 pixels kept on every side,
        // the 6 x 6 middle stretches to 36 x 26.
        drawInRectCapInsets(painter, source, QRectF(0, 0, 40, 30), QRectF(), 1.0, QMarginsF(2, 2, 2, 2));
    }
    EXPECT_EQ(target.pixelColor(1, 1).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(target.pixelColor(38, 28).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(target.pixelColor(20, 1).rgb(), QColor(Qt::red).rgb());
    // Plain scaling would widen the left frame to 8 pixels and make this point red.
    EXPECT_EQ(target.pixelColor(3, 15).rgb(), QColor(Qt::green).rgb());
    EXPECT_EQ(target.pixelColor(20, 15).rgb(), QColor(Qt::green).rgb());
}

TEST(ImageAdditions, MirroredDrawingLandsInItsRectangle)
{
    QImage source = filled(10, 10, Qt::red);
    QPainter(&source).fillRect(QRect(0, 0, 5, 10), Qt::blue); // left half blue
    // The source is uniform from top to bottom, so a vertical flip must look like no flip, and
    // only the horizontal bit swaps the colours.
    for (qint64 style : {qint64(0), qint64(FlipHorizontally), qint64(FlipVertically), qint64(FlipHorizontally | FlipVertically)}) {
        QImage target = filled(30, 30, Qt::transparent);
        {
            QPainter painter(&target);
            drawInRectFlippedStyle(painter, source, QRectF(10, 10, 10, 10), style);
        }
        const bool mirrored = style & FlipHorizontally;
        EXPECT_EQ(target.pixelColor(11, 15).rgb(), QColor(mirrored ? Qt::red : Qt::blue).rgb()) << style;
        EXPECT_EQ(target.pixelColor(18, 15).rgb(), QColor(mirrored ? Qt::blue : Qt::red).rgb()) << style;
        EXPECT_EQ(qAlpha(target.pixel(5, 5)), 0) << style;
    }
}

} // namespace
