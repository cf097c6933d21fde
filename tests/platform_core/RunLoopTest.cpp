// Waiting on the run loop: the wait ends when its condition is met or its time is up, and between
// events the thread sleeps rather than turns.
#include "platform/core/RunLoop.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using platform::RunLoop::runUntil;

TEST(RunLoop, RunUntilEndsWhenAnEventMeetsItsConditionAndAsksOnlyAfterEvents)
{
    bool met = false;
    int asked = 0;
    // Nothing else happens for a while, then one timer meets the condition.
    QTimer::singleShot(200, [&] { met = true; });
    EXPECT_TRUE(runUntil([&] {
        ++asked;
        return met;
    }));
    EXPECT_TRUE(met);
    // Once before the wait, then after the few passes that events caused: a loop that turned while it
    // waited would have asked at every turn.
    EXPECT_LE(asked, 5);
}

TEST(RunLoop, RunUntilAnswersFalseWhenItsTimeIsUpAndTrueAtOnceWhenAlreadyMet)
{
    EXPECT_FALSE(runUntil([] { return false; }, 0.05));
    int asked = 0;
    EXPECT_TRUE(runUntil([&] { return ++asked > 0; }, 10));
    EXPECT_EQ(asked, 1);
}

TEST(RunLoop, RunUntilHandlesEventsPostedWhileItWaits)
{
    int handled = 0;
    for (int i = 0; i < 3; ++i)
        QTimer::singleShot(10 * (i + 1), [&] { ++handled; });
    EXPECT_TRUE(runUntil([&] { return handled == 3; }, 10));
    EXPECT_EQ(handled, 3);
}

} // namespace
