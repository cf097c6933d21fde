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
    double best = std::numeric_limits<double>::infinity();
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF a = polygon.at(i), b = polygon.at(i + 1), ab = b - a;
            const double lengthSquared = QPointF::dotProduct(ab, ab);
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
    ASSERT_GT(path.elementCount(), 0);
    EXPECT_NEAR(path.elementAt(0).x, c.start.x(), 1e-4);
    EXPECT_NEAR(path.elementAt(0).y, c.start.y(), 1e-4);
    EXPECT_GT(signedArea(path), 0);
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
    for (const QRectF& rect : {QRectF(5, 5, 0, 0), QRectF(0, 0, 10, 0)}) {
        const QPainterPath path = bezierPathWithRoundedRect(rect, 4);
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_TRUE(std::isfinite(path.elementAt(i).x));
            EXPECT_TRUE(std::isfinite(path.elementAt(i).y));
        }
        EXPECT_EQ(path.boundingRect(), rect);
    }
}

} // namespace
