// Tab views that fit their window to the selected tab (to its controls, or to an item's custom view by
// the resize mode), tab labels with images, segmented-control key equivalents and table columns sized to
// their data.
#include "controls/QKNSSegmentedControlAdditions.h"
#include "controls/TAVOAutosizingTabView.h"
#include "controls/TAVONSTabViewAdditions.h"
#include "controls/TAVOSegmentedControlButton.h"
#include "controls/TAVOTabView.h"
#include "views/TAVONSTableColumnAdditions.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A window holding a tab view of two pages placed by hand; the second page's controls span y 20 to 220.
template <class TabView>
struct TabWindow {
    // The window is 50 taller than the tab view, and the first page stays empty. No layout manages
    // the pages' controls, so their positions change only when something moves them. The tests
    // compare window frames, hence the wait until the window is really up.
    TabWindow()
    {
        window.setGeometry(100, 100, 400, 350);
        tabs = new TabView(&window);
        tabs->setGeometry(0, 0, 400, 300);
        first = new QWidget;
        second = new QWidget;
        tabs->addTab(first, QStringLiteral("First"));
        tabs->addTab(second, QStringLiteral("Second"));
        high = new QLineEdit(second);
        high->setGeometry(10, 20, 200, 30);
        low = new QLabel(QStringLiteral("Low"), second);
        low->setGeometry(10, 180, 200, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    TabView* tabs = nullptr;
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    QLineEdit* high = nullptr;
    QLabel* low = nullptr;
};

TEST(AutosizingTabView, TheWindowFitsTheSelectedTabsControlsKeepingItsTopEdge)
{
    TabWindow<TAVOAutosizingTabView> w;
    // What the tab view needs around its page, as its height less the page's. It is read from the
    // page on show before the fit changes either height.
    const int chrome = w.tabs->height() - w.tabs->currentWidget()->height();
    const QRect before = w.window.geometry();
    const int tabHeight = w.tabs->height();
    w.tabs->selectTabViewItem(w.second);
    // 15 above the highest control and 20 below the lowest.
    EXPECT_EQ(w.high->y(), 15);
    // The controls move together: the upper one goes from 20 to 15, so the lower one's end goes
    // from 220 to 215. The page is then 15 + 200 + 20 = 235 high, and the tab view is that plus
    // its chrome.
    EXPECT_EQ(w.low->y() + w.low->height(), 215);
    EXPECT_EQ(w.tabs->height(), 200 + chrome + 35);
    EXPECT_EQ(w.second->height(), 235);
    EXPECT_EQ(w.window.geometry().top(), before.top());
    // The window grows or shrinks by the same amount as the tab view, so the strip of 50 below it
    // is kept.
    EXPECT_EQ(w.window.height(), before.height() + (w.tabs->height() - tabHeight));

    // A click on a tab does the same; a page without controls changes nothing.
    const QRect fitted = w.window.geometry();
    QTest::mouseClick(w.tabs->tabBar(), Qt::LeftButton, {}, w.tabs->tabBar()->tabRect(0).center());
    // Proves that the click did change the tab; otherwise the unchanged frame checked next would
    // mean nothing.
    EXPECT_EQ(w.tabs->currentWidget(), w.first);
    EXPECT_EQ(w.window.geometry(), fitted);
    EXPECT_EQ(TAVONSTabViewAdditions::tabViewItemWithIdentifier(w.tabs, QStringLiteral("nothing")), nullptr);
    // The lookup goes by the page's object name, so a page can be found only once it has one.
    w.second->setObjectName(QStringLiteral("secondPage"));
    EXPECT_EQ(TAVONSTabViewAdditions::tabViewItemWithIdentifier(w.tabs, QStringLiteral("secondPage")), w.second);
}

// The tab view here has no parent and is never shown. The control still goes from 80 up to the
// margin of 15, but the tab view keeps its 300 by 300 because there is no window to fit around it.
TEST(AutosizingTabView, WithoutAWindowOnlyTheControlsMove)
{
    TAVOAutosizingTabView tabs;
    tabs.resize(300, 300);
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("Only"));
    auto* control = new QLabel(QStringLiteral("Control"), page);
    control->setGeometry(5, 80, 100, 20);
    const QSize size = tabs.size();
    tabs.resizeToFitContent();
    EXPECT_EQ(control->y(), 15);
    EXPECT_EQ(tabs.size(), size);
}

TEST(AutosizingTabView, BothDirectionsKeepTheTopAndTheCentre)
{
    TabWindow<TAVOAutosizingTabView> w;
    // The frame and the chrome are read after this switch, so whatever the switch itself does to
    // the window is not counted as the work of resizeToFitContentXY().
    w.tabs->setCurrentWidget(w.second);
    const QRect before = w.window.geometry();
    const QSize chrome = w.tabs->size() - w.second->size();
    w.tabs->resizeToFitContentXY();
    EXPECT_EQ(w.high->x(), 20);
    EXPECT_EQ(w.high->y(), 16);
    EXPECT_EQ(w.tabs->width(), 200 + chrome.width() + 40);
    // The controls span 200 each way. Across, 20 on either side makes the 40; down, 16 above
    // leaves 18 below to make the 34, so these margins differ from those of the vertical fit.
    EXPECT_EQ(w.tabs->height(), 200 + chrome.height() + 34);
    EXPECT_EQ(w.window.geometry().top(), before.top());
    // Whole pixels cannot always keep the centre exactly: an odd change in width leaves it up to
    // one pixel off.
    EXPECT_NEAR(w.window.geometry().center().x(), before.center().x(), 1);
}

// Records each notice with the window's frame at that moment, one entry in each list per call, so
// a test can tell whether the window had been resized before the delegate was told.
class Delegate : public TAVOTabViewDelegate {
public:
    void tabViewReallyDidSelectTabViewItem(TAVOTabView* tabs, TAVOTabViewItem* item) override
    {
        selected.append(item);
        frames.append(tabs->window()->geometry());
    }
    QList<TAVOTabViewItem*> selected;
    QList<QRect> frames;
};

struct CustomWindow {
    CustomWindow()
    {
        window.setGeometry(200, 150, 400, 320);
        tabs = new TAVOTabView(&window);
        tabs->setGeometry(0, 0, 400, 300);
        plain = new TAVOTabViewItem;
        custom = new TAVOTabViewItem;
        tabs->addTabViewItem(plain, QStringLiteral("Plain"));
        tabs->addTabViewItem(custom, QStringLiteral("Custom"));
        view = new QWidget;
        // As large as the whole tab view, and so larger than the page inside it. Showing it at
        // full size means growing the window by what surrounds the page.
        view->resize(400, 300);
        field = new QLineEdit(view);
        custom->setCustomView(view);
        custom->setInitialFirstResponder(field);
        // Set after both items are in, so a selection made while adding them is not in the
        // delegate's lists.
        tabs->setDelegate(&delegate);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    TAVOTabView* tabs = nullptr;
    TAVOTabViewItem* plain = nullptr;
    TAVOTabViewItem* custom = nullptr;
    QWidget* view = nullptr;
    QLineEdit* field = nullptr;
    Delegate delegate;
};

TEST(TabView, ACustomViewItemFitsTheWindowToTheViewByTheResizeMode)
{
    CustomWindow w;
    const QSize page = w.plain->size();
    const QRect before = w.window.geometry();
    // How much the page must grow to hold the 400 by 300 view. With a page of 396 by 270, dw is 4
    // and dh is 30, and the window goes from 400 by 320 to 404 by 350.
    const int dw = 400 - page.width(), dh = 300 - page.height();
    w.tabs->selectTabViewItem(w.custom);
    EXPECT_EQ(w.window.width(), before.width() + dw);
    EXPECT_EQ(w.window.height(), before.height() + dh);
    // The default keeps the top edge and the horizontal centre.
    EXPECT_EQ(w.window.geometry().top(), before.top());
    // Half of the extra width goes to the left: with dw 4 the left edge moves from 200 to 198. The
    // division drops the half pixel of an odd dw.
    EXPECT_EQ(w.window.geometry().left(), before.left() - dw / 2);
    EXPECT_TRUE(w.custom->isShowingCustomView());
    EXPECT_EQ(w.view->parentWidget(), w.custom);
    EXPECT_EQ(w.custom->initialFirstResponder(), w.field);
    // The delegate hears once, after the window had its frame.
    ASSERT_EQ(w.delegate.selected.size(), 1);
    EXPECT_EQ(w.delegate.selected.first(), w.custom);
    EXPECT_EQ(w.delegate.frames.first(), w.window.geometry());

    // Selected again: a fresh placeholder, then the view once more; the delegate hears each time.
    w.tabs->selectTabViewItem(w.plain);
    EXPECT_FALSE(w.view->isVisible()) << "out of sight while another tab is up";
    w.tabs->selectTabViewItem(w.custom);
    EXPECT_TRUE(w.custom->isShowingCustomView());
    // Custom, plain, custom: an item without a custom view is reported too.
    EXPECT_EQ(w.delegate.selected.size(), 3);

    // A first responder outside the custom view is not kept.
    QLineEdit outside;
    // This field has no parent, so it is not inside the custom view as the original responder was.
    // The item is left and selected again before the responder is read.
    w.custom->setInitialFirstResponder(&outside);
    w.tabs->selectTabViewItem(w.plain);
    w.tabs->selectTabViewItem(w.custom);
    EXPECT_EQ(w.custom->initialFirstResponder(), nullptr);
}

// The view is larger than the page here too, so an unchanged frame shows that the mode held the
// window back, not that there was nothing to fit.
TEST(TabView, ModeZeroInstallsTheViewButKeepsTheFrame)
{
    CustomWindow w;
    w.tabs->setWindowResizeMode(0);
    const QRect before = w.window.geometry();
    w.tabs->selectTabViewItem(w.custom);
    EXPECT_EQ(w.window.geometry(), before);
    EXPECT_TRUE(w.custom->isShowingCustomView());
}

// Without KeepTop in the mode the bottom edge is the fixed one, and with KeepRight the right edge
// is, so the added size goes upwards and to the left.
TEST(TabView, TheOtherModesKeepTheBottomOrTheRight)
{
    CustomWindow w;
    const QSize page = w.plain->size();
    w.tabs->setWindowResizeMode(TAVOTabView::KeepRight); // bottom edge and right edge stay
    const QRect before = w.window.geometry();
    w.tabs->selectTabViewItem(w.custom);
    EXPECT_EQ(w.window.geometry().bottom(), before.bottom());
    EXPECT_EQ(w.window.geometry().right(), before.right());
    EXPECT_EQ(w.window.width(), before.width() + 400 - page.width());
}

TEST(TabView, AFitThatWouldLeaveTheScreenMovesBackWithoutShrinking)
{
    CustomWindow w;
    const QRect screen = w.window.screen()->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1. On a screen spanning 0 to 1919, a window
    // 400 wide goes to 1520 and ends exactly at 1919, with no room left to grow rightwards.
    w.window.move(screen.right() - w.window.width() + 1, screen.top() + 10);
    // Half the screen's width, so the fitted window still has room on the screen once it is moved
    // back.
    w.view->resize(screen.width() / 2, 300);
    w.tabs->setWindowResizeMode(0); // grow to the right: the right edge would pass the screen's
    w.tabs->setWindowResizeMode(TAVOTabView::KeepTop);
    w.tabs->selectTabViewItem(w.custom);
    EXPECT_LE(w.window.geometry().right(), screen.right());
    // Together with the check before it, this tells moving from shrinking: a window cut off at the
    // screen's edge would pass the first check but be too narrow here.
    EXPECT_GE(w.window.width(), screen.width() / 2);
}

TEST(TabView, AnImageSitsBeforeTheLabelNoTallerThanTheLabel)
{
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QImage tall(30, 30, QImage::Format_ARGB32);
    tall.fill(Qt::blue);
    // The side is the smaller of the image's own and the label's height: 16 stays 16 beside a
    // label of 17, while 30 comes down to 17. Small images are not enlarged.
    EXPECT_EQ(TAVOTabView::imageSideForLabelHeight(small, 17), 16);
    EXPECT_EQ(TAVOTabView::imageSideForLabelHeight(tall, 17), 17);

    CustomWindow w;
    const int plainWidth = w.tabs->tabBar()->sizeHint().width();
    w.plain->setImage(small);
    EXPECT_FALSE(w.tabs->tabIcon(0).isNull());
    // Worked out from the tab bar's real font, whose height differs between machines.
    const int side = TAVOTabView::imageSideForLabelHeight(small, w.tabs->tabBar()->fontMetrics().height());
    EXPECT_EQ(w.tabs->iconSize(), QSize(side, side));
    // The tab bar may widen by the image and a gap of at most 8: with a side of 16, by 16 to 24.
    const int grown = w.tabs->tabBar()->sizeHint().width() - plainWidth;
    EXPECT_GE(grown, side);
    EXPECT_LE(grown, side + 8);
    w.plain->setImage(QImage());
    EXPECT_TRUE(w.tabs->tabIcon(0).isNull());
}

// --- Segmented controls -------------------------------------------------------------------------------------

TEST(SegmentedControl, KeyEquivalentsMatchCharactersInAnyCaseAndTheExactMask)
{
    TAVOSegmentedControlButton control;
    // Tags are kept as tab data and differ from the indexes 0, 1 and 2, so a function that mixes
    // up the two fails the checks below.
    for (int tag : {10, 20, 30}) {
        const int index = control.addTab(QString::number(tag));
        control.setTabData(index, tag);
    }
    control.setCurrentIndex(0);
    using namespace QKNSSegmentedControlAdditions;
    EXPECT_EQ(selectedSegmentTag(&control), 10);
    EXPECT_EQ(segmentWithTag(&control, 30), 2);
    EXPECT_EQ(segmentWithTag(&control, 99), -1);

    // Nothing registered: every key is refused and nothing changes.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_FALSE(performKeyEquivalent(&control, &ctrlA));
    EXPECT_EQ(control.currentIndex(), 0);

    // Registered in upper case and looked up in lower case with the same mask; the replacement
    // further down does it the other way round.
    setKeyEquivalent(&control, QStringLiteral("A"), quint64(Qt::ControlModifier), 30);
    EXPECT_EQ(segmentTagForKeyEquivalent(&control, QStringLiteral("a"), quint64(Qt::ControlModifier)), 30);
    QSignalSpy clicked(&control, &QTabBar::tabBarClicked);
    // With Control held the event's text is the control character \x01, not a letter, so comparing
    // the text as it stands with the registered "A" would not find the segment.
    EXPECT_TRUE(performKeyEquivalent(&control, &ctrlA));
    EXPECT_EQ(selectedSegmentTag(&control), 30);
    EXPECT_EQ(clicked.count(), 1);
    // Already selected: answered, nothing sent.
    EXPECT_TRUE(performKeyEquivalent(&control, &ctrlA));
    EXPECT_EQ(clicked.count(), 1);
    // Shift as well is another key equivalent.
    QKeyEvent ctrlShiftA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x01"));
    EXPECT_FALSE(performKeyEquivalent(&control, &ctrlShiftA));
    // Registering the same key again replaces it.
    setKeyEquivalent(&control, QStringLiteral("a"), quint64(Qt::ControlModifier), 20);
    EXPECT_EQ(segmentTagForKeyEquivalent(&control, QStringLiteral("A"), quint64(Qt::ControlModifier)), 20);
    // The entries live in a dynamic property of the control. One entry after registering "A" and
    // then "a" shows that the case is ignored when storing as well as when looking up.
    EXPECT_EQ(control.property("keyEquivalents").toList().size(), 1);
    control.setImage(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(control.image().size(), QSize(4, 4));
}

// --- Column widths ------------------------------------------------------------------------------------------

TEST(TableColumn, DataWidthIsTheWidestCellWithinTheLimits)
{
    QStandardItemModel model(0, 2);
    QTableView table;
    table.setModel(&model);
    QHeaderView* header = table.horizontalHeader();
    header->setMinimumSectionSize(30);
    header->setMaximumSectionSize(400);
    EXPECT_FLOAT_EQ(TAVONSTableColumnAdditions::dataWidth(&table, 0), 30.0f) << "no rows: the minimum";

    model.appendRow({new QStandardItem(QStringLiteral("short")), new QStandardItem(QStringLiteral("x"))});
    model.appendRow({new QStandardItem(QStringLiteral("a considerably longer cell text")), new QStandardItem(QStringLiteral("y"))});
    // The expected width comes from the view itself, so the test does not depend on the machine's
    // font, as long as the long text measures between the limits of 30 and 400.
    const int widest = table.sizeHintForIndex(model.index(1, 0)).width();
    EXPECT_FLOAT_EQ(TAVONSTableColumnAdditions::dataWidth(&table, 0), float(widest));
    TAVONSTableColumnAdditions::sizeToFitData(&table, 0);
    EXPECT_EQ(header->sectionSize(0), widest);

    header->setMaximumSectionSize(50);
    EXPECT_FLOAT_EQ(TAVONSTableColumnAdditions::dataWidth(&table, 0), 50.0f) << "never above the maximum";
}

// The row at the third level has both the longest text and the deepest indentation, so it alone
// decides the width.
TEST(TableColumn, TheOutlineColumnCountsItsIndentationAndDisclosure)
{
    QStandardItemModel model;
    auto* top = new QStandardItem(QStringLiteral("Top"));
    auto* middle = new QStandardItem(QStringLiteral("Middle"));
    auto* deep = new QStandardItem(QStringLiteral("A deep row with the longest text"));
    middle->appendRow(deep);
    top->appendRow(middle);
    model.appendRow(top);
    QTreeView tree;
    tree.setModel(&model);
    tree.setIndentation(20);
    tree.header()->setMinimumSectionSize(10);
    // Needed before measuring: only rows that are open to view count, and the deep row lies two
    // levels down.
    tree.expandAll();
    const int cell = tree.sizeHintForIndex(deep->index()).width();
    // The cell's own width, 20 for each of the two levels above it, and 16 for the disclosure
    // control. A cell of 180 gives 180 + 40 + 16 = 236.
    EXPECT_FLOAT_EQ(TAVONSTableColumnAdditions::dataWidth(&tree, 0), float(cell + 2 * 20 + 16));
    // Collapsed rows are not shown and not measured.
    tree.collapseAll();
    EXPECT_LT(TAVONSTableColumnAdditions::dataWidth(&tree, 0), float(cell + 2 * 20 + 16));
}

} // namespace
