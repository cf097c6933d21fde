// The window class towards activation, frame changes and the mouse: repaints on the events that change
// the background, animated frames, windows that may not become active, dragging by the background.
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shows real TAVOWindow objects and checks them from outside, by their background picture,
// geometry and activation. The fixture sets a plain palette and a background tile of known colour
// through a static call before a test creates its windows, and resets the tile afterwards. The
// helpers read the picture from a window's palette, note its height at each paint and let queued
// events run. The tests of which windows may become active have a parameterised fixture of their
// own and do without the tile.
class WindowEvents : public testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setPalette(QPalette(QColor(236, 236, 236)));
        QImage tile(8, 64, QImage::Format_ARGB32_Premultiplied);
        tile.fill(QColor(40, 80, 120));
        TAVOWindow::resetBackgroundImage(tile);
    }
    void TearDown() override { TAVOWindow::resetBackgroundImage(); }
};

// The background lives as a texture in the window's palette. A brush without a texture gives a
// null image, whose height is 0.
QImage picture(const TAVOWindow& window)
{
    return window.palette().brush(QPalette::Window).textureImage();
}

// Records the height of the background picture at every paint of the window.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(TAVOWindow* window) : m_window(window) { window->installEventFilter(this); }
    QList<int> heights;

protected:
    // A filter runs before the window handles the event, so the height noted is that of the
    // picture the coming paint will find.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint)
            heights.append(picture(*m_window).height());
        // False lets the event go on to the window, which therefore paints as usual.
        return false;
    }

private:
    TAVOWindow* m_window;
};

// Several rounds, because handling one event can post others. It does not wait for time to pass.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST_F(WindowEvents, OnlyASizeChangeRepaintsAndEveryFrameChangeRedraws)
{
    TAVOWindow window;
    window.setFrame(QRect(50, 50, 300, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    PaintWatcher paints(&window);
    // The cache key names the image data itself, so an equal key means that the picture was not
    // rebuilt, not just that it looks the same.
    const qint64 before = picture(window).cacheKey();
    // Only the position differs from the first frame; the size is still 300 × 200.
    window.setFrame(QRect(80, 90, 300, 200), false);
    EXPECT_EQ(picture(window).cacheKey(), before) << "a move keeps the picture";
    settle();
    EXPECT_FALSE(paints.heights.isEmpty()) << "display NO still redraws";
    // Drops the paints caused by the move, so that first() below belongs to the resize.
    paints.heights.clear();
    window.setFrame(QRect(80, 90, 300, 260), false);
    settle();
    ASSERT_FALSE(paints.heights.isEmpty());
    // Had the picture been replaced only after a redraw, the first height noted would be the old
    // 200.
    EXPECT_EQ(paints.heights.first(), 260) << "the new picture is there before the first redraw";
}

// The offscreen platform never makes the application active: this needs a window system that does.
TEST_F(WindowEvents, TheActiveWindowLosesTheWashTheOthersKeepItUnderX)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    TAVOWindow first;
    TAVOWindow second;
    for (TAVOWindow* window : {&first, &second}) {
        window->resize(200, 100);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // The tile's red is 40 and the wash lightens it, so a red above 100 means washed. The plain
    // tile stays well below that.
    auto washed = [](const TAVOWindow& window) { return picture(window).pixelColor(2, 50).red() > 40 + 60; };
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    EXPECT_FALSE(washed(first));
    EXPECT_TRUE(washed(second));
    // Activating the second window must swap the two pictures, so the wash has to return to a
    // window that had lost it.
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_TRUE(washed(first));
    EXPECT_FALSE(washed(second));
}

TEST_F(WindowEvents, AnimatedFrameReturnsAtTheFrameWithTheSheetAlong)
{
    TAVOWindow window;
    window.setFrame(QRect(40, 40, 400, 300));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* sheet = new TAVOWindow;
    sheet->resize(200, 100);
    // The sheet is prepared before it is attached.
    sheet->prepareForSheetness();
    window.QKsetAttachedSheet(sheet);
    bool handledMeanwhile = false;
    // A zero timer fires only when events are processed. The test handles none before its check,
    // so the flag can only be set from inside setFrame.
    QTimer::singleShot(0, &window, [&] { handledMeanwhile = true; });
    window.setFrame(QRect(60, 50, 600, 340), true, true);
    EXPECT_TRUE(handledMeanwhile) << "events are handled while the frame animates";
    EXPECT_EQ(window.frame(), QRect(60, 50, 600, 340));
    EXPECT_EQ(picture(window).height(), 340);
    // Centred means (600 - 200) / 2 = 200 from the left, at the top edge, with the sheet's own
    // size kept.
    EXPECT_EQ(sheet->geometry(), QRect(200, 0, 200, 100)) << "the sheet stays centred under the top";
    // A sheet asked to animate elsewhere stays on its parent.
    sheet->setFrame(QRect(5, 5, 300, 120), true, true);
    // The new size is taken but the position (5, 5) is not: x is (600 - 300) / 2 = 150.
    EXPECT_EQ(sheet->geometry(), QRect(150, 0, 300, 120));
    // Without animation, or hidden, the frame is set at once.
    window.setFrame(QRect(60, 50, 500, 340), true, false);
    // Read with no events handled in between, so the frame must be in place when setFrame returns.
    EXPECT_EQ(window.frame(), QRect(60, 50, 500, 340));
    // Detached before it is deleted, so the window no longer has the sheet attached when it goes.
    window.QKsetAttachedSheet(nullptr);
    delete sheet;
}

struct KeyWindowCase {
    const char* name;
    Qt::WindowFlags flags;
    int setTo; // -1 leaves the starting answer
    bool expected;
};

// GoogleTest finds this by its name and prints the case as a word in failures.
void PrintTo(const KeyWindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyWindowAbility : public testing::TestWithParam<KeyWindowCase> {};

TEST_P(KeyWindowAbility, OnlyAWindowThatMayBecomeKeyIsActivated)
{
    const KeyWindowCase c = GetParam();
    TAVOWindow other;
    other.show();
    // Another window is active first, so the window under test has to take activation over, or
    // leave it where it is.
    QApplication::setActiveWindow(&other);
    TAVOWindow window(nullptr, c.flags);
    window.resize(200, 100);
    // With -1 the setter is not called, so the answer checked next is the one that follows from
    // the window flags alone.
    if (c.setTo >= 0)
        window.setCanBecomeKeyWindow(c.setTo == 1);
    EXPECT_EQ(window.canBecomeKeyWindow(), c.expected);
    window.makeKeyAndOrderFront();
    EXPECT_TRUE(window.isVisible());
    // Activation can arrive later, so the positive case waits for up to a second.
    if (c.expected)
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 1000));
    else
        EXPECT_NE(QApplication::activeWindow(), &window);
    // The flag has to follow the setting in both directions: "WindowThatTakesNoFocusAllowed"
    // starts with it and must lose it, "TitledWindowRefused" starts without it and must gain it.
    EXPECT_EQ(bool(window.windowFlags() & Qt::WindowDoesNotAcceptFocus), !c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyWindowAbility,
    testing::Values(KeyWindowCase{"TitledWindow", Qt::Window, -1, true},
                    KeyWindowCase{"WindowThatTakesNoFocus", Qt::Window | Qt::WindowDoesNotAcceptFocus, -1, false},
                    KeyWindowCase{"WindowThatTakesNoFocusAllowed", Qt::Window | Qt::WindowDoesNotAcceptFocus, 1, true},
                    KeyWindowCase{"TitledWindowRefused", Qt::Window, 0, false}),
    [](const testing::TestParamInfo<KeyWindowCase>& param) { return std::string(param.param.name); });

TEST_F(WindowEvents, DraggedByItsBackgroundNotByItsViews)
{
    TAVOWindow window;
    window.setFrame(QRect(100, 100, 300, 200));
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    button->setGeometry(200, 150, 80, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isMovableByWindowBackground());
    // Read after the window is shown, so the checks do not depend on its landing exactly at the
    // requested place.
    const QPoint origin = window.pos();
    // The same press, move and release as on the background below, so the only difference is which
    // widget takes the mouse.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(button, QPoint(50, 30));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(window.pos(), origin) << "a view that takes the mouse keeps it";
    // The point (10, 10) is clear of the button, which starts at (200, 150), so the window itself
    // gets the press.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&window, QPoint(50, 30));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(50, 30));
    // From (10, 10) to (50, 30) is a move by (40, 20). The release must add nothing to it.
    EXPECT_EQ(window.pos(), origin + QPoint(40, 20));
}
