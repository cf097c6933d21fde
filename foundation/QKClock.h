#pragma once
// Seconds on a clock, handed to whatever times user input and pauses so that tests can hand in a clock
// they move themselves. Not owned by its users; the real clocks live as long as the process.
class QKClock {
public:
    virtual ~QKClock() = default;
    virtual double now() const = 0;

    // Seconds since a point before the first call; never 0, so that a "last time" of 0 always lies a
    // long way back.
    static const QKClock& steady();
    // Seconds since the platform's reference date, 2001-01-01 00:00 GMT, as the application times events.
    static const QKClock& absolute();
};
