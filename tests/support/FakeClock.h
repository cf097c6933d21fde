#pragma once
// A clock that stands still until the test moves it.
#include "foundation/QKClock.h"

class FakeClock final : public QKClock {
public:
    explicit FakeClock(double start = 1000) : seconds(start) {}
    double now() const override { return seconds; }
    double seconds;
};
