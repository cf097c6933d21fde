/*
 * Draws linear colour shadings into bitmaps and compares single pixels with blends worked out by
 * hand. shadingOf sets the two colours and the two points, draw makes a bitmap the current drawing
 * target and paints the shading, and the pixels are then read back in points counted from the
 * lower left corner. Where the bitmap is first filled with opaque green, a pixel that is still
 * green was not painted, and a partly transparent one shows green through it. Where it is not
 * filled, the shading's own alpha can be read. drawShading paints into the current context, so
 * each lockFocus needs its unlockFocus before the next test.
 */
#include "controls/TAVOShading.h"

#include "DrawingSupport.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>
#include <limits>

using namespace QKNSBitmapImageRepAdditions;

namespace {

// As coordinates, neither NaN nor infinity gives an axis to blend along; as a colour component,
// NaN is expected to count as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Colours are red, green, blue and alpha from 0 to 1, while the expected pixels are in the same
// order from 0 to 255.
const std::array<double, 4> kRed{1, 0, 0, 1};
const std::array<double, 4> kBlue{0, 0, 1, 1};
// What the bitmaps hold before the shading draws: opaque green shows where nothing was painted.
const std::array<int, 4> kUntouched{0, 255, 0, 255};

// Width and height are in points. The scale changes how many pixels a point has, not the
// coordinates used for drawing and probing.
QImage greenBitmap(double width, double height, float scale = 1)
{
    QImage bitmap = bitmapImageRepWithSize(QSizeF(width, height), scale);
    bitmap.fill(QColor(0, 255, 0));
    return bitmap;
}

// drawShading takes no target, so the bitmap has to be made current around the call. The unlock
// ends that again, which the test without a context relies on.
void draw(const TAVOShading& shading, QImage& bitmap)
{
    lockFocus(bitmap);
    shading.drawShading();
    unlockFocus(bitmap);
}

TAVOShading shadingOf(const std::array<double, 4>& start, const std::array<double, 4>& end, QPointF from, QPointF to)
{
    TAVOShading shading;
    shading.setStartColorComponents(start);
    shading.setEndColorComponents(end);
    shading.setStartPoint(from);
    shading.setEndPoint(to);
    return shading;
}

// A place in points, with y counted upwards, and the colour expected there.
struct Probe
{
    double x, y;
    std::array<int, 4> rgba;
};

struct ShadingCase
{
    const char* name;
    std::array<double, 4> start, end;
    QPointF from, to;
    QSizeF bitmapSize;
    float scale;
    std::vector<Probe> probes;
};

// Lets GoogleTest name a failing case instead of dumping the bytes of the structure.
void PrintTo(const ShadingCase& c, std::ostream* os) { *os << c.name; }

class ShadingPixels : public ::testing::TestWithParam<ShadingCase>
{
};

TEST_P(ShadingPixels, BlendEachComponentAlongTheAxis)
{
    const ShadingCase& c = GetParam();
    QImage bitmap = greenBitmap(c.bitmapSize.width(), c.bitmapSize.height(), c.scale);
    draw(shadingOf(c.start, c.end, c.from, c.to), bitmap);
    for (const Probe& probe : c.probes) {
        // The pixel holds the blend at its centre, not at the probed point. Probe y = 99.9 falls
        // into the row centred at 99.5, where t = 0.995 leaves red at about 1 and blue at about
        // 254, not exactly 0 and 255. The tolerance of 2 covers this.
        const std::array<int, 4> seen = rgba8(pixelAtPoint(bitmap, probe.x, probe.y));
        EXPECT_TRUE(nearRgba(seen, probe.rgba, 2)) << "at (" << probe.x << ", " << probe.y << ") " << seen
                                                   << " instead of " << probe.rgba;
    }
}

// At a quarter of the way from red to blue, red is 0.75 * 255 = 191 and blue 0.25 * 255 = 64. With
// alpha, the green below shows through: the row centred at y = 50.5 has alpha 0.505, so green is
// 0.495 * 255 = 126 and blue 0.505 * 255 = 129. Components outside 0 to 1 are clamped, so {2, -1,
// 0.5} gives 255, 0 and 128. An axis without length or with a coordinate that is not finite paints
// nothing, and neither does a shading beyond its two ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadingPixels,
    ::testing::Values(
        ShadingCase{"RedToBlueUpwards", kRed, kBlue, {0, 0}, {0, 100}, {10, 100}, 1,
                    {{5, 25, {191, 0, 64, 255}}, {5, 0, {255, 0, 0, 255}}, {5, 99.9, {0, 0, 255, 255}},
                     {0, 50, {128, 0, 128, 255}}}},
        ShadingCase{"PointsNotPixelsAtScaleTwo", kRed, kBlue, {0, 0}, {0, 100}, {10, 100}, 2,
                    {{5, 25, {191, 0, 64, 255}}, {9.9, 75, {64, 0, 191, 255}}}},
        ShadingCase{"NothingBeyondTheEnds", kRed, kBlue, {0, 50}, {0, 150}, {10, 200}, 1,
                    {{5, 49.5, kUntouched}, {5, 0, kUntouched}, {5, 50.1, {255, 0, 0, 255}},
                     {5, 149.9, {0, 0, 255, 255}}, {5, 150.5, kUntouched}, {5, 199, kUntouched}}},
        ShadingCase{"LeftToRight", kRed, kBlue, {0, 0}, {100, 0}, {100, 10}, 1,
                    {{25, 5, {191, 0, 64, 255}}, {75, 9, {64, 0, 191, 255}}}},
        ShadingCase{"EndBeforeStart", kRed, kBlue, {0, 100}, {0, 0}, {10, 100}, 1,
                    {{5, 25, {64, 0, 191, 255}}, {5, 99.9, {255, 0, 0, 255}}}},
        ShadingCase{"EqualColoursAreFlat", {0.2, 0.4, 0.6, 1}, {0.2, 0.4, 0.6, 1}, {0, 0}, {0, 10}, {10, 10}, 1,
                    {{1, 1, {51, 102, 153, 255}}, {9, 9, {51, 102, 153, 255}}}},
        ShadingCase{"AlphaBlendsLikeTheColours", {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0}, {0, 100}, {10, 100}, 1,
                    {{5, 50, {0, 126, 129, 255}}, {5, 99.9, {0, 1, 254, 255}}, {5, 0, {0, 254, 1, 255}}}},
        ShadingCase{"ComponentsClampedToOneAndZero", {2, -1, 0.5, 1}, {2, -1, 0.5, 1}, {0, 0}, {0, 10}, {10, 10}, 1,
                    {{5, 5, {255, 0, 128, 255}}}},
        ShadingCase{"NewShadingPaintsTransparentBlack", {0, 0, 0, 0}, {0, 0, 0, 0}, {0.5, 0}, {0.5, 1}, {10, 10}, 1,
                    {{5, 0.5, kUntouched}, {5, 5, kUntouched}}},
        ShadingCase{"CoincidingPointsPaintNothing", kRed, kBlue, {5, 5}, {5, 5}, {10, 10}, 1,
                    {{5, 5, kUntouched}, {1, 1, kUntouched}}},
        ShadingCase{"PointNotANumberPaintsNothing", kRed, kBlue, {kNaN, 0}, {0, 10}, {10, 10}, 1,
                    {{5, 5, kUntouched}, {1, 1, kUntouched}}},
        ShadingCase{"InfinitePointPaintsNothing", kRed, kBlue, {0, 0}, {0, kInfinity}, {10, 10}, 1,
                    {{5, 5, kUntouched}, {1, 1, kUntouched}}},
        ShadingCase{"ComponentsNotANumberCountAsZero", {kNaN, 0, 1, 1}, {kNaN, 0, 1, 1}, {0, 0}, {0, 10}, {10, 10}, 1,
                    {{5, 5, {0, 0, 255, 255}}}}),
    [](const auto& p) { return std::string(p.param.name); });

// Every row along the axis, not only the ends and the middle: each component, alpha included, is the
// straight blend of the two colours at that row (compared premultiplied, as the bitmap holds it).
TEST(Shading, EveryRowAlongTheAxisHoldsTheBlendAtThatPoint)
{
    const std::array<double, 4> start{0.9, 0.1, 0.3, 0.2}, end{0.1, 0.8, 1.0, 1.0};
    // Left unfilled, so that the stored alpha is the shading's own and not that of a blend with a
    // background.
    QImage bitmap = bitmapImageRepWithSize(QSizeF(4, 256), 1);
    draw(shadingOf(start, end, {0, 0}, {0, 256}), bitmap);
    for (int row = 0; row < 256; ++row) {
        // Row 0 covers 0 to 1 on the axis and its centre is at 0.5, so t runs from 0.5 / 256 to
        // 255.5 / 256 and never reaches 0 or 1.
        const double t = (row + 0.5) / 256;
        std::array<double, 4> blend{};
        for (size_t i = 0; i < 4; ++i)
            blend[i] = start[i] + (end[i] - start[i]) * t;
        // The colour is multiplied by the blended alpha after blending. At t = 0.5 the blend is
        // (0.5, 0.45, 0.65, 0.6), which is stored as (0.3, 0.27, 0.39, 0.6).
        const std::array<int, 4> expected =
            rgba8(std::array<double, 4>{blend[0] * blend[3], blend[1] * blend[3], blend[2] * blend[3], blend[3]});
        const QRgb stored = reinterpret_cast<const QRgb*>(bitmap.constScanLine(bitmap.height() - 1 - row))[2];
        const std::array<int, 4> seen{qRed(stored), qGreen(stored), qBlue(stored), qAlpha(stored)};
        EXPECT_TRUE(nearRgba(seen, expected, 2)) << "row " << row << ": " << seen << " instead of " << expected;
    }
}

TEST(Shading, UnmixedRedAndTransparentBlueMeetHalfway)
{
    // Each component is blended on its own, not premultiplied: halfway is (0.5, 0, 0.5) at alpha 0.5.
    QImage bitmap = bitmapImageRepWithSize(QSizeF(10, 100), 1);
    draw(shadingOf({1, 0, 0, 1}, {0, 0, 1, 0}, {0, 0}, {0, 100}), bitmap);
    const std::array<int, 4> seen = rgba8(pixelAtPoint(bitmap, 5, 49.5));
    // The expected red of 128 at alpha 128 is not premultiplied; premultiplied it would be about
    // 64.
    EXPECT_TRUE(nearRgba(seen, {128, 0, 128, 128}, 3)) << seen;
}

TEST(Shading, PaintsOnlyInsideTheClip)
{
    QImage bitmap = greenBitmap(10, 100);
    // The draw helper cannot be used here: the clip belongs to the painter of the current context
    // and has to be set between locking and drawing.
    lockFocus(bitmap);
    platform::GraphicsContext::currentContext()->painter()->setClipRect(QRectF(0, 0, 5, 100));
    shadingOf(kRed, kBlue, {0, 0}, {0, 100}).drawShading();
    unlockFocus(bitmap);
    EXPECT_TRUE(nearRgba(rgba8(pixelAtPoint(bitmap, 2, 25)), {191, 0, 64, 255}, 2));
    EXPECT_EQ(rgba8(pixelAtPoint(bitmap, 7, 25)), kUntouched);
}

TEST(Shading, ANewEndPointChangesOnlyTheNextDraw)
{
    // The same object is drawn twice, so the second picture shows whether anything of the first
    // axis was kept.
    TAVOShading shading = shadingOf(kRed, kBlue, {0, 0}, {0, 100});
    QImage first = greenBitmap(10, 100);
    draw(shading, first);
    shading.setEndPoint(QPointF(0, 50));
    QImage second = greenBitmap(10, 100);
    draw(shading, second);
    // On the first axis, y = 75 is three quarters of the way to blue. In the second bitmap the
    // same point lies beyond the new end at 50 and has to stay green.
    EXPECT_TRUE(nearRgba(rgba8(pixelAtPoint(first, 5, 75)), {64, 0, 191, 255}, 2));
    // The pixel centred at y = 24.5 lies 0.49 of the way along the shorter axis.
    EXPECT_TRUE(nearRgba(rgba8(pixelAtPoint(second, 5, 24.5)), {130, 0, 125, 255}, 2));
    EXPECT_EQ(rgba8(pixelAtPoint(second, 5, 75)), kUntouched);
}

TEST(Shading, ANewShadingPaintsNothingVisible)
{
    QImage bitmap = greenBitmap(4, 4);
    // Draws an object just as constructed, whereas the similar case in the table sets every value
    // itself.
    draw(TAVOShading(), bitmap);
    for (const QPointF at : {QPointF(0.5, 0.5), QPointF(0.5, 0.9), QPointF(3.5, 3.5)})
        EXPECT_EQ(rgba8(pixelAtPoint(bitmap, at.x(), at.y())), kUntouched) << at.x() << ", " << at.y();
}

TEST(Shading, WithoutACurrentContextNothingHappens)
{
    // Holds only if the tests before this one have released their bitmaps. The test then passes if
    // drawing returns without a crash and has not created a context.
    ASSERT_EQ(platform::GraphicsContext::currentContext(), nullptr);
    shadingOf(kRed, kBlue, {0, 0}, {0, 100}).drawShading();
    EXPECT_EQ(platform::GraphicsContext::currentContext(), nullptr);
}

} // namespace
