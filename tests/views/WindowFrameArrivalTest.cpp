// A window put back from another session and shown before the window manager has framed it, as under a
// window manager that frames mapped windows late: when the frame comes and pushes the window down and
// right, the window and its frame are brought inside the screen's free area, once; a window the user moved
// meanwhile, or moves afterwards, stays where the user put it.
#include "support/WaitUntil.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A window whose window manager frames it when the test says so.
class LateFramedWindow : public TAVOWindow {
public:
    // The window manager puts its frame round the shown window and pushes it by `push`.
    void frameArrives(const QMargins& frame, QPoint push)
    {
        m_frame = frame;
        setGeometry(geometry().translated(push));
    }
    QMargins frame() const { return m_frame; }

protected:
    QMargins ownDecoration() const override { return m_frame; }

private:
    QMargins m_frame;
};

struct ArrivalCase {
    const char* name;
    // Where the user drags the window before the frame comes, relative to where it was shown; none: left.
    QPoint userMoveBefore;
    bool broughtInside;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class FrameArrival : public testing::TestWithParam<ArrivalCase> {};

TEST_P(FrameArrival, ALateFramePushingTheWindowOffTheScreenBringsItBackUnlessTheUserMovedIt)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "the test plays the window manager; a real one would frame and place the window too";
    const ArrivalCase& c = GetParam();
    const QMargins frame(1, 24, 1, 1);
    LateFramedWindow window;
    const QRect free = window.screen()->availableGeometry();
    // Put back flush with the bottom of the free area, where it fits without a frame.
    window.setFrame(QRect(QPoint(free.left() + 100, free.bottom() - 199), QSize(300, 200)));
    window.keepInsideScreen();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    processQueuedEvents();
    const QRect shown = window.geometry();
    ASSERT_TRUE(free.contains(shown));
    if (!c.userMoveBefore.isNull()) {
        window.setGeometry(shown.translated(c.userMoveBefore));
        processQueuedEvents();
    }
    const QRect beforeFrame = window.geometry();

    window.frameArrives(frame, QPoint(frame.left(), frame.top()));
    const QRect pushed = window.geometry();
    if (c.broughtInside) {
        EXPECT_TRUE(waitUntil([&] { return free.contains(window.geometry().marginsAdded(frame)); }, 2000))
            << "the frame hangs below the free area at " << window.geometry().y();
        // Brought in by the least move: its left edge where the frame put it, its frame on the bottom edge.
        EXPECT_EQ(window.geometry().x(), pushed.x());
        EXPECT_EQ(window.geometry().bottom() + frame.bottom(), free.bottom());
    } else {
        processQueuedEvents();
        EXPECT_EQ(window.geometry(), beforeFrame.translated(frame.left(), frame.top())) << "a window the user moved was moved again";
    }

    // Afterwards the window stays where the user puts it, even partly off the screen, whatever else the
    // window system reports.
    const QRect userPlaced = window.geometry().translated(40, 120);
    window.setGeometry(userPlaced);
    processQueuedEvents();
    window.frameArrives(frame, QPoint(0, 0));
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    processQueuedEvents();
    EXPECT_EQ(window.geometry(), userPlaced);
}

INSTANTIATE_TEST_SUITE_P(Moves, FrameArrival,
                         testing::Values(ArrivalCase{"LeftWhereItWasShown", {}, true},
                                         ArrivalCase{"DraggedUpByTheUser", {0, -150}, false},
                                         ArrivalCase{"DraggedDownByTheUser", {30, 60}, false}),
                         [](const testing::TestParamInfo<ArrivalCase>& c) { return std::string(c.param.name); });

} // namespace
