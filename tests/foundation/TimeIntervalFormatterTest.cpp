/*
 * Checks the conversion between a number of seconds and clock text in both directions. Two
 * parameterized suites build a formatter from the component range and millisecond flag of each
 * case, then compare the text or the parsed number. The plain tests cover what the tables leave
 * out: limits, styles, separators, defaults and input that is not a number or has no text.
 * Components are numbered from the smallest unit: 0 is seconds, 1 minutes, 2 hours, 3 days and 4
 * weeks.
 */
#include "foundation/QKTimeIntervalFormatter.h"

#include <gtest/gtest.h>

struct FormatCase {
    int minimumComponent;
    int maximumComponent;
    bool milliseconds;
    double seconds;
    const char* text;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.minimumComponent << "-" << c.maximumComponent << (c.milliseconds ? " ms " : " ") << c.seconds << " -> " << c.text;
}

class TimeIntervalFormatting : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TimeIntervalFormatting, WritesTheClockText)
{
    const FormatCase& c = GetParam();
    QKTimeIntervalFormatter formatter(c.minimumComponent, c.maximumComponent);
    formatter.setShowsMilliseconds(c.milliseconds);
    EXPECT_EQ(formatter.stringForObjectValue(c.seconds), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Examples, TimeIntervalFormatting,
                         ::testing::Values(FormatCase{0, 2, false, 3723, "1:02:03"},
                                           FormatCase{0, 1, true, 65.25, "1:05.250"},
                                           FormatCase{0, 1, true, 75.5, "1:15.500"},
                                           FormatCase{0, 2, false, 59, "0:00:59"},
                                           FormatCase{0, 2, false, 86399, "23:59:59"},
                                           FormatCase{0, 2, false, 90000, "25:00:00"},
                                           FormatCase{0, 0, false, 90, "90"},
                                           FormatCase{0, 0, true, 90.5, "90.500"},
                                           FormatCase{2, 2, false, 7200, "2"},
                                           FormatCase{1, 2, false, 5400, "1:30"},
                                           FormatCase{0, 4, false, 694861, "1:01:01:01:01"},
                                           FormatCase{2, 1, false, 7300, "2"},
                                           FormatCase{0, 2, false, 3723.9, "1:02:03"}));

TEST(TimeIntervalFormatter, NonNumbersAndStylesAndRange)
{
    QKTimeIntervalFormatter formatter(0, 2);
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QStringLiteral("0"));
    // Text is not converted even when it reads as a number; it gives the same result as an empty
    // variant.
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("12")), QStringLiteral("0"));
    formatter.setMinimumTimeInterval(60);
    formatter.setMaximumTimeInterval(7200);
    // The value is brought into the range before it is written: 5 is raised to 60 seconds and
    // 90000 is cut to 7200.
    EXPECT_EQ(formatter.stringForObjectValue(5), QStringLiteral("0:01:00"));
    EXPECT_EQ(formatter.stringForObjectValue(90000), QStringLiteral("2:00:00"));
    formatter.setComponentStyle(1);
    EXPECT_EQ(formatter.componentStyle(), 1);
    // Style 1 is accepted and kept, but formatting with it gives empty text. The unknown style 7
    // below is stored as 0, which brings the clock text back.
    EXPECT_EQ(formatter.stringForObjectValue(100), QString());
    formatter.setComponentStyle(7);
    EXPECT_EQ(formatter.componentStyle(), 0);
    // An empty separator leaves the colon in force, so the components cannot run together.
    formatter.setComponentSeparator(QString());
    EXPECT_EQ(formatter.componentSeparator(), QStringLiteral(":"));
    formatter.setComponentSeparator(QStringLiteral("."));
    EXPECT_EQ(formatter.stringForObjectValue(3723), QStringLiteral("1.02.03"));
}

TEST(TimeIntervalFormatter, DefaultsAndComponentCount)
{
    QKTimeIntervalFormatter all;
    EXPECT_EQ(all.minimumComponent(), 0);
    EXPECT_EQ(all.maximumComponent(), 4);
    EXPECT_EQ(all.componentCount(), 5);
    EXPECT_FALSE(all.showsMilliseconds());
    EXPECT_EQ(all.minimumTimeInterval(), -4294967295.0);
    EXPECT_EQ(all.maximumTimeInterval(), 4294967295.0);
    // The reversed range counts as one component, not as a negative number.
    EXPECT_EQ(QKTimeIntervalFormatter(3, 1).componentCount(), 1);
}

struct ParseCase {
    int minimumComponent;
    int maximumComponent;
    bool milliseconds;
    const char* text;
    double seconds;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.minimumComponent << "-" << c.maximumComponent << (c.milliseconds ? " ms '" : " '") << c.text << "' -> " << c.seconds;
}

class TimeIntervalParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TimeIntervalParsing, ReadsTheClockText)
{
    const ParseCase& c = GetParam();
    QKTimeIntervalFormatter formatter(c.minimumComponent, c.maximumComponent);
    formatter.setShowsMilliseconds(c.milliseconds);
    QVariant value;
    EXPECT_TRUE(formatter.getObjectValue(&value, QString::fromUtf8(c.text)));
    EXPECT_DOUBLE_EQ(value.toDouble(), c.seconds);
}

// The rightmost part belongs to the minimum component, so 1:30 from minutes up is 3600 + 30 * 60 =
// 5400. Each part gives its leading number, or 0 if it has none: 7abc, x and 3 make 7 * 3600 + 0 +
// 3 = 25203. The maximum component does not limit parsing, and parts beyond weeks add their bare
// number, which explains the two extra ones in the seven-part case. A leading minus negates the
// result.
INSTANTIATE_TEST_SUITE_P(Examples, TimeIntervalParsing,
                         ::testing::Values(ParseCase{1, 2, false, "1:30", 5400},
                                           ParseCase{0, 2, false, "1:02:03", 3723},
                                           ParseCase{0, 0, false, "2.5", 2},
                                           ParseCase{0, 0, true, "2.5", 2.5},
                                           ParseCase{0, 1, true, "1:05.250", 65.25},
                                           ParseCase{0, 2, false, " 7abc:x:3", 25203},
                                           ParseCase{0, 2, false, "", 0},
                                           ParseCase{0, 0, false, "1:1:1:1:1:1:1", 604800 + 86400 + 3600 + 60 + 1 + 1 + 1},
                                           ParseCase{0, 2, false, "-1:00:00", -3600}));

TEST(TimeIntervalFormatter, ParsingClampsAndAnswersNoWithoutText)
{
    QKTimeIntervalFormatter formatter(0, 2, 10, 100, QStringLiteral(":"), 0);
    QVariant value;
    // Parsing succeeds even when the value is outside 10 to 100; it is moved to the nearest limit,
    // so 5 becomes 10 and 3600 becomes 100.
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("5")));
    EXPECT_EQ(value.toDouble(), 10);
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("1:00:00")));
    EXPECT_EQ(value.toDouble(), 100);
    // A null string answers false but still writes the value: 0 if the range contains it,
    // otherwise the lower limit. That is why the range -100 to -10 below gives -100, although -10
    // is nearer to 0.
    EXPECT_FALSE(formatter.getObjectValue(&value, QString()));
    EXPECT_EQ(value.toDouble(), 10);

    QKTimeIntervalFormatter negative(0, 2, -100, -10, QStringLiteral(":"), 0);
    EXPECT_FALSE(negative.getObjectValue(&value, QString()));
    EXPECT_EQ(value.toDouble(), -100);
    QKTimeIntervalFormatter around(0, 2, -100, 100, QStringLiteral(":"), 0);
    EXPECT_FALSE(around.getObjectValue(&value, QString()));
    EXPECT_EQ(value.toDouble(), 0);

    QKTimeIntervalFormatter styled(0, 2, 10, 100, QStringLiteral(":"), 1);
    // With style 1 the text is not used: 50 lies within the range, yet the lower limit comes out
    // and the answer is still true.
    EXPECT_TRUE(styled.getObjectValue(&value, QStringLiteral("50")));
    EXPECT_EQ(value.toDouble(), 10);
}
