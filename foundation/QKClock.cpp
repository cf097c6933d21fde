/*
 * Offers two shared clocks, each built on the first call of its accessor: one counts on from that
 * moment, the other follows the system time and can jump with it.
 */
#include "foundation/QKClock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {

class SteadyClock final : public QKClock {
public:
    SteadyClock() { m_timer.start(); }
    double now() const override { return 1000.0 + double(m_timer.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_timer;
};

class AbsoluteClock final : public QKClock {
public:
    // 11323 days of 86400 seconds separate 1970 from 2001.
    double now() const override { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0; }
};

} // namespace

const QKClock& QKClock::steady()
{
    static const SteadyClock clock;
    return clock;
}

const QKClock& QKClock::absolute()
{
    static const AbsoluteClock clock;
    return clock;
}
