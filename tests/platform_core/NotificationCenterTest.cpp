/*
 * Checks how notifications reach observers: which posts an observer's name and sender filters let
 * through, what removal does, even in the middle of a post, and when delivery happens. post calls
 * its observers before it returns, while postOnNextTurn leaves delivery to the event loop. Each
 * test makes its own center, so no observers are shared between them.
 */
#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, FiltersByNameAndSender)
{
    NotificationCenter center;
    int a = 0, b = 0;
    QStringList names;
    const int owner = 0;
    // These ints hold the same value; only their addresses tell the senders apart.
    const int senderA = 0, senderB = 0;
    // A null sender matches posts from anyone and a null name matches every name. Of the three
    // posts, the first observer gets one, the second both "N" posts, and the third all of them in
    // posting order.
    center.addObserver(&owner, QStringLiteral("N"), &senderA, [&](const Notification&) { ++a; });
    center.addObserver(&owner, QStringLiteral("N"), nullptr, [&](const Notification&) { ++b; });
    center.addObserver(&owner, QString(), nullptr, [&](const Notification& n) { names.append(n.name); });
    center.post(QStringLiteral("N"), &senderA, {{QStringLiteral("k"), 1}});
    center.post(QStringLiteral("N"), &senderB);
    center.post(QStringLiteral("M"), &senderA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(names, (QStringList{QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("M")}));
}

TEST(NotificationCenter, ObserversCanRemoveThemselvesAndOthersWhileHandling)
{
    NotificationCenter center;
    const int first = 0, second = 0;
    int calls = 0;
    // Relies on observers being called in the order they were added: first runs, counts 1 and
    // removes both, so neither the rest of this post nor the next one calls anything.
    center.addObserver(&first, QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(&first);
        center.removeObserver(&second); // removed before its turn: not called
    });
    center.addObserver(&second, QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; });
    center.post(QStringLiteral("N"));
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalByNameAndToken)
{
    NotificationCenter center;
    const int owner = 0;
    int n = 0, m = 0, t = 0;
    center.addObserver(&owner, QStringLiteral("N"), nullptr, [&](const Notification&) { ++n; });
    center.addObserver(&owner, QStringLiteral("M"), nullptr, [&](const Notification&) { ++m; });
    // Without an owner there is nothing for removeObserver to match, so the returned token is what
    // ends this observation.
    const quint64 token = center.addObserver(nullptr, QStringLiteral("T"), nullptr, [&](const Notification&) { ++t; });
    center.removeObserver(&owner, QStringLiteral("N"));
    center.removeObservation(token);
    for (const char* name : {"N", "M", "T"})
        center.post(QString::fromLatin1(name));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(t, 0);
}

TEST(NotificationCenter, PostOnNextTurnWaitsForTheEventLoop)
{
    NotificationCenter center;
    const int owner = 0;
    bool delivered = false;
    QEventLoop loop;
    center.addObserver(&owner, QStringLiteral("Later"), nullptr, [&](const Notification&) {
        delivered = true;
        loop.quit();
    });
    center.postOnNextTurn(QStringLiteral("Later"));
    EXPECT_FALSE(delivered);
    // Bounds the wait: if the notification never comes, the loop ends after five seconds and the
    // test fails instead of hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(delivered);
}
