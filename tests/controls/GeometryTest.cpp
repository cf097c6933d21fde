#include "controls/QKGeometry.h"

#include <QDebug>
#include <gtest/gtest.h>

namespace {

void expectRect(const QRectF& seen, const QRectF& expected)
{
    EXPECT_DOUBLE_EQ(seen.x(), expected.x());
    EXPECT_DOUBLE_EQ(seen.y(), expected.y());
    EXPECT_DOUBLE_EQ(seen.width(), expected.width());
    EXPECT_DOUBLE_EQ(seen.height(), expected.height());
}

struct RectCase
{
    const char* name;
    QRectF rect, container, expected;
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class ScaledToFit : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(ScaledToFit, KeepsTheOriginAndTheProportions)
{
    expectRect(QKRectScaledToFitRect(GetParam().rect, GetParam().container), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledToFit,
    ::testing::Values(RectCase{"ShrinksWide", {0, 0, 200, 100}, {0, 0, 50, 50}, {0, 0, 50, 25}},
                      RectCase{"EnlargesAndKeepsOrigin", {10, 20, 10, 10}, {0, 0, 100, 50}, {10, 20, 50, 50}},
                      RectCase{"ContainerOriginIgnored", {1, 2, 30, 10}, {500, 500, 60, 60}, {1, 2, 60, 20}},
                      RectCase{"EqualRatios", {0, 0, 4, 3}, {0, 0, 8, 6}, {0, 0, 8, 6}},
                      RectCase{"ZeroWidth", {0, 0, 0, 10}, {0, 0, 100, 50}, {0, 0, 0, 50}},
                      RectCase{"ZeroHeight", {0, 0, 10, 0}, {0, 0, 100, 50}, {0, 0, 100, 0}},
                      RectCase{"ZeroWidthIntoZeroWidth", {0, 0, 0, 10}, {0, 0, 0, 50}, {0, 0, 0, 50}},
                      RectCase{"NoSizeStaysAsItIs", {3, 4, 0, 0}, {0, 0, 100, 50}, {3, 4, 0, 0}},
                      RectCase{"IntoAnEmptyContainer", {0, 0, 10, 20}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

class CenteredIn : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(CenteredIn, SharesTheContainersCentreUnrounded)
{
    expectRect(QKCenterRectInRect(GetParam().rect, GetParam().container), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CenteredIn,
    ::testing::Values(RectCase{"Smaller", {7, 7, 10, 10}, {5, 5, 20, 30}, {10, 15, 10, 10}},
                      RectCase{"LargerOverhangsBothSides", {0, 0, 100, 100}, {0, 0, 50, 50}, {-25, -25, 100, 100}},
                      RectCase{"HalfPointsKept", {0, 0, 3, 3}, {0, 0, 4, 4}, {0.5, 0.5, 3, 3}},
                      RectCase{"NoSizeLandsOnTheCentre", {0, 0, 0, 0}, {10, 10, 20, 40}, {20, 30, 0, 0}},
                      RectCase{"IntoNoSize", {0, 0, 6, 8}, {10, 10, 0, 0}, {7, 6, 6, 8}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Geometry, RectFromSizeStartsAtTheOrigin) { expectRect(QKRectFromSize(3.5, 0), QRectF(0, 0, 3.5, 0)); }

TEST(Geometry, FitThenCentreIsHowChapterPicturesMeetTheCanvas)
{
    const QRectF canvas = QKRectFromSize(1024, 768);
    const QRectF picture = QKCenterRectInRect(QKRectScaledToFitRect(QKRectFromSize(600, 600), canvas), canvas);
    expectRect(picture, QRectF(128, 0, 768, 768));
}

} // namespace
