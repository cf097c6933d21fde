// The kit combo box's pop-up list: as wide as its widest item and kept on the screen, the substring
// drawn bold, indentation, clicks on disabled items, the whole text selected after a choice from the
// list; and table mode inside a list.
#include "controls/QKComboBoxCell.h"
#include "controls/QKComboBoxCellItemDelegate.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The suffix that marks an item as disabled.
const QString kMarker(4, QChar(0x200B));
const QString kLong = QStringLiteral("A very long item that is much wider than the box itself");

class ComboBoxListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests address these items by row: 0 is short, 1 is the wide one, 2 is disabled and 3
        // is the last enabled one.
        cell.addItems({QStringLiteral("Banana"), kLong, QStringLiteral("Cherry") + kMarker, QStringLiteral("Date")});
        cell.setEditText(QString());
        // 120 pixels is narrower than the long item, so a list that merely copied the width of the
        // box would cut it off.
        cell.resize(120, cell.sizeHint().height());
        cell.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
        cell.setFocus();
    }
    void TearDown() override { cell.hidePopup(); }
    // The open list lives in a top-level window of its own, whose geometry is therefore in screen
    // coordinates.
    QWidget* listWindow() { return cell.view()->window(); }
    // The rectangle is in viewport coordinates, which is why the tests send their clicks to the
    // viewport and not to the view.
    QRect itemRect(int row) { return cell.view()->visualRect(cell.model()->index(row, 0)); }
    QKComboBoxCell cell;
};

} // namespace

TEST_F(ComboBoxListTest, ListIsAsWideAsItsWidestItem)
{
    // Watches the model while the list opens and an item is removed. In Warning mode a broken
    // model rule is logged and does not fail the test by itself.
    QAbstractItemModelTester tester(cell.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    cell.showPopup();
    ASSERT_TRUE(cell.menuIsVisible());
    // If the view were still inside the box's own window, the widths below would measure the box
    // instead of the list.
    ASSERT_NE(listWindow(), cell.window());
    const int textWidth = cell.view()->fontMetrics().horizontalAdvance(kLong);
    EXPECT_GE(cell.view()->viewport()->width(), textWidth) << "the long item is not cut off";
    EXPECT_GE(cell.tableViewWindowWidth(), cell.initialTableViewWindowWidth());
    EXPECT_GT(cell.tableViewWindowWidth(), cell.width());
    cell.hidePopup();
    // With only short items the list stays as Qt made it.
    cell.removeItem(1);
    cell.showPopup();
    EXPECT_EQ(cell.tableViewWindowWidth(), cell.initialTableViewWindowWidth());
}

TEST_F(ComboBoxListTest, ListNearTheRightEdgeStaysOnTheScreen)
{
    const QRect visible = cell.screen()->availableGeometry();
    // Puts the right edge of the box a few pixels from the edge of the screen. A list wider than
    // the box cannot start at the box's left edge there and still fit.
    cell.move(visible.right() - cell.width() - 4, visible.top() + 40);
    // Lets the move take effect before the list works out its position from the box.
    QApplication::processEvents();
    cell.showPopup();
    const QRect list = listWindow()->geometry();
    EXPECT_LE(list.x() + list.width(), visible.x() + visible.width());
    // The list has to be shifted, not narrowed: the long item must still fit.
    EXPECT_GE(cell.view()->viewport()->width(), cell.view()->fontMetrics().horizontalAdvance(kLong));
}

// The strings are UTF-8, and "<off>" in an item stands for the disabled marker, which would be
// invisible in the table.
struct HighlightCase {
    const char* item;
    const char* substring;
    int start;  // -1: nothing bold
    int length;
};

class SubstringToHighlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(SubstringToHighlight, FirstOccurrenceIgnoringCase)
{
    const HighlightCase c = GetParam();
    QString item = QString::fromUtf8(c.item).replace(QStringLiteral("<off>"), kMarker);
    const auto range = QKComboBoxCellAdditions::rangeOfSubstringToHighlight(item, QString::fromUtf8(c.substring));
    if (c.start < 0) {
        EXPECT_FALSE(range);
        // With no range expected there is nothing to dereference, so the case ends here.
        return;
    }
    ASSERT_TRUE(range);
    // The pair holds start and length, not start and end. "an" occurs in "Banana" at 1 and at 3,
    // and the first one counts, giving 1 and 2.
    EXPECT_EQ(range->first, c.start);
    EXPECT_EQ(range->second, c.length);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubstringToHighlight,
                         ::testing::Values(HighlightCase{"Banana", "an", 1, 2}, HighlightCase{"Banana", "AN", 1, 2},
                                           HighlightCase{"Banana", "", -1, 0}, HighlightCase{"Banana", "x", -1, 0},
                                           HighlightCase{"Banana<off>", "an", -1, 0},
                                           HighlightCase{"Drama", "dra", 0, 3}));

TEST_F(ComboBoxListTest, BoldSubstringAndIndentationAreDrawnAndMeasured)
{
    // The cast also proves that the cell installed its own item delegate on the list. The ASSERT
    // stops the test before a null pointer is used below.
    auto* delegate = qobject_cast<QKComboBoxCellItemDelegate*>(cell.view()->itemDelegate());
    ASSERT_TRUE(delegate);
    const QModelIndex banana = cell.model()->index(0, 0);
    QStyleOptionViewItem option;
    option.initFrom(cell.view());
    option.rect = QRect(0, 0, 200, 20);
    // Paints one row into a white off-screen image of the same size as option.rect, so that two
    // states can be compared pixel by pixel without the list being open.
    auto render = [&](const QModelIndex& index) {
        QImage image(200, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, index);
        return image;
    };
    const QImage plain = render(banana);
    // Measured before a substring is set, as the baseline for both the bold text and the
    // indentation.
    const int plainWidth = delegate->sizeHint(option, banana).width();
    cell.setSubstringToHighlight(QStringLiteral("AN"));
    EXPECT_NE(render(banana), plain) << "the bold run is drawn";
    EXPECT_GE(delegate->sizeHint(option, banana).width(), plainWidth);
    const QModelIndex cherry = cell.model()->index(2, 0);
    // "er" does occur in "Cherry", so an unchanged picture can be put down to the item being
    // disabled and not to a missing match.
    cell.setSubstringToHighlight(QStringLiteral("er"));
    const QImage disabled = render(cherry);
    cell.setSubstringToHighlight(QString());
    EXPECT_EQ(render(cherry), disabled) << "a disabled item never gets the bold substring";

    // The handler is asked by row and answers in pixels. The substring was cleared above, so row 0
    // must measure exactly the plain width plus 12.
    cell.setIndentationHandler([](int index) { return index == 0 ? 12 : 0; });
    EXPECT_EQ(delegate->sizeHint(option, banana).width(), plainWidth + 12);
    EXPECT_NE(render(banana), plain);
    const QModelIndex date = cell.model()->index(3, 0);
    // An empty handler switches indentation off and gives the picture to compare an explicit 0
    // with.
    cell.setIndentationHandler({});
    const QImage unindented = render(date);
    cell.setIndentationHandler([](int index) { return index == 0 ? 12 : 0; });
    EXPECT_EQ(render(date), unindented) << "an indentation of 0 leaves the item unchanged";
}

TEST_F(ComboBoxListTest, ClicksOnDisabledItemsDoNothingAndAChoiceIsSelectedWhole)
{
    cell.showPopup();
    QApplication::processEvents();
    QTest::mouseClick(cell.view()->viewport(), Qt::LeftButton, {}, itemRect(2).center());
    EXPECT_TRUE(cell.menuIsVisible()) << "a click on a disabled item does not close the list";
    // -1 means that no item has been clicked; the click on the disabled row must not be recorded.
    EXPECT_EQ(cell.clickedItemIndex(), -1);
    EXPECT_EQ(cell.lineEdit()->text(), QString());
    QTest::mouseClick(cell.view()->viewport(), Qt::LeftButton, {}, itemRect(3).center());
    EXPECT_FALSE(cell.menuIsVisible());
    EXPECT_EQ(cell.clickedItemIndex(), 3);
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("Date"));
    EXPECT_EQ(cell.lineEdit()->selectedText(), QStringLiteral("Date"));
}

TEST_F(ComboBoxListTest, OpeningShowsTheMatchWithOneItemAbove)
{
    // Four items are already there, so "Item 00" lands on row 4 and "Item 20" on row 24, far below
    // the five visible rows.
    for (int i = 0; i < 30; ++i)
        cell.addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
    cell.setMaxVisibleItems(5);
    // Written in lower case, so finding row 24 also shows that the match ignores case.
    cell.setEditText(QStringLiteral("item 20"));
    cell.showPopup();
    QApplication::processEvents();
    EXPECT_EQ(cell.view()->currentIndex().row(), 24);
    // A point just inside the top left corner of the view hits the topmost visible row.
    EXPECT_EQ(cell.view()->indexAt(QPoint(4, 2)).row(), 23) << "one item of context above the match";
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("item 20")) << "opening keeps what was typed";
}

TEST_F(ComboBoxListTest, ReturnInTheListTakesTheItemsSpellingWhole)
{
    cell.setEditText(QStringLiteral("date"));
    cell.showPopup();
    QApplication::processEvents();
    // Opening made the matching row current, so Return chooses "Date" without an arrow key, and
    // its spelling replaces the typed "date".
    QTest::keyClick(cell.view(), Qt::Key_Return);
    EXPECT_FALSE(cell.menuIsVisible());
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("Date"));
    EXPECT_EQ(cell.lineEdit()->selectedText(), QStringLiteral("Date"));
}

// insideList tells whether the cell's parent is the viewport of a table; tableMode is the expected
// answer.
struct TableModeCase {
    int viewMode;
    bool insideList;
    bool tableMode;
};

class ComboBoxTableMode : public ::testing::TestWithParam<TableModeCase> {};

TEST_P(ComboBoxTableMode, TitleRectFollowsTheMode)
{
    const TableModeCase c = GetParam();
    QTableWidget list(1, 1);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QWidget plain;
    plain.resize(200, 60);
    plain.show();
    // The cell belongs to its parent widget, which deletes it at the end of the test.
    auto* cell = new QKComboBoxCell(c.insideList ? list.viewport() : &plain);
    cell->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    cell->setViewMode(c.viewMode);
    cell->setGeometry(0, 0, 160, 30);
    cell->show();
    EXPECT_EQ(cell->isInTableMode(), c.tableMode);
    const QRect title = cell->titleRectForBounds(cell->rect());
    if (!c.tableMode) {
        EXPECT_EQ(cell->lineEdit()->geometry(), title) << "Qt's own edit field";
        return;
    }
    // Table mode gives the text one line: the font height plus 2 pixels.
    const int lineHeight = cell->fontMetrics().height() + 2;
    EXPECT_EQ(title.x(), 2);
    EXPECT_LE(title.width(), 160 - 20);
    EXPECT_EQ(title.height(), std::min(lineHeight, 30));
    // The line is centred and a half pixel is rounded up: with a line height of 17, (30 - 17) *
    // 0.5 = 6.5 gives 7.
    EXPECT_EQ(title.y(), int(std::ceil((30 - lineHeight) * 0.5)));
    // The field shares three edges with the title rect and ends 2 pixels before its right edge.
    EXPECT_EQ(cell->lineEdit()->geometry(), title.adjusted(0, 0, -2, 0)) << "the field fits the title rect";
    cell->resize(200, 30);
    EXPECT_EQ(cell->lineEdit()->geometry(), cell->titleRectForBounds(cell->rect()).adjusted(0, 0, -2, 0))
        << "and follows a resize";
    // A click between the text and the arrow opens the list.
    const QPoint beside(cell->titleRectForBounds(cell->rect()).right() + 1, 15);
    // The first pixel to the right of the title rect, so the press reaches the box and not the
    // edit field.
    QTest::mousePress(cell, Qt::LeftButton, {}, beside);
    EXPECT_TRUE(cell->menuIsVisible());
    QTest::mouseRelease(cell, Qt::LeftButton, {}, beside);
    cell->hidePopup();
}

// View mode 0 follows the parent, 2 means table mode even outside a table, and 1 means the normal
// look even inside one.
INSTANTIATE_TEST_SUITE_P(Modes, ComboBoxTableMode,
                         ::testing::Values(TableModeCase{0, true, true}, TableModeCase{0, false, false},
                                           TableModeCase{2, false, true}, TableModeCase{1, true, false}));
