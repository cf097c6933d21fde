// The kit's image-drawing functions read back pixel by pixel: tinting, colourising per representation,
// three-part stretching with sharp caps, nine-part resizing and composed images.
#include "DrawingSupport.h"
#include "foundation/QKGeometry.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Rgba = std::array<int, 4>;

// A bitmap of `size` points at `scale`, filled with `fill`.
QImage canvas(QSizeF size, float scale = 1, QColor fill = Qt::transparent)
{
    QImage bitmap = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(size, scale);
    bitmap.fill(fill);
    return bitmap;
}

// An image of vertical stripes (left to right), each `width` points wide and `height` high, at `scale`.
QImage stripes(const QList<QColor>& colors, int width, int height, double scale = 1)
{
    QImage image(int(colors.size() * width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (qsizetype i = 0; i < colors.size(); ++i)
        p.fillRect(QRectF(i * width, 0, width, height), colors.at(i));
    return image;
}

// Horizontal bands from the top (image rows) down.
QImage bands(const QList<QColor>& colors, int width, int height)
{
    QImage image(width, int(colors.size()) * height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    for (qsizetype i = 0; i < colors.size(); ++i)
        p.fillRect(QRectF(0, i * height, width, height), colors.at(i));
    return image;
}

// Runs `draw` with a context over the bitmap current.
template <class Draw>
void drawInto(QImage& bitmap, Draw draw)
{
    QKNSBitmapImageRepAdditions::lockFocus(bitmap);
    draw(platform::GraphicsContext::currentContext()->painter());
    QKNSBitmapImageRepAdditions::unlockFocus(bitmap);
}

Rgba at(const QImage& bitmap, double x, double y) { return rgba8(pixelAtPoint(bitmap, x, y)); }

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

TEST(ImageDrawing, TintKeepsTheColourWhereTheImageHasCoverage)
{
    // Left half opaque, right half transparent.
    const QImage shape = stripes({Qt::black, Qt::transparent}, 5, 10);
    QImage target = canvas(QSizeF(10, 10));
    drawInto(target, [&](QPainter*) { QKDrawImageTintedWithColor(shape, Qt::blue, QPointF(0, 0)); });
    EXPECT_EQ(at(target, 2, 5), kBlue);
    EXPECT_EQ(at(target, 7, 5), kClear);

    const QImage tinted = QKImageTintedWithColor(shape, Qt::green);
    ASSERT_FALSE(tinted.isNull());
    EXPECT_EQ(tinted.deviceIndependentSize(), QSizeF(10, 10));
    EXPECT_EQ(at(tinted, 2, 5), kGreen);
    EXPECT_EQ(at(tinted, 7, 5), kClear);
}

TEST(ImageDrawing, ATransparentTintOrANilArgumentDrawsNothingAtAll)
{
    const QImage shape = stripes({Qt::black}, 10, 10);
    QImage target = canvas(QSizeF(10, 10), 1, Qt::red);
    drawInto(target, [&](QPainter*) {
        QKDrawImageTintedWithColor(shape, QColor(0, 0, 255, 0), QPointF(0, 0));
        QKDrawImageTintedWithColor(QImage(), Qt::blue, QPointF(0, 0));
        QKDrawImageTintedWithColor(shape, QColor(), QPointF(0, 0));
    });
    EXPECT_EQ(at(target, 5, 5), kRed);
    // Without a current context nothing happens either.
    QKDrawImageTintedWithColor(shape, Qt::blue, QPointF(0, 0));
}

TEST(ImageDrawing, ColorizingKeepsEveryRepresentationAtItsPixelSize)
{
    const QKImageRepresentations image{stripes({Qt::black, QColor(0, 0, 0, 128), Qt::transparent}, 2, 6, 1),
                                       stripes({Qt::black, QColor(0, 0, 0, 128), Qt::transparent}, 2, 6, 2)};
    const QKImageRepresentations opaque = QKColorizedImage(image, Qt::red);
    ASSERT_EQ(opaque.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opaque.at(i).size(), image.at(i).size());
        EXPECT_EQ(opaque.at(i).deviceIndependentSize(), QSizeF(6, 6));
        EXPECT_EQ(at(opaque.at(i), 1, 3), kRed);
        // As strongly as the image is opaque.
        EXPECT_TRUE(nearRgba(at(opaque.at(i), 3, 3), Rgba{255, 0, 0, 128}, 2)) << at(opaque.at(i), 3, 3)[3];
        EXPECT_EQ(at(opaque.at(i), 5, 3), kClear);
    }
    // A translucent colour lies over white first: opaque pink where the image is opaque.
    const QImage pink = QKColorizedImage(image.first(), QColor(255, 0, 0, 128));
    EXPECT_TRUE(nearRgba(at(pink, 1, 3), Rgba{255, 127, 127, 255}, 2));
    EXPECT_TRUE(QKColorizedImage(QImage(), Qt::red).isNull());
    EXPECT_TRUE(QKColorizedImage(image.first(), QColor()).isNull());
    EXPECT_TRUE(QKColorizedImage(QKImageRepresentations{}, Qt::red).isEmpty());
}

struct ThreePartCase {
    const char* name;
    bool vertical;
    QRectF rect;
    // Points along the run and the colour expected there.
    QList<std::pair<QPointF, Rgba>> expected;
};

void PrintTo(const ThreePartCase& c, std::ostream* os) { *os << c.name; }

class ThreePart : public ::testing::TestWithParam<ThreePartCase> {};

TEST_P(ThreePart, CapsKeepTheirLengthAndTheMiddleStretches)
{
    const ThreePartCase& c = GetParam();
    // Horizontal: red | green | blue columns. Vertical: the image's top band is blue, its bottom red, so
    // in the y-up space the start cap (at the rectangle's origin) is red.
    const QImage image = c.vertical ? bands({Qt::blue, Qt::green, Qt::red}, 10, 10) : stripes({Qt::red, Qt::green, Qt::blue}, 10, 10);
    QImage target = canvas(QSizeF(120, 120), 2);
    bool smoothAfter = true;
    drawInto(target, [&](QPainter* p) {
        QKDrawThreePartImage(image, c.rect, 10, c.vertical, QPainter::CompositionMode_SourceOver, 1.0);
        smoothAfter = p->testRenderHint(QPainter::SmoothPixmapTransform);
    });
    EXPECT_FALSE(smoothAfter) << "interpolation is left off";
    for (const auto& [point, colour] : c.expected)
        EXPECT_EQ(at(target, point.x(), point.y()), colour) << point.x() << ", " << point.y();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreePart,
    ::testing::Values(
        ThreePartCase{"Horizontal", false, {10, 20, 100, 10},
                      {{{11, 25}, kRed}, {{19.6, 25}, kRed}, {{20.4, 25}, kGreen}, {{60, 25}, kGreen}, {{99.6, 25}, kGreen},
                       {{100.4, 25}, kBlue}, {{109.6, 25}, kBlue}, {{110.4, 25}, kClear}, {{60, 31}, kClear}}},
        ThreePartCase{"Vertical", true, {20, 5, 10, 100},
                      {{{25, 6}, kRed}, {{25, 14.6}, kRed}, {{25, 15.4}, kGreen}, {{25, 94.6}, kGreen}, {{25, 95.4}, kBlue},
                       {{25, 104.6}, kBlue}, {{25, 105.4}, kClear}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ImageDrawing, NinePartsKeepTheCornersAndStretchTheRest)
{
    // 30 × 30 points: red corners, green edges, blue centre (each a 10-point cell).
    QImage source(30, 30, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&source);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const bool corner = row != 1 && column != 1, centre = row == 1 && column == 1;
                p.fillRect(QRect(column * 10, row * 10, 10, 10), corner ? Qt::red : centre ? Qt::blue : Qt::green);
            }
    }
    const QImage resized = QKImageResizedInNineParts(source, QSizeF(90, 60));
    ASSERT_FALSE(resized.isNull());
    EXPECT_EQ(resized.deviceIndependentSize(), QSizeF(90, 60));
    EXPECT_EQ(at(resized, 5, 5), kRed);
    EXPECT_EQ(at(resized, 84, 55), kRed);
    EXPECT_EQ(at(resized, 45, 5), kGreen);
    EXPECT_EQ(at(resized, 5, 30), kGreen);
    EXPECT_EQ(at(resized, 45, 30), kBlue);
    // Smaller than the source: shrunk first, still a full grid.
    const QImage small = QKImageResizedInNineParts(source, QSizeF(15, 15));
    EXPECT_EQ(small.deviceIndependentSize(), QSizeF(15, 15));
    EXPECT_EQ(at(small, 7.5, 7.5), kBlue);
    EXPECT_TRUE(QKImageResizedInNineParts(QImage(), QSizeF(10, 10)).isNull());

    QImage base(90, 60, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::white);
    EXPECT_EQ(at(QKImageCompositedOverImage(source, base), 45, 30), kBlue);
    EXPECT_TRUE(QKImageCompositedOverImage(QImage(), base).isNull());
}

TEST(ImageDrawing, ComposedImagesLayerInOrder)
{
    const QImage base = stripes({Qt::white}, 20, 20);
    const QImage middle = stripes({Qt::black, Qt::transparent}, 10, 20);
    const QImage top = stripes({Qt::transparent, Qt::blue}, 10, 20);
    const QImage layered = QKLayeredImage(base, top, Qt::red, middle);
    EXPECT_EQ(at(layered, 5, 10), kRed);   // the middle, colourised
    EXPECT_EQ(at(layered, 15, 10), kBlue); // the top
    EXPECT_EQ(rgba8(pixelAtPoint(QKLayeredImage(base, QImage(), QColor(), QImage()), 5, 5)), (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(QKLayeredImage(QImage(), top, Qt::red, middle).isNull());

    // The list: each image fitted into the first one's size and centred.
    const QImage wide = stripes({Qt::green}, 40, 10);
    const QImage fromList = QKImageFromImageArray({base, wide});
    EXPECT_EQ(fromList.deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_EQ(at(fromList, 10, 10), kGreen);
    EXPECT_EQ(at(fromList, 10, 2), (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(QKImageFromImageArray({}).isNull());

    const QImage overlay = stripes({Qt::red}, 4, 4);
    const QImage topRight = QKImageWithOverlayAtPosition(base, overlay, 2);
    EXPECT_EQ(at(topRight, 18, 18), kRed);
    EXPECT_EQ(at(topRight, 2, 2), (Rgba{255, 255, 255, 255}));

    const QImage filled = QKImageFilledWithColor(middle, Qt::green);
    EXPECT_EQ(at(filled, 5, 5), kGreen);
    EXPECT_EQ(at(filled, 15, 5), kClear);

    // The overlay tinted inside the image's rectangle, the image over it.
    const QImage overTinted = QKImageOverTintedImage(top, middle, Qt::red);
    EXPECT_EQ(at(overTinted, 5, 5), kRed);
    EXPECT_EQ(at(overTinted, 15, 5), kBlue);
    const QKImageRepresentations byRep = QKImageOverTintedImageByRepresentation({top, stripes({Qt::transparent, Qt::blue}, 10, 20, 2)},
                                                                                {middle}, Qt::red);
    ASSERT_EQ(byRep.size(), 2);
    EXPECT_EQ(byRep.at(1).size(), QSize(40, 40));
    EXPECT_EQ(at(byRep.at(1), 5, 5), kRed);
    EXPECT_EQ(at(byRep.at(1), 15, 5), kBlue);
}

} // namespace
