#pragma once
// Waiting for a condition that the event loop brings about, without sleeping.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Spins the event loop until the condition holds; false after the time-out.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets what is already queued run (queued calls, paints, the window system's answers), a few passes deep.
inline void processQueuedEvents(int passes = 5)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}
