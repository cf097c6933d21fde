// The truth of a stored value, read as the platform reads it: numbers by their value, texts by their
// first meaningful character.
#include "platform/core/PropertyValues.h"

#include <QVariantList>
#include <gtest/gtest.h>

using platform::boolValueOf;

namespace {

// A text and the truth it must have. The text is UTF-8 and becomes a QString in the test.
struct TruthCase {
    const char* text;
    bool value;
};

void PrintTo(const TruthCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

} // namespace

class TextTruth : public testing::TestWithParam<TruthCase> {};

TEST_P(TextTruth, FollowsThePlatformRule)
{
    // Compared as an optional, so a text with no truth in it must give false, not an absent value.
    EXPECT_EQ(boolValueOf(QString::fromUtf8(GetParam().text)), std::optional<bool>(GetParam().value));
}

// The cases agree with one rule: skip leading spaces, tabs, signs and zeros, then Y, T or a digit
// from 1 to 9 means true. So "007" is true by its 7, "0.5" is false because the point follows the
// zero, and "\n1" is false because a newline is not skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextTruth,
    testing::Values(TruthCase{"NO", false}, TruthCase{"no", false}, TruthCase{"false", false}, TruthCase{"0", false},
                    TruthCase{"", false}, TruthCase{"  ", false}, TruthCase{"000", false}, TruthCase{"0.5", false},
                    TruthCase{"0x1", false}, TruthCase{"\n1", false}, TruthCase{"nonsense", false},
                    TruthCase{"YES", true}, TruthCase{"yes", true}, TruthCase{"true", true}, TruthCase{"T", true},
                    TruthCase{"1", true}, TruthCase{"9", true}, TruthCase{"007", true}, TruthCase{"-1", true},
                    TruthCase{"+y", true}, TruthCase{" \tYes", true}, TruthCase{"1.5 hours", true}));

TEST(ValueTruth, NumbersByValueAndOtherKindsHaveNone)
{
    EXPECT_EQ(boolValueOf(true), std::optional<bool>(true));
    EXPECT_EQ(boolValueOf(0), std::optional<bool>(false));
    // 0.25 would be false if it were first cut to an integer.
    EXPECT_EQ(boolValueOf(0.25), std::optional<bool>(true));
    EXPECT_EQ(boolValueOf(QVariantList{}), std::nullopt);
    EXPECT_EQ(boolValueOf(QVariant()), std::nullopt);
}
