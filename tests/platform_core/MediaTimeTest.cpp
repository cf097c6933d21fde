/*
 * Pins the arithmetic of rational times, each a whole value over a timescale in units per second,
 * and of ranges built from a start and a duration. Most tests build times on different timescales
 * and check that comparison, sums and conversion agree on the instant meant. Where a result has to
 * be rounded, the rounded flag is checked along with the value. Expected values are exact
 * integers, so a change of rounding by a single unit shows.
 */
#include "platform/media/MediaTime.h"

#include <gtest/gtest.h>

using platform::MediaTime;
using platform::MediaTimeRange;
using platform::RoundingMethod;

TEST(MediaTime, ComparesAcrossTimescales)
{
    EXPECT_EQ(MediaTime(600, 600), MediaTime(44100, 44100));
    // 200/600 is exactly 1/3, so the added 1/44100 alone decides the order: 29400 against 29402 in
    // units of 1/88200. A comparison that lost precision could call them equal.
    EXPECT_LT(MediaTime(1, 3), MediaTime(200, 600) + MediaTime(1, 44100));
    EXPECT_LT(MediaTime::negativeInfinity(), MediaTime(-1000000, 1));
    EXPECT_GT(MediaTime::positiveInfinity(), MediaTime(qint64(1) << 62, 1));
    // Invalid times still have a place in the order, below negative infinity, so sorting a mixed
    // list stays well defined.
    EXPECT_LT(MediaTime::invalid(), MediaTime::negativeInfinity());
}

TEST(MediaTime, AdditionIsExactInTheCommonTimescale)
{
    const MediaTime sum = MediaTime(1, 600) + MediaTime(1, 44100);
    // 88200 is the least common multiple of 600 and 44100. 1/600 becomes 147 units and 1/44100
    // becomes 2, so nothing is rounded.
    EXPECT_EQ(sum.timescale, 88200);
    EXPECT_EQ(sum.value, 147 + 2);
    EXPECT_FALSE(sum.hasBeenRounded());
    EXPECT_EQ(MediaTime(5, 600) - MediaTime(5, 600), MediaTime::zero());
    // Opposite infinities have no meaningful sum, so the result is invalid; a finite time added to
    // an infinity leaves the infinity.
    EXPECT_FALSE((MediaTime::positiveInfinity() + MediaTime::negativeInfinity()).isValid());
    EXPECT_TRUE((MediaTime(1, 1) + MediaTime::positiveInfinity()).isPositiveInfinity());
}

TEST(MediaTime, AdditionFallsBackToTheLargerTimescaleWhenTheCommonOneOverflows)
{
    // The two scales share no factor, so their common multiple is near 2^62 and does not fit the
    // 32-bit timescale. In the larger scale b comes to just over 1 unit, which gives 1 + 1 = 2 and
    // the rounded flag.
    const MediaTime a(1, 2147483647), b(1, 2147483629);
    const MediaTime sum = a + b;
    EXPECT_EQ(sum.timescale, 2147483647);
    EXPECT_TRUE(sum.hasBeenRounded());
    EXPECT_EQ(sum.value, 2);
}

namespace {
struct ConvertCase {
    qint64 value;
    qint32 from;
    qint32 to;
    RoundingMethod method;
    qint64 expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConvertCase; it makes a failing case readable.
void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.value << "/" << c.from << " -> /" << c.to << " method " << int(c.method);
}

} // namespace

class MediaTimeConvert : public testing::TestWithParam<ConvertCase> {};

TEST_P(MediaTimeConvert, Rounds)
{
    const ConvertCase& c = GetParam();
    EXPECT_EQ(MediaTime(c.value, c.from).convertScale(c.to, c.method).value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MediaTimeConvert,
    testing::Values(ConvertCase{15, 10, 1, RoundingMethod::RoundHalfAwayFromZero, 2},
                    ConvertCase{-15, 10, 1, RoundingMethod::RoundHalfAwayFromZero, -2},
                    ConvertCase{14, 10, 1, RoundingMethod::RoundHalfAwayFromZero, 1},
                    ConvertCase{19, 10, 1, RoundingMethod::RoundTowardZero, 1},
                    ConvertCase{11, 10, 1, RoundingMethod::RoundAwayFromZero, 2},
                    ConvertCase{-11, 10, 1, RoundingMethod::RoundTowardNegativeInfinity, -2},
                    ConvertCase{-19, 10, 1, RoundingMethod::RoundTowardPositiveInfinity, -1},
                    // QuickTime: toward zero to a coarser scale, away from zero to a finer one,
                    // and a negative time never becomes zero.
                    ConvertCase{1199, 44100, 600, RoundingMethod::QuickTime, 16},
                    ConvertCase{1, 44100, 88201, RoundingMethod::QuickTime, 3},
                    ConvertCase{-1, 44100, 600, RoundingMethod::QuickTime, -1},
                    ConvertCase{44100, 44100, 600, RoundingMethod::QuickTime, 600}));

TEST(MediaTime, SecondsRoundTrip)
{
    // 12.3456 * 600 is 7407.36, so the fraction is lost and the flag must say so.
    const MediaTime t = MediaTime::fromSeconds(12.3456, 600);
    EXPECT_EQ(t.value, 7407);
    EXPECT_TRUE(t.hasBeenRounded());
    EXPECT_DOUBLE_EQ(MediaTime(900, 600).seconds(), 1.5);
    EXPECT_FALSE(MediaTime::fromSeconds(std::nan(""), 600).isValid());
}

TEST(MediaTimeRange, EndsContainmentAndIntersection)
{
    // The second argument is a duration, not an end: this range runs from 1 s to 3 s. The end is
    // outside it, so 3/1 is not contained.
    const MediaTimeRange r(MediaTime(600, 600), MediaTime(1200, 600));
    EXPECT_EQ(r.end(), MediaTime(3, 1));
    EXPECT_TRUE(r.containsTime(MediaTime(1, 1)));
    EXPECT_FALSE(r.containsTime(MediaTime(3, 1)));
    const MediaTimeRange other(MediaTime(2, 1), MediaTime(5, 1));
    // The other range runs from 2 s to 7 s; the overlap is 2 s to 3 s, written as start 2 and
    // duration 1.
    EXPECT_EQ(r.intersection(other), MediaTimeRange(MediaTime(2, 1), MediaTime(1, 1)));
    EXPECT_TRUE(r.intersection(MediaTimeRange(MediaTime(10, 1), MediaTime(1, 1))).isEmpty());
    EXPECT_TRUE(r.containsRange(MediaTimeRange(MediaTime(1, 1), MediaTime(2, 1))));
}
