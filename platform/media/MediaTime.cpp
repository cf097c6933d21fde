/*
 * Does rational time arithmetic in 128-bit integers, so that a 64-bit value times a 32-bit
 * timescale cannot overflow before it is narrowed. Conversions pass through divideRounded(), and
 * sums and differences through combine(), which turns to convertScale() when the exact result does
 * not fit. compare() orders non-numeric times by rank() and numbers by cross multiplication;
 * minimum, maximum and the range functions build on it. Sums and integer products beyond 64 bits
 * become an infinity.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace platform {

namespace {

using i128 = __int128;

// a / b rounded by the method; b > 0.
qint64 divideRounded(i128 a, i128 b, RoundingMethod method, bool& rounded)
{
    // C++ division truncates toward zero and gives the remainder the sign of a, so each other mode
    // only has to decide whether to move q one step. For -7/2, q is -3 and r is -1: toward
    // negative infinity gives -4, toward positive infinity keeps -3.
    i128 q = a / b;
    const i128 r = a % b;
    rounded = r != 0;
    if (r == 0)
        return qint64(q);
    // The sign comes from a, since q loses it when it truncates to 0, as for -1/2.
    const bool negative = a < 0;
    switch (method) {
    case RoundingMethod::RoundTowardZero:
        break;
    case RoundingMethod::RoundAwayFromZero:
        q += negative ? -1 : 1;
        break;
    case RoundingMethod::RoundTowardNegativeInfinity:
        if (negative)
            q -= 1;
        break;
    case RoundingMethod::RoundTowardPositiveInfinity:
        if (!negative)
            q += 1;
        break;
    case RoundingMethod::QuickTime: // resolved by the caller
    case RoundingMethod::RoundHalfAwayFromZero: {
        // Doubling the remainder tests for a half without fractions: 5/2 leaves 1, twice that
        // reaches 2, and the result is 3.
        const i128 twice = (r < 0 ? -r : r) * 2;
        if (twice >= b)
            q += negative ? -1 : 1;
        break;
    }
    }
    return qint64(q);
}

bool fitsInt64(i128 v) { return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max(); }

MediaTime special(quint32 flag)
{
    MediaTime t;
    t.value = 0;
    t.timescale = 0;
    // Valid is set as well because the infinity and indefinite queries require it; without it the
    // time would count as invalid.
    t.flags = MediaTime::Valid | flag;
    return t;
}

// Rank of non-numeric times for ordering.
int rank(const MediaTime& t)
{
    if (!t.isValid())
        return 0;
    if (t.isNegativeInfinity())
        return 1;
    if (t.isNumeric())
        return 2;
    if (t.isPositiveInfinity())
        return 3;
    return 4; // indefinite
}

} // namespace

MediaTime MediaTime::positiveInfinity() { return special(PositiveInfinity); }
MediaTime MediaTime::negativeInfinity() { return special(NegativeInfinity); }
MediaTime MediaTime::indefinite() { return special(Indefinite); }

MediaTime MediaTime::fromSeconds(double seconds, qint32 preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return invalid();
    if (std::isinf(seconds))
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    const double scaled = seconds * preferredTimescale;
    // The limit lies just under 2^63 (about 9.22e18), so llround() below gets a number that fits
    // 64 bits.
    if (std::fabs(scaled) >= 9.2e18)
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    MediaTime t(qint64(std::llround(scaled)), preferredTimescale);
    // 0.001 s at timescale 600 scales to 0.6 and is stored as 1/600, so the difference marks it as
    // rounded.
    if (double(t.value) != scaled)
        t.flags |= HasBeenRounded;
    return t;
}

double MediaTime::seconds() const
{
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    if (!isNumeric())
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) / double(timescale);
}

MediaTime MediaTime::convertScale(qint32 newTimescale, RoundingMethod method) const
{
    // A timescale of 0 or less gives an invalid time even for an infinity; with a usable one,
    // non-numeric times pass through unchanged.
    if (!isNumeric() || newTimescale <= 0)
        return newTimescale <= 0 ? invalid() : *this;
    if (newTimescale == timescale)
        return *this;
    RoundingMethod m = method;
    // Resolved here because divideRounded() does not know the two timescales and would treat
    // QuickTime as half away from zero.
    if (method == RoundingMethod::QuickTime)
        m = newTimescale < timescale ? RoundingMethod::RoundTowardZero : RoundingMethod::RoundAwayFromZero;
    bool rounded = false;
    // For example 1001/30000 at timescale 600 is 600600/30000 = 20.02, which becomes 20/600 and is
    // marked as rounded.
    qint64 v = divideRounded(i128(value) * newTimescale, timescale, m, rounded);
    if (method == RoundingMethod::QuickTime && value < 0 && v == 0)
        v = -1;
    MediaTime t(v, newTimescale);
    // The mark is kept even when this conversion is exact, as the value was already inexact before
    // it.
    if (rounded || (flags & HasBeenRounded))
        t.flags |= HasBeenRounded;
    return t;
}

QString MediaTime::description() const
{
    if (!isValid())
        return QStringLiteral("INVALID");
    if (isPositiveInfinity())
        return QStringLiteral("+INFINITY");
    if (isNegativeInfinity())
        return QStringLiteral("-INFINITY");
    if (isIndefinite())
        return QStringLiteral("INDEFINITE");
    return QStringLiteral("%1/%2 = %3").arg(value).arg(timescale).arg(seconds());
}

int compare(const MediaTime& a, const MediaTime& b)
{
    const int ra = rank(a), rb = rank(b);
    // Only two numbers need their values compared. Two non-numeric times of the same rank are
    // equal, so an invalid time equals another invalid one.
    if (ra != rb || ra != 2)
        return ra < rb ? -1 : (ra > rb ? 1 : 0);
    // Cross multiplication avoids division and its rounding: 1/2 and 300/600 both give 600 and
    // compare equal.
    const i128 l = i128(a.value) * b.timescale;
    const i128 r = i128(b.value) * a.timescale;
    return l < r ? -1 : (l > r ? 1 : 0);
}

namespace {
MediaTime combine(const MediaTime& a, const MediaTime& b, int sign)
{
    // The order of these checks sets the precedence: invalid wins over indefinite, and indefinite
    // over the infinities.
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    if (a.isIndefinite() || b.isIndefinite())
        return MediaTime::indefinite();
    const bool aInf = a.isPositiveInfinity() || a.isNegativeInfinity();
    const bool bInf = b.isPositiveInfinity() || b.isNegativeInfinity();
    if (aInf || bInf) {
        // +inf + -inf has no value.
        const int aDir = a.isPositiveInfinity() ? 1 : (a.isNegativeInfinity() ? -1 : 0);
        // The sign turns b's direction for a subtraction, so +inf - -inf is +inf, while +inf -
        // +inf is invalid.
        const int bDir = (b.isPositiveInfinity() ? 1 : (b.isNegativeInfinity() ? -1 : 0)) * sign;
        if (aDir && bDir && aDir != bDir)
            return MediaTime::invalid();
        return (aDir ? aDir : bDir) > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    }
    const quint32 roundedFlag = (a.flags | b.flags) & MediaTime::HasBeenRounded;
    if (a.timescale == b.timescale) {
        const i128 v = i128(a.value) + sign * i128(b.value);
        if (!fitsInt64(v))
            return v > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
        MediaTime t(qint64(v), a.timescale);
        t.flags |= roundedFlag;
        return t;
    }
    // Two positive 32-bit timescales have a multiple below 2^62, so lcm() cannot overflow. For 1/4
    // + 1/6 it is 12, and the sum is 3 + 2 = 5/12.
    const i128 lcm = i128(std::lcm(qint64(a.timescale), qint64(b.timescale)));
    if (lcm <= std::numeric_limits<qint32>::max()) {
        const i128 v = i128(a.value) * (lcm / a.timescale) + sign * i128(b.value) * (lcm / b.timescale);
        // A value too large in the common timescale is no overflow yet: it falls through to the
        // coarser scale below, where it may still fit.
        if (fitsInt64(v)) {
            MediaTime t{qint64(v), qint32(lcm)};
            t.flags |= roundedFlag;
            return t;
        }
    }
    const qint32 scale = std::max(a.timescale, b.timescale);
    const MediaTime ca = a.convertScale(scale), cb = b.convertScale(scale);
    // Both operands now share a timescale, so this call ends in the equal-timescale branch and
    // does not recurse again.
    MediaTime t = combine(ca, cb, sign);
    t.flags |= MediaTime::HasBeenRounded;
    return t;
}
} // namespace

MediaTime add(const MediaTime& a, const MediaTime& b) { return combine(a, b, 1); }
MediaTime subtract(const MediaTime& a, const MediaTime& b) { return combine(a, b, -1); }

MediaTime multiply(const MediaTime& t, qint32 factor)
{
    if (!t.isNumeric())
        return t;
    const i128 v = i128(t.value) * factor;
    if (!fitsInt64(v))
        return v > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    MediaTime r(qint64(v), t.timescale);
    r.flags = t.flags;
    return r;
}

MediaTime multiplyByDouble(const MediaTime& t, double factor)
{
    if (!t.isNumeric())
        return t;
    // Goes through double, so large values can lose precision; a NaN product gives an invalid time
    // and a huge one an infinity.
    return MediaTime::fromSeconds(t.seconds() * factor, t.timescale);
}

// On a tie both return a. An invalid time sorts lowest, so minimum() returns it while maximum()
// prefers the other operand.
MediaTime minimum(const MediaTime& a, const MediaTime& b) { return compare(a, b) <= 0 ? a : b; }
MediaTime maximum(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0 ? a : b; }

MediaTime absoluteValue(const MediaTime& t)
{
    if (t.isNegativeInfinity())
        return MediaTime::positiveInfinity();
    if (!t.isNumeric() || t.value >= 0)
        return t;
    MediaTime r(-t.value, t.timescale);
    r.flags = t.flags;
    return r;
}

MediaTimeRange MediaTimeRange::fromTimeToTime(const MediaTime& s, const MediaTime& e)
{
    // An end before the start gives a negative duration, which isValid() of the range rejects.
    return MediaTimeRange(s, e - s);
}

MediaTimeRange MediaTimeRange::intersection(const MediaTimeRange& r) const
{
    const MediaTime s = maximum(start, r.start);
    const MediaTime e = minimum(end(), r.end());
    // Ranges that only touch or lie apart give an empty range at the later start: 0 to 10 and 20
    // to 30 give start 20, duration 0.
    if (e <= s)
        return MediaTimeRange(s, MediaTime::zero());
    return fromTimeToTime(s, e);
}

} // namespace platform
