#pragma once
// Seconds on a steady clock for timing user input and pauses, with a stand-in that tests put in place.
#include <functional>

class QKSteadyClock {
public:
    using Clock = std::function<double()>;

    // Seconds since a point before the first call; never 0, so that a "last time" of 0 always lies a
    // long way back. The stand-in's answer while one is set.
    double now() const;
    // An empty function gives the steady clock back.
    void setClockForTesting(Clock clock) { m_standIn = std::move(clock); }

private:
    Clock m_standIn;
};
