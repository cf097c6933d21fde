// Fonts one weight step heavier or lighter, at a size and weight, the bold user font, and where an
// underline goes in laid-out text.
#include "foundation/QKNSFontAdditions.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

using namespace QKNSFontAdditions;

// DejaVu Sans has faces at 200 (ExtraLight), 400 (Book) and 700 (Bold), upright and oblique.
QFont dejaVu(int weight, bool italic = false, double points = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    // Weights travel as plain ints in the tables below, on QFont's own scale, where Normal is 400
    // and Bold 700.
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// One step from a starting face; both weights are on QFont's scale, and the name becomes part of
// the test's name.
struct WeightStep {
    const char* name;
    int weight;
    bool italic;
    int direction; // +1 increaseWeight, -1 decreaseWeight
    int expected;
};

class WeightSteps : public ::testing::TestWithParam<WeightStep> {
};

TEST_P(WeightSteps, GoToTheNextFaceElseTheNextNamedWeight)
{
    const WeightStep& c = GetParam();
    // Without this family Qt would substitute another one with other faces, and the expected
    // weights would mean nothing, so the test stops here.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    const QFont font = dejaVu(c.weight, c.italic);
    const QFont stepped = c.direction > 0 ? increaseWeight(font) : decreaseWeight(font);
    EXPECT_EQ(stepped.weight(), c.expected);
    // A step may change the weight alone: family, slant and size must come through as they were.
    EXPECT_EQ(stepped.family(), font.family());
    EXPECT_EQ(stepped.italic(), c.italic);
    EXPECT_EQ(stepped.pointSizeF(), font.pointSizeF());
}

// A real face wins over a nearer named weight: from Medium (500) up, the answer is Bold (700), not
// DemiBold (600), for which there is no face. From Bold no heavier face exists, so the next named
// weight, ExtraBold (800), is taken. Black and Thin are the ends of the scale and stay put.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeightSteps,
    ::testing::Values(WeightStep{"BookUpToTheBoldFace", QFont::Normal, false, +1, QFont::Bold},
                      WeightStep{"MediumUpToTheBoldFace", QFont::Medium, false, +1, QFont::Bold},
                      WeightStep{"ObliqueBoldHasNoHeavierFace", QFont::Bold, true, +1, QFont::ExtraBold},
                      WeightStep{"BoldHasNoHeavierFaceSoExtraBold", QFont::Bold, false, +1, QFont::ExtraBold},
                      WeightStep{"BlackStaysBlack", QFont::Black, false, +1, QFont::Black},
                      WeightStep{"BookDownToTheExtraLightFace", QFont::Normal, false, -1, QFont::ExtraLight},
                      WeightStep{"MediumDownToTheBookFace", QFont::Medium, false, -1, QFont::Normal},
                      WeightStep{"ExtraLightHasNoLighterFaceSoThin", QFont::ExtraLight, false, -1, QFont::Thin},
                      WeightStep{"ThinStaysThin", QFont::Thin, false, -1, QFont::Thin}),
    [](const ::testing::TestParamInfo<WeightStep>& testCase) { return std::string(testCase.param.name); });

// fontManagerWeight is on the scale that fontWithWeight takes, where 5 is Normal and 9 Bold, while
// expectedWeight is on QFont's. sameFont tells whether the result must equal the starting font of
// 12 points, Normal.
struct SizeAndWeight {
    const char* name;
    double size;
    int fontManagerWeight;
    double expectedSize;
    int expectedWeight;
    bool sameFont;
};

class FontWithSizeAndWeight : public ::testing::TestWithParam<SizeAndWeight> {
};

TEST_P(FontWithSizeAndWeight, ChangesOnlyWhatDiffers)
{
    const SizeAndWeight& c = GetParam();
    const QFont font = dejaVu(QFont::Normal);
    const QFont changed = fontWithSize(font, c.size, c.fontManagerWeight);
    EXPECT_EQ(changed.pointSizeF(), c.expectedSize);
    EXPECT_EQ(changed.weight(), c.expectedWeight);
    EXPECT_EQ(changed.family(), font.family());
    EXPECT_EQ(changed == font, c.sameFont);
}

// Size and weight are judged separately: in the last row a size of 0 keeps the 12 points while
// weight 9 still makes the font Bold.
INSTANTIATE_TEST_SUITE_P(Cases, FontWithSizeAndWeight,
                         ::testing::Values(SizeAndWeight{"OwnSizeAndWeight", 12, 5, 12, QFont::Normal, true},
                                           SizeAndWeight{"OtherSize", 15, 5, 15, QFont::Normal, false},
                                           SizeAndWeight{"OtherWeight", 12, 9, 12, QFont::Bold, false},
                                           SizeAndWeight{"Both", 9, 8, 9, QFont::DemiBold, false},
                                           SizeAndWeight{"NoSizeKeepsTheSize", 0, 9, 12, QFont::Bold, false}),
                         [](const ::testing::TestParamInfo<SizeAndWeight>& testCase) { return std::string(testCase.param.name); });

TEST(BoldUserFont, IsTheSystemFontBoldAtTheSize)
{
    for (const double size : {9.0, 13.0, 20.5}) {
        const QFont font = boldUserFontOfSize(size);
        EXPECT_EQ(font.pointSizeF(), size);
        // At least Bold, so a system font that is heavier still also passes.
        EXPECT_GE(font.weight(), QFont::Bold);
        EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
}

// Positions count downwards from the baseline, so a positive value lies below it, and the descent
// is the lowest it may go.
TEST(AdjustedUnderlinePosition, LiesBelowTheBaselineWithinTheDescentAndGrowsWithTheSize)
{
    double previous = 0;
    // The sizes must ascend, since each position is compared with the one before. Equal positions
    // are accepted, so neighbouring sizes may share one.
    for (const double size : {9.0, 13.0, 24.0, 48.0}) {
        const QFont font = dejaVu(QFont::Normal, false, size);
        const double position = adjustedUnderlinePosition(font);
        EXPECT_GT(position, 0) << size;
        EXPECT_LE(position, QFontMetricsF(font).descent()) << size;
        EXPECT_GE(position, previous) << size;
        previous = position;
    }
}

} // namespace
