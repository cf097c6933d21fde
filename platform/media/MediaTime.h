#pragma once
// Rational media time (value / timescale) and time ranges, with the semantics the program's audio
// engine expects: comparison and arithmetic across timescales, explicit rounding on conversion.
#include <QString>
#include <QtGlobal>

namespace platform {

enum class RoundingMethod {
    RoundHalfAwayFromZero = 1,
    RoundTowardZero = 2,
    RoundAwayFromZero = 3,
    // Toward zero when the new timescale is coarser, away from zero when it is finer; a negative time
    // never rounds to zero (it becomes -1/timescale).
    QuickTime = 4,
    RoundTowardNegativeInfinity = 5,
    RoundTowardPositiveInfinity = 6,
    Default = RoundHalfAwayFromZero,
};

struct MediaTime {
    enum Flags : quint32 {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };

    qint64 value = 0;
    qint32 timescale = 0;
    quint32 flags = 0;

    static constexpr qint32 kDefaultTimescale = 600;

    constexpr MediaTime() = default;
    constexpr MediaTime(qint64 v, qint32 scale) : value(v), timescale(scale), flags(scale > 0 ? quint32(Valid) : 0u) {}

    static constexpr MediaTime invalid() { return MediaTime(); }
    static constexpr MediaTime zero() { return MediaTime(0, 1); }
    static MediaTime positiveInfinity();
    static MediaTime negativeInfinity();
    static MediaTime indefinite();
    // Seconds to a time of the preferred timescale, rounded half away from zero.
    static MediaTime fromSeconds(double seconds, qint32 preferredTimescale = kDefaultTimescale);

    bool isValid() const { return flags & Valid; }
    bool isNumeric() const { return (flags & (Valid | PositiveInfinity | NegativeInfinity | Indefinite)) == Valid; }
    bool isPositiveInfinity() const { return isValid() && (flags & PositiveInfinity); }
    bool isNegativeInfinity() const { return isValid() && (flags & NegativeInfinity); }
    bool isIndefinite() const { return isValid() && (flags & Indefinite); }
    bool hasBeenRounded() const { return flags & HasBeenRounded; }

    double seconds() const;
    // The same time in another timescale.
    MediaTime convertScale(qint32 newTimescale, RoundingMethod method = RoundingMethod::Default) const;

    QString description() const;
};

// Comparison across timescales: -1, 0 or 1. Invalid times sort before everything, -inf before numbers,
// +inf and indefinite after them.
int compare(const MediaTime& a, const MediaTime& b);
inline bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
inline bool operator!=(const MediaTime& a, const MediaTime& b) { return compare(a, b) != 0; }
inline bool operator<(const MediaTime& a, const MediaTime& b) { return compare(a, b) < 0; }
inline bool operator<=(const MediaTime& a, const MediaTime& b) { return compare(a, b) <= 0; }
inline bool operator>(const MediaTime& a, const MediaTime& b) { return compare(a, b) > 0; }
inline bool operator>=(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0; }

// Sum and difference: exact in the least common timescale when it fits, else in the larger timescale
// rounded half away from zero (marked as rounded).
MediaTime add(const MediaTime& a, const MediaTime& b);
MediaTime subtract(const MediaTime& a, const MediaTime& b);
inline MediaTime operator+(const MediaTime& a, const MediaTime& b) { return add(a, b); }
inline MediaTime operator-(const MediaTime& a, const MediaTime& b) { return subtract(a, b); }
MediaTime multiply(const MediaTime& t, qint32 factor);
MediaTime multiplyByDouble(const MediaTime& t, double factor);
MediaTime minimum(const MediaTime& a, const MediaTime& b);
MediaTime maximum(const MediaTime& a, const MediaTime& b);
MediaTime absoluteValue(const MediaTime& t);

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    constexpr MediaTimeRange() = default;
    constexpr MediaTimeRange(MediaTime s, MediaTime d) : start(s), duration(d) {}
    static MediaTimeRange fromTimeToTime(const MediaTime& start, const MediaTime& end);
    static MediaTimeRange invalid() { return {}; }

    bool isValid() const { return start.isValid() && duration.isValid() && duration >= MediaTime::zero(); }
    bool isEmpty() const { return isValid() && duration == MediaTime::zero(); }
    MediaTime end() const { return start + duration; }
    bool containsTime(const MediaTime& t) const { return t >= start && t < end(); }
    bool containsRange(const MediaTimeRange& r) const { return r.start >= start && r.end() <= end(); }
    MediaTimeRange intersection(const MediaTimeRange& r) const;
    bool operator==(const MediaTimeRange& o) const { return start == o.start && duration == o.duration; }
};

} // namespace platform
