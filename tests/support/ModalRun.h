#pragma once
// Acting on a window while its modal loop runs.
#include "shell/TAVOApplication.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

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

// Runs an option window's modal run (`run`, answering OK or not) with `act` called from inside its loop,
// `act` being expected to end it. A run the action leaves going is stopped with `cancel` after ten
// seconds and reported as a failure. `window` must be visible while `act` runs and hidden afterwards.
inline bool runWithActionInside(QObject* context, QWidget* window, const std::function<bool()>& run,
                                const std::function<void()>& act, const std::function<void()>& cancel)
{
    bool visible = false;
    QTimer::singleShot(0, context, [&] {
        visible = window->isVisible();
        act();
    });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, context, cancel);
    failSafe.start(10000);
    const bool answer = run();
    EXPECT_TRUE(failSafe.isActive()) << "the window was not ended by the test";
    EXPECT_TRUE(visible);
    EXPECT_FALSE(window->isVisible());
    return answer;
}
