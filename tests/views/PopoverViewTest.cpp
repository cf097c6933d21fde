/*
 * Checks that a popover's view and the widget around it show the same window colour, both when the
 * frame first appears and after the application's palette changes. The parametrised test switches
 * palettes back and forth over a frame that starts magenta; two plain tests cover an ordinary
 * child widget as the view and a view with no parent. Each test gives the view to the controller
 * before showing anything. Assertions read palettes as well as grabbed pixels, so a palette change
 * that never reaches the painting fails too.
 */
#include "DrawerFixtures.h"
#include "views/QKPopoverView.h"
#include "views/QKPopoverViewController.h"

namespace {

QColor centrePixel(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

struct SwitchCase {
    const char* name;
    bool startDark;
};

class PopoverAppearance : public testing::TestWithParam<SwitchCase> {};

TEST_P(PopoverAppearance, TheViewAndItsFrameFollowEverySwitch)
{
    const SwitchCase c = GetParam();
    const QPalette first = c.startDark ? Contrast::darkPalette() : Contrast::lightPalette();
    const QPalette second = c.startDark ? Contrast::lightPalette() : Contrast::darkPalette();
    ScopedApplicationPalette palette(first);
    // The popover's frame comes with a colour of its own.
    QWidget frame(nullptr, Qt::Popup);
    QPalette own = frame.palette();
    // Qt keeps a colour set on a widget itself when the application palette changes, so the frame
    // can match later only if something sets it anew.
    own.setColor(QPalette::Window, Qt::magenta);
    frame.setPalette(own);
    auto* view = new QKPopoverView(&frame);
    view->setGeometry(10, 10, 60, 40);
    frame.resize(80, 60);
    QKPopoverViewController controller;
    controller.setView(view);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Going back to the first palette catches a colour that follows one switch and then sticks.
    for (const QPalette& expected : {first, second, first}) {
        QApplication::setPalette(expected);
        const QColor window = expected.color(QPalette::Window);
        // The switch reaches the widgets through the event loop.
        EXPECT_TRUE(waitUntil([&] { return view->palette().color(QPalette::Window) == window; }));
        // Only the view was waited for, so the frame must have its colour by the time the view
        // does.
        EXPECT_EQ(frame.palette().color(QPalette::Window), window);
        EXPECT_EQ(view->palette().color(QPalette::Window), window);
        EXPECT_EQ(view->palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
        // The frame's centre, (40, 30), lies inside the view, which covers x 10 to 69 and y 10 to
        // 49.
        EXPECT_EQ(centrePixel(&frame), window);
        EXPECT_EQ(centrePixel(view), window);
    }
}

INSTANTIATE_TEST_SUITE_P(Popover, PopoverAppearance, ::testing::Values(
    SwitchCase{"LightToDarkAndBack", false}, SwitchCase{"DarkToLightAndBack", true}),
    [](const testing::TestParamInfo<SwitchCase>& param) { return std::string(param.param.name); });

TEST(Popover, TheControllerPaintsTheFrameWithTheViewsWindowColourAsItAppears)
{
    QWidget frame;
    auto* view = new QWidget(&frame);
    QPalette viewPalette = view->palette();
    viewPalette.setColor(QPalette::Window, QColor(20, 120, 70));
    view->setPalette(viewPalette);
    view->setGeometry(20, 20, 20, 20);
    frame.resize(100, 80);
    QKPopoverViewController controller;
    controller.setView(view);
    EXPECT_NE(frame.palette().color(QPalette::Window), QColor(20, 120, 70));
    frame.show();
    // No events are processed after show(), so the colour has to be set while the frame is being
    // shown.
    EXPECT_EQ(frame.palette().color(QPalette::Window), QColor(20, 120, 70));
    EXPECT_TRUE(frame.autoFillBackground());
    const QImage image = frame.grab().toImage();
    // Pixel (5, 5) lies outside the view, which starts at (20, 20), so this is the frame's own
    // background.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(20, 120, 70));
}

TEST(Popover, AViewThatIsItsOwnWindowIsItsOwnFrame)
{
    QKPopoverView view;
    QKPopoverViewController controller;
    controller.setView(&view);
    view.resize(40, 30);
    view.show();
    EXPECT_EQ(view.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(centrePixel(&view), QApplication::palette().color(QPalette::Window));
}

} // namespace
