#include "foundation/QKSteadyClock.h"

#include <QElapsedTimer>

double QKSteadyClock::now() const
{
    if (m_standIn)
        return m_standIn();
    static const QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return 1000.0 + double(steady.nsecsElapsed()) / 1e9;
}
