#pragma once
// How well the pieces of a parallel encode meet: the decoded parallel stream against the decoded serial
// stream in a window around each join, set beside the serial stream's own coding noise (decoded serial
// against the source) and beside the two streams' difference away from the joins. Interleaved 16-bit
// PCM of equal channel counts; frames are compared up to the shortest of the three.
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace JoinQuality {

struct Figures {
    double peak = 0;                                      // largest sample difference, in 16-bit steps
    double snrDb = std::numeric_limits<double>::infinity(); // signal to difference, dB
};

struct Report {
    Figures worstJoin;       // parallel against serial: the largest peak and the lowest SNR over the joins
    Figures worstElsewhere;  // serial against the source: the largest peak and the lowest SNR of its windows
    Figures parallelElsewhere; // parallel against serial away from the joins
    int joins = 0, windowsElsewhere = 0; // the windows of `parallelElsewhere`
    // The joins differ from the serial stream by no more than the encoder's own noise elsewhere.
    bool withinBound() const
    {
        return worstJoin.peak <= worstElsewhere.peak && worstJoin.snrDb >= worstElsewhere.snrDb;
    }
};

inline Figures compare(const std::vector<qint16>& reference, const std::vector<qint16>& other, int channels, qint64 from,
                       qint64 frames)
{
    Figures f;
    double signal = 0, noise = 0;
    for (qint64 i = from * channels; i < (from + frames) * channels; ++i) {
        const double r = reference[size_t(i)], d = double(other[size_t(i)]) - r;
        signal += r * r;
        noise += d * d;
        f.peak = std::max(f.peak, std::abs(d));
    }
    f.snrDb = noise > 0 ? 10.0 * std::log10(std::max(signal, 1.0) / noise) : std::numeric_limits<double>::infinity();
    return f;
}

inline void worst(Figures& into, const Figures& f)
{
    into.peak = std::max(into.peak, f.peak);
    into.snrDb = std::min(into.snrDb, f.snrDb);
}

// `joins`: the frames of the source at which a kept piece takes over; `window` frames are looked at
// around each (a window away from the joins keeps one window's distance from every one; no window
// touches either end).
inline Report measure(const std::vector<qint16>& parallel, const std::vector<qint16>& serial,
                      const std::vector<qint16>& source, int channels, const QList<qint64>& joins, qint64 window)
{
    Report r;
    const qint64 frames = qint64(std::min({parallel.size(), serial.size(), source.size()})) / channels;
    for (const qint64 join : joins) {
        const qint64 from = join - window / 2;
        if (from < 0 || from + window > frames)
            continue;
        worst(r.worstJoin, compare(serial, parallel, channels, from, window));
        ++r.joins;
    }
    for (qint64 from = window; from + 2 * window <= frames; from += window) {
        // The serial stream has no joins: its noise anywhere is the encoder's own.
        worst(r.worstElsewhere, compare(source, serial, channels, from, window));
        const bool nearJoin = std::any_of(joins.begin(), joins.end(), [&](qint64 join) {
            return from + window > join - window * 3 / 2 && from < join + window * 3 / 2;
        });
        if (nearJoin)
            continue;
        worst(r.parallelElsewhere, compare(serial, parallel, channels, from, window));
        ++r.windowsElsewhere;
    }
    return r;
}

} // namespace JoinQuality
