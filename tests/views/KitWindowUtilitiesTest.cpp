// Windows kept on a visible screen, and the focus chain in the log.
#include "views/QKKitWindowUtilities.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

// A rectangle already inside the screen must come back unchanged, and one over the edge must be
// moved without being resized. A null window still gets a visible result from the rectangle
// function and is accepted by the window function.
TEST(KitGeometry, WindowsAndVisibleScreens)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRectF visible(screen->availableGeometry());
    QWidget window;
    window.resize(100, 80);
    window.move(visible.topLeft().toPoint());
    const QRectF inside(visible.left() + 10, visible.top() + 10, 50, 50);
    EXPECT_EQ(QKRectOnVisibleScreen(&window, inside), inside);
    const QRectF hanging(visible.right() - 20, visible.top() + 10, 50, 50);
    const QRectF moved = QKRectOnVisibleScreen(&window, hanging);
    EXPECT_TRUE(visible.contains(moved));
    EXPECT_EQ(moved.size(), hanging.size());
    const QRectF far(visible.right() + 5000, visible.bottom() + 5000, 10, 10);
    EXPECT_TRUE(visible.contains(QKRectOnVisibleScreen(nullptr, far)));
    // The window is 100 wide and starts 30 before the right edge, so at least 70 hang over until
    // it is constrained.
    window.move(visible.topLeft().toPoint() + QPoint(int(visible.width()) - 30, 0));
    QKConstrainWindowToScreen(&window);
    // QRect::right() is left + width - 1 while QRectF::right() is left + width, so the two edges
    // are compared with slack.
    EXPECT_LE(window.frameGeometry().right(), visible.right() + 1);
    QKConstrainWindowToScreen(nullptr);
}

TEST(KitLogging, ResponderChainOfTheActiveWindow)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Chain"));
    QWidget* child = new QWidget(&window);
    child->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    child->setFocus();
    LogCapture log;
    QKLogResponderChain();
    // The check follows the call, so the logging runs even where the platform activates no window.
    if (QApplication::activeWindow() != &window)
        GTEST_SKIP() << "the platform gives no active window";
    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 2);
    // The focused child comes first, then its window, indented by four spaces and ending in its
    // title.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<QWidget: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("    <QWidget: ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" (Chain)")));
}
