/*
 * Drives the About window and its credits window with clicks and key presses, and checks what they
 * show, where they stay and how they close. The tests share one instance that stays loaded for the
 * life of the process, so the first test must run before anything else has loaded the form. The
 * address behind the Visit button comes from a bundle value, which the tests set for a limited
 * scope before calling Show. Each test hides the windows again at its end, so that the next one
 * begins with them put away.
 */
#include "support/FakeDesktop.h"
#include "shell/TAVOAboutWindow.h"
#include "support/ScopedBundleValue.h"
#include "views/TAVOWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

// One test, because the shared instance and its once-per-run centring of the credits live for the run.
TEST(AboutWindow, LoadsOnceShowsTheVersionAndKeepsTheCreditsWhereTheUserLeftThem)
{
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    ASSERT_EQ(about, TAVOAboutWindow::sharedAboutWindow());
    // Asking for the shared instance must not build the form; this holds as long as nothing
    // earlier in the process has loaded it.
    EXPECT_FALSE(about->isLoaded());
    EXPECT_EQ(about->aboutWindow(), nullptr);

    about->setDataFieldStringValue(QStringLiteral("Registered to Someone"));
    ASSERT_TRUE(about->isLoaded()) << "setting the data field loads the form";
    TAVOWindow* window = about->aboutWindow();
    EXPECT_EQ(about->dataField()->text(), QStringLiteral("Registered to Someone"));
    EXPECT_EQ(about->versionField()->text(),
              QStringLiteral("Version " LYRWELL_SHORT_VERSION " (" LYRWELL_BUILD_VERSION ")"));
    EXPECT_EQ(about->visitButton()->focusPolicy(), Qt::NoFocus);

    about->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // A second Show on a loaded form must neither build another window nor fill in the fields
    // again.
    about->Show();
    EXPECT_EQ(about->aboutWindow(), window) << "loaded once";
    // Catches a version text that was put through its own format a second time, which would repeat
    // the word.
    EXPECT_EQ(about->versionField()->text().count(QStringLiteral("Version")), 1);

    // Credits: centred the first time, then where the user put them.
    QTest::mouseClick(about->creditsButtonView(), Qt::LeftButton);
    TAVOWindow* credits = about->creditsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits));
    credits->move(40, 50);
    // The position is read back rather than taken as 40, 50, because a window manager may adjust
    // the move.
    const QPoint moved = credits->pos();
    window->close();
    EXPECT_FALSE(credits->isVisible()) << "the credits close with the About window";
    about->Show();
    QTest::mouseClick(about->creditsButtonView(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits));
    // The credits were closed along with the About window and opened again by a new click;
    // centring them afresh would lose the position read above.
    EXPECT_EQ(credits->pos(), moved);
    credits->orderOut();
    window->orderOut();
}

TEST(AboutWindow, VisitOpensTheMakersSiteWithTheReferrer)
{
    // Stands in for the desktop and keeps the addresses it is asked to open, so the click starts
    // no browser.
    FakeDesktop desktop;
    // The address as a packager sets it in the information property list.
    const ScopedBundleValue address(QStringLiteral("QKMakerWebAddress"), QStringLiteral("www.example.org"));
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    about->Show();
    ASSERT_TRUE(about->visitButton()->isVisible());
    QTest::mouseClick(about->visitButton(), Qt::LeftButton);
    about->aboutWindow()->orderOut();
    // Must stop the test on failure, since the lines below index the first entry.
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(desktop.opened[0].host(), QStringLiteral("www.example.org"));
    EXPECT_EQ(QUrlQuery(desktop.opened[0]).queryItemValue(QStringLiteral("referrer")), QStringLiteral("lyrwell"));
}

TEST(AboutWindow, WithoutTheMakersAddressThereIsNoVisitButton)
{
    // A missing value, an empty string and two blanks must all count as no address.
    for (const QVariant& unset : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("  "))}) {
        const ScopedBundleValue address(QStringLiteral("QKMakerWebAddress"), unset);
        EXPECT_TRUE(TAVOAboutWindow::visitURL().isEmpty());
        TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
        about->Show();
        // A child widget counts as visible only while its window is shown. Without this wait the
        // check for a hidden Visit button would prove nothing; the visible credits button below is
        // the counter-check.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about->aboutWindow()));
        EXPECT_FALSE(about->visitButton()->isVisible());
        EXPECT_TRUE(about->creditsButtonView()->isVisible());
        about->aboutWindow()->orderOut();
    }
}

// Escape and the Close key put either window away as they do any panel; the credits go with the About
// window.
struct AboutKeyCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // True sends the key to the credits window, false to the About window.
    bool credits;
    QKeySequence key;
};

class AboutWindowKeys : public testing::TestWithParam<AboutKeyCase> {};

TEST_P(AboutWindowKeys, CloseTheWindow)
{
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    about->Show();
    TAVOWindow* window = about->aboutWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(about->creditsButtonView(), Qt::LeftButton);
    TAVOWindow* credits = about->creditsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits));
    TAVOWindow* target = GetParam().credits ? credits : window;
    // Key handling depends on the active window, and opening the credits may have moved activation
    // away from the target.
    target->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target));
    QTest::keySequence(target, GetParam().key);
    EXPECT_FALSE(target->isVisible());
    EXPECT_FALSE(credits->isVisible());
    // For CreditsEscape the About window must still be visible (true equals true); for AboutCtrlW
    // both windows must be gone (false equals false).
    EXPECT_EQ(window->isVisible(), GetParam().credits) << "closing the credits leaves the About window";
    window->orderOut();
}

INSTANTIATE_TEST_SUITE_P(Keys, AboutWindowKeys,
                         testing::Values(AboutKeyCase{"AboutEscape", false, QKeySequence(Qt::Key_Escape)},
                                         AboutKeyCase{"AboutCtrlW", false, QKeySequence(Qt::CTRL | Qt::Key_W)},
                                         AboutKeyCase{"CreditsEscape", true, QKeySequence(Qt::Key_Escape)},
                                         AboutKeyCase{"CreditsCtrlW", true, QKeySequence(Qt::CTRL | Qt::Key_W)}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AboutWindow, IsNotMaximisable)
{
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    about->Show();
    TAVOWindow* window = about->aboutWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The missing button hint alone does not stop a window manager; equal minimum and maximum
    // sizes do the rest.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "one size, which window managers do not maximise";
    const QSize size = window->size();
    // As a window manager's maximise (a double click on the title bar) arrives.
    window->setWindowState(Qt::WindowMaximized);
    // Window states change asynchronously, so the window gets up to two seconds to leave the
    // maximised state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, 2000));
    EXPECT_EQ(window->size(), size);
    window->orderOut();
}
