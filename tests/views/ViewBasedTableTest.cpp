// The view-based house table: the inset grid drawn by an overlay that stays above the cell widgets,
// lets clicks through to them, and exists only while the inset grid mask is set; the delegate proxy
// that gives it row and cell views and hands every other hook to its target.
#include "ViewFixtures.h"
#include "views/QKTableRowViewTextField.h"
#include "views/TAVOViewBasedTableView.h"
#include "views/TAVOViewBasedTableViewDelegateProxy.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>

namespace {

// Drives a TAVOViewBasedTableView inside a shown HostWindow and compares its child widgets,
// grabbed pixels and clipboard text with expected values. The first test works without a delegate;
// the fixture's tests install a proxy whose target makes the row and cell views, which are then
// looked up again through the table by row or model index. The last part needs no table: a list of
// hook cases is sent through a bare proxy under three target settings, and the answers are
// compared as text. In the widget tests the host window owns the table, so the table goes before
// the model it shows.
bool hasOpaquePixels(const QImage& image)
{
    // One pixel with an alpha above 0 is enough, so a half-transparent line counts too. An image
    // without pixels gives false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

} // namespace

TEST(ViewBasedTable, TheInsetGridLiesAboveTheCellWidgetsAndLetsClicksThrough)
{
    auto model = makeTableModel(3, 2);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* table = new TAVOViewBasedTableView;
    table->setModel(model.get());
    // The host's layout makes the table a child of its window. Declared after the model and the
    // tester, the host is destroyed first and takes the table with it.
    HostWindow host(table);
    EXPECT_EQ(table->gridView(), nullptr);
    // The qualified name picks the list view's own setStyle, which takes a number, and not
    // QWidget::setStyle, which takes a QStyle object.
    table->TAVOListView::setStyle(2);
    table->setGridStyleMask(TAVOGridSolidVertical);
    ASSERT_NE(table->gridView(), nullptr);
    EXPECT_EQ(table->gridView()->geometry(), table->viewport()->rect());

    // A cell widget added afterwards stays under the grid; clicks still reach it.
    auto* button = new QPushButton(QStringLiteral("Play"));
    table->setIndexWidget(model->index(1, 1), button);
    QApplication::processEvents();
    // Qt keeps siblings in stacking order with the topmost last. The button became a child of the
    // viewport after the grid did, so the grid can only be last here if it was raised again.
    EXPECT_EQ(table->viewport()->children().last(), table->gridView());
    // The button's parent is the viewport, so its geometry is already in the coordinates that
    // childAt expects.
    const QPoint onButton = button->geometry().center();
    // childAt passes over widgets that are transparent for mouse events, so it finds the button
    // although the grid covers the same point.
    EXPECT_EQ(table->viewport()->childAt(onButton), button);
    bool clicked = false;
    QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    // The click goes to the native window, not straight to the button, so Qt's own search for the
    // widget under the mouse decides who gets it. Sent to the button directly, it would arrive
    // even if the grid took the mouse.
    QTest::mouseClick(table->viewport()->window()->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(button->window(), button->rect().center()));
    EXPECT_TRUE(clicked);

    QImage grid(table->gridView()->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Cleared first, the only alpha left to find is what the
    // grid paints.
    grid.fill(Qt::transparent);
    // The flags leave out DrawWindowBackground, so a filled background cannot be mistaken for
    // separators.
    table->gridView()->render(&grid, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(hasOpaquePixels(grid)) << "the vertical separators are drawn";

    table->setGridStyleMask(0);
    EXPECT_EQ(table->gridView(), nullptr);
    // A new cell widget is the event that made the grid raise itself above; with the mask at 0 it
    // must not bring the grid back.
    table->setIndexWidget(model->index(2, 1), new QPushButton(QStringLiteral("Play")));
    QApplication::processEvents();
    EXPECT_EQ(table->gridView(), nullptr) << "rows added afterwards make none";
}

namespace {

// A text field for column 0 and a row view for every row but row 2; counts what it is asked.
class TableViewTarget : public TAVOViewBasedTableViewDelegateProxyTarget {
public:
    // Row 2 is refused, which gives the tests a row without a row view to compare with. The
    // counter goes up for a refusal as well.
    std::unique_ptr<QKTableRowView> viewBasedTableViewRowViewForRow(TAVOTableView*, int row) override
    {
        ++rowViewAsks;
        return row == 2 ? nullptr : std::make_unique<QKTableRowView>();
    }
    // Column 1 is refused in every row, so its cells have no widget and show the model's text.
    QWidget* viewBasedTableViewViewForTableColumn(TAVOTableView* table, int column, int row) override
    {
        ++cellAsks;
        if (column != 0)
            return nullptr;
        auto* field = new QKTableRowViewTextField;
        field->setFrame(false);
        // Upper case marks text that came from the widget: the model's "r1c0" stands in the field
        // as "R1C0".
        field->setAttributedStringValue(table->model()->index(row, 0).data().toString().toUpper());
        return field;
    }
    std::optional<bool> tableViewReturnKey(TAVOTableView*) override { return true; }
    int rowViewAsks = 0, cellAsks = 0;
};

class ViewBasedTableProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = makeTableModel(3, 2);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The proxy has its target before the table gets the proxy, so the first request for views
        // already reaches the target.
        proxy.setTarget(&target);
        table = new TAVOViewBasedTableView;
        table->setModel(model.get());
        table->setTableDelegate(&proxy);
        host = std::make_unique<HostWindow>(table);
        // Each test starts with no row selected, whatever showing and focusing the table did.
        table->clearSelection();
    }
    // Destroys the table along with the host while the model, the proxy and the target still
    // exist.
    void TearDown() override { host.reset(); }
    // Gives null both for a cell without a widget and for a widget of another class, so one check
    // covers presence and type.
    QKTableRowViewTextField* fieldAt(int row) const
    {
        return qobject_cast<QKTableRowViewTextField*>(table->indexWidget(model->index(row, 0)));
    }

    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    TableViewTarget target;
    TAVOViewBasedTableViewDelegateProxy proxy;
    // Not owned here: the host's window deletes it, and the pointer is stale once the host is
    // reset.
    TAVOViewBasedTableView* table = nullptr;
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(ViewBasedTableProxyTest, TheProxyMakesTheTableViewBasedAndGivesItsViewsAsRowsAppear)
{
    EXPECT_TRUE(table->isViewBased());
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(fieldAt(row)) << row;
        // The target's null for column 1 must leave the cell without a widget, not with an empty
        // one.
        EXPECT_EQ(table->indexWidget(model->index(row, 1)), nullptr);
    }
    ASSERT_TRUE(table->rowViewAtRow(1));
    EXPECT_EQ(table->rowViewAtRow(1)->row(), 1);
    EXPECT_EQ(table->rowViewAtRow(2), nullptr) << "none given";
    // Three rows, one request each, the refused row 2 included. The lookups above come before this
    // count, so it also shows that rowViewAtRow does not ask the target again after a refusal.
    EXPECT_EQ(target.rowViewAsks, 3);
    // 3 rows × 2 columns make 6 requests, so no cell is asked for twice, not even the refused ones
    // in column 1.
    EXPECT_EQ(target.cellAsks, 6);
    EXPECT_EQ(proxy.tableViewReturnKey(table), std::optional<bool>(true)) << "other hooks reach the target";

    // A row added while the table is showing must get its views without the delegate being set
    // again.
    model->appendRow({new QStandardItem(QStringLiteral("r3c0")), new QStandardItem});
    ASSERT_TRUE(fieldAt(3));
    EXPECT_EQ(fieldAt(3)->text(), QStringLiteral("R3C0"));
    EXPECT_EQ(table->rowViewAtRow(3)->row(), 3);
    // The old row 1 now stands at row 0. Its row view must report the new number, while the field
    // keeps the text of its own item, "R1C0".
    model->removeRow(0);
    EXPECT_EQ(table->rowViewAtRow(0)->row(), 0);
    EXPECT_EQ(fieldAt(0)->text(), QStringLiteral("R1C0"));

    TAVOTableViewDelegate plain;
    // An ordinary delegate ends the view-based state, and the row views made under the proxy have
    // to go with it.
    table->setTableDelegate(&plain);
    EXPECT_FALSE(table->isViewBased());
    EXPECT_EQ(table->rowViewAtRow(0), nullptr);

    // A proxy without a target: view-based, and no views.
    TAVOViewBasedTableViewDelegateProxy lonely;
    table->setTableDelegate(&lonely);
    EXPECT_TRUE(table->isViewBased());
    // An empty optional means that nobody answered, which is different from an answer of false.
    EXPECT_EQ(lonely.tableViewReturnKey(table), std::nullopt);
    EXPECT_EQ(lonely.tableViewRowViewForRow(table, 0), nullptr);
}

TEST_F(ViewBasedTableProxyTest, CopyReadsTheTextFieldsOfTheCellViews)
{
    table->selectRow(1);
    table->copy();
    // One row gives one line with a tab between the cells. Column 0 is read from its field, hence
    // the upper case; column 1 has no widget, so its text comes from the model.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("R1C0\tr1c1"));
}

TEST_F(ViewBasedTableProxyTest, RowViewsDrawTheSelectionAndADropOnTheirRowHighlightsItsControls)
{
    // Pending events are handled before the grab, so the picture shows the state after the latest
    // change.
    auto rowImage = [&](int row) {
        QApplication::processEvents();
        return table->viewport()->grab(table->rectOfRow(row)).toImage();
    };
    // Both rows are pictured before anything is selected. Row 1 has a row view and row 2 has none,
    // so they stand for the two ways a selection is drawn.
    const QImage plainWith = rowImage(1), plainWithout = rowImage(2);
    table->selectRow(1);
    table->setFocus();
    EXPECT_NE(rowImage(1), plainWith);
    EXPECT_TRUE(fieldAt(1)->shouldHighlight());
    table->selectRow(2);
    // Selecting row 2 deselects row 1, which must then match its first picture pixel for pixel,
    // with no trace of the highlight.
    EXPECT_EQ(rowImage(1), plainWith);
    EXPECT_NE(rowImage(2), plainWithout) << "Qt draws the selection of a row without a row view";
    table->clearSelection();

    // The second argument tells a drop on the row (true) from one between rows (false).
    table->setDropTarget(1, true);
    EXPECT_TRUE(table->rowViewAtRow(1)->isTargetForDropOperation());
    EXPECT_TRUE(fieldAt(1)->shouldHighlight());
    EXPECT_FALSE(fieldAt(0)->shouldHighlight());
    // Same row as before, so the mark set by the drop on row 1 has to be taken back, not merely
    // left unset.
    table->setDropTarget(1, false);
    EXPECT_FALSE(table->rowViewAtRow(1)->isTargetForDropOperation()) << "a drop between rows targets no row";
    table->setDropTarget(0, true);
    table->clearDropTarget();
    EXPECT_FALSE(table->rowViewAtRow(0)->isTargetForDropOperation());
    EXPECT_FALSE(fieldAt(0)->shouldHighlight());
}

namespace {

// Answers every hook, so that the proxy's answers can be told from unimplemented ones.
class AnsweringTableTarget : public TAVOViewBasedTableViewDelegateProxyTarget {
public:
    // The answers mix true and false across the hooks, so a proxy giving one fixed answer would
    // fail some of the cases.
    std::unique_ptr<QKTableRowView> viewBasedTableViewRowViewForRow(TAVOTableView*, int) override
    {
        return std::make_unique<QKTableRowView>();
    }
    QWidget* viewBasedTableViewViewForTableColumn(TAVOTableView*, int, int) override { return nullptr; }
    std::optional<bool> tableViewReturnKey(TAVOTableView*) override { return true; }
    std::optional<bool> tableViewDeleteBackward(TAVOTableView*) override { return false; }
    std::optional<bool> tableViewShouldSelectRow(TAVOTableView*, int) override { return false; }
    // A hook without a return value leaves a word in calls instead, which is how the test sees
    // that it arrived.
    void tableViewSelectionDidChangeInResponseToUserInput(TAVOTableView*) override { calls.append(QStringLiteral("input")); }
    void tableViewUserDidChangeSelection(TAVOTableView*) override { calls.append(QStringLiteral("selection")); }
    std::optional<bool> tableViewShouldEditTableColumn(TAVOTableView*, int, int) override { return true; }
    // Writes 7 through the pointer, where the caller starts from 1, so the change is visible after
    // the call.
    void tableViewWillTabToColumn(TAVOTableView*, int* column, int*, int, int) override { *column = 7; }
    void tableViewWillDrawRect(TAVOTableView*, const QRect&) override { calls.append(QStringLiteral("willDrawRect")); }
    void tableViewWillDrawRow(TAVOTableView*, int, const QRect&) override { calls.append(QStringLiteral("willDrawRow")); }
    QImage tableViewCustomHighlightImageForRow(TAVOTableView*, int) override { return QImage(2, 2, QImage::Format_ARGB32); }
    std::optional<bool> addDataToPasteboard(QMimeData*, TAVOTableView*) override { return true; }
    std::optional<bool> canAddDataToPasteboard(TAVOTableView*) override { return false; }
    std::optional<bool> canAddDataFromPasteboard(const QMimeData*, TAVOTableView*) override { return true; }
    std::optional<bool> addDataFromPasteboard(const QMimeData*, TAVOTableView*) override { return false; }
    QStringList calls;
};

// Overrides just the two view hooks; the others keep what the base class does with them.
class ViewsOnlyTableTarget : public TAVOViewBasedTableViewDelegateProxyTarget {
public:
    std::unique_ptr<QKTableRowView> viewBasedTableViewRowViewForRow(TAVOTableView*, int) override { return nullptr; }
    QWidget* viewBasedTableViewViewForTableColumn(TAVOTableView*, int, int) override { return nullptr; }
};

// Keeps the three states apart: true gives "yes", false gives "no", and an empty optional gives
// "none". Testing the optional alone would confuse false with true.
QString answerText(std::optional<bool> answer)
{
    return answer ? (*answer ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("none");
}

// A hook sent through the proxy: its answer (or what the target recorded) with a target that answers
// everything, and with one that gives only the views.
struct TableHookCase {
    const char* name;
    // The list passed in must be the one the target writes to, or the hooks without a return value
    // would seem to do nothing.
    std::function<QString(TAVOTableViewDelegate&, QStringList& calls)> send;
    QString answered;
    QString unanswered;
};

// Lets GoogleTest print the case's name in a failure, not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TableHookCase& hookCase) { return out << hookCase.name; }

// At namespace scope, so the lambdas below can use its address without capturing anything.
QMimeData noData;

// The last two fields are the text with a full target and with a silent one. Silence looks
// different per hook: "none" for an optional, an empty string for a recorded call, width 0 for a
// null image, and for willTab the untouched starting column, 1. The table pointer is null
// throughout, which works because these targets ignore it.
const TableHookCase tableHookCases[] = {
    {"rowView", [](TAVOTableViewDelegate& d, QStringList&) { return QString::number(d.tableViewRowViewForRow(nullptr, 0) != nullptr); }, QStringLiteral("1"), QStringLiteral("0")},
    {"returnKey", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.tableViewReturnKey(nullptr)); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"deleteBackward", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.tableViewDeleteBackward(nullptr)); }, QStringLiteral("no"), QStringLiteral("none")},
    {"shouldSelect", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.tableViewShouldSelectRow(nullptr, 0)); }, QStringLiteral("no"), QStringLiteral("none")},
    {"input", [](TAVOTableViewDelegate& d, QStringList& calls) { d.tableViewSelectionDidChangeInResponseToUserInput(nullptr); return calls.join(u','); }, QStringLiteral("input"), QString()},
    {"selection", [](TAVOTableViewDelegate& d, QStringList& calls) { d.tableViewUserDidChangeSelection(nullptr); return calls.join(u','); }, QStringLiteral("selection"), QString()},
    {"shouldEdit", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.tableViewShouldEditTableColumn(nullptr, 0, 0)); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"willTab", [](TAVOTableViewDelegate& d, QStringList&) { int column = 1, row = 1; d.tableViewWillTabToColumn(nullptr, &column, &row, 0, 0); return QString::number(column); }, QStringLiteral("7"), QStringLiteral("1")},
    {"willDrawRect", [](TAVOTableViewDelegate& d, QStringList& calls) { d.tableViewWillDrawRect(nullptr, QRect()); return calls.join(u','); }, QStringLiteral("willDrawRect"), QString()},
    {"willDrawRow", [](TAVOTableViewDelegate& d, QStringList& calls) { d.tableViewWillDrawRow(nullptr, 0, QRect()); return calls.join(u','); }, QStringLiteral("willDrawRow"), QString()},
    {"customHighlight", [](TAVOTableViewDelegate& d, QStringList&) { return QString::number(d.tableViewCustomHighlightImageForRow(nullptr, 0).width()); }, QStringLiteral("2"), QStringLiteral("0")},
    {"addToPasteboard", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.addDataToPasteboard(&noData, nullptr)); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"canAddToPasteboard", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.canAddDataToPasteboard(nullptr)); }, QStringLiteral("no"), QStringLiteral("none")},
    {"canAddFromPasteboard", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.canAddDataFromPasteboard(&noData, nullptr)); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"addFromPasteboard", [](TAVOTableViewDelegate& d, QStringList&) { return answerText(d.addDataFromPasteboard(&noData, nullptr)); }, QStringLiteral("no"), QStringLiteral("none")},
};

class TableProxyHookTest : public ::testing::TestWithParam<TableHookCase> {};

} // namespace

TEST_P(TableProxyHookTest, GoesToTheTargetAsItAnswers)
{
    const TableHookCase& hook = GetParam();
    TAVOViewBasedTableViewDelegateProxy proxy;
    AnsweringTableTarget answering;
    proxy.setTarget(&answering);
    // Passes the target's own list, so a recorded call such as "input" comes back as the answer.
    EXPECT_EQ(hook.send(proxy, answering.calls), hook.answered);
    ViewsOnlyTableTarget viewsOnly;
    proxy.setTarget(&viewsOnly);
    // Handed to no target, so it stays empty, and the recording hooks give an empty string in both
    // checks below.
    QStringList none;
    EXPECT_EQ(hook.send(proxy, none), hook.unanswered) << "a hook the target leaves out stays unanswered";
    proxy.setTarget(nullptr);
    EXPECT_EQ(hook.send(proxy, none), hook.unanswered) << "no target: only what the proxy itself answers";
}

// The names become part of the test names, so each has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EveryHook, TableProxyHookTest, ::testing::ValuesIn(tableHookCases),
                         [](const auto& hookCase) { return std::string(hookCase.param.name); });
