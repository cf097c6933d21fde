// Date formats: writing dates with Unicode date-format patterns, the locale's formats, month names and
// the preset date ranges.
#include "foundation/QKNSDateAdditions.h"

#include <QLocale>

#include <algorithm>

namespace {

// The width is a minimum: a longer number is kept whole, so 2020 at width 1 stays "2020".
QString pad(qint64 value, qsizetype width)
{
    return QString::number(value).rightJustified(width, u'0');
}

QString offsetText(int seconds, bool colon, bool zForZero)
{
    if (seconds == 0 && zForZero)
        return QStringLiteral("Z");
    // The sign is taken before the division, because an offset of less than an hour would lose it
    // there. -12600 gives "-03:30", or "-0330" without the colon.
    const QChar sign = seconds < 0 ? u'-' : u'+';
    seconds = std::abs(seconds);
    return sign + pad(seconds / 3600, 2) + (colon ? QStringLiteral(":") : QString()) + pad(seconds / 60 % 60, 2);
}

// One field of a Unicode date-format pattern: `letter` repeated `count` times.
QString field(QChar letter, qsizetype count, const QDateTime& t, const QLocale& locale)
{
    const QDate d = t.date();
    const QTime time = t.time();
    switch (letter.unicode()) {
    case u'G': return d.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
    case u'y':
    case u'Y':
    // Two letters mean the last two digits of the year (2020 gives "20"); other counts are a
    // minimum width.
    case u'u': return count == 2 ? pad(d.year() % 100, 2) : pad(d.year(), count);
    case u'Q':
    case u'q': {
        const int quarter = (d.month() - 1) / 3 + 1;
        return count >= 4 ? locale.toString(quarter) + QStringLiteral(" quarter") : count == 3 ? QStringLiteral("Q%1").arg(quarter) : pad(quarter, count);
    }
    case u'M':
    case u'L':
        if (count >= 5)
            return locale.standaloneMonthName(d.month(), QLocale::NarrowFormat);
        // L asks for the name as it stands alone, M for the form used within a date; some
        // languages inflect the two differently.
        if (count == 4)
            return letter == u'L' ? locale.standaloneMonthName(d.month()) : locale.monthName(d.month());
        if (count == 3)
            return letter == u'L' ? locale.standaloneMonthName(d.month(), QLocale::ShortFormat)
                                  : locale.monthName(d.month(), QLocale::ShortFormat);
        return pad(d.month(), count);
    case u'd': return pad(d.day(), count);
    case u'D': return pad(d.dayOfYear(), count);
    case u'E':
    case u'e':
    case u'c':
        // One or two of e or c give the weekday as a number with Sunday as 1: Qt's 3 for Wednesday
        // becomes 4. The remaining cases give names.
        if (letter != u'E' && count <= 2)
            return pad(d.dayOfWeek() % 7 + 1, count);
        if (count >= 5)
            return locale.dayName(d.dayOfWeek(), QLocale::NarrowFormat);
        return locale.dayName(d.dayOfWeek(), count == 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    case u'a': return time.hour() < 12 ? locale.amText() : locale.pmText();
    // The four hour letters differ at the ends: h runs from 1 to 12, H from 0 to 23, k from 1 to
    // 24 and K from 0 to 11, so midnight is 12, 0, 24 and 0.
    case u'h': return pad(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case u'H': return pad(time.hour(), count);
    case u'k': return pad(time.hour() == 0 ? 24 : time.hour(), count);
    case u'K': return pad(time.hour() % 12, count);
    case u'm': return pad(time.minute(), count);
    case u's': return pad(time.second(), count);
    // These are digits of a fraction, so they are cut or filled on the right: 45 ms is "045",
    // giving "04" for two letters and "04500" for five.
    case u'S': return pad(time.msec(), 3).leftJustified(count, u'0').left(count);
    case u'z':
    case u'v':
    case u'V': return t.timeZoneAbbreviation();
    // One to three letters give "+0530", four "GMT+05:30" and five or more "+05:30", with "Z" when
    // the offset is zero.
    case u'Z': return count == 4 ? QStringLiteral("GMT") + offsetText(t.offsetFromUtc(), true, false)
                                 : offsetText(t.offsetFromUtc(), count >= 5, count >= 5);
    case u'X': return offsetText(t.offsetFromUtc(), count >= 3, true);
    case u'x': return offsetText(t.offsetFromUtc(), count >= 3, false);
    // A letter without a meaning here is written out as it stood.
    default: return QString(count, letter);
    }
}

QString format(const QDateTime& date, const QString& pattern, const QTimeZone& zone)
{
    if (!date.isValid())
        return {};
    // Moved into the zone once, so the fields, the zone name and the offset all describe the same
    // local time.
    const QDateTime t = date.toTimeZone(zone);
    const QLocale locale;
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // Quoted literal; two quotes stand for one.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == u'\'') {
                // Tested before a quoted run is opened; otherwise the second quote would close an
                // empty run and no quote would be written.
                out += u'\'';
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < pattern.size()) {
                // A doubled quote has to be looked for before a closing one. With both rules "h
                // 'o''clock'" writes "3 o'clock" at 15:00.
                if (pattern.at(j) == u'\'' && j + 1 < pattern.size() && pattern.at(j + 1) == u'\'') {
                    out += u'\'';
                    j += 2;
                } else if (pattern.at(j) == u'\'') {
                    break;
                } else {
                    out += pattern.at(j++);
                }
            }
            // Steps over the closing quote. When there is none, the rest of the pattern has been
            // taken as literal text and the index passes the end, which stops the loop.
            i = j + 1;
            continue;
        }
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            out += c;
            ++i;
            continue;
        }
        // A run of one letter is one field, so "yyyyMMdd" splits into three fields without
        // separators.
        qsizetype j = i;
        while (j < pattern.size() && pattern.at(j) == c)
            ++j;
        out += field(c, j - i, t, locale);
        i = j;
    }
    return out;
}

// Qt's date formats differ from Unicode patterns only in the weekday names and the day-period field.
QString unicodePattern(QString qtFormat)
{
    // The longer name must be replaced first, or "dddd" would turn into "EEEd".
    qtFormat.replace(QStringLiteral("dddd"), QStringLiteral("EEEE"));
    qtFormat.replace(QStringLiteral("ddd"), QStringLiteral("EEE"));
    qtFormat.replace(QStringLiteral("AP"), QStringLiteral("a"));
    qtFormat.replace(QStringLiteral("ap"), QStringLiteral("a"));
    return qtFormat;
}

} // namespace

namespace QKNSDateAdditions {

QString descriptionWithFormat(const QDateTime& date, const QString& pattern)
{
    return format(date, pattern, systemTimeZone());
}

QString descriptionWithFormat(const QDateTime& date, const QString& pattern, const QTimeZone& timeZone)
{
    return format(date, pattern, timeZone.isValid() ? timeZone : systemTimeZone());
}

} // namespace QKNSDateAdditions

qint32 QKMonthFromString(const QString& text)
{
    bool ok = false;
    // Blanks around a number are ignored, but the names below are compared with the text as given.
    // A number outside 1 to 12 matches no name and ends as 0.
    const int number = text.trimmed().toInt(&ok);
    if (ok && number >= 1 && number <= 12)
        return number;
    // The locale and both name lists are fixed at the first call that gets here, so a later change
    // of the default locale has no effect on them.
    static const QLocale locale;
    static const auto names = [](QLocale::FormatType type) {
        QStringList list;
        for (int m = 1; m <= 12; ++m)
            list.append(locale.monthName(m, type));
        return list;
    };
    static const QStringList shortNames = names(QLocale::ShortFormat);
    static const QStringList longNames = names(QLocale::LongFormat);
    for (const QStringList* list : {&shortNames, &longNames})
        for (int m = 0; m < 12; ++m)
            if (list->at(m).compare(text, Qt::CaseInsensitive) == 0)
                return m + 1;
    return 0;
}

QString QKShortDateFormat() { return unicodePattern(QLocale().dateFormat(QLocale::ShortFormat)); }
QString QKLongDateFormat() { return unicodePattern(QLocale().dateFormat(QLocale::LongFormat)); }

QString QKNormalizedDateFormat(const QString& format, const QString& dayToken, const QString& monthToken,
                               const QString& yearToken, const QString& separator)
{
    const auto isLetterOrDigit = [](QChar c) { return c.isLetterOrNumber(); };
    QString sep = separator;
    // Null asks for the format's own separator; an empty string that is not null is kept and joins
    // the fields directly.
    if (sep.isNull()) {
        const auto first = std::find_if_not(format.cbegin(), format.cend(), isLetterOrDigit);
        if (first == format.cend()) {
            sep = QStringLiteral("/");
        } else {
            const auto runEnd = std::find_if(first, format.cend(), isLetterOrDigit);
            // The first run of characters that are neither letters nor digits is used, so "d. MMMM
            // yyyy" gives ". " and becomes "d. MMMM. yyyy". If that run ends the format, just its
            // first character is taken.
            sep = runEnd == format.cend() ? QString(*first) : QString(first, runEnd - first);
        }
    }
    struct Part {
        qsizetype position;
        QString token;
    };
    const auto part = [&](QChar letter, const QString& given, const char* fallback) {
        // The search is for the first occurrence and minds case. A weekday written as "EEEE" is
        // therefore not taken for the day field.
        const qsizetype at = format.indexOf(letter);
        QString run;
        if (at >= 0) {
            qsizetype end = at;
            while (end < format.size() && format.at(end) == letter)
                ++end;
            run = format.mid(at, end - at);
        }
        const QString token = !given.isNull() ? given : !run.isEmpty() ? run : QString::fromLatin1(fallback);
        // A field the format lacks is placed behind those it has: "M/yy" with null arguments
        // becomes "M/yy/d".
        return Part{at >= 0 ? at : format.size(), token};
    };
    std::vector<Part> parts{part(u'd', dayToken, "d"), part(u'M', monthToken, "M"), part(u'y', yearToken, "yy")};
    // Missing fields share one position, and the stable sort keeps them in the order day, month,
    // year.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.position < b.position; });
    return parts[0].token + sep + parts[1].token + sep + parts[2].token;
}

QString QKNumericDateFormat(const QString& format)
{
    // The null separator keeps the one in the format: "dd.MM.yyyy" becomes "d.M.yy".
    return QKNormalizedDateFormat(format, QStringLiteral("d"), QStringLiteral("M"), QStringLiteral("yy"), QString());
}

void QKDateRangeForPreset(int preset, QDateTime* start, QDateTime* end)
{
    if (preset < 0 || preset > 13)
        return;
    using namespace QKNSDateAdditions;
    const QTimeZone zone = systemTimeZone();
    // The clock is read once, so start and end refer to the same today even if midnight passes
    // meanwhile.
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(zone);
    const QDate today = now.date();
    const auto midnight = [&](QDate d) { return QDateTime(d, QTime(0, 0), zone); };
    // Going to the next midnight and back one second gives the last second of the day also where a
    // clock change makes it shorter or longer than 24 hours.
    const auto endOfDay = [&](QDate d) { return midnight(d).addDays(1).addSecs(-1); };
    // Sunday of this week: dayOfWeek counts Sunday as 1, so today lies dayOfWeek - 1 days after it.
    const QDate weekStart = today.addDays(-(dayOfWeek(QDateTime(today, QTime(12, 0), zone)) - 1));
    // Month 8 gives (8 - 1) / 3 * 3 + 1 = 7, so a day in August leads to 1 July.
    const auto quarterStart = [](QDate d) { return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1); };
    QDateTime s, e;
    switch (preset) {
    case 0: s = midnight(today); e = endOfDay(today); break;
    case 1: s = midnight(today.addDays(-1)); e = endOfDay(today.addDays(-1)); break;
    // On Wednesday 12 August 2020 the week starts on the 9th, so last week runs from the 2nd to
    // the 8th.
    case 2: s = midnight(weekStart.addDays(-7)); e = endOfDay(weekStart.addDays(-1)); break;
    // Starting from the first of the month avoids clamping, and January leads to December of the
    // year before.
    case 3: s = midnight(QDate(today.year(), today.month(), 1).addMonths(-1)); e = s.addMonths(1).addSecs(-1); break;
    // Three months back may be clamped to a shorter month, as from 31 May to the end of February,
    // but it stays in the previous quarter.
    case 4: s = midnight(quarterStart(today.addMonths(-3))); e = s.addMonths(3).addSecs(-1); break;
    case 5: s = midnight(QDate(today.year() - 1, 1, 1)); e = s.addYears(1).addSecs(-1); break;
    case 6: s = midnight(weekStart); e = s.addDays(7).addSecs(-1); break;
    case 7: s = midnight(QDate(today.year(), today.month(), 1)); e = s.addMonths(1).addSecs(-1); break;
    case 8: s = midnight(quarterStart(today)); e = s.addMonths(3).addSecs(-1); break;
    case 9: s = midnight(QDate(today.year(), 1, 1)); e = s.addYears(1).addSecs(-1); break;
    case 10: s = midnight(weekStart); e = midnight(today); break;
    // This preset and the two after it end with the last second of today instead of the end of
    // their period.
    case 11: s = midnight(QDate(today.year(), today.month(), 1)); e = endOfDay(today); break;
    case 12: s = midnight(quarterStart(today)); e = endOfDay(today); break;
    case 13: s = midnight(QDate(today.year(), 1, 1)); e = endOfDay(today); break;
    }
    // Either pointer may be null when the caller wants just one bound.
    if (start)
        *start = s;
    if (end)
        *end = e;
}
