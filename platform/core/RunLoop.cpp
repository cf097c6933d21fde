#include "platform/core/RunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace platform::RunLoop {

void runFor(double seconds)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const int ms = int(std::ceil(seconds * 1000.0));
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace platform::RunLoop
