// Controls inside the rows of a real house outline: the highlighted look that follows the selection,
// the expansion tool tip, focus only where the delegate lets a cell be edited, a click that selects its
// row first, and Tab, Backtab and Return handing editing on to the next control.
#include "ViewFixtures.h"
#include "views/QKTableRowButton.h"
#include "views/QKTableRowControl.h"
#include "views/QKTableRowViewComboBox.h"
#include "views/QKTableRowViewTextField.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOOutlineViewDelegate.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace {

// Refuses editing of the genre column in row "B".
class RefusingDelegate : public TAVOOutlineViewDelegate {
public:
    // Gives a definite answer for each cell, false for just one. The comparison uses the row's
    // title, which is the text of the first-column item, since the genre items themselves have no
    // text.
    std::optional<bool> outlineViewShouldEditTableColumn(TAVOOutlineView*, int column, const QModelIndex& item) override
    {
        return !(column == 1 && item.data().toString() == QLatin1String("B"));
    }
    // The column and row pointers are both input and output: left alone, they keep the outline's
    // own choice of the next cell. A set tabTarget overwrites both, the pair's first number going
    // to the column and its second to the row.
    void tableViewWillTabToColumn(TAVOOutlineView*, int* column, int* row, int, int) override
    {
        if (tabTarget)
            std::tie(*column, *row) = *tabTarget;
    }
    // Where Tab is redirected to (column, row); nothing leaves it.
    std::optional<std::pair<int, int>> tabTarget;
};

// The controls of one visible row. The pointers do not own: each control belongs to the outline
// once it is set on an index, and replacing it there makes the pointer kept here stale.
struct RowControls {
    QKTableRowViewTextField* field;
    QKTableRowViewComboBox* genre;
    QKTableRowButton* button;
};

// Shows a three-column outline with a control in each cell. Once expanded, the visible rows are 0
// "A", 1 "A1" (the child of "A") and 2 "B", and the tests use these numbers throughout.
class RowControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<QStandardItemModel>(0, 3);
        // Attached while the model is still empty, so the tester also watches the rows being
        // inserted; in Fatal mode a broken model rule aborts the run.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        auto row = [](const QString& name) {
            return QList<QStandardItem*>{new QStandardItem(name), new QStandardItem, new QStandardItem};
        };
        auto a = row(QStringLiteral("A"));
        a.first()->appendRow(row(QStringLiteral("A1")));
        model->appendRow(a);
        model->appendRow(row(QStringLiteral("B")));
        outline = new TAVOOutlineView;
        outline->setModel(model.get());
        outline->setOutlineDelegate(&delegate);
        host = std::make_unique<HostWindow>(outline, QSize(520, 300));
        // Expanding comes before the loop, because numberOfRows() must already count "A1" for that
        // row to get its controls.
        outline->expandAll();
        outline->setColumnWidth(0, 160);
        outline->setColumnWidth(1, 140);
        for (int r = 0; r < outline->numberOfRows(); ++r) {
            RowControls c;
            c.field = new QKTableRowViewTextField;
            c.field->setFrame(false);
            c.field->setAttributedStringValue(outline->itemAtRow(r).data().toString());
            c.genre = new QKTableRowViewComboBox;
            c.genre->addItems({QStringLiteral("Crime"), QStringLiteral("Drama")});
            c.genre->setAttributedStringValue(QStringLiteral("Drama"));
            c.button = new QKTableRowButton;
            c.button->setText(QStringLiteral("Play"));
            // Lets the button take the focus by Tab as well as by click, whatever its default
            // policy, because the Tab test expects editing to stop there.
            c.button->setFocusPolicy(Qt::StrongFocus);
            outline->setIndexWidget(outline->indexAtRow(r, 0), c.field);
            outline->setIndexWidget(outline->indexAtRow(r, 1), c.genre);
            outline->setIndexWidget(outline->indexAtRow(r, 2), c.button);
            rows.append(c);
        }
        // Lets pending layout work finish, so tests find the controls at their final sizes.
        QApplication::processEvents();
    }
    // Closes the window while the model and the delegate it uses are still alive.
    void TearDown() override { host.reset(); }
    // Selects the row and keeps the keyboard in the list (Qt hands it to the current cell's control).
    void selectRow(int row)
    {
        outline->selectRows({row});
        outline->setFocus();
    }

    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    RefusingDelegate delegate;
    TAVOOutlineView* outline = nullptr;
    std::unique_ptr<HostWindow> host;
    QList<RowControls> rows;
};

} // namespace

TEST_F(RowControlsTest, ControlsKnowTheirRowAndColumn)
{
    ASSERT_EQ(rows.size(), 3);
    // The row is the visible one: "A1" reports 1, although it is row 0 under its parent.
    for (int r = 0; r < 3; ++r) {
        const auto place = QKTableRowControl::placeOf(rows[r].genre);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->row, r);
        EXPECT_EQ(place->column, 1);
    }
    QWidget loose;
    // A widget that sits in no list has no place, and the result is empty.
    EXPECT_FALSE(QKTableRowControl::placeOf(&loose));
}

TEST_F(RowControlsTest, TheSelectedRowsControlsDrawHighlightedAndReturnToTheirLook)
{
    outline->setFocus();
    // The reference image is taken with the list already focused and before any row is selected,
    // so that the selection is what sets the later image apart.
    const QImage plainLook = rows[1].field->grab().toImage();
    selectRow(1);
    EXPECT_TRUE(rows[1].field->shouldHighlight());
    EXPECT_TRUE(rows[1].genre->shouldHighlight());
    EXPECT_FALSE(rows[0].field->shouldHighlight());
    EXPECT_NE(rows[1].field->grab().toImage(), plainLook);
    selectRow(2);
    EXPECT_FALSE(rows[1].field->shouldHighlight());
    // The comparison is pixel by pixel, so a leftover colour from the highlight would fail here.
    EXPECT_EQ(rows[1].field->grab().toImage(), plainLook) << "back to the stored look";
    EXPECT_EQ(rows[1].field->text(), QStringLiteral("A1"));

    // A field given only plain text is never restyled.
    auto* plain = new QKTableRowViewTextField;
    // The text goes in through setText() and not setAttributedStringValue(), so there is no stored
    // look to restyle.
    plain->setText(QStringLiteral("plain"));
    // Row 2 is the selected row at this point, so a missing selection cannot explain the result
    // below. The outline discards the field it held, so rows[2].field must not be used after this.
    outline->setIndexWidget(outline->indexAtRow(2, 0), plain);
    QApplication::processEvents();
    EXPECT_FALSE(plain->shouldHighlight());

    // A combo box being edited keeps its typed look; highlighting resumes when the edit ends.
    selectRow(1);
    rows[1].genre->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(rows[1].genre->hasFocus());
    // Row 1 is still selected; the keyboard focus alone turns the highlight off.
    EXPECT_FALSE(rows[1].genre->shouldHighlight());
    outline->setFocus();
    EXPECT_TRUE(rows[1].genre->shouldHighlight());
}

TEST_F(RowControlsTest, AClickOnAComboBoxSelectsItsRowAlone)
{
    // Starts with another row selected, so the test also shows that the click drops the old
    // selection.
    selectRow(0);
    QTest::mousePress(rows[2].genre, Qt::LeftButton, {}, rows[2].genre->lineEdit()->geometry().center());
    // Checked between press and release: the row has to be selected by the press already.
    EXPECT_EQ(outline->selectedRows(), QList<int>{2});
    QTest::mouseRelease(rows[2].genre, Qt::LeftButton, {}, rows[2].genre->lineEdit()->geometry().center());
}

TEST_F(RowControlsTest, OnlyCellsTheDelegateLetsBeEditedTakeTheFocus)
{
    EXPECT_TRUE(QKTableRowControlAcceptsFirstResponder(rows[0].genre));
    // Row 2 is "B", whose genre the delegate refuses.
    EXPECT_FALSE(QKTableRowControlAcceptsFirstResponder(rows[2].genre));
    rows[2].genre->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(rows[2].genre->hasFocus());
    EXPECT_TRUE(outline->hasFocus()) << "the list keeps the keyboard";
    // The field in the same row takes the focus, so the refusal holds for one cell and not for the
    // row.
    rows[2].field->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(rows[2].field->hasFocus());
    QWidget loose;
    // Outside a list there is no delegate to ask, and the answer is yes.
    EXPECT_TRUE(QKTableRowControlAcceptsFirstResponder(&loose));
}

TEST_F(RowControlsTest, TabBacktabAndReturnHandEditingOn)
{
    rows[0].field->setFocus(Qt::MouseFocusReason);
    // Tab runs along the row from field to genre to button, then from the last column to the first
    // column of the next visible row, taking the selection along.
    QTest::keyClick(rows[0].field, Qt::Key_Tab);
    EXPECT_TRUE(rows[0].genre->hasFocus());
    QTest::keyClick(rows[0].genre, Qt::Key_Tab);
    EXPECT_TRUE(rows[0].button->hasFocus());
    QTest::keyClick(rows[0].button, Qt::Key_Tab);
    EXPECT_TRUE(rows[1].field->hasFocus()) << "on to the next row";
    EXPECT_EQ(outline->selectedRows(), QList<int>{1});
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends both.
    QTest::keyClick(rows[1].field, Qt::Key_Backtab, Qt::ShiftModifier);
    // Backwards from the first column leads to the last column of the row above.
    EXPECT_TRUE(rows[0].button->hasFocus());
    QTest::keyClick(rows[0].button, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(rows[0].genre->hasFocus());
    // The refused genre of row B is skipped.
    rows[1].button->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(rows[1].button, Qt::Key_Tab);
    EXPECT_TRUE(rows[2].field->hasFocus());
    // From column 0 of "B" the focus passes over column 1 and lands in column 2.
    QTest::keyClick(rows[2].field, Qt::Key_Tab);
    EXPECT_TRUE(rows[2].button->hasFocus());
    // Return moves down the same column.
    rows[0].genre->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(rows[0].genre, Qt::Key_Return);
    // Down means the next visible row, so the genre of "A" leads to that of its child "A1".
    EXPECT_TRUE(rows[1].genre->hasFocus());
}

TEST_F(RowControlsTest, CutOffTextShowsWholeAsAToolTip)
{
    const QString longText = QStringLiteral("A chapter title far too long for the narrow column it sits in");
    // The column is 160 pixels wide, too narrow for this text.
    rows[0].field->setAttributedStringValue(longText);
    EXPECT_EQ(rows[0].field->toolTip(), longText);
    rows[0].field->setAttributedStringValue(QStringLiteral("Short"));
    // A text that fits must also clear the tool tip left by the longer one before it.
    EXPECT_EQ(rows[0].field->toolTip(), QString());
    rows[0].genre->setAttributedStringValue(longText);
    EXPECT_EQ(rows[0].genre->toolTip(), longText);
    // Only the text area counts, not the arrow beside it.
    const QFontMetrics metrics(rows[0].genre->font());
    QString fits = QStringLiteral("W");
    // Finds the longest run of W that fits the line edit with 4 pixels to spare. With a W of 12
    // pixels and a line edit of 100, the limit is 96 and the run ends at 8 letters.
    while (metrics.horizontalAdvance(fits + QLatin1Char('W')) <= rows[0].genre->lineEdit()->width() - 4)
        fits += QLatin1Char('W');
    rows[0].genre->setAttributedStringValue(fits);
    EXPECT_EQ(rows[0].genre->toolTip(), QString());
    // One more W passes the limit but might still fit the full width; a second, wider than the 4
    // spare pixels, makes the overflow certain. In the example above, 10 letters need 120 pixels
    // of 100.
    rows[0].genre->setAttributedStringValue(fits + QStringLiteral("WW"));
    EXPECT_EQ(rows[0].genre->toolTip(), fits + QStringLiteral("WW"));

    // Calls the helper directly: empty text never gives a tool tip, even in a tiny cell, while
    // text too wide for 10 pixels comes back whole.
    EXPECT_FALSE(QKCellExpansionToolTip(QString(), QFont(), QRect(0, 0, 10, 10)));
    EXPECT_EQ(QKCellExpansionToolTip(longText, QFont(), QRect(0, 0, 10, 10)), longText);
}

TEST_F(RowControlsTest, TheOutlinesDelegateMayRedirectTab)
{
    // Column 2 of row 2. Without the redirection Tab would go from this field to the genre beside
    // it.
    delegate.tabTarget = std::make_pair(2, 2);
    rows[0].field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(rows[0].field, Qt::Key_Tab);
    EXPECT_TRUE(rows[2].button->hasFocus());
    // The selection follows the redirected focus, just as it follows an ordinary Tab to another
    // row.
    EXPECT_EQ(outline->selectedRows(), QList<int>{2});
}

TEST_F(RowControlsTest, AClickAnywhereOnAComboBoxArrowOpensItsList)
{
    QKTableRowViewComboBox* genre = rows[0].genre;
    QStyleOptionComboBox option;
    // initFrom() fills in only what all widgets share, such as rectangle and state. The combo box
    // fields are set by hand, since the style may place the arrow differently for an editable box.
    option.initFrom(genre);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = genre->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, genre);
    ASSERT_FALSE(arrow.isEmpty());
    // Clicks one pixel below the arrow's top edge, halfway across. For an arrow 20 wide starting
    // at (120, 0) that is the point (129, 1).
    QTest::mouseClick(genre, Qt::LeftButton, {}, QPoint(arrow.center().x(), arrow.top() + 1));
    EXPECT_TRUE(genre->view()->isVisible()) << "a click near the arrow's top edge opens the list";
    // Closes the list, so that an open pop-up does not take input meant for later tests.
    genre->hidePopup();
}
