// Paths filled with a picture tiled from the origin, at a scale, in device pixels or in the points of
// a representation, with compositing and opacity.
#include "DrawingSupport.h"
#include "controls/QKNSBezierPathAdditions.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using namespace QKNSBezierPathAdditions;

const std::array<int, 4> kRed{255, 0, 0, 255};
const std::array<int, 4> kGreen{0, 255, 0, 255};
const std::array<int, 4> kBlue{0, 0, 255, 255};
const std::array<int, 4> kWhite{255, 255, 255, 255};
const std::array<int, 4> kBlack{0, 0, 0, 255};
const std::array<int, 4> kNothing{0, 0, 0, 0};

// Red and green on its top row, blue and white below; every pixel `blow` × `blow`, at that density.
QImage tile(int blow = 1, double ratio = 1)
{
    QImage image(2 * blow, 2 * blow, QImage::Format_ARGB32_Premultiplied);
    const QColor colours[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::white}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, colours[y / blow][x / blow]);
    image.setDevicePixelRatio(ratio);
    return image;
}

enum class Fill { AtScale, DevicePixels, Representation };

struct Probe {
    double x, y;
    std::array<int, 4> rgba;
};

struct FillCase {
    const char* name;
    float bitmapScale;
    Fill fill;
    QImage image;
    double scale; // for AtScale
    QRectF path;
    QPainter::CompositionMode operation;
    double fraction;
    std::vector<Probe> probes;
};

class ImageFill : public ::testing::TestWithParam<FillCase> {
};

TEST_P(ImageFill, TilesUprightFromTheOriginInsideThePath)
{
    const FillCase& c = GetParam();
    QImage bitmap = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(QSizeF(8, 8), c.bitmapScale);
    bitmap.fill(Qt::black);
    QPainterPath path;
    path.addRect(c.path);
    QKNSBitmapImageRepAdditions::lockFocus(bitmap);
    switch (c.fill) {
    case Fill::AtScale:
        fillWithCGImage(path, c.image, c.operation, c.scale, c.fraction);
        break;
    case Fill::DevicePixels:
        fillWithCGImage(path, c.image, c.operation, c.fraction);
        break;
    case Fill::Representation:
        fillWithImageRep(path, c.image, c.operation, c.fraction);
        break;
    }
    QKNSBitmapImageRepAdditions::unlockFocus(bitmap);
    for (const Probe& p : c.probes)
        EXPECT_TRUE(nearRgba(rgba8(pixelAtPoint(bitmap, p.x, p.y)), p.rgba, 2))
            << "at (" << p.x << ", " << p.y << "): " << rgba8(pixelAtPoint(bitmap, p.x, p.y)) << " not " << p.rgba;
}

const QRectF kAll(0, 0, 8, 8);
constexpr auto kOver = QPainter::CompositionMode_SourceOver;
// One tile of one point per image pixel: blue lower left, red above it, green upper right, white lower right.
const std::vector<Probe> kOnePointTile{{0.5, 0.5, kBlue}, {0.5, 1.5, kRed}, {1.5, 1.5, kGreen}, {1.5, 0.5, kWhite},
                                       {6.5, 7.5, kRed}, {7.5, 6.5, kWhite}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageFill,
    ::testing::Values(
        FillCase{"ScaleOne", 1, Fill::AtScale, tile(), 1, kAll, kOver, 1, kOnePointTile},
        FillCase{"ScaleTwo", 1, Fill::AtScale, tile(), 2, kAll, kOver, 1,
                 {{1, 1, kBlue}, {1, 3, kRed}, {3, 3, kGreen}, {3, 1, kWhite}, {5, 7, kRed}}},
        // Tiles start at the origin, not at the path's corner; outside the path nothing changes.
        FillCase{"OnlyInsideThePath", 1, Fill::AtScale, tile(), 1, QRectF(2, 2, 4, 4), kOver, 1,
                 {{1.5, 1.5, kBlack}, {2.5, 2.5, kBlue}, {3.5, 3.5, kGreen}, {6.5, 6.5, kBlack}}},
        FillCase{"HalfOpacity", 1, Fill::AtScale, tile(), 1, kAll, kOver, 0.5,
                 {{0.5, 1.5, {128, 0, 0, 255}}, {1.5, 0.5, {128, 128, 128, 255}}}},
        FillCase{"Compositing", 1, Fill::AtScale, tile(), 1, QRectF(0, 0, 4, 4), QPainter::CompositionMode_Clear, 1,
                 {{0.5, 0.5, kNothing}, {3.5, 3.5, kNothing}, {6.5, 6.5, kBlack}}},
        // One image pixel per device pixel on a double-density bitmap: a tile is one point.
        FillCase{"DevicePixels", 2, Fill::DevicePixels, tile(), 0, kAll, kOver, 1,
                 {{0.25, 0.25, kBlue}, {0.25, 0.75, kRed}, {0.75, 0.75, kGreen}, {0.75, 0.25, kWhite}, {7.75, 7.75, kGreen}}},
        FillCase{"DevicePixelsAtSingleDensity", 1, Fill::DevicePixels, tile(), 0, kAll, kOver, 1, kOnePointTile},
        // A representation tiles at its size in points, whatever its pixels or the bitmap's density.
        FillCase{"DoubleDensityRepresentation", 1, Fill::Representation, tile(2, 2), 0, kAll, kOver, 1, kOnePointTile},
        FillCase{"RepresentationOnDoubleDensity", 2, Fill::Representation, tile(), 0, kAll, kOver, 1, kOnePointTile}),
    [](const ::testing::TestParamInfo<FillCase>& testCase) { return std::string(testCase.param.name); });

TEST(ImageFill, LeavesTheContextsStateAsItWasAndNeedsAContext)
{
    QPainterPath path;
    path.addRect(kAll);
    // Without a current context nothing is drawn and nothing fails.
    ASSERT_EQ(platform::GraphicsContext::currentContext(), nullptr);
    fillWithCGImage(path, tile(), kOver, 1, 1);
    fillWithImageRep(path, tile(), kOver, 1);

    QImage bitmap = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(QSizeF(8, 8), 1);
    QKNSBitmapImageRepAdditions::lockFocus(bitmap);
    QPainter* painter = platform::GraphicsContext::currentContext()->painter();
    painter->setOpacity(0.7);
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    painter->setBrush(Qt::yellow);
    const QTransform transform = painter->transform();
    fillWithCGImage(path, tile(), QPainter::CompositionMode_Source, 2, 0.3);
    fillWithCGImage(path, tile(), QPainter::CompositionMode_Source, 0.3);
    fillWithImageRep(path, tile(), QPainter::CompositionMode_Source, 0.3);
    EXPECT_DOUBLE_EQ(painter->opacity(), 0.7);
    EXPECT_EQ(painter->compositionMode(), QPainter::CompositionMode_Multiply);
    EXPECT_EQ(painter->brush().color(), QColor(Qt::yellow));
    EXPECT_EQ(painter->transform(), transform);
    QKNSBitmapImageRepAdditions::unlockFocus(bitmap);
}

} // namespace
