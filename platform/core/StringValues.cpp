/*
 * Both functions scan from the left and stop at the first character that cannot belong to the
 * number. The integer is summed up during the scan, while the real is only delimited by it and
 * then converted in the C locale, so the user's decimal separator plays no part.
 */
#include "platform/core/StringValues.h"

#include <QLocale>
#include <limits>

namespace platform {

// Leading white space, an optional sign, then ASCII digits; saturates at the 64-bit limits.
qint64 integerValue(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        negative = s.at(i++) == u'-';
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool saturated = false;
    for (; i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9'; ++i) {
        const int d = s.at(i).unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. At 922337203685477580 a 7
        // still fits and gives the maximum; an 8 saturates.
        if (value > (kMax - d) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 + d;
    }
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : kMax;
    return negative ? -value : value;
}

// The longest leading decimal floating-point number after white space; 0 when there is none.
double doubleValue(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9')
            ++i;
        return i - from;
    };
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        ++i;
    // Counts digits on both sides of the point: ".5" has a mantissa, "-." has none.
    qsizetype mantissa = digits();
    if (i < s.size() && s.at(i) == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    const qsizetype beforeExponent = i;
    if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
        ++i;
        if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
            ++i;
        // An "e" without digits is not an exponent: "2em" goes back to "2", which would otherwise
        // not convert.
        if (digits() == 0)
            i = beforeExponent;
    }
    return QLocale::c().toDouble(s.mid(start, i - start));
}

} // namespace platform
