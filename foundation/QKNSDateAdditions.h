#pragma once
// Date numbers (year × 10000 + month × 100 + day) and calendar functions, all on the Gregorian calendar.
// Without a time zone argument the system time zone is used, as it was when first asked for; later
// changes of the system time zone are not followed. An invalid QDateTime stands for "nil".
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

// A pair of date numbers, both days included. Data form: 8 bytes, start then end, little-endian.
struct QKDateNumberRange {
    qint32 start = 0;
    qint32 end = 0;
};
Q_DECLARE_METATYPE(QKDateNumberRange)

namespace QKNSDateAdditions {

QTimeZone systemTimeZone();

// --- Class operations -------------------------------------------------------------------------------------

qint32 dateNumber(); // today's
// 00:00:00 of that day; components outside their ranges carry into the larger ones.
QDateTime dateWithDateNumber(qint32 dateNumber);
QDateTime dateWithDateNumber(qint32 dateNumber, const QTimeZone& timeZone);
// Invalid time zone: the system time zone.
QDateTime dateWithYear(qint32 year, qint32 month, qint32 day, qint32 hour, qint32 minute, qint32 second,
                       const QTimeZone& timeZone = QTimeZone());
// "yyyy-MM-ddTHH:mm:ss" with an optional fraction and "Z" or a "±HH:mm" offset; invalid when it does not parse.
QDateTime dateWithRFC3339DateString(const QString& text);
bool isLeapYear(qint32 year);
// Seconds since the system started (time spent suspended not counted).
double timeIntervalSinceSystemStartup();
QDateTime date2(); // 1 August 2020

// --- Instance operations ----------------------------------------------------------------------------------

QDateTime dateByAddingYears(const QDateTime& date, qint32 years, qint32 months, qint32 days, qint32 hours,
                            qint32 minutes, qint32 seconds);
qint32 dateNumber(const QDateTime& date);
qint32 dateNumberInTimeZone(const QDateTime& date, const QTimeZone& timeZone);
// Unicode date-format patterns ("yyyy-MM-dd HH:mm", "EEEE, MMMM d") in the current locale.
QString descriptionWithFormat(const QDateTime& date, const QString& format);
QString descriptionWithFormat(const QDateTime& date, const QString& format, const QTimeZone& timeZone);
qint32 yearOfCommonEra(const QDateTime& date);
qint32 monthOfYear(const QDateTime& date); // 1 to 12
qint32 dayOfMonth(const QDateTime& date);
qint32 dayOfWeek(const QDateTime& date); // 1 Sunday to 7 Saturday
qint32 dayOfWeekInTimeZone(const QDateTime& date, const QTimeZone& timeZone);
qint32 dayOfQuarter(const QDateTime& date); // from 1
qint32 hourOfDay(const QDateTime& date);
qint32 hourOfDayInTimeZone(const QDateTime& date, const QTimeZone& timeZone);
qint32 minuteOfHour(const QDateTime& date);
qint32 secondOfMinute(const QDateTime& date);
// The difference from `sinceDate` to `date`, split into the units whose pointers are given, larger units
// taking as much as they can.
void years(const QDateTime& date, qint32* years, qint32* months, qint32* days, qint32* hours, qint32* minutes,
           qint32* seconds, const QDateTime& sinceDate);
qint32 daysInMonth(const QDateTime& date);
qint32 daysInQuarter(const QDateTime& date);
qint32 quarterOfYear(const QDateTime& date); // 0 to 3
qint32 weekOfQuarter(const QDateTime& date); // from 0
bool isLeapYear(const QDateTime& date);

} // namespace QKNSDateAdditions

// --- Plain functions ---------------------------------------------------------------------------------------

qint32 QKMakeDateNumber(qint32 year, qint32 month, qint32 day);
qint32 QKDateNumberYear(qint32 dateNumber);
qint32 QKDateNumberMonth(qint32 dateNumber);
qint32 QKDateNumberDay(qint32 dateNumber);
// A month outside 1 to 12 gives February's length.
qint32 QKDaysInMonth(qint32 month, qint32 year);
qint32 QKDaysInQuarter(qint32 quarter, qint32 year);
// 1 to 12 from a number or an abbreviated or full month name of the current locale; 0 otherwise.
qint32 QKMonthFromString(const QString& text);
QString QKShortDateFormat();
QString QKLongDateFormat();
// The format's day, month and year fields reordered as they appear and joined with one separator;
// null tokens and separator are taken from the format.
QString QKNormalizedDateFormat(const QString& format, const QString& dayToken, const QString& monthToken,
                               const QString& yearToken, const QString& separator);
QString QKNumericDateFormat(const QString& format);

QKDateNumberRange QKMakeDateNumberRange(qint32 start, qint32 end);
// "start,end"; {0, 0} unless there are exactly two parts.
QKDateNumberRange QKDateNumberRangeFromString(const QString& text);
QString QKStringFromDateNumberRange(QKDateNumberRange range);
bool QKDateNumberRangesIntersect(QKDateNumberRange a, QKDateNumberRange b);
// {-1, 0} when they do not intersect.
QKDateNumberRange QKIntersectionOfDateNumberRanges(QKDateNumberRange a, QKDateNumberRange b);
bool QKDateNumberRangeContainsDateNumber(QKDateNumberRange range, qint32 dateNumber);
bool QKEqualDateNumberRanges(QKDateNumberRange a, QKDateNumberRange b);
int QKCompareDateNumberRanges(QKDateNumberRange a, QKDateNumberRange b);
// Presets 0 to 13 (today, yesterday, last week, last month, last quarter, last year, this week, month,
// quarter, year, and this week, month, quarter, year up to today); other presets set nothing.
void QKDateRangeForPreset(int preset, QDateTime* start, QDateTime* end);
