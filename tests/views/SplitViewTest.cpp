/*
 * Drives the divider of a split view with simulated mouse events and checks its thickness, its
 * colour, its drag signals and whether a press moves the divider or the whole window. A shared
 * fixture gives a 400-pixel window with one divider; the sheet test and the single-pane test build
 * their own views. Mouse positions are in the divider's own coordinates, so x runs from 0 to 6
 * across the default width. A drag is a press, one or more moves and a release, in that order.
 */
#include "ViewFixtures.h"
#include "support/WaitUntil.h"
#include "views/QKSplitView.h"
#include "views/TAVOWindow.h"

#include <QSignalSpy>
#include <QSplitterHandle>

namespace {

// A window around a split view with two panes, the divider at 150.
struct SplitFixture {
    SplitFixture()
    {
        window.setGeometry(200, 200, 400, 200);
        split = new QKSplitView(&window);
        split->setGeometry(window.rect());
        left = new QWidget;
        right = new QWidget;
        split->addWidget(left);
        split->addWidget(right);
        // 150 and 243 plus the 7-pixel divider make up the full 400, so the splitter has nothing
        // to rescale.
        split->setSizes({150, 243});
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // QSplitter numbers a handle by the widget after it and keeps handle 0 hidden, so the only
    // visible divider is handle 1.
    QSplitterHandle* divider() const { return split->handle(1); }

    QWidget window;
    QKSplitView* split = nullptr;
    QWidget* left = nullptr;
    QWidget* right = nullptr;
};

TEST(SplitView, ADividerIsSevenWideUntilItsThicknessIsSet)
{
    SplitFixture f;
    EXPECT_EQ(f.split->dividerThickness(), 7.0);
    EXPECT_EQ(f.divider()->width(), 7);
    // The right pane starts where the divider ends: 150 + 7 = 157.
    EXPECT_EQ(f.right->x(), f.left->width() + 7);
    f.split->setDividerThickness(1);
    EXPECT_EQ(f.split->dividerThickness(), 1.0);
    // The thickness value changes at once, but the panes are laid out again later through the
    // event loop, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return f.divider()->width() == 1 && f.right->x() == f.left->width() + 1; }));
    QKSplitView vertical(Qt::Vertical);
    EXPECT_EQ(vertical.dividerThickness(), 7.0);
    EXPECT_EQ(vertical.handleWidth(), 7);
}

TEST(SplitView, ADividerColourOfItsOwnPaintsTheDivider)
{
    SplitFixture f;
    // Until a colour is set, the divider takes the palette's Mid colour.
    EXPECT_EQ(f.split->dividerColor(), f.split->palette().color(QPalette::Mid));
    f.split->setDividerColor(QColor(200, 30, 40));
    EXPECT_EQ(f.split->dividerColor(), QColor(200, 30, 40));
    const QImage image = f.divider()->grab().toImage();
    // x 3 is the middle of seven pixels and y 100 is half the window's height.
    EXPECT_EQ(image.pixelColor(3, 100), QColor(200, 30, 40));
    // An invalid colour removes the one set before and brings the palette's colour back.
    f.split->setDividerColor(QColor());
    EXPECT_EQ(f.split->dividerColor(), f.split->palette().color(QPalette::Mid));
}

TEST(SplitView, ADividerDragSignalsItsStartAndItsEndOnceEach)
{
    SplitFixture f;
    // Both signals write to one list, so a single comparison checks their number and their order.
    QList<QString> order;
    QObject::connect(f.split, &QKSplitView::splitViewWillStartMovingDivider, [&](QKSplitView* s) {
        EXPECT_EQ(s, f.split);
        order.append(QStringLiteral("start"));
    });
    QObject::connect(f.split, &QKSplitView::splitViewDidStopMovingDivider, [&](QKSplitView* s) {
        EXPECT_EQ(s, f.split);
        order.append(QStringLiteral("stop"));
    });
    // Resizing the window moves no divider of the user's.
    f.window.resize(480, 220);
    // The split view is in no layout, so it does not follow the window and is resized by hand.
    f.split->resize(480, 220);
    QApplication::processEvents();
    EXPECT_TRUE(order.isEmpty());

    const QPoint middle(3, 100);
    QTest::mousePress(f.divider(), Qt::LeftButton, {}, middle);
    // The press alone sets this flag; whether the user is moving the divider is checked only after
    // the moves.
    EXPECT_TRUE(f.split->mouseIsDown());
    QTest::mouseMove(f.divider(), middle + QPoint(20, 0));
    // A second move within the same drag must not send another start signal.
    QTest::mouseMove(f.divider(), middle + QPoint(30, 0));
    EXPECT_TRUE(f.split->userMovingDivider());
    QTest::mouseRelease(f.divider(), Qt::LeftButton, {}, middle + QPoint(30, 0));
    EXPECT_EQ(order, (QList<QString>{QStringLiteral("start"), QStringLiteral("stop")}));
    EXPECT_FALSE(f.split->mouseIsDown());
    EXPECT_FALSE(f.split->userMovingDivider());
    EXPECT_GT(f.left->width(), 150);

    // A click on the divider that does not move it is no drag.
    order.clear();
    // Press and release fall on the same point with no move between them, so neither signal is
    // sent.
    QTest::mouseClick(f.divider(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(order.isEmpty());
}

struct PressCase {
    int offset;        // from the divider's middle pixel, along the axis
    bool movesWindow;  // otherwise the divider moves
};

class SplitViewPress : public testing::TestWithParam<PressCase> {};

// Presses at a given distance from the divider's middle, drags 40 pixels to the right and checks
// that exactly one of the two, window or divider, has moved.
TEST_P(SplitViewPress, NearTheDividerMovesTheDividerFartherMovesTheWindow)
{
    const PressCase c = GetParam();
    SplitFixture f;
    QSignalSpy started(f.split, &QKSplitView::splitViewWillStartMovingDivider);
    const QPoint windowBefore = f.window.pos();
    const int leftBefore = f.left->width();
    // The 7-pixel divider's middle pixel is its fourth.
    const QPoint press(3 + c.offset, 100);
    // The question is asked in the split view's coordinates, so the point is mapped first: with
    // the divider at 150, offset 0 becomes x 153 and offset 3 becomes 156.
    EXPECT_EQ(f.split->mouseDownCanMoveWindow(f.divider()->mapTo(f.split, press)), c.movesWindow);
    QTest::mousePress(f.divider(), Qt::LeftButton, {}, press);
    QTest::mouseMove(f.divider(), press + QPoint(40, 0));
    QTest::mouseRelease(f.divider(), Qt::LeftButton, {}, press + QPoint(40, 0));
    if (c.movesWindow) {
        // The window follows the mouse by the full 40 pixels, while the panes keep their widths
        // and no drag is signalled.
        EXPECT_EQ(f.window.pos(), windowBefore + QPoint(40, 0));
        EXPECT_EQ(f.left->width(), leftBefore);
        EXPECT_EQ(started.count(), 0);
    } else {
        EXPECT_EQ(f.window.pos(), windowBefore);
        EXPECT_GT(f.left->width(), leftBefore);
        EXPECT_EQ(started.count(), 1);
    }
}

// The offsets reach both edges of the divider: -3 is pixel 0 and 3 is pixel 6, and these move the
// window. Offsets -1 to 2, pixels 2 to 5, move the divider.
INSTANTIATE_TEST_SUITE_P(SplitView, SplitViewPress, ::testing::Values(
    PressCase{0, false}, PressCase{1, false}, PressCase{-1, false}, PressCase{2, false},
    PressCase{3, true}, PressCase{-3, true}));

TEST(SplitView, InASheetAPressAwayFromTheMiddleStillMovesTheDivider)
{
    TAVOWindow parent;
    parent.setGeometry(200, 200, 500, 300);
    auto* sheet = new TAVOWindow;
    sheet->resize(400, 200);
    auto* split = new QKSplitView(sheet);
    split->setGeometry(sheet->rect());
    auto* left = new QWidget;
    split->addWidget(left);
    split->addWidget(new QWidget);
    split->setSizes({150, 243});
    // The sheet is prepared before it is attached, and attached only once its parent is shown.
    sheet->prepareForSheetness();
    parent.show();
    parent.QKsetAttachedSheet(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QPoint parentBefore = parent.pos();
    const QPoint sheetBefore = sheet->pos();
    // x 6 is three pixels from the middle, the distance that moves the window in an ordinary
    // window; in a sheet it has to move the divider.
    const QPoint press(6, 100);
    QTest::mousePress(split->handle(1), Qt::LeftButton, {}, press);
    QTest::mouseMove(split->handle(1), press + QPoint(40, 0));
    QTest::mouseRelease(split->handle(1), Qt::LeftButton, {}, press + QPoint(40, 0));
    // Neither the parent nor the sheet may shift, since the drag belongs to the divider.
    EXPECT_EQ(parent.pos(), parentBefore);
    EXPECT_EQ(sheet->pos(), sheetBefore);
    EXPECT_GT(left->width(), 150);
    // Detached before it is deleted, so the parent is not left attached to a destroyed sheet.
    parent.QKsetAttachedSheet(nullptr);
    delete sheet;
}

TEST(SplitView, WithoutADividerTheWholeViewMovesTheWindow)
{
    QKSplitView single;
    single.addWidget(new QWidget);
    single.resize(100, 50);
    // A single pane has no divider, so there is no position to report and the result is empty, not
    // 0.
    EXPECT_FALSE(single.splitPosition(50).has_value());
    // With no divider to grab, a press inside the pane is free to move the window.
    EXPECT_TRUE(single.mouseDownCanMoveWindow(QPoint(50, 10)));
}

} // namespace
