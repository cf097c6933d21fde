// The house header view and header cells: divider double clicks, the press record and its queries,
// and a disabled table's header.
#include "ViewFixtures.h"
#include "views/TAVONSTableHeaderView.h"
#include "views/TAVOTableHeaderCell.h"
#include "views/TAVOTableView.h"

namespace {

// Each test starts with a shown table of three columns, each set to 150 pixels, so a changed width
// is easy to tell.
class HeaderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = makeTableModel(3, 3);
        table = new TAVOTableView;
        table->setModel(model.get());
        host = std::make_unique<HostWindow>(table, QSize(600, 300));
        header = table->houseHeaderView();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use header
        // without checking it.
        ASSERT_NE(header, nullptr);
        for (int c = 0; c < 3; ++c)
            header->resizeSection(c, 150);
    }
    // The divider lies where the column ends: with no scrolling, column 0 starts at 0 and is 150
    // wide, which gives 150.
    int dividerX(int column) const { return header->sectionViewportPosition(column) + header->sectionSize(column); }

    std::unique_ptr<QStandardItemModel> model;
    TAVOTableView* table = nullptr;
    TAVONSTableHeaderView* header = nullptr;
    // Members are destroyed in reverse order, so the host declared last goes before the model that
    // the table shows.
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(HeaderViewTest, DoubleClickOnADividerSizesTheColumnAndTheLastColumnTakesTheDifference)
{
    const int total = header->length();
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(dividerX(0), header->height() / 2));
    EXPECT_LT(header->sectionSize(0), 150);
    EXPECT_EQ(header->sectionSize(1), 150);
    // Column 1 is unchanged, so what column 0 gives up must go to the last one: if it shrinks from
    // 150 to 60, the last grows by 90.
    EXPECT_EQ(header->length(), total) << "the last column keeps the table's width";
}

TEST_F(HeaderViewTest, DoubleClickWithAltSizesEveryColumn)
{
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::AltModifier, QPoint(dividerX(1), header->height() / 2));
    // The last column is included, so with Alt it shrinks too and does not take up the difference.
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(header->sectionSize(c), 150) << c;
}

TEST_F(HeaderViewTest, DoubleClickAwayFromDividersSizesNothing)
{
    // Turned on explicitly, so that the position of the click is the reason nothing is resized.
    header->setResizeColumnsOnDoubleClick(true);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(dividerX(0) - 60, header->height() / 2));
    EXPECT_EQ(header->sectionSize(0), 150);
}

TEST_F(HeaderViewTest, PressRecordDecidesThePressedLookAndTheTitleWeight)
{
    // Forty pixels into the column is far enough from the dividers on both sides not to start a
    // resize.
    const QPoint inColumn1(header->sectionViewportPosition(1) + 40, header->height() / 2);
    // The record lasts only while the button is down, so the queries come between this press and
    // the release.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, inColumn1);
    EXPECT_EQ(header->clickedColumn(), 1);
    EXPECT_EQ(header->columnForHeaderCell(header->clickedCell()), 1);
    EXPECT_TRUE(header->shouldHighlightHeaderCellAtIndex(1));
    EXPECT_FALSE(header->shouldHighlightHeaderCellAtIndex(0));
    EXPECT_TRUE(header->shouldHighlightHeaderCellTextAtIndex(1));
    EXPECT_TRUE(header->headerCell(1)->font(header).bold());
    EXPECT_FALSE(header->headerCell(0)->font(header).bold());
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, inColumn1);
    EXPECT_EQ(header->clickedCell(), nullptr);
    EXPECT_EQ(header->clickedColumn(), -1);
    EXPECT_FALSE(header->shouldHighlightHeaderCellAtIndex(1));
}

TEST_F(HeaderViewTest, SortedColumnTitleIsEmphasised)
{
    header->setSortIndicatorShown(true);
    header->setSortIndicator(2, Qt::AscendingOrder);
    EXPECT_TRUE(header->shouldHighlightHeaderCellTextAtIndex(2));
    EXPECT_FALSE(header->shouldHighlightHeaderCellTextAtIndex(0));
    // The columns run from 0 to 2, so 3 is out of range and has to answer false.
    EXPECT_FALSE(header->shouldHighlightHeaderCellTextAtIndex(3));
}

TEST_F(HeaderViewTest, DisabledTableHeaderTakesNoClicks)
{
    // With sorting on, a click on column 2 of an enabled table would move the indicator there, so
    // finding it still at 0 shows that the click was ignored.
    table->setSortingEnabled(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    table->setEnabled(false);
    const QPoint inColumn2(header->sectionViewportPosition(2) + 40, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inColumn2);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->clickedColumn(), -1);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(dividerX(0), header->height() / 2));
    EXPECT_EQ(header->sectionSize(0), 150);
}

TEST_F(HeaderViewTest, SwappedCellIsANewObject)
{
    TAVOTableHeaderCell* before = header->headerCell(1);
    header->swapHeaderCell(1);
    // The old pointer is only compared and never followed, as its cell has been replaced.
    EXPECT_NE(header->headerCell(1), before);
    EXPECT_EQ(header->columnForHeaderCell(header->headerCell(1)), 1);
    // A cell that belongs to no header gives -1, the same answer as for no clicked column.
    TAVOTableHeaderCell stranger;
    EXPECT_EQ(header->columnForHeaderCell(&stranger), -1);
}
