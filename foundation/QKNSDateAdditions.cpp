/*
 * Turns packed day numbers and calendar components into QDateTime values and back, and does
 * calendar arithmetic, interval splitting and range tests. Dates made from components go through
 * compose, which carries overflowing units; fields are read by first moving the date into a time
 * zone with local. A zone passed in goes through zoneOr, which replaces an invalid one with the
 * system zone, looked up once and kept. The plain functions at the end work on integers alone and
 * supply the packing and the month lengths used above.
 */
#include "foundation/QKNSDateAdditions.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <ctime>

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero: floorDiv(-1, 12) is -1,
// not 0. The carries in compose need this for components below their range.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

namespace QKNSDateAdditions {

QTimeZone systemTimeZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

namespace {

QTimeZone zoneOr(const QTimeZone& zone) { return zone.isValid() ? zone : systemTimeZone(); }

// Gregorian components composed the way the platform's calendar does: overflowing units carry.
QDateTime compose(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second, const QTimeZone& zone)
{
    // The year must change first, since both lines use the month as passed in. Month 14 of 2023
    // becomes February 2024, and month 0 becomes December of the year before.
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    // Tested after the month carry, so date number 0 (year 0, month 0) ends as year -1 and gives
    // an invalid date.
    if (year <= 0 || year > 9999)
        return {};
    const qint64 total = hour * 3600 + minute * 60 + second;
    // Whole days in the time of day move to the date, and the rest lies between 0 and 86399. Hour
    // 25 is 90000 seconds: one day and 01:00. Second -1 gives 23:59:59 of the day before.
    const qint64 carry = floorDiv(total, 86400);
    // Counting from the first of the month lets any day number carry: 30 February 2023 is 1
    // February plus 29 days, 2 March.
    const QDate date = QDate(int(year), int(month), 1).addDays(day - 1 + carry);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int((total - carry * 86400) * 1000));
    return QDateTime(date, time, zone);
}

QDateTime local(const QDateTime& date, const QTimeZone& zone) { return date.toTimeZone(zone); }

} // namespace

qint32 dateNumber() { return dateNumber(QDateTime::currentDateTime()); }

QDateTime dateWithDateNumber(qint32 n) { return dateWithDateNumber(n, systemTimeZone()); }

QDateTime dateWithDateNumber(qint32 n, const QTimeZone& timeZone)
{
    return compose(QKDateNumberYear(n), QKDateNumberMonth(n), QKDateNumberDay(n), 0, 0, 0, zoneOr(timeZone));
}

QDateTime dateWithYear(qint32 year, qint32 month, qint32 day, qint32 hour, qint32 minute, qint32 second,
                       const QTimeZone& timeZone)
{
    return compose(year, month, day, hour, minute, second, zoneOr(timeZone));
}

QDateTime dateWithRFC3339DateString(const QString& text)
{
    // Groups 1 to 6 are date and time, 7 the fraction, 8 the "Z", and 9 to 11 the sign, hours and
    // minutes of an offset. The colon inside the offset may be missing.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):?(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    // Unlike compose, nothing carries here: 30 February or hour 24 makes the text invalid.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return {};
    int offset = 0;
    if (m.captured(8).isEmpty()) {
        const int oh = m.captured(10).toInt(), om = m.captured(11).toInt();
        if (oh > 23 || om > 59)
            return {};
        offset = (oh * 3600 + om * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The fraction is cut, not rounded, to three digits and filled up on the right: ".5" gives 500
    // and ".123987" gives 123.
    const int millis = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
    return QDateTime(date, QTime(hour, minute, second, millis), QTimeZone(offset)).toUTC();
}

bool isLeapYear(qint32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

double timeIntervalSinceSystemStartup()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const qint64 millis = qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return double(millis) / 1000.0;
}

QDateTime date2() { return dateWithDateNumber(20200801); }

QDateTime dateByAddingYears(const QDateTime& date, qint32 years, qint32 months, qint32 days, qint32 hours,
                            qint32 minutes, qint32 seconds)
{
    if (!date.isValid())
        return {};
    QDateTime d = local(date, systemTimeZone());
    // Months go first and are clamped to the length of the month reached, so the order matters: 30
    // January 2023 plus one month and one day is 28 February, then 1 March; days first would end
    // on 28 February. Days keep the local clock time, whereas the seconds added below are elapsed
    // time.
    d = d.addMonths(years * 12 + months).addDays(days);
    return d.addSecs(qint64(hours) * 3600 + qint64(minutes) * 60 + seconds);
}

qint32 dateNumber(const QDateTime& date) { return dateNumberInTimeZone(date, systemTimeZone()); }

qint32 dateNumberInTimeZone(const QDateTime& date, const QTimeZone& timeZone)
{
    // The zone decides the day: 02:00 UTC on 1 August 2020 gives 20200731 in a zone five hours
    // behind UTC.
    const QDate d = local(date, zoneOr(timeZone)).date();
    return QKMakeDateNumber(d.year(), d.month(), d.day());
}

qint32 yearOfCommonEra(const QDateTime& date) { return local(date, systemTimeZone()).date().year(); }
qint32 monthOfYear(const QDateTime& date) { return local(date, systemTimeZone()).date().month(); }
qint32 dayOfMonth(const QDateTime& date) { return local(date, systemTimeZone()).date().day(); }
qint32 dayOfWeek(const QDateTime& date) { return dayOfWeekInTimeZone(date, systemTimeZone()); }

qint32 dayOfWeekInTimeZone(const QDateTime& date, const QTimeZone& timeZone)
{
    // Qt counts Monday 1 to Sunday 7.
    return local(date, zoneOr(timeZone)).date().dayOfWeek() % 7 + 1;
}

qint32 dayOfQuarter(const QDateTime& date)
{
    const QDate d = local(date, systemTimeZone()).date();
    qint32 day = d.day();
    // Adds the full months of the quarter that lie before this one. For 15 May the loop starts at
    // month 4 and adds April's 30 days to 15, giving 45.
    for (int m = (d.month() - 1) / 3 * 3 + 1; m < d.month(); ++m)
        day += QKDaysInMonth(m, d.year());
    return day;
}

qint32 hourOfDay(const QDateTime& date) { return hourOfDayInTimeZone(date, systemTimeZone()); }
qint32 hourOfDayInTimeZone(const QDateTime& date, const QTimeZone& timeZone) { return local(date, zoneOr(timeZone)).time().hour(); }
qint32 minuteOfHour(const QDateTime& date) { return local(date, systemTimeZone()).time().minute(); }
qint32 secondOfMinute(const QDateTime& date) { return local(date, systemTimeZone()).time().second(); }

void years(const QDateTime& date, qint32* years, qint32* months, qint32* days, qint32* hours, qint32* minutes,
           qint32* seconds, const QDateTime& sinceDate)
{
    const QDateTime end = local(date, systemTimeZone());
    QDateTime cursor = local(sinceDate, systemTimeZone());
    // The counts below are worked out as positive steps in this direction and get the sign back
    // when stored, so an earlier `date` gives results of zero or less.
    const int sign = end >= cursor ? 1 : -1;
    const auto within = [&](const QDateTime& t) { return sign > 0 ? t <= end : t >= end; };
    // The largest count of steps that stays within the end, each tried from the same cursor.
    const auto wholeSteps = [&](qint64 estimate, auto advance) {
        // The estimate ignores days and clock time and can be too high, so it is first lowered,
        // then raised as far as it fits. From 31 January to 1 March 2023 it starts at 2 months,
        // but 31 March lies past the end, which leaves 1 month (28 February) and then 1 day.
        qint64 n = std::max<qint64>(0, estimate);
        while (n > 0 && !within(advance(n)))
            --n;
        while (within(advance(n + 1)))
            ++n;
        return n;
    };
    const QDate a = cursor.date(), b = end.date();
    const qint64 monthEstimate = sign * ((qint64(b.year()) - a.year()) * 12 + b.month() - a.month());
    if (years) {
        const qint64 n = wholeSteps(monthEstimate / 12, [&](qint64 k) { return cursor.addMonths(int(sign * k * 12)); });
        *years = qint32(sign * n);
        // The next smaller unit starts from here. When a pointer is null, the cursor stays put and
        // that unit's share falls to the smaller ones.
        cursor = cursor.addMonths(int(sign * n * 12));
    }
    if (months) {
        const QDate c = cursor.date();
        const qint64 estimate = sign * ((qint64(b.year()) - c.year()) * 12 + b.month() - c.month());
        const qint64 n = wholeSteps(estimate, [&](qint64 k) { return cursor.addMonths(int(sign * k)); });
        *months = qint32(sign * n);
        cursor = cursor.addMonths(int(sign * n));
    }
    if (days) {
        const qint64 n = wholeSteps(sign * cursor.date().daysTo(b), [&](qint64 k) { return cursor.addDays(sign * k); });
        *days = qint32(sign * n);
        cursor = cursor.addDays(sign * n);
    }
    // Below a day plain seconds are enough. Division rounds towards zero, so the parts share one
    // sign: 7325 gives 2, 2 and 5, and -7325 gives -2, -2 and -5.
    qint64 rest = cursor.secsTo(end);
    if (hours) {
        *hours = qint32(rest / 3600);
        rest -= qint64(*hours) * 3600;
    }
    if (minutes) {
        *minutes = qint32(rest / 60);
        rest -= qint64(*minutes) * 60;
    }
    if (seconds)
        *seconds = qint32(rest);
}

qint32 daysInMonth(const QDateTime& date)
{
    const QDate d = local(date, systemTimeZone()).date();
    return QKDaysInMonth(d.month(), d.year());
}

qint32 daysInQuarter(const QDateTime& date) { return QKDaysInQuarter(quarterOfYear(date), yearOfCommonEra(date)); }
qint32 quarterOfYear(const QDateTime& date) { return (monthOfYear(date) - 1) / 3; }
// Weeks are blocks of seven days from the quarter's first day, whatever its weekday: day 45 lies
// in week 6.
qint32 weekOfQuarter(const QDateTime& date) { return (dayOfQuarter(date) - 1) / 7; }
bool isLeapYear(const QDateTime& date) { return isLeapYear(yearOfCommonEra(date)); }

} // namespace QKNSDateAdditions

// --- Plain functions ---------------------------------------------------------------------------------------

qint32 QKMakeDateNumber(qint32 year, qint32 month, qint32 day) { return year * 10000 + month * 100 + day; }
// 20200801 splits into 2020, 8 and 1. Date numbers sort like the days they name, but their
// difference is no count of days: 20200801 - 20200731 is 70.
qint32 QKDateNumberYear(qint32 n) { return n / 10000; }
qint32 QKDateNumberMonth(qint32 n) { return (n % 10000) / 100; }
qint32 QKDateNumberDay(qint32 n) { return n % 100; }

qint32 QKDaysInMonth(qint32 month, qint32 year)
{
    static const qint32 lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February and months out of range leave here, so the index into the table below stays within
    // 0 to 11.
    if (month < 1 || month > 12 || month == 2)
        return QKNSDateAdditions::isLeapYear(year) ? 29 : 28;
    return lengths[month - 1];
}

qint32 QKDaysInQuarter(qint32 quarter, qint32 year)
{
    // Quarters count from 0: quarter 1 starts at month 4 and has 30 + 31 + 30 = 91 days.
    const qint32 first = quarter * 3 + 1;
    return QKDaysInMonth(first, year) + QKDaysInMonth(first + 1, year) + QKDaysInMonth(first + 2, year);
}

QKDateNumberRange QKMakeDateNumberRange(qint32 start, qint32 end) { return {start, end}; }

namespace {
// The platform's intValue: leading blanks, an optional sign, then digits; 0 when none; clamped.
qint32 intValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    // The running value is held at INT_MAX + 1, the size of INT_MIN, so long digit strings cannot
    // overflow it and the lowest negative number still comes out exact.
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - u'0'), qint64(INT_MAX) + 1);
    value = negative ? -value : std::min<qint64>(value, INT_MAX);
    return qint32(std::max<qint64>(value, INT_MIN));
}
} // namespace

QKDateNumberRange QKDateNumberRangeFromString(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return {0, 0};
    return {intValue(parts[0]), intValue(parts[1])};
}

QString QKStringFromDateNumberRange(QKDateNumberRange range)
{
    return QStringLiteral("%1,%2").arg(range.start).arg(range.end);
}

bool QKDateNumberRangesIntersect(QKDateNumberRange a, QKDateNumberRange b)
{
    // Both ends belong to a range, so sharing a single day is enough. The test expects start not
    // to be after end in either range.
    return a.start <= b.end && a.end >= b.start;
}

QKDateNumberRange QKIntersectionOfDateNumberRanges(QKDateNumberRange a, QKDateNumberRange b)
{
    if (!QKDateNumberRangesIntersect(a, b))
        return {-1, 0};
    return {std::max(a.start, b.start), std::min(a.end, b.end)};
}

bool QKDateNumberRangeContainsDateNumber(QKDateNumberRange range, qint32 n) { return range.start <= n && n <= range.end; }
bool QKEqualDateNumberRanges(QKDateNumberRange a, QKDateNumberRange b) { return a.start == b.start && a.end == b.end; }

int QKCompareDateNumberRanges(QKDateNumberRange a, QKDateNumberRange b)
{
    // The ends are compared just when the starts are equal, which makes 0 mean the same as
    // QKEqualDateNumberRanges.
    if (a.start != b.start)
        return a.start < b.start ? -1 : 1;
    if (a.end != b.end)
        return a.end < b.end ? -1 : 1;
    return 0;
}
