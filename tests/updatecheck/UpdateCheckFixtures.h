/*
 * Gives each test the process-wide update check with its app info pointed at a local server, then
 * puts the shared state back. SetUp saves the info keys before overriding them, and TearDown
 * restores them once pending checks have ended. A test serves a feed, starts a check and calls
 * waitForResultWindow, which runs the event loop until a result window shows. The check object
 * outlives the test, so settings left on it would reach the next one.
 */
#pragma once
// The shared update check against a local feed server, the installed copy set to 2.0 (200).
#include "FeedFixtures.h"
#include "support/FakeDesktop.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKUpdateCheck.h"
#include "support/HttpTestServer.h"
#include "views/TAVOWindow.h"

#include "ui_UpdateCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

class UpdateCheckTest : public ::testing::Test {
protected:
    static inline const QStringList kInfoKeys{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("CFBundleVersion"),
                                              QStringLiteral("QKUpdateCheckUpdatesURL"), QStringLiteral("QKUpdateCheckMoreInfoURL")};

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        check = QKUpdateCheck::sharedUpdateCheck();
        ASSERT_NE(check, nullptr);
        ui = check->ui();
        for (const QString& key : kInfoKeys)
            savedInfo.insert(key, platform::Bundle::main().objectForInfoDictionaryKey(key));
        setInfo(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0"));
        setInfo(QStringLiteral("CFBundleVersion"), QStringLiteral("200"));
        setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), server.url("/feed.xml").toString());
        // Skipped versions are kept in the user defaults, where a leftover entry could change what
        // a later check offers.
        platform::UserDefaults::standard().removeObject(QStringLiteral("updateCheckSkippedVersions"));
        check->setDownloadLimits({});
    }

    void TearDown() override
    {
        // A check still running would hand its result to the next test.
        EXPECT_TRUE(QTest::qWaitFor([this] { return check->pendingChecks() == 0; }, 30000));
        for (TAVOWindow* window : windows())
            window->orderOut();
        for (const QString& key : kInfoKeys)
            setInfo(key, savedInfo.value(key));
        check->setUpdateItem(std::nullopt);
        check->setMoreInfoURL({});
        check->closeUpdateCheckWindow();
    }

    static void setInfo(const QString& key, const QVariant& value)
    {
        platform::Bundle::main().setInfoDictionaryValueForTesting(key, value);
    }

    QList<TAVOWindow*> windows() const
    {
        return {check->updateCheckWindow(), check->updateWindow(), check->noUpdatesWindow(), check->errorWindow()};
    }

    // The one result window that a check showed; null when none appeared in time.
    TAVOWindow* waitForResultWindow(int milliseconds = 20000)
    {
        // Stays null on timeout, which is why qWaitFor's own result is dropped. If several windows
        // were visible, the last in the list would win, so the error window beats the other two.
        TAVOWindow* shown = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (TAVOWindow* window : {check->updateWindow(), check->noUpdatesWindow(), check->errorWindow()})
                    if (window->isVisible())
                        shown = window;
                return shown != nullptr;
            },
            milliseconds);
        return shown;
    }

    // Replaces the answer at /feed.xml only; a test that points the feed URL elsewhere must set
    // its own route.
    void serveFeed(const QByteArray& feed) { server.setRoute("/feed.xml", HttpTestResponse::ok(feed)); }

    HttpTestServer server;
    QKUpdateCheck* check = nullptr;
    Ui::UpdateCheck* ui = nullptr;
    QVariantMap savedInfo;
    FakeDesktop desktop;
    // Bound to desktop's list, so desktop has to be declared first.
    QList<QUrl>& opened = desktop.opened;
};
