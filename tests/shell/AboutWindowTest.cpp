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
    about->Show();
    EXPECT_EQ(about->aboutWindow(), window) << "loaded once";
    EXPECT_EQ(about->versionField()->text().count(QStringLiteral("Version")), 1);

    // Credits: centred the first time, then where the user put them.
    QTest::mouseClick(about->creditsButtonView(), Qt::LeftButton);
    TAVOWindow* credits = about->creditsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits));
    credits->move(40, 50);
    const QPoint moved = credits->pos();
    window->close();
    EXPECT_FALSE(credits->isVisible()) << "the credits close with the About window";
    about->Show();
    QTest::mouseClick(about->creditsButtonView(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits));
    EXPECT_EQ(credits->pos(), moved);
    credits->orderOut();
    window->orderOut();
}

TEST(AboutWindow, VisitOpensTheMakersSiteWithTheReferrer)
{
    FakeDesktop desktop;
    // The address as a packager sets it in the information property list.
    const ScopedBundleValue address(QStringLiteral("QKMakerWebAddress"), QStringLiteral("www.example.org"));
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    about->Show();
    ASSERT_TRUE(about->visitButton()->isVisible());
    QTest::mouseClick(about->visitButton(), Qt::LeftButton);
    about->aboutWindow()->orderOut();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(desktop.opened[0].host(), QStringLiteral("www.example.org"));
    EXPECT_EQ(QUrlQuery(desktop.opened[0]).queryItemValue(QStringLiteral("referrer")), QStringLiteral("lyrwell"));
}

TEST(AboutWindow, WithoutTheMakersAddressThereIsNoVisitButton)
{
    for (const QVariant& unset : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("  "))}) {
        const ScopedBundleValue address(QStringLiteral("QKMakerWebAddress"), unset);
        EXPECT_TRUE(TAVOAboutWindow::visitURL().isEmpty());
        TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
        about->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about->aboutWindow()));
        EXPECT_FALSE(about->visitButton()->isVisible());
        EXPECT_TRUE(about->creditsButtonView()->isVisible());
        about->aboutWindow()->orderOut();
    }
}
