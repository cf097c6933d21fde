/*
 * Both calls first handle what is already pending on the calling thread, and only when that is not
 * enough turn a nested QEventLoop until a timer or the caller's condition quits it.
 */
#include "platform/core/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace platform::RunLoop {

void runFor(double seconds)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Rounded up, so that a wait of 0.0002 s becomes 1 ms rather than none.
    const int ms = int(std::ceil(seconds * 1000.0));
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done())
        return true;
    QEventLoop loop;
    // Tells the condition's end from the deadline's, and keeps `done` from being asked again once
    // it has answered true.
    bool ended = false;
    // The dispatcher says when it has handled what was pending and is about to sleep: the time to ask.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (!ended && done()) {
            ended = true;
            loop.quit();
        }
    });
    QTimer deadline;
    if (timeoutSeconds >= 0) {
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(int(std::ceil(timeoutSeconds * 1000.0)));
    }
    loop.exec();
    return ended;
}

} // namespace platform::RunLoop
