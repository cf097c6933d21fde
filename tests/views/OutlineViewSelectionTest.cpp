// The house outline's selected rows and row geometry in a list of many rows: rows selected together are
// kept as one range per run of neighbours, the selected rows the outline answers are always those the
// selection model holds whole among the rows shown, however the selection, the rows or their expansion
// changed, and a row's place is where the view draws it.
#include "ViewFixtures.h"
#include "views/TAVOOutlineView.h"

#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// `parents` items "P<i>" of three columns, each holding `children` items "P<i>.<j>".
std::unique_ptr<QStandardItemModel> makeWideTree(int parents, int children)
{
    // The model starts with no rows but a fixed width of three columns, which is what a row must
    // have selected to count as whole.
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    // One call gives the cells of one row, for example "P2", "P2 b" and "P2 c". The items are
    // handed to the model by appendRow, which takes ownership.
    const auto row = [](const QString& name) {
        return QList<QStandardItem*>{new QStandardItem(name), new QStandardItem(name + QStringLiteral(" b")),
                                     new QStandardItem(name + QStringLiteral(" c"))};
    };
    for (int p = 0; p < parents; ++p) {
        QList<QStandardItem*> parent = row(QStringLiteral("P%1").arg(p));
        // Children hang under the first cell of the parent row, so their parent index is the one
        // in column 0.
        for (int c = 0; c < children; ++c)
            parent.first()->appendRow(row(QStringLiteral("P%1.%2").arg(p).arg(c)));
        model->appendRow(parent);
    }
    return model;
}

// Forty parents with three children each start collapsed, so the outline shows 40 rows and a
// parent's number is its row until something is expanded. The tests change the selection or the
// model and compare the outline's answers with those of the selection model.
class OutlineViewSelectionTest : public ::testing::Test {
public:
    void SetUp() override
    {
        model = makeWideTree(40, 3);
        outline = new TAVOOutlineView;
        outline->setModel(model.get());
        host = std::make_unique<HostWindow>(outline, QSize(400, 200));
    }

    QModelIndex parentItem(int p) const { return model->index(p, 0); }
    // The index comes from the model and is valid whether or not the parent is expanded, so tests
    // can select items that have no row yet.
    QModelIndex childItem(int p, int c) const { return model->index(c, 0, parentItem(p)); }
    // What a row's selection meant before the outline kept its own: the selection model's test of the row.
    QList<int> selectedRowsOneByOne() const
    {
        QList<int> rows;
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            // A visible row number is turned into the item's row under its own parent, because the
            // selection model knows nothing of the outline's numbering. With P1 expanded, visible
            // row 3 is row 1 under P1.
            const QModelIndex item = outline->itemAtRow(row);
            if (outline->pretendAllIsSelected() || outline->selectionModel()->isRowSelected(item.row(), item.parent()))
                rows.append(row);
        }
        return rows;
    }

    std::unique_ptr<QStandardItemModel> model;
    TAVOOutlineView* outline = nullptr;
    // Declared after the model and therefore destroyed before it.
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(OutlineViewSelectionTest, SelectedRowsAreKeptAsOneRangePerRunOfNeighbours)
{
    // The rows are given as 29 down to 0, so joining neighbours cannot depend on ascending input.
    // They are all siblings, hence a single range.
    QList<int> rows(30);
    std::iota(rows.begin(), rows.end(), 0);
    std::reverse(rows.begin(), rows.end());
    outline->selectRows(rows);
    EXPECT_EQ(outline->selectionModel()->selection().size(), 1);
    EXPECT_EQ(outline->selectedRows().size(), 30);
    // The first row given is the current one.
    EXPECT_EQ(outline->currentIndex(), parentItem(29));

    // P0, its three children, P1 and P3: the children under P0 are a run of their own, P3 stands apart.
    outline->expand(parentItem(0));
    // With P0 expanded, rows 1 to 3 are its children, 4 is P1 and 6 is P3. A range has one parent,
    // so P0, the children, P1 and P3 make four ranges. P0 and P1 are neighbours in the model but
    // not on screen, and the repeated 4 adds nothing.
    outline->selectRows({0, 1, 2, 3, 4, 6, 4});
    EXPECT_EQ(outline->selectionModel()->selection().size(), 4);
    EXPECT_EQ(outline->selectedRows(), (QList<int>{0, 1, 2, 3, 4, 6}));
    // The selection model is asked directly, so the outline's own list is not the sole witness.
    for (int row : {0, 1, 2, 3, 4, 6})
        EXPECT_TRUE(outline->selectionModel()->isRowSelected(outline->itemAtRow(row).row(), outline->itemAtRow(row).parent()))
            << row;
}

// The name becomes the last part of the test's name, so it must be a unique identifier without
// spaces. The change gets the fixture, the outline and the model as they are before it runs.
struct SelectionCase {
    const char* name;
    std::function<void(OutlineViewSelectionTest&, TAVOOutlineView*, QStandardItemModel*)> change;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectionCase.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class OutlineSelectedRows : public OutlineViewSelectionTest, public ::testing::WithParamInterface<SelectionCase> {};

// Both answers must agree before the change, which shows that the start is sound. The version must
// then differ, and the list and the test of single rows must again match the slow count.
TEST_P(OutlineSelectedRows, AreTheRowsTheSelectionHoldsWhole)
{
    outline->expand(parentItem(1));
    outline->expand(parentItem(5));
    // With P1 and P5 expanded, rows 2 to 4 and 9 to 11 are children. This selects P0, P1, P1.0,
    // P2, P3 and the three children of P5, so runs at both levels are present.
    outline->selectRows({0, 1, 2, 5, 6, 9, 10, 11});
    ASSERT_EQ(outline->selectedRows(), selectedRowsOneByOne());
    const quint64 version = outline->selectedRowsVersion();
    GetParam().change(*this, outline, model.get());
    // A difference is enough here; nothing is said about the direction in which the version moves.
    EXPECT_NE(outline->selectedRowsVersion(), version);
    EXPECT_EQ(outline->selectedRows(), selectedRowsOneByOne());
    for (int row = 0; row < outline->numberOfRows(); ++row)
        EXPECT_EQ(outline->isRowSelected(row), selectedRowsOneByOne().contains(row)) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OutlineSelectedRows,
    ::testing::Values(
        SelectionCase{"OtherRowsSelected", [](auto&, TAVOOutlineView* o, auto*) { o->selectRows({3, 4, 20}); }},
        SelectionCase{"SomeColumnsOnlyAreNoRow",
                      [](auto& test, TAVOOutlineView* o, auto*) {
                          // Columns 0 and 1 of three are selected and the earlier selection is
                          // cleared, so no row is held whole.
                          o->selectionModel()->select(QItemSelection(test.parentItem(20), test.parentItem(20).siblingAtColumn(1)),
                                                      QItemSelectionModel::ClearAndSelect);
                      }},
        SelectionCase{"TheColumnsOfARowInTwoRanges",
                      [](auto& test, TAVOOutlineView* o, auto*) {
                          o->selectionModel()->select(QItemSelection(test.parentItem(20), test.parentItem(20).siblingAtColumn(1)),
                                                      QItemSelectionModel::ClearAndSelect);
                          // The second range adds column 2 to columns 0 and 1. Neither range spans
                          // the row, but together they do, so ranges cannot be judged one at a
                          // time.
                          o->selectionModel()->select(test.parentItem(20).siblingAtColumn(2), QItemSelectionModel::Select);
                      }},
        SelectionCase{"RowsDeselectedFromARange",
                      [](auto& test, TAVOOutlineView* o, auto*) {
                          // P5.1 is row 10, the middle of the run 9 to 11, so rows 9 and 11 must
                          // stay selected.
                          o->selectionModel()->select(test.childItem(5, 1), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
                      }},
        SelectionCase{"ASelectionUnderWay",
                      [](auto& test, TAVOOutlineView* o, auto*) {
                          // With the Current flag the selection model treats this as a selection
                          // still being made, as in a mouse drag. P30 to P33 are rows 36 to 39
                          // because six children are shown before them.
                          o->selectionModel()->select(QItemSelection(test.parentItem(30), test.parentItem(33).siblingAtColumn(2)),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Current);
                      }},
        SelectionCase{"AnItemThatCannotBeSelected",
                      [](auto& test, TAVOOutlineView*, QStandardItemModel* m) {
                          m->itemFromIndex(test.parentItem(0))->setSelectable(false);
                          // The change is made to the item flags in the three columns. No select
                          // call is involved, so the outline has to notice it by way of the model.
                          for (int c = 0; c < 3; ++c)
                              m->itemFromIndex(test.parentItem(0).siblingAtColumn(c))->setSelectable(false);
                      }},
        SelectionCase{"ASelectedChapterCollapsed", [](auto& test, TAVOOutlineView* o, auto*) { o->collapse(test.parentItem(1)); }},
        SelectionCase{"ASelectedItemInsideAnotherExpanded",
                      [](auto& test, TAVOOutlineView* o, auto*) {
                          // P7 is collapsed, so P7.2 is selected without having a row. Expanding
                          // P7, which is row 13, makes it row 16, and it must then appear in the
                          // list.
                          o->selectionModel()->select(test.childItem(7, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                          o->expand(test.parentItem(7));
                      }},
        SelectionCase{"EverythingExpanded", [](auto&, TAVOOutlineView* o, auto*) { o->expandAll(); }},
        SelectionCase{"RowsRemovedBefore", [](auto&, TAVOOutlineView*, QStandardItemModel* m) { m->removeRows(0, 2); }},
        SelectionCase{"RowsInsertedBefore",
                      [](auto&, TAVOOutlineView*, QStandardItemModel* m) {
                          m->insertRow(0, {new QStandardItem(QStringLiteral("new")), new QStandardItem, new QStandardItem});
                      }},
        SelectionCase{"ARowTakenAndPutBackLater",
                      [](auto&, TAVOOutlineView*, QStandardItemModel* m) { m->insertRow(20, m->takeRow(0)); }},
        SelectionCase{"PretendingAllIsSelected", [](auto&, TAVOOutlineView* o, auto*) { o->setPretendAllIsSelected(true); }},
        SelectionCase{"ANewModel",
                      [](auto& test, TAVOOutlineView* o, auto*) {
                          // The view moves to the new model before the fixture's pointer is
                          // replaced, since that assignment destroys the old one. The selection is
                          // made on the new model's five collapsed rows.
                          std::unique_ptr<QStandardItemModel> other = makeWideTree(5, 1);
                          o->setModel(other.get());
                          test.model = std::move(other);
                          o->selectRows({1, 3});
                      }}),
    [](const ::testing::TestParamInfo<SelectionCase>& p) { return std::string(p.param.name); });

TEST_F(OutlineViewSelectionTest, ARowIsWhereTheViewDrawsIt)
{
    outline->expand(parentItem(2));
    outline->expand(parentItem(30));
    // Halfway down there are rows above, inside and below the viewport, so positions outside the
    // visible part are compared as well.
    outline->verticalScrollBar()->setValue(outline->verticalScrollBar()->maximum() / 2);
    const auto drawnAt = [&](int row) {
        // A visual rectangle covers one cell, not the whole row, so only its top and height can be
        // compared with the row's.
        const QRect cell = outline->visualRect(outline->itemAtRow(row));
        return std::pair(cell.top(), cell.height());
    };
    for (int row = 0; row < outline->numberOfRows(); ++row) {
        EXPECT_EQ(std::pair(outline->rectOfRow(row).top(), outline->rectOfRow(row).height()), drawnAt(row)) << row;
        const QPoint middle = outline->rectOfRow(row).center();
        EXPECT_EQ(outline->rowAtPoint(middle), row);
    }
    // With a row hidden the rows after it move up in the view; each is asked of the view then.
    outline->setRowHidden(1, QModelIndex(), true);
    QApplication::processEvents();
    for (int row = 0; row < outline->numberOfRows(); ++row) {
        // A hidden row keeps its number but is drawn nowhere, so there is no place to compare it
        // with.
        if (row != 1) {
            EXPECT_EQ(std::pair(outline->rectOfRow(row).top(), outline->rectOfRow(row).height()), drawnAt(row)) << row;
        }
    }
}
