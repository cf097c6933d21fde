/*
 * Checks the outlines built for rounded rectangles and squircles: where they start, which way they
 * turn, which points they enclose and which corners a rounding style leaves sharp. Paths are
 * flattened to polygons by the helpers, which measure distance and signed area or compare two
 * outlines point by point. The parameterized cases name points on, inside and outside the expected
 * shape. Coordinates are read with y upwards, so a positive signed area means counter-clockwise,
 * the direction of the rounded rectangle; the squircle runs clockwise.
 */
#include "controls/QKNSBezierPathAdditions.h"

#include <QPolygonF>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace QKNSBezierPathAdditions;

namespace {

// The shortest distance from the point to the path's outline.
double distanceToOutline(const QPainterPath& path, const QPointF& point)
{
    // A path without any segment keeps this value, so it fails every "less than" check instead of
    // passing as distance 0.
    double best = std::numeric_limits<double>::infinity();
    // Curves are replaced by short chords here, so a point exactly on an arc can measure slightly
    // off the outline. The callers' tolerance of 0.01 allows for that.
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF a = polygon.at(i), b = polygon.at(i + 1), ab = b - a;
            const double lengthSquared = QPointF::dotProduct(ab, ab);
            // t is the position of the point's projection along the segment, held between the two
            // ends. For a (0, 0), b (10, 0) and the point (5, 3), t is 0.5, the nearest point is
            // (5, 0) and the distance 3. A segment of length zero would divide by zero, so its t
            // is 0 and the distance is to a.
            const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / lengthSquared, 0.0, 1.0) : 0;
            const QPointF nearest = a + ab * t;
            best = std::min(best, std::hypot(point.x() - nearest.x(), point.y() - nearest.y()));
        }
    }
    return best;
}

// Twice the signed area: positive when the outline turns counter-clockwise with y upwards.
double signedArea(const QPainterPath& path)
{
    // Each edge adds the cross product of its ends. The unit square (0, 0), (1, 0), (1, 1), (0,
    // 1), (0, 0) adds 0, 1, 1 and 0, giving 2, twice its area; the same points in reverse give -2.
    double area = 0;
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i)
            area += polygon.at(i).x() * polygon.at(i + 1).y() - polygon.at(i + 1).x() * polygon.at(i).y();
    return area;
}

struct PathCase
{
    const char* name;
    QRectF rect;
    float radius;
    // The path's first element: on the minimum-x edge, one limited radius away from the minimum-y
    // corner.
    QPointF start;
    std::vector<QPointF> onOutline;
    std::vector<QPointF> outside; // inside the rectangle, cut off by a corner
    std::vector<QPointF> inside;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RoundedRect : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(RoundedRect, QuarterArcsOfTheLimitedRadius)
{
    const PathCase& c = GetParam();
    const QPainterPath path = bezierPathWithRoundedRect(c.rect, c.radius);
    // Element 0 is read next, which needs a path that isn't empty.
    ASSERT_GT(path.elementCount(), 0);
    EXPECT_NEAR(path.elementAt(0).x, c.start.x(), 1e-4);
    EXPECT_NEAR(path.elementAt(0).y, c.start.y(), 1e-4);
    EXPECT_GT(signedArea(path), 0);
    // The arcs have to touch all four sides: a radius that was limited wrongly would push the
    // outline past the rectangle or leave it short.
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), c.rect.left(), 1e-4);
    EXPECT_NEAR(bounds.right(), c.rect.right(), 1e-4);
    EXPECT_NEAR(bounds.top(), c.rect.top(), 1e-4);
    EXPECT_NEAR(bounds.bottom(), c.rect.bottom(), 1e-4);
    for (const QPointF& p : c.onOutline)
        EXPECT_LT(distanceToOutline(path, p), 0.01) << p.x() << ", " << p.y();
    for (const QPointF& p : c.outside)
        EXPECT_FALSE(path.contains(p)) << p.x() << ", " << p.y();
    for (const QPointF& p : c.inside)
        EXPECT_TRUE(path.contains(p)) << p.x() << ", " << p.y();
}

const double kDiagonal = 1 - std::sqrt(0.5); // where a corner arc crosses the corner's diagonal, per unit radius

// The radius is limited to half the shorter side. In the capsule, 50 becomes 10, so the outline
// starts at (0, 10) and the point (1, 1) is cut off: it is 12.7 from the arc's center at (10, 10).
// In the offset rectangle the start is (-10, 5 + 5), which shows that the origin is added to the
// corner distances.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundedRect,
    ::testing::Values(
        PathCase{"SmallRadius", {0, 0, 100, 20}, 4, {0, 4},
                 {{4, 0}, {96, 0}, {100, 4}, {100, 16}, {96, 20}, {4, 20}, {0, 16}, {4 * kDiagonal, 4 * kDiagonal},
                  {100 - 4 * kDiagonal, 20 - 4 * kDiagonal}},
                 {{0.5, 0.5}, {99.5, 19.5}},
                 {{50, 10}, {2, 10}}},
        PathCase{"CapsuleFromAnOversizedRadius", {0, 0, 100, 20}, 50, {0, 10},
                 {{10, 0}, {90, 0}, {100, 10}, {90, 20}, {10, 20}, {10 * kDiagonal, 10 * kDiagonal}},
                 {{1, 1}, {1, 19}, {99, 1}, {99, 19}},
                 {{50, 10}, {1, 10}}},
        PathCase{"OffsetRect", {-10, 5, 20, 40}, 5, {-10, 10}, {{-5, 5}, {10, 40}, {5, 45}}, {{-9.8, 5.2}}, {{0, 25}}},
        PathCase{"ZeroRadiusIsARectangle", {0, 0, 10, 10}, 0, {0, 0}, {{0, 0}, {10, 10}}, {}, {{0.1, 0.1}, {9.9, 9.9}}},
        PathCase{"NegativeRadiusCountsAsZero", {0, 0, 10, 10}, -3, {0, 0}, {{0, 0}, {10, 0}}, {}, {{0.1, 0.1}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RoundedRect, NoAreaGivesAFiniteDegenerateOutline)
{
    // One rectangle has no extent at all and the other no height. The limited radius is 0 in both,
    // and any division by it or by a side would show up as an infinite or not-a-number coordinate.
    for (const QRectF& rect : {QRectF(5, 5, 0, 0), QRectF(0, 0, 10, 0)}) {
        const QPainterPath path = bezierPathWithRoundedRect(rect, 4);
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_TRUE(std::isfinite(path.elementAt(i).x));
            EXPECT_TRUE(std::isfinite(path.elementAt(i).y));
        }
        EXPECT_EQ(path.boundingRect(), rect);
    }
}

// --- Rounding styles --------------------------------------------------------------------------------------

// The outline as a polygon, compared point by point within a tolerance.
void expectSameOutline(const QPainterPath& a, const QPainterPath& b)
{
    // The comparison is strict about order: both outlines must have equally many points and visit
    // them in the same sequence. The size is asserted because the loop indexes both polygons.
    const QPolygonF pa = a.toFillPolygon(), pb = b.toFillPolygon();
    ASSERT_EQ(pa.size(), pb.size());
    for (qsizetype i = 0; i < pa.size(); ++i) {
        EXPECT_NEAR(pa.at(i).x(), pb.at(i).x(), 1e-4) << i;
        EXPECT_NEAR(pa.at(i).y(), pb.at(i).y(), 1e-4) << i;
    }
}

struct StyleCase {
    const char* name;
    // A set of bits: 1 is all corners, 2 the minimum-x side, 4 the maximum-x side, 8 the maximum-y
    // side and 16 the minimum-y side.
    qint32 style;
    std::vector<QPointF> square;  // corners kept sharp: inside the path
    std::vector<QPointF> rounded; // near corners cut off: outside it
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class RoundingStyle : public ::testing::TestWithParam<StyleCase> {};

// (0, 0, 100, 20) with radius 8: the point 0.5 in from a corner lies inside a square corner and
// outside a rounded one.
TEST_P(RoundingStyle, OnlyCornersWithBothSidesSelectedAreRounded)
{
    const StyleCase& c = GetParam();
    const QPainterPath path = bezierPathWithRoundedRect(QRectF(0, 0, 100, 20), 8, c.style);
    for (const QPointF& p : c.square)
        EXPECT_TRUE(path.contains(p)) << p.x() << ", " << p.y();
    for (const QPointF& p : c.rounded)
        EXPECT_FALSE(path.contains(p)) << p.x() << ", " << p.y();
    // Rounding never moves the sides, so the bounds stay those of the rectangle for every style.
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 20));
}

// The first half of each name is the x side and the second half the y side; each point is 0.5 in
// from its corner on both axes.
const QPointF kMinMin(0.5, 0.5), kMaxMin(99.5, 0.5), kMaxMax(99.5, 19.5), kMinMax(0.5, 19.5);

// A corner is rounded when both sides that meet there are set. 26 is 2 + 8 + 16: minimum x with
// both y sides, so two corners. 20 is 4 + 16, the one corner at maximum x and minimum y. 2 alone
// has no partner and rounds nothing, while 30 has all four sides.
INSTANTIATE_TEST_SUITE_P(Cases, RoundingStyle, ::testing::Values(
    StyleCase{"None", 0, {kMinMin, kMaxMin, kMaxMax, kMinMax}, {}},
    StyleCase{"OneSideAloneRoundsNothing", 2, {kMinMin, kMaxMin, kMaxMax, kMinMax}, {}},
    StyleCase{"MinXCorners", 26, {kMaxMin, kMaxMax}, {kMinMin, kMinMax}},
    StyleCase{"OneCorner", 20, {kMinMin, kMaxMax, kMinMax}, {kMaxMin}},
    StyleCase{"AllFourBySides", 30, {}, {kMinMin, kMaxMin, kMaxMax, kMinMax}},
    StyleCase{"AllBit", 1, {}, {kMinMin, kMaxMin, kMaxMax, kMinMax}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RoundingStyle, MinXCornersRunArcLineLineArc)
{
    const QPainterPath path = bezierPathWithRoundedRect(QRectF(0, 0, 100, 20), 8, 26);
    // The first arc from (0, 8) around (8, 8); then (100, 0) and (100, 20) as plain corners.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 8));
    // contains() on this polygon looks for a vertex, not for a point within the area. The arcs'
    // ends (8, 0) and (0, 20 - 8) must be vertices, and the corner (0, 0) must not be one.
    const QPolygonF outline = path.toFillPolygon();
    EXPECT_TRUE(outline.contains(QPointF(100, 0)));
    EXPECT_TRUE(outline.contains(QPointF(100, 20)));
    EXPECT_TRUE(outline.contains(QPointF(8, 0)));
    EXPECT_TRUE(outline.contains(QPointF(0, 12)));
    EXPECT_FALSE(outline.contains(QPointF(0, 0)));
}

TEST(RoundingStyle, TheAllBitAndAllFourSidesGiveTheRoundedRect)
{
    const QRectF rect(3, 4, 60, 30);
    expectSameOutline(bezierPathWithRoundedRect(rect, 6, 1), bezierPathWithRoundedRect(rect, 6));
    // The all bit wins over a side bit beside it, although that side alone would round nothing.
    expectSameOutline(bezierPathWithRoundedRect(rect, 6, 1 | 2), bezierPathWithRoundedRect(rect, 6));
    // The path built from four sides is compared by sample points only, so its elements may come
    // in another order: two points in cut corners, the middle, and one just inside the left edge.
    const QPainterPath sides = bezierPathWithRoundedRect(rect, 6, 30);
    const QPainterPath all = bezierPathWithRoundedRect(rect, 6);
    for (const QPointF& p : {QPointF(3.5, 4.5), QPointF(62.5, 33.5), QPointF(33, 19), QPointF(3.2, 19)})
        EXPECT_EQ(sides.contains(p), all.contains(p)) << p.x() << ", " << p.y();
}

// --- Squircles ---------------------------------------------------------------------------------------------

struct SquircleCase {
    const char* name;
    double radius;
    // The radius is limited so that 1.52866483 times it fits in half the shorter side. For a
    // height of 20 that is 10 / 1.52866483, about 6.54, so a radius of 4 passes unchanged and 10
    // does not.
    double r;          // the limited radius
    double topEnd;     // where the straight top edge ends
};

void PrintTo(const SquircleCase& c, std::ostream* os) { *os << c.name; }

class Squircle : public ::testing::TestWithParam<SquircleCase> {};

TEST_P(Squircle, StartsOnTheTopEdgeAndRunsClockwise)
{
    const SquircleCase& c = GetParam();
    const QPainterPath path = bezierPathWithSquircle(QRectF(0, 0, 100, 20), c.radius);
    // Element 0 is the move, element 1 the line along the maximum-y edge.
    EXPECT_NEAR(path.elementAt(0).x, 1.52866483 * c.r, 1e-5);
    // The top edge is the one at maximum y, because y points upwards here.
    EXPECT_EQ(path.elementAt(0).y, 20);
    EXPECT_NEAR(path.elementAt(1).x, c.topEnd, 1e-4);
    EXPECT_EQ(path.elementAt(1).y, 20);
    // Clockwise with y upwards: a negative signed area.
    EXPECT_LT(signedArea(path), 0);
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-9);
    EXPECT_NEAR(bounds.right(), 100, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 20, 1e-9);
    EXPECT_FALSE(path.contains(QPointF(0.3, 0.3)));
    EXPECT_TRUE(path.contains(QPointF(50, 10)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Squircle, ::testing::Values(
    SquircleCase{"SmallRadius", 4, 4, 100 - 1.52866471 * 4},
    // Half the height over 1.52866483: the straight pieces of the short sides shrink to nothing.
    SquircleCase{"LimitedByTheHeight", 10, 10 / 1.52866483, 100 - 1.52866471 * (10 / 1.52866483)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Squircle, TheKnownStartPointsOfTheEdgeCases)
{
    // These are plain numbers rather than products of the factors used in the cases above, so an
    // error shared by both would still show. With radius 10 the start falls at 10, half the
    // height, where the limit takes hold.
    EXPECT_NEAR(bezierPathWithSquircle(QRectF(0, 0, 100, 20), 4).elementAt(0).x, 6.1146593, 1e-6);
    EXPECT_NEAR(bezierPathWithSquircle(QRectF(0, 0, 100, 20), 4).elementAt(1).x, 93.885341, 1e-5);
    EXPECT_NEAR(bezierPathWithSquircle(QRectF(0, 0, 100, 20), 10).elementAt(0).x, 10, 1e-6);
}

TEST(Squircle, ARoundingStyleKeepsTheOtherCornersSquare)
{
    const QRectF rect(0, 0, 100, 20);
    // The same bits as for the rounded rectangle: 4 and 8 meet in exactly one corner.
    const QPainterPath one = bezierPathWithSquircle(rect, 6, 4 | 8); // the maximum-x, maximum-y corner
    EXPECT_FALSE(one.contains(QPointF(99.7, 19.7)));
    for (const QPointF& p : {QPointF(0.3, 0.3), QPointF(99.7, 0.3), QPointF(0.3, 19.7)})
        EXPECT_TRUE(one.contains(p)) << p.x() << ", " << p.y();
    expectSameOutline(bezierPathWithSquircle(rect, 6, 1), bezierPathWithSquircle(rect, 6));
}

} // namespace
