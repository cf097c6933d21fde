/*
 * Date helpers are pinned down here by fixed examples: date numbers such as 20210315, calendar
 * fields, date arithmetic, RFC 3339 text, format patterns, date number ranges and preset ranges.
 * Expected dates mostly come from at(), which builds them in the same system time zone the helpers
 * use by default, so those checks hold wherever the tests run. Tests that depend on another zone
 * name it, and tests that depend on month or weekday names set the default locale first and put
 * the system locale back at the end. The presets are compared with today's date and with each
 * other, since they have no fixed answer.
 */
#include "foundation/QKNSDateAdditions.h"
#include "support/QtPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace D = QKNSDateAdditions;

namespace {
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), D::systemTimeZone());
}
} // namespace

TEST(DateNumbers, RoundTripAtLocalMidnight)
{
    const QDateTime date = D::dateWithDateNumber(20210315);
    EXPECT_EQ(date, at(2021, 3, 15));
    EXPECT_EQ(D::dateNumber(date), 20210315);
    EXPECT_EQ(QKMakeDateNumber(2021, 3, 15), 20210315);
    EXPECT_EQ(QKDateNumberYear(20210315), 2021);
    EXPECT_EQ(QKDateNumberMonth(20210315), 3);
    EXPECT_EQ(QKDateNumberDay(20210315), 15);
    EXPECT_EQ(D::date2(), at(2020, 8, 1));
    EXPECT_EQ(D::dateNumber(), D::dateNumber(QDateTime::currentDateTime()));
}

TEST(DateNumbers, OtherTimeZoneAndOverflowingComponents)
{
    const QTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(tokyo.isValid());
    const QDateTime t = D::dateWithDateNumber(20240101, tokyo);
    // Tokyo is nine hours ahead of UTC, so its midnight on 1 January is 15:00 on 31 December in
    // UTC.
    EXPECT_EQ(t.toUTC(), QDateTime(QDate(2023, 12, 31), QTime(15, 0), QTimeZone::utc()));
    EXPECT_EQ(D::dateNumberInTimeZone(t, tokyo), 20240101);
    // Day 32 of January and month 13 carry on as the calendar does.
    EXPECT_EQ(D::dateNumber(D::dateWithDateNumber(20210132)), 20210201);
    // Month 13 of 2021 becomes January 2022, so the year goes up as well.
    EXPECT_EQ(D::dateNumber(D::dateWithDateNumber(20211301)), 20220101);
    EXPECT_FALSE(D::dateWithDateNumber(-1).isValid());
    // Hour 25 of 28 February is 01:00 on the next day, which is the 29th because 2024 is a leap
    // year. The line below carries the other way: second -1 of 1 January is the last second of the
    // old year.
    EXPECT_EQ(D::dateWithYear(2024, 2, 28, 25, 0, 0), at(2024, 2, 29, 1));
    EXPECT_EQ(D::dateWithYear(2024, 1, 1, 0, 0, -1), at(2023, 12, 31, 23, 59, 59));
    EXPECT_EQ(D::dateWithYear(2024, 6, 1, 12, 0, 0, QTimeZone::utc()).toUTC(), QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()));
}

namespace {

// One year with its expected leap answer and length of February. Century years are in the list
// because only those divisible by 400 are leap years: 2000 is one, 1900 and 2100 are not.
struct LeapCase {
    int year;
    bool leap;
    int february;
};
// GoogleTest finds this overload by the argument's namespace, so it has to stay in the same
// namespace as LeapCase. Failures then show the year instead of raw bytes.
void PrintTo(const LeapCase& c, std::ostream* os) { *os << c.year; }
class LeapYears : public ::testing::TestWithParam<LeapCase> {};

} // namespace

TEST_P(LeapYears, FollowTheGregorianRule)
{
    EXPECT_EQ(D::isLeapYear(GetParam().year), GetParam().leap);
    EXPECT_EQ(QKDaysInMonth(2, GetParam().year), GetParam().february);
    EXPECT_EQ(D::isLeapYear(at(GetParam().year, 7, 1)), GetParam().leap);
    EXPECT_EQ(D::daysInMonth(at(GetParam().year, 2, 10)), GetParam().february);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeapYears,
                         ::testing::Values(LeapCase{2000, true, 29}, LeapCase{2024, true, 29}, LeapCase{1900, false, 28},
                                           LeapCase{2100, false, 28}, LeapCase{2023, false, 28}));

TEST(DateNumbers, MonthAndQuarterLengths)
{
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(QKDaysInMonth(m, 2023), lengths[m - 1]) << m;
    // Month numbers outside 1 to 12 do not carry into another year here, unlike in
    // dateWithDateNumber. Month 0 and month 13 both answer the length of February in the given
    // year.
    EXPECT_EQ(QKDaysInMonth(0, 2024), 29);
    EXPECT_EQ(QKDaysInMonth(13, 2023), 28);
    // Quarters count from 0, so this is January to March of a leap year: 31 + 29 + 31 = 91.
    EXPECT_EQ(QKDaysInQuarter(0, 2024), 91);
    EXPECT_EQ(QKDaysInQuarter(0, 2023), 90);
    EXPECT_EQ(QKDaysInQuarter(1, 2023), 91);
    EXPECT_EQ(QKDaysInQuarter(3, 2023), 92);
    EXPECT_EQ(D::daysInQuarter(at(2024, 2, 1)), 91);
}

TEST(DateComponents, QuartersWeeksAndDays)
{
    EXPECT_EQ(D::dayOfQuarter(at(2023, 3, 31)), 90);
    EXPECT_EQ(D::dayOfQuarter(at(2024, 3, 31)), 91);
    // 31 March 2024 is day 91 of its quarter. Days count from 1 but weeks from 0, so the week is
    // (91 - 1) / 7 = 12.
    EXPECT_EQ(D::weekOfQuarter(at(2024, 3, 31)), 12);
    EXPECT_EQ(D::dayOfQuarter(at(2024, 1, 1)), 1);
    EXPECT_EQ(D::dayOfQuarter(at(2024, 4, 1)), 1);
    EXPECT_EQ(D::dayOfQuarter(at(2024, 2, 1)), 32);
    EXPECT_EQ(D::quarterOfYear(at(2024, 3, 31)), 0);
    EXPECT_EQ(D::quarterOfYear(at(2024, 4, 1)), 1);
    EXPECT_EQ(D::quarterOfYear(at(2024, 12, 31)), 3);
    EXPECT_EQ(D::dayOfWeek(at(2024, 6, 2)), 1); // a Sunday
    EXPECT_EQ(D::dayOfWeek(at(2024, 6, 8)), 7); // a Saturday
    const QDateTime t = at(2024, 6, 8, 13, 14, 15);
    EXPECT_EQ(D::yearOfCommonEra(t), 2024);
    EXPECT_EQ(D::monthOfYear(t), 6);
    EXPECT_EQ(D::dayOfMonth(t), 8);
    EXPECT_EQ(D::hourOfDay(t), 13);
    EXPECT_EQ(D::minuteOfHour(t), 14);
    EXPECT_EQ(D::secondOfMinute(t), 15);
    const QDateTime utcLate(QDate(2024, 6, 8), QTime(23, 0), QTimeZone::utc());
    // 23:00 UTC on Saturday 8 June is 08:00 on Sunday in Tokyo, so both the weekday and the hour
    // depend on the zone passed in.
    EXPECT_EQ(D::dayOfWeekInTimeZone(utcLate, QTimeZone("Asia/Tokyo")), 1);
    EXPECT_EQ(D::hourOfDayInTimeZone(utcLate, QTimeZone("Asia/Tokyo")), 8);
}

TEST(DateArithmetic, AddingCarriesAndClampsMonthEnds)
{
    // The arguments after the date are years, months, days, hours, minutes and seconds. 31 January
    // plus one month has no day 31 to land on, so it stops at the last day of February and does
    // not run over into March.
    EXPECT_EQ(D::dateByAddingYears(at(2024, 1, 31), 0, 1, 0, 0, 0, 0), at(2024, 2, 29));
    EXPECT_EQ(D::dateByAddingYears(at(2023, 1, 31), 0, 1, 0, 0, 0, 0), at(2023, 2, 28));
    EXPECT_EQ(D::dateByAddingYears(at(2024, 2, 29), 1, 0, 0, 0, 0, 0), at(2025, 2, 28));
    EXPECT_EQ(D::dateByAddingYears(at(2024, 12, 31), 0, 0, 1, 0, 0, 0), at(2025, 1, 1));
    EXPECT_EQ(D::dateByAddingYears(at(2024, 3, 1), 0, 0, 0, 0, 0, -1), at(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(D::dateByAddingYears(at(2024, 3, 1), 0, 0, 0, 0, 90, 0), at(2024, 3, 1, 1, 30));
}

TEST(DateArithmetic, DifferenceInTheGivenUnits)
{
    qint32 y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
    // The last argument is the earlier date, and the units are taken from large to small. From 10
    // January 2024 10:00, one year and two months lead to 10 March 2025, five days to the 15th,
    // and 2:30:05 remain.
    D::years(at(2025, 3, 15, 12, 30, 5), &y, &mo, &d, &h, &mi, &s, at(2024, 1, 10, 10, 0, 0));
    EXPECT_EQ(y, 1);
    EXPECT_EQ(mo, 2);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(mi, 30);
    EXPECT_EQ(s, 5);
    qint32 days = 0, hours = 0;
    // A null pointer leaves that unit out, and its share goes into the smaller units that were
    // asked for. Two days after 28 February 12:00 is 1 March 12:00 in a leap year, and 18 hours
    // remain until 06:00 on the 2nd.
    D::years(at(2024, 3, 2, 6), nullptr, nullptr, &days, &hours, nullptr, nullptr, at(2024, 2, 28, 12));
    EXPECT_EQ(days, 2);
    EXPECT_EQ(hours, 18);
    qint32 months = 0;
    D::years(at(2024, 2, 29), nullptr, &months, &days, nullptr, nullptr, nullptr, at(2024, 1, 31));
    EXPECT_EQ(months, 1); // 31 January + 1 month is 29 February
    EXPECT_EQ(days, 0);
    // One day short of the clamped month end, so no full month has passed and the whole gap is
    // counted in days.
    D::years(at(2024, 2, 28), nullptr, &months, &days, nullptr, nullptr, nullptr, at(2024, 1, 31));
    EXPECT_EQ(months, 0);
    EXPECT_EQ(days, 28);
    // An end before the start gives a negative count, not an absolute one.
    D::years(at(2024, 1, 1), nullptr, nullptr, &days, nullptr, nullptr, nullptr, at(2024, 1, 11));
    EXPECT_EQ(days, -10);
    qint32 seconds = 0;
    D::years(at(2024, 1, 1, 0, 1), nullptr, nullptr, nullptr, nullptr, nullptr, &seconds, at(2024, 1, 1));
    EXPECT_EQ(seconds, 60);
}

namespace {

// A timestamp and what the parser must make of it. utcSeconds is compared only when valid is true,
// so the 0 in the failing cases is never used.
struct RFCCase {
    const char* text;
    bool valid;
    qint64 utcSeconds; // since the epoch
};
void PrintTo(const RFCCase& c, std::ostream* os) { *os << c.text; }
class RFC3339 : public ::testing::TestWithParam<RFCCase> {};

} // namespace

TEST_P(RFC3339, ParsesTimestampsWithZonesAndFractions)
{
    const QDateTime t = D::dateWithRFC3339DateString(QString::fromUtf8(GetParam().text));
    ASSERT_EQ(t.isValid(), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(t.toSecsSinceEpoch(), GetParam().utcSeconds);
    }
}

// The first four cases name the same instant: 14:00 at +02:00 and 07:30 at -04:30 are both 12:00
// UTC, and the fractions do not change the whole seconds. The failing ones show that 29 February
// 2023 and hour 25 are rejected instead of carried over, and that the "T" and a zone are required.
INSTANTIATE_TEST_SUITE_P(
    Cases, RFC3339,
    ::testing::Values(RFCCase{"2020-08-01T12:00:00Z", true, 1596283200},
                      RFCCase{"2020-08-01T12:00:00.123456Z", true, 1596283200},
                      RFCCase{"2020-08-01T14:00:00+02:00", true, 1596283200},
                      RFCCase{"2020-08-01T07:30:00.000001-04:30", true, 1596283200},
                      RFCCase{"2024-02-29T00:00:00Z", true, 1709164800}, RFCCase{"2023-02-29T00:00:00Z", false, 0},
                      RFCCase{"2020-08-01 12:00:00Z", false, 0}, RFCCase{"2020-08-01T12:00:00", false, 0},
                      RFCCase{"2020-08-01T25:00:00Z", false, 0}, RFCCase{"", false, 0},
                      RFCCase{"yesterday", false, 0}));

TEST(DateFormats, PatternsWriteTheFields)
{
    // Month names, weekday names and AM/PM come out in the default locale, so it is fixed to US
    // English before formatting.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime t = at(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(D::descriptionWithFormat(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_EQ(D::descriptionWithFormat(t, QStringLiteral("EEEE, MMMM d, y")), QStringLiteral("Tuesday, March 5, 2024"));
    EXPECT_EQ(D::descriptionWithFormat(t, QStringLiteral("EEE MMM yy h a")), QStringLiteral("Tue Mar 24 2 PM"));
    // D is the day of the year: 31 + 29 + 5 = 65. Text in single quotes is copied as it is, and
    // two quotes inside it stand for one apostrophe.
    EXPECT_EQ(D::descriptionWithFormat(t, QStringLiteral("'week' D 'o''clock'")), QStringLiteral("week 65 o'clock"));
    // 00:30 UTC is 06:00 in Kolkata, five and a half hours ahead. The offset is written from the
    // zone passed in, not from the zone of the date.
    const QDateTime utc(QDate(2024, 1, 1), QTime(0, 30), QTimeZone::utc());
    EXPECT_EQ(D::descriptionWithFormat(utc, QStringLiteral("yyyy-MM-dd HH:mm XXXXX"), QTimeZone("Asia/Kolkata")),
              QStringLiteral("2024-01-01 06:00 +05:30"));
    EXPECT_EQ(D::descriptionWithFormat(utc, QStringLiteral("HH:mm X"), QTimeZone::utc()), QStringLiteral("00:30 Z"));
    EXPECT_TRUE(D::descriptionWithFormat(QDateTime(), QStringLiteral("y")).isEmpty());
    QLocale::setDefault(QLocale::system());
}

TEST(DateFormats, MonthsFromText)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QKMonthFromString(QStringLiteral("3")), 3);
    EXPECT_EQ(QKMonthFromString(QStringLiteral("12")), 12);
    // 0 means that the text names no month, whether it is a number past 12 or an unknown word.
    EXPECT_EQ(QKMonthFromString(QStringLiteral("13")), 0);
    EXPECT_EQ(QKMonthFromString(QStringLiteral("sep")), 9);
    EXPECT_EQ(QKMonthFromString(QStringLiteral("DECEMBER")), 12);
    EXPECT_EQ(QKMonthFromString(QStringLiteral("Smarch")), 0);
    QLocale::setDefault(QLocale::system());
}

TEST(DateFormats, NormalizedOrder)
{
    // The numeric form keeps the order and separators of the pattern, drops leading zeros from day
    // and month, and cuts the year to two digits.
    EXPECT_EQ(QKNumericDateFormat(QStringLiteral("dd.MM.y")), QStringLiteral("d.M.yy"));
    EXPECT_EQ(QKNumericDateFormat(QStringLiteral("y-MM-dd")), QStringLiteral("yy-M-d"));
    EXPECT_EQ(QKNumericDateFormat(QStringLiteral("M/d/yy")), QStringLiteral("M/d/yy"));
    // The first separator, here ". ", is used between all the fields, which is why a dot also
    // follows MMMM.
    EXPECT_EQ(QKNormalizedDateFormat(QStringLiteral("d. MMMM y"), QString(), QString(), QString(), QString()),
              QStringLiteral("d. MMMM. y"));
    EXPECT_EQ(QKNormalizedDateFormat(QStringLiteral("yyyyMMdd"), QString(), QString(), QString(), QString()),
              QStringLiteral("yyyy/MM/dd"));
    // A pattern without a day gets one at the end, and the trailing dot is dropped. The last
    // argument replaces the separator; left empty, as in the next check, the pattern's own space
    // stays.
    EXPECT_EQ(QKNormalizedDateFormat(QStringLiteral("MMM y."), QString(), QString(), QString(), QStringLiteral("-")),
              QStringLiteral("MMM-y-d"));
    EXPECT_EQ(QKNormalizedDateFormat(QStringLiteral("MMM y."), QString(), QString(), QString(), QString()),
              QStringLiteral("MMM y d"));
    EXPECT_FALSE(QKShortDateFormat().isEmpty());
    EXPECT_FALSE(QKLongDateFormat().contains(QStringLiteral("dddd")));
}

TEST(DateNumberRanges, TextAndComparisons)
{
    const QKDateNumberRange year = QKDateNumberRangeFromString(QStringLiteral("20200101,20201231"));
    EXPECT_EQ(year.start, 20200101);
    EXPECT_EQ(year.end, 20201231);
    EXPECT_EQ(QKStringFromDateNumberRange(year), QStringLiteral("20200101,20201231"));
    // One number, three numbers and empty text are not ranges, and each of them reads as 0,0.
    for (const char* bad : {"20200101", "1,2,3", ""}) {
        const QKDateNumberRange r = QKDateNumberRangeFromString(QString::fromUtf8(bad));
        EXPECT_TRUE(QKEqualDateNumberRanges(r, QKMakeDateNumberRange(0, 0))) << bad;
    }
    // Both ends belong to a range. a and b therefore share exactly one day, 15 March, while a and
    // c have none in common.
    const QKDateNumberRange a{20200101, 20200315}, b{20200315, 20200401}, c{20200401, 20200501};
    EXPECT_TRUE(QKDateNumberRangesIntersect(a, b));
    EXPECT_TRUE(QKEqualDateNumberRanges(QKIntersectionOfDateNumberRanges(a, b), {20200315, 20200315}));
    EXPECT_FALSE(QKDateNumberRangesIntersect(a, c));
    // Ranges that do not meet give -1,0, which differs from the 0,0 of text that cannot be read.
    EXPECT_TRUE(QKEqualDateNumberRanges(QKIntersectionOfDateNumberRanges(a, c), {-1, 0}));
    EXPECT_TRUE(QKDateNumberRangeContainsDateNumber(a, 20200101));
    EXPECT_TRUE(QKDateNumberRangeContainsDateNumber(a, 20200315));
    EXPECT_FALSE(QKDateNumberRangeContainsDateNumber(a, 20200316));
    EXPECT_EQ(QKCompareDateNumberRanges(a, b), -1);
    EXPECT_EQ(QKCompareDateNumberRanges(b, a), 1);
    // The starts are equal here, so the ends decide the order.
    EXPECT_EQ(QKCompareDateNumberRanges(a, {20200101, 20200401}), -1);
    EXPECT_EQ(QKCompareDateNumberRanges(a, a), 0);
}

TEST(DatePresets, RangesAroundToday)
{
    const QDate today = QDate::currentDate();
    // Each call asks for the preset again and returns both ends, so the checks below can tie one
    // preset to another.
    const auto range = [](int preset) {
        QDateTime s, e;
        QKDateRangeForPreset(preset, &s, &e);
        return std::make_pair(s, e);
    };
    EXPECT_EQ(range(0).first, at(today.year(), today.month(), today.day()));
    // The end is the last second of the day, not the next midnight. addDays moves by calendar
    // days, so this also holds on a day that a clock change makes 23 or 25 hours long.
    EXPECT_EQ(range(0).second, range(0).first.addDays(1).addSecs(-1));
    EXPECT_EQ(range(1).first, range(0).first.addDays(-1));
    for (int preset : {6, 10}) {
        const QDateTime s = range(preset).first;
        EXPECT_EQ(D::dayOfWeek(s), 1) << preset; // weeks start on Sunday
        EXPECT_LE(s.date(), today);
        // Together with the line above, this pins the start to the one Sunday whose seven days
        // contain today.
        EXPECT_GT(s.date().addDays(7), today);
    }
    EXPECT_EQ(range(6).second, range(6).first.addDays(7).addSecs(-1));
    EXPECT_EQ(range(2).first, range(6).first.addDays(-7));
    EXPECT_EQ(range(2).second, range(6).first.addSecs(-1));
    EXPECT_EQ(range(7).first.date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(range(3).second, range(7).first.addSecs(-1));
    // Quarters start in months 1, 4, 7 and 10, which all leave 1 when divided by 3.
    EXPECT_EQ(range(8).first.date().month() % 3, 1);
    EXPECT_EQ(range(4).second, range(8).first.addSecs(-1));
    EXPECT_EQ(range(9).first.date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(range(9).second.date(), QDate(today.year(), 12, 31));
    EXPECT_EQ(range(5).first.date(), QDate(today.year() - 1, 1, 1));
    // Preset 10 begins in the same week as preset 6 but stops at the start of today, so today is
    // not part of it.
    EXPECT_EQ(range(10).second, range(0).first);
    for (int preset : {11, 12, 13})
        EXPECT_EQ(range(preset).second, range(0).second) << preset;
    QDateTime untouched = at(2000, 1, 1);
    // An unknown preset leaves the output as it was, and a null pointer for an end nobody wants is
    // accepted.
    QKDateRangeForPreset(14, &untouched, nullptr);
    EXPECT_EQ(untouched, at(2000, 1, 1));
    QDateTime endOnly;
    QKDateRangeForPreset(9, nullptr, &endOnly);
    EXPECT_EQ(endOnly.date(), QDate(today.year(), 12, 31));
}

TEST(DateClock, SecondsSinceStartupGrow)
{
    const double a = D::timeIntervalSinceSystemStartup();
    EXPECT_GT(a, 0.0);
    // Equal values are allowed, because the clock need not move on between two quick calls.
    EXPECT_GE(D::timeIntervalSinceSystemStartup(), a);
}
