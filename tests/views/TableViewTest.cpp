// The house table view: class defaults, selection colours, keys, editing navigation, copying, reloads
// and the empty-table text.
#include "ViewFixtures.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "views/TAVONSTableHeaderView.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVOTableView.h"
#include "views/TAVOTableViewEmptyStringOverlayView.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QStringListModel>

namespace colors = TAVONSTableViewSelectionColorAdditions;

namespace {

// Counts the keys and user selection changes it hears of and answers from fields that a test sets
// beforehand. An empty optional gives no answer, which leaves the decision to the table.
class RecordingDelegate : public TAVOTableViewDelegate {
public:
    std::optional<bool> tableViewReturnKey(TAVOTableView*) override
    {
        ++returns;
        return answerKeys;
    }
    std::optional<bool> tableViewDeleteBackward(TAVOTableView*) override
    {
        ++deletes;
        return answerKeys;
    }
    std::optional<bool> tableViewShouldSelectRow(TAVOTableView*, int) override { return shouldSelect; }
    void tableViewSelectionDidChangeInResponseToUserInput(TAVOTableView*) override { ++userInputChanges; }
    std::optional<bool> tableViewShouldEditTableColumn(TAVOTableView*, int column, int row) override
    {
        // An empty set means no answer rather than a refusal, so tests that leave it alone find
        // their cells editable. Once it holds one pair, every cell outside it is refused. Pairs
        // are (column, row), the reverse of the order QStandardItemModel::index takes.
        if (editable.empty())
            return std::nullopt;
        return editable.count({column, row}) > 0;
    }
    void tableViewWillTabToColumn(TAVOTableView*, int*, int* row, int, int) override
    {
        // Only the row is overwritten, and the column stays as the table proposed it.
        if (redirectTabToRow)
            *row = *redirectTabToRow;
    }
    std::optional<bool> answerKeys = true;
    std::optional<bool> shouldSelect;
    std::set<std::pair<int, int>> editable;
    std::optional<int> redirectTabToRow;
    int returns = 0, deletes = 0, userInputChanges = 0;
};

// Gives each test a fresh table of six rows and three columns in a window. The model and the
// delegate are members declared before the host, so they outlive it whatever way the fixture ends.
class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = makeTableModel(6, 3);
        table = new TAVOTableView;
        table->setModel(model.get());
        table->setTableDelegate(&delegate);
        host = std::make_unique<HostWindow>(table);
    }
    void TearDown() override
    {
        // The host goes first, while the model and the delegate that the table points to still
        // exist.
        host.reset();
        // These defaults belong to the class, not to one table, so they would leak into the next
        // test. An invalid QColor stands for no house colour.
        TAVOTableView::setDefaultHighlightStyle(TAVOHighlightStyleStandard);
        TAVOTableView::setDefaultHighlightColor(QColor());
    }
    // Finds the line edit that Qt's item editing opens somewhere below the table. It is null while
    // nothing is being edited, so tests assert on it before sending keys.
    QLineEdit* editor() const { return table->findChild<QLineEdit*>(); }
    // Reads the current index, which follows the edited cell. It is still valid after editing has
    // ended, so it doesn't prove that an editor is open.
    QModelIndex editedIndex() const { return table->currentIndex(); }

    std::unique_ptr<QStandardItemModel> model;
    RecordingDelegate delegate;
    TAVOTableView* table = nullptr;
    std::unique_ptr<HostWindow> host;
};

} // namespace

// A table takes the class default when it is constructed. The fixture's table was made in SetUp
// and keeps the standard style, while one made after the change starts out rounded.
TEST_F(TableViewTest, ClassDefaultStyleAppliesToTablesMadeAfterwards)
{
    EXPECT_EQ(table->highlightStyle(), TAVOHighlightStyleStandard);
    TAVOTableView::setDefaultHighlightStyle(TAVOHighlightStyleRounded);
    TAVOTableView later;
    EXPECT_EQ(later.highlightStyle(), TAVOHighlightStyleRounded);
    EXPECT_EQ(table->highlightStyle(), TAVOHighlightStyleStandard);
    // The remaining checks pin down the values a table has before any setter is called on it.
    EXPECT_EQ(table->highlightCornerRadius(), -1);
    EXPECT_EQ(table->returnKeyBehavior(), 1);
    EXPECT_EQ(table->copyToClipboardStyle(), 1u);
    EXPECT_EQ(table->alternatingRowBackgroundColors().size(), 2);
}

TEST_F(TableViewTest, HouseHighlightColourFromTheUserDefault)
{
    // The string holds red, green, blue and alpha as fractions of one, so "1,0,0,1" becomes
    // QColor(255, 0, 0). It must be stored before load() and refreshColors() run.
    platform::UserDefaults::standard().setObject(QStringLiteral("tableHighlightColor"), QStringLiteral("1,0,0,1"));
    TAVOTableView::load();
    colors::refreshColors();
    EXPECT_EQ(colors::selectionActiveColor(), QColor(255, 0, 0));
    // The outline is the same hue, only darker: pure red has an HSV value of 1.0 and its outline
    // 0.8. The tolerance allows for rounding in the colour conversion.
    const QColor outline = colors::selectionOutlineActiveColor().toHsv();
    EXPECT_EQ(outline.hsvHue(), 0);
    EXPECT_NEAR(outline.valueF(), 0.8, 0.01);
    EXPECT_EQ(colors::selectionGradient().size(), 2);
    // Taking away the stored string is not enough, because the class still holds the colour read
    // from it. Clearing that and refreshing brings back the palette's own highlight, which the
    // last check confirms.
    platform::UserDefaults::standard().removeObject(QStringLiteral("tableHighlightColor"));
    TAVOTableView::setDefaultHighlightColor(QColor());
    colors::refreshColors();
    EXPECT_EQ(colors::selectionActiveColor(), QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(TableViewTest, InactiveColourFollowsTheAppearance)
{
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // A nearly black window colour is what makes the appearance count as dark here.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // The palette has to be in place before the notification is posted, since the colour is worked
    // out again in response to it.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange"));
    EXPECT_NEAR(colors::selectionInactiveColor().redF(), 0.211911, 0.002);
    // Puts the application's palette back for this check and for the tests that follow. A failed
    // EXPECT above doesn't stop the test, so this line is still reached.
    QApplication::setPalette(light);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange"));
    EXPECT_NEAR(colors::selectionInactiveColor().redF(), 0.65, 0.002);
}

TEST_F(TableViewTest, SelectionDrawsActiveOnlyWithTheFocusInTheTable)
{
    // A second widget that can hold the focus. It lives on the stack and is destroyed before
    // TearDown, taking itself out of the window's children so that it isn't deleted twice.
    QLineEdit other(&host->window);
    other.show();
    other.setFocus();
    QApplication::processEvents();
    // A widget has the focus only while its window is active, so without activation the checks
    // below would say nothing about the table.
    if (!host->window.isActiveWindow())
        GTEST_SKIP() << "the platform plugin does not activate windows";
    EXPECT_FALSE(colors::selectionShouldDrawActive(table));
    table->setFocus();
    EXPECT_TRUE(colors::selectionShouldDrawActive(table));
    // Qt takes the focus away from a widget that is disabled, so the selection must stop drawing
    // active.
    table->setEnabled(false);
    EXPECT_FALSE(colors::selectionShouldDrawActive(table));
}

TEST_F(TableViewTest, PlainHeaderViewIsReplacedAndHeightSet)
{
    // The table doesn't keep a plain Qt header. A house header must be in place afterwards, and
    // the height set next applies to that one.
    table->setHeaderView(new QHeaderView(Qt::Horizontal));
    EXPECT_NE(table->houseHeaderView(), nullptr);
    table->setHeaderViewHeight(17);
    EXPECT_EQ(table->horizontalHeader()->height(), 17);
}

TEST_F(TableViewTest, ReturnAndDeleteGoToTheDelegateAndEveryKeyIsAnnounced)
{
    QStringList announced;
    // The observer is registered under this fixture and only for this table. Its lambda writes to
    // a local list, so it has to be removed before the test returns.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOTableViewKeyDownNotification, table,
        [&](const platform::Notification& n) { announced.append(n.userInfo.value(QStringLiteral("characters")).toString()); });
    QTest::keyClick(table, Qt::Key_Return);
    QTest::keyClick(table, Qt::Key_Enter);
    QTest::keyClick(table, Qt::Key_Backspace);
    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_A);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Return and Enter share one hook, and so do Backspace and Delete, which makes two calls each.
    // The letter reaches neither.
    EXPECT_EQ(delegate.returns, 2);
    EXPECT_EQ(delegate.deletes, 2);
    // The characters tell apart the keys that share a hook: 13 for Return, 3 for Enter, 8 for
    // Backspace and 127 for Delete. They are announced even though the delegate answers true to
    // them.
    EXPECT_EQ(announced, (QStringList{QStringLiteral("\r"), QString(QChar(3)), QStringLiteral("\b"),
                                      QString(QChar(127)), QStringLiteral("a")}));
}

TEST_F(TableViewTest, RightClickSelectsTheRowUnlessTheDelegateRefuses)
{
    table->selectRow(0);
    const QPoint row3 = table->rectOfRow(3).center();
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, row3);
    EXPECT_EQ(table->selectedRows(), QList<int>{3});
    // Selecting row 0 from code is not user input, so only the click that moved the selection to
    // row 3 counts.
    EXPECT_EQ(delegate.userInputChanges, 1);
    // Until now the delegate gave no answer and the click went through. An explicit false must
    // leave row 3 selected.
    delegate.shouldSelect = false;
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, table->rectOfRow(4).center());
    EXPECT_EQ(table->selectedRows(), QList<int>{3});
}

TEST_F(TableViewTest, EditabilityOutsideTheColumnsIsNo)
{
    // The delegate gives no answer yet, so the table decides: columns 0 to 2 exist, and 3 and -1
    // lie just outside them.
    EXPECT_TRUE(table->isEditableAtColumn(2, 0));
    EXPECT_FALSE(table->isEditableAtColumn(3, 0));
    EXPECT_FALSE(table->isEditableAtColumn(-1, 0));
    delegate.editable = {{1, 1}};
    EXPECT_FALSE(table->isEditableAtColumn(2, 0));
    EXPECT_TRUE(table->isEditableAtColumn(1, 1));
}

// Editing moves on from (column, row) with a key to the expected cell.
struct EditMove {
    const char* name;
    // The cells the delegate allows, as (column, row) pairs like the start and the expected cell.
    std::set<std::pair<int, int>> editable;
    std::pair<int, int> start;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::pair<int, int> expected;
};

// Runs one body over many moves, each with a fresh table from the base fixture.
class TableEditingTest : public TableViewTest, public ::testing::WithParamInterface<EditMove> {};

TEST_P(TableEditingTest, MovesToTheNextEditableCell)
{
    const EditMove& move = GetParam();
    // The editable cells must be known before editing starts, because the table asks the delegate
    // about them.
    delegate.editable = move.editable;
    table->editColumn(move.start.first, move.start.second, true);
    ASSERT_NE(editor(), nullptr);
    // The key goes to the editor, as it would when typing, and not to the table.
    QTest::keyClick(editor(), move.key, move.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(editedIndex().column(), move.expected.first);
    EXPECT_EQ(editedIndex().row(), move.expected.second);
    EXPECT_NE(editor(), nullptr) << "editing goes on";
}

// Return keeps to its column: from (1, 1) it passes rows 2 and 3 and stops at row 4, and from
// there it goes past the last row and finds row 1 from the top. Tab reads like text, along the row
// and then into the next ones, so (2, 0) leads to (1, 3). Backtab goes the other way: from (0, 1)
// nothing is left before it, so it starts again at the end, in row 5, and meets (1, 5) before (2,
// 4).
INSTANTIATE_TEST_SUITE_P(
    Navigation, TableEditingTest,
    ::testing::Values(EditMove{"ReturnGoesDown", {{1, 1}, {1, 4}}, {1, 1}, Qt::Key_Return, {}, {1, 4}},
                      EditMove{"ReturnWrapsToTheTop", {{1, 1}, {1, 4}}, {1, 4}, Qt::Key_Return, {}, {1, 1}},
                      EditMove{"ReturnInTheOnlyCellStays", {{1, 2}}, {1, 2}, Qt::Key_Return, {}, {1, 2}},
                      EditMove{"TabGoesRight", {{0, 0}, {2, 0}}, {0, 0}, Qt::Key_Tab, {}, {2, 0}},
                      EditMove{"TabGoesToTheNextRow", {{2, 0}, {1, 3}}, {2, 0}, Qt::Key_Tab, {}, {1, 3}},
                      EditMove{"TabWraps", {{0, 1}, {2, 5}}, {2, 5}, Qt::Key_Tab, {}, {0, 1}},
                      EditMove{"BacktabGoesLeft", {{0, 2}, {2, 2}}, {2, 2}, Qt::Key_Backtab, Qt::ShiftModifier, {0, 2}},
                      EditMove{"BacktabWraps", {{0, 1}, {1, 5}, {2, 4}}, {0, 1}, Qt::Key_Backtab, Qt::ShiftModifier,
                               {1, 5}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TableViewTest, TabCanBeRedirectedByTheDelegate)
{
    // From (0, 2) Tab would go to (1, 2). The delegate changes the row to 0 and leaves the column
    // at 1, so editing lands in (1, 0), which is model->index(0, 1) in row and column order.
    delegate.editable = {{0, 2}, {1, 2}, {1, 0}};
    delegate.redirectTabToRow = 0;
    table->editColumn(0, 2, true);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(editedIndex(), model->index(0, 1));
}

TEST_F(TableViewTest, ReturnWithBehaviourZeroEndsEditing)
{
    // With the default behaviour of 1, Return would carry on editing in another cell of the
    // column.
    table->setReturnKeyBehavior(0);
    table->editColumn(1, 1, true);
    ASSERT_NE(editor(), nullptr);
    editor()->setText(QStringLiteral("changed"));
    QTest::keyClick(editor(), Qt::Key_Return);
    QApplication::processEvents();
    // Qt's views dispose of an editor with deleteLater(), and processEvents() alone doesn't carry
    // that out. Without this the old editor could still be found.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor(), nullptr);
    // Ending the edit must store the typed text, not drop it.
    EXPECT_EQ(model->item(1, 1)->text(), QStringLiteral("changed"));
}

TEST_F(TableViewTest, CopiesSelectedRowsInOrderAsTabSeparatedText)
{
    // A tab inside a cell would read as a column break, so this cell has to come out in quotes.
    model->item(2, 1)->setText(QStringLiteral("a\tb"));
    // Row 2 is selected before row 0, so that output in row order can be told from output in the
    // order of selection.
    table->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString expected = QStringLiteral("r0c0\tr0c1\tr0c2\nr2c0\t\"a\tb\"\tr2c2");
    EXPECT_EQ(data->text(), expected);
    // The same text is also offered, as UTF-8, under the type meant for tables.
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/tab-separated-values"))), expected);
}

TEST_F(TableViewTest, CopyStylesAndMenuValidation)
{
    table->setCopyToClipboardStyle(2);
    // The test selects no row, and style 2 then yields the header line alone.
    EXPECT_EQ(table->stringFromSelection(), QStringLiteral("C0\tC1\tC2"));
    // Style 0 switches copying off, which the menu shows by refusing the item. Style 1 allows it
    // again.
    table->setCopyToClipboardStyle(0);
    EXPECT_FALSE(table->validateMenuItem(QStringLiteral("copy:")));
    table->setCopyToClipboardStyle(1);
    EXPECT_TRUE(table->validateMenuItem(QStringLiteral("copy:")));
    EXPECT_FALSE(table->validateMenuItem(QStringLiteral("paste:")));
    EXPECT_TRUE(table->validateMenuItem(QStringLiteral("selectAll:")));
    // Selecting all makes sense only while there are rows. An action the table has no rule for is
    // still allowed in the empty table.
    model->removeRows(0, model->rowCount());
    EXPECT_FALSE(table->validateMenuItem(QStringLiteral("selectAll:")));
    EXPECT_TRUE(table->validateMenuItem(QStringLiteral("anything:")));
}

TEST_F(TableViewTest, ResetKeepsTheSelectionWhenAskedAndItStillFits)
{
    // Setting a string list is a reset of the model.
    QStringListModel list(QStringList(6, QStringLiteral("x")));
    table->setModel(&list);
    table->setPreservesSelectionAfterReloadData(true);
    // Row 5 is the last of the six, so it is the first to go when the list gets shorter.
    for (int row : {1, 5})
        table->selectionModel()->select(list.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto reset = [&](int rows) { list.setStringList(QStringList(rows, QStringLiteral("y"))); };
    // With seven rows both selected rows still exist and stay selected.
    reset(7);
    EXPECT_EQ(table->selectedRows(), (QList<int>{1, 5}));
    // Five rows end at row 4. Row 5 no longer fits, so the whole selection is dropped, including
    // row 1, which is still there.
    reset(5);
    EXPECT_TRUE(table->selectedRows().isEmpty());
}

TEST_F(TableViewTest, EmptyTextOverlayFollowsTheRowCount)
{
    model->removeRows(0, model->rowCount());
    // The table is already empty when the text is set, so the overlay must appear at once and not
    // wait for a change in the model.
    table->setEmptyString(QStringLiteral("Insert an audio CD"));
    ASSERT_NE(table->emptyStringOverlayView(), nullptr);
    EXPECT_TRUE(table->emptyStringOverlayView()->isVisible());
    model->appendRow(new QStandardItem(QStringLiteral("x")));
    // With a row present there is no overlay at all, rather than a hidden one. It comes back once
    // the row goes, without the text being set again.
    EXPECT_EQ(table->emptyStringOverlayView(), nullptr);
    model->removeRows(0, 1);
    EXPECT_NE(table->emptyStringOverlayView(), nullptr);
}

TEST(TableDrawingTest, FarAwayRectsAreNotDrawn)
{
    const QRect bounds(0, 0, 300, 200);
    EXPECT_TRUE(TAVOCanDrawRect(bounds, QRect(0, 0, 300, 200)));
    // This rect overlaps the bounds and is refused for its width, so overlap alone isn't enough.
    // The next one is small but lies wholly above them, from -1001 to -992.
    EXPECT_FALSE(TAVOCanDrawRect(bounds, QRect(0, 0, 3300, 200)));
    EXPECT_FALSE(TAVOCanDrawRect(bounds, QRect(0, -1001, 10, 10)));
}

TEST_F(TableViewTest, OwnSelectionShapeFollowsTheStyle)
{
    colors::refreshColors();
    table->selectRow(1);
    // Sets the style, draws the viewport and reads the top left pixel of the selected row. The
    // style stays set afterwards.
    auto cornerPixel = [&](TAVOHighlightStyles style) {
        table->setHighlightStyle(style);
        const QImage image = table->viewport()->grab().toImage();
        const QRect row = table->rectOfRow(1);
        return image.pixelColor(row.left(), row.top());
    };
    const QColor background = table->palette().color(QPalette::Base);
    EXPECT_NE(cornerPixel(TAVOHighlightStyleStandard), background) << "a rectangle reaches the corner";
    EXPECT_EQ(cornerPixel(TAVOHighlightStyleRounded), background) << "a rounded selection leaves the corner free";
    // The rounded style is still on from the last call. A pixel well inside the row must be
    // filled, or a selection that drew nothing would also pass the corner check.
    const QImage image = table->viewport()->grab().toImage();
    EXPECT_NE(image.pixelColor(table->rectOfRow(1).center().x() + 100, table->rectOfRow(1).center().y()), background);
}

TEST_F(TableViewTest, ColumnsSizedToTheirDataFitTheBoldSelectedText)
{
    model->item(3, 1)->setText(QStringLiteral("A rather long title of a track"));
    table->resizeColumnToContents(1);
    // Selected text is drawn bold and is wider, so a column measured in the normal font would cut
    // it off once its row is selected.
    QFont bold = table->font();
    bold.setBold(true);
    EXPECT_GE(table->columnWidth(1), QFontMetrics(bold).horizontalAdvance(model->item(3, 1)->text()) + 4);
    table->setHighlightStyle(TAVOHighlightStyleRounded);
    table->resizeColumnToContents(0);
    // The rounded shape takes space from the text, so the column must grow by a quarter of the row
    // height as well: a row 24 pixels high asks for 6 more.
    const int narrowing = table->rectOfRow(0).height() / 4;
    EXPECT_GE(table->columnWidth(0), QFontMetrics(bold).horizontalAdvance(QStringLiteral("r0c0")) + 4 + narrowing);
}
