/*
 * Checks rectangle fitting, centring and alignment, rounding, pinning of points and text measuring
 * against values worked out by hand. Fitting and centring share one kind of table row, and a
 * separate test chains them in the order a picture needs: scale first, then centre. Rectangles are
 * compared side by side through one helper. Text heights depend on the fonts installed, so they
 * are mostly held to loose bounds or compared with each other, not with fixed numbers.
 */
#include "foundation/QKGeometry.h"

#include <QDebug>
#include <QFont>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Each component has its own check, so a failure names the one that is off. EXPECT_DOUBLE_EQ
// allows for the last few bits of rounding.
void expectRect(const QRectF& seen, const QRectF& expected)
{
    EXPECT_DOUBLE_EQ(seen.x(), expected.x());
    EXPECT_DOUBLE_EQ(seen.y(), expected.y());
    EXPECT_DOUBLE_EQ(seen.width(), expected.width());
    EXPECT_DOUBLE_EQ(seen.height(), expected.height());
}

// A row for both the fitting and the centring tests: rect is changed, container is what it is
// measured against.
struct RectCase
{
    const char* name;
    QRectF rect, container, expected;
};

// GoogleTest finds this by argument type and prints the row's name in messages; otherwise it would
// dump the bytes of the struct.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class ScaledToFit : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(ScaledToFit, KeepsTheOriginAndTheProportions)
{
    expectRect(QKRectScaledToFitRect(GetParam().rect, GetParam().container), GetParam().expected);
}

// The smaller of the two side ratios sets the scale: 200 by 100 into 50 by 50 gives 0.25 and 0.5,
// so the result is 50 by 25. A side of zero has no ratio and leaves the choice to the other: 0 by
// 10 into 100 by 50 scales by 5 to 0 by 50. With both sides zero nothing changes.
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

// The new origin is the container's centre less half the size, whatever the rectangle's own origin
// was. In the first row the centre is (15, 20), and half of 10 by 10 taken away gives (10, 15). A
// larger rectangle gets an origin outside the container, as with 25 - 50 = -25.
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
    // Scaling keeps the origin, so centring has to come second. The ratios are about 1.71 and
    // 1.28; the smaller makes the picture 768 by 768, and (1024 - 768) / 2 leaves 128 at the left.
    const QRectF picture = QKCenterRectInRect(QKRectScaledToFitRect(QKRectFromSize(600, 600), canvas), canvas);
    expectRect(picture, QRectF(128, 0, 768, 768));
}


TEST(Geometry, RoundingTakesHalvesToTheEvenNeighbourSideBySide)
{
    // Halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 to 2, 3.5 to 4. Rounding halves away
    // from zero would give 1, 2, 3 and 4.
    expectRect(QKRoundRect(QRectF(0.5, 1.5, 2.5, 3.5)), QRectF(0, 2, 2, 4));
    // The right edge follows the rounded width, not the rounded edge: 0.5 + 2.5 = 3 would stay 3.
    EXPECT_DOUBLE_EQ(QKRoundRect(QRectF(0.5, 0, 2.5, 0)).right(), 2.0);
    const QPointF p = QKRoundPoint(QPointF(2.5, -1.5));
    EXPECT_DOUBLE_EQ(p.x(), 2.0);
    EXPECT_DOUBLE_EQ(p.y(), -2.0);
}

struct MultipleCase {
    qint64 value, step, expected;
};

class NearestMultiple : public ::testing::TestWithParam<MultipleCase> {};

TEST_P(NearestMultiple, RoundsUpFromTheTruncatedHalf)
{
    EXPECT_EQ(QKRoundToNearestMultiple(GetParam().value, GetParam().step), GetParam().expected)
        << GetParam().value << " by " << GetParam().step;
}

// The turning point is half the step in integer division, 12 for a step of 25. So 11 goes down to
// 0 and 12 up to 25, though 12 is nearer to 0; likewise 136 is 11 past 125 and goes back, while
// 137 is 12 past and goes on to 150.
INSTANTIATE_TEST_SUITE_P(Cases, NearestMultiple,
                         ::testing::Values(MultipleCase{0, 25, 0}, MultipleCase{11, 25, 0}, MultipleCase{12, 25, 25},
                                           MultipleCase{13, 25, 25}, MultipleCase{37, 25, 50}, MultipleCase{100, 25, 100},
                                           MultipleCase{-13, 25, 0}, MultipleCase{-12, 25, 0},
                                           // An even step: exactly half rounds up.
                                           MultipleCase{5, 10, 10}, MultipleCase{4, 10, 0},
                                           // The part-length slider's hundredths of an hour.
                                           MultipleCase{136, 25, 125}, MultipleCase{137, 25, 150}, MultipleCase{299, 25, 300}));

TEST(Geometry, ScaledDownNeverEnlarges)
{
    // Fitting would enlarge this one five times, to 50 by 50; here it stays as it is. The larger
    // one below shrinks as usual and keeps its origin.
    expectRect(QKRectScaledDownToFitRect(QRectF(1, 2, 10, 10), QRectF(0, 0, 100, 50)), QRectF(1, 2, 10, 10));
    expectRect(QKRectScaledDownToFitRect(QRectF(1, 2, 200, 100), QRectF(0, 0, 50, 50)), QRectF(1, 2, 50, 25));
}

TEST(Geometry, PointsArePinnedIntoTheRectangle)
{
    // The rectangle spans x 10 to 40 and y 20 to 60. Each coordinate is pinned by itself, and the
    // far edges count as inside: (0, 100) becomes (10, 60).
    const QRectF r(10, 20, 30, 40);
    EXPECT_EQ(QKPointConstrainedToRect(QPointF(0, 100), r), QPointF(10, 60));
    EXPECT_EQ(QKPointConstrainedToRect(QPointF(25, 30), r), QPointF(25, 30));
    EXPECT_EQ(QKPointConstrainedToRect(QPointF(99, -5), r), QPointF(40, 20));
}

// Positions 0 to 8 go row by row, three to a row. With y pointing up, the top row has the larger
// y: position 0 lies at 200 + 30 - 10 = 220 and position 8 at 200. Any other number returns the
// rectangle unmoved.
TEST(Geometry, AlignedPositionsRunFromTheTopLeftInAYUpSpace)
{
    const QRectF box(0, 0, 10, 10), in(100, 200, 50, 30);
    expectRect(QKAlignRectInRect(box, in, 0), QRectF(100, 220, 10, 10));
    expectRect(QKAlignRectInRect(box, in, 4), QRectF(120, 210, 10, 10));
    expectRect(QKAlignRectInRect(box, in, 8), QRectF(140, 200, 10, 10));
    expectRect(QKAlignRectInRect(box, in, 9), box);
    expectRect(QKAlignRectInRect(box, in, -1), box);
}

TEST(Geometry, TextHeightGrowsWithLinesAndStopsAtTheContainer)
{
    QTextDocument one;
    one.setPlainText(QStringLiteral("A line"));
    QTextDocument many;
    many.setPlainText(QStringLiteral("A line\n").repeated(3000));
    const float line = QKHeightOfAttributedString(one, 400);
    // This lower bound also supports the check of the cap below: 3000 lines of more than 5 each
    // come to over 15000, well past 10000.
    EXPECT_GT(line, 5.0f);
    EXPECT_LT(line, 60.0f);
    // A narrow width wraps the words onto more lines.
    QTextDocument words;
    words.setPlainText(QStringLiteral("one two three four five six seven eight nine ten"));
    EXPECT_GT(QKHeightOfAttributedString(words, 30), 3 * QKHeightOfAttributedString(words, 2000));
    EXPECT_FLOAT_EQ(QKHeightOfAttributedString(many, 400), 10000.0f);
    // The shared layout keeps nothing of the previous string.
    EXPECT_FLOAT_EQ(QKHeightOfAttributedString(one, 400), line);
    EXPECT_GT(QKHeightOfTextCellWithFont(QFont()), 5.0f);
}

TEST(Geometry, TheFittingRangeEndsWithTheLastWholeLine)
{
    QTextDocument text;
    text.setPlainText(QStringLiteral("first\nsecond\nthird"));
    // The text has three lines of one font, so a third of its height is one line, whatever font is
    // installed.
    const float lineHeight = QKHeightOfAttributedString(text, 500) / 3;
    // Room for two and a half lines: the third is cut and therefore left out. The range keeps the
    // line break after "second", 13 characters in all.
    const QKTextRange two = QKRangeOfAttributedStringFittingRect(text, QRectF(0, 0, 500, lineHeight * 2.5));
    EXPECT_EQ(two.location, 0);
    EXPECT_EQ(two.length, int(QStringLiteral("first\nsecond\n").size()));
    const QKTextRange all = QKRangeOfAttributedStringFittingRect(text, QRectF(0, 0, 500, lineHeight * 10));
    EXPECT_EQ(all.length, int(text.toPlainText().size()));
    // A rectangle without height holds no line, so the range is empty.
    EXPECT_EQ(QKRangeOfAttributedStringFittingRect(text, QRectF(0, 0, 500, 0)).length, 0);
}

} // namespace
