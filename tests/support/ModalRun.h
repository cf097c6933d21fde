#pragma once
// Acting on a window while its modal loop runs.
#include "shell/TAVOApplication.h"

#include <QCoreApplication>
#include <QTimer>
#include <functional>

// Runs the action once the modal run has begun (from inside its loop). Should the action fail to end
// the run, the innermost modal session is stopped after a while with the code -99 instead of hanging
// the test.
inline void whileModalRuns(std::function<void()> action)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
    static QTimer* failSafe = nullptr;
    delete failSafe;
    failSafe = new QTimer;
    failSafe->setSingleShot(true);
    QObject::connect(failSafe, &QTimer::timeout, [] { TAVOApplication::shared()->stopModalWithCode(-99); });
    failSafe->start(5000);
}
