// The view-based house outline and its delegate proxy: views asked of the target as rows appear, hooks
// handed on to the target, drawing left to QTreeView (row views drawing their rows), and the row
// controls that highlight with their row's selection or a drop on it.
#include "ViewFixtures.h"
#include "views/QKTableRowViewPopUpButton.h"
#include "views/QKTableRowViewTextField.h"
#include "views/TAVOViewBasedOutlineView.h"
#include "views/TAVOViewBasedOutlineViewDelegateProxy.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Gives a text field for the name column (the length column is left to the item delegate) and a row
// view for every item but "B1"; counts what it is asked.
class ViewTarget : public TAVOViewBasedOutlineViewDelegateProxyTarget, public TAVOOutlineViewDataSource {
public:
    std::unique_ptr<QKTableRowView> viewBasedOutlineViewRowViewForItem(TAVOOutlineView*, const QModelIndex& item) override
    {
        const QString name = item.data().toString();
        // Asks are counted by the item's text, so the names in the model have to differ for the
        // counts to mean anything.
        ++rowViewAsks[name];
        return name == QLatin1String("B1") ? nullptr : std::make_unique<QKTableRowView>();
    }
    QWidget* viewBasedOutlineViewViewForTableColumn(TAVOOutlineView*, int column, const QModelIndex& item) override
    {
        // The key joins the item's text and the column, as in "A/0". The test of the counts picks
        // out the name column by the "/0" ending.
        ++cellAsks[QStringLiteral("%1/%2").arg(item.data().toString()).arg(column)];
        if (column != 0)
            return nullptr;
        // The field is made without a parent and handed over. It ends up as the outline's index
        // widget, which Qt's view owns and deletes.
        auto* field = new QKTableRowViewTextField;
        field->setFrame(false);
        field->setAttributedStringValue(item.data().toString());
        return field;
    }
    void outlineViewWillDrawRect(TAVOOutlineView*, const QRect&) override { ++willDraws; }
    // Takes any drop as a copy wherever it would land, so the drag test depends on how the outline
    // tracks the position and not on a choice made here.
    Qt::DropAction outlineViewValidateDrop(TAVOOutlineView*, const QMimeData*, bool, Qt::KeyboardModifiers,
                                           TAVOOutlineDropTarget&) override
    {
        return Qt::CopyAction;
    }
    QHash<QString, int> rowViewAsks, cellAsks;
    int willDraws = 0;
};

// Puts an outline in a window with the proxy as its delegate and the target behind it. The target
// is also the data source, so drops reach the same object. The host is the last member and goes
// first, before anything the outline points to.
class ViewBasedOutlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = makeTreeModel();
        // Watches the model through every change a test makes and aborts on an inconsistency, so
        // that a broken model isn't taken for a fault in the outline.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The target is in place before the proxy becomes the delegate, so the rows of the first
        // layout can already get their views.
        proxy.setTarget(&target);
        outline = new TAVOViewBasedOutlineView;
        outline->setModel(model.get());
        outline->setOutlineDelegate(&proxy);
        outline->setDataSource(&target);
        outline->setDragDropMode(QAbstractItemView::DropOnly);
        host = std::make_unique<HostWindow>(outline, QSize(360, 240));
        // Qt selects the first row when the list takes the focus.
        outline->selectRows({});
    }
    // Ends the window while the model, the proxy and the target are still alive.
    void TearDown() override { host.reset(); }
    // Searches the first column through all levels for the exact text and stops at the first hit.
    // Without a hit value(0) gives an invalid index, so a wrong name shows up as a missing view
    // rather than a crash.
    QModelIndex item(const QString& name) const
    {
        return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchRecursive | Qt::MatchExactly).value(0);
    }
    // Null covers both a cell without a widget and one with a widget of another kind.
    QKTableRowViewTextField* fieldOf(const QString& name) const
    {
        return qobject_cast<QKTableRowViewTextField*>(outline->indexWidget(item(name)));
    }
    // Pending layout and repaint events are handled first, so that the picture shows the state the
    // test has just set. Only the row's own rect is grabbed, which keeps changes in other rows out
    // of the comparison.
    QImage rowImage(int row)
    {
        QApplication::processEvents();
        return outline->viewport()->grab(outline->rectOfRow(row)).toImage();
    }

    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ViewTarget target;
    TAVOViewBasedOutlineViewDelegateProxy proxy;
    TAVOViewBasedOutlineView* outline = nullptr;
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(ViewBasedOutlineTest, IsViewBasedWhileTheProxyIsTheDelegate)
{
    EXPECT_TRUE(outline->isViewBased());
    // A delegate other than the proxy turns the outline back into a cell-based one, and the row
    // views it had must be gone.
    TAVOOutlineViewDelegate plain;
    outline->setOutlineDelegate(&plain);
    EXPECT_FALSE(outline->isViewBased());
    EXPECT_EQ(outline->rowViewAtRow(0), nullptr) << "a cell-based outline has no row views";

    // A proxy without a target still makes the outline view-based, and gives no views.
    TAVOViewBasedOutlineViewDelegateProxy lonely;
    auto* other = new TAVOViewBasedOutlineView;
    auto otherModel = makeTreeModel();
    other->setModel(otherModel.get());
    other->setOutlineDelegate(&lonely);
    // Declared after the proxy and the model it depends on, so it is destroyed before them.
    HostWindow otherHost(other);
    EXPECT_TRUE(other->isViewBased());
    EXPECT_EQ(other->indexWidget(otherModel->index(0, 0)), nullptr);
    EXPECT_EQ(other->rowViewAtRow(0), nullptr);
}

TEST_F(ViewBasedOutlineTest, ViewsAreAskedForOnceAsRowsAppear)
{
    // Everything starts collapsed, so only "A" and "B" are rows.
    ASSERT_EQ(outline->numberOfRows(), 2);
    ASSERT_TRUE(fieldOf(QStringLiteral("A")));
    EXPECT_EQ(fieldOf(QStringLiteral("A"))->text(), QStringLiteral("A"));
    // The target gives nothing for the length column, so no widget is set there and the item
    // delegate draws the text.
    EXPECT_EQ(outline->indexWidget(item(QStringLiteral("A")).siblingAtColumn(1)), nullptr);
    EXPECT_FALSE(fieldOf(QStringLiteral("A1"))) << "hidden children are not asked for yet";
    for (int row = 0; row < 2; ++row) {
        QKTableRowView* rowView = outline->rowViewAtRow(row);
        ASSERT_TRUE(rowView);
        // A row view has to know its outline and its current row, because it draws that row and
        // its controls take their highlight from it.
        EXPECT_EQ(rowView->tableView(), outline);
        EXPECT_EQ(rowView->row(), row);
    }

    // Expanding is what makes the children appear, and their views must be there as soon as the
    // call returns, without a pass through the event loop.
    outline->expand(item(QStringLiteral("A")));
    ASSERT_TRUE(fieldOf(QStringLiteral("A1")));
    ASSERT_TRUE(fieldOf(QStringLiteral("A2")));
    EXPECT_TRUE(outline->rowViewAtRow(outline->rowForItem(item(QStringLiteral("A2")))));
    outline->expand(item(QStringLiteral("B")));
    EXPECT_TRUE(fieldOf(QStringLiteral("B1")));
    EXPECT_EQ(outline->rowViewAtRow(outline->rowForItem(item(QStringLiteral("B1")))), nullptr) << "none given";

    // A row added while the outline is showing gets its views too. Its row number depends on the
    // children expanded above it, so it is looked up and not written out.
    model->appendRow({new QStandardItem(QStringLiteral("C")), new QStandardItem});
    ASSERT_TRUE(fieldOf(QStringLiteral("C")));
    EXPECT_EQ(outline->rowViewAtRow(outline->rowForItem(item(QStringLiteral("C"))))->row(),
              outline->rowForItem(item(QStringLiteral("C"))));
    // A name cell has its view after the first ask and must not be asked for again. The length
    // column is answered with nothing, so asking again is allowed, up to four times. Rows have
    // appeared in four steps so far: the start, two expansions and the added row.
    for (auto it = target.cellAsks.cbegin(); it != target.cellAsks.cend(); ++it)
        EXPECT_LE(it.value(), it.key().endsWith(QLatin1String("/0")) ? 1 : 4) << it.key().toStdString();
    // The same rule holds for row views, where "B1" is the item that gets none and may be asked
    // about again.
    for (auto it = target.rowViewAsks.cbegin(); it != target.rowViewAsks.cend(); ++it)
        EXPECT_LE(it.value(), it.key() == QLatin1String("B1") ? 4 : 1) << it.key().toStdString();

    // A removed row's view goes with it; the rows below keep theirs.
    model->removeRow(0);
    EXPECT_EQ(outline->itemAtRow(0).data().toString(), QStringLiteral("B"));
    // "B" has moved up to row 0, and the row view it kept must carry the new number.
    EXPECT_EQ(outline->rowViewAtRow(0)->row(), 0);

    // A reset brings new views for the new rows.
    model->clear();
    // Clearing the model drops its columns as well, so they are set up again before the new row.
    model->setColumnCount(2);
    model->appendRow({new QStandardItem(QStringLiteral("D")), new QStandardItem});
    ASSERT_TRUE(fieldOf(QStringLiteral("D")));
    EXPECT_TRUE(outline->rowViewAtRow(0));
}

namespace {

// Answers every hook, so that the proxy's answers can be told from unimplemented ones.
class AnsweringTarget : public TAVOViewBasedOutlineViewDelegateProxyTarget {
public:
    std::unique_ptr<QKTableRowView> viewBasedOutlineViewRowViewForItem(TAVOOutlineView*, const QModelIndex&) override
    {
        // The recorded words are the same as the names in the hook table, which is how the test
        // finds out whether the right hook was reached.
        calls.append(QStringLiteral("rowView"));
        return std::make_unique<QKTableRowView>();
    }
    QWidget* viewBasedOutlineViewViewForTableColumn(TAVOOutlineView*, int, const QModelIndex&) override
    {
        // The answer is null, just like no answer, so only the recorded call shows that the target
        // was asked.
        calls.append(QStringLiteral("cellView"));
        return nullptr;
    }
    void outlineViewDidClickItem(TAVOOutlineView*, const QModelIndex&) override { calls.append(QStringLiteral("didClick")); }
    std::optional<bool> outlineViewShouldSelectItem(TAVOOutlineView*, const QModelIndex&) override { return false; }
    std::optional<bool> outlineViewReturnKey(TAVOOutlineView*) override { return true; }
    std::optional<bool> outlineViewDeleteBackward(TAVOOutlineView*) override { return true; }
    void outlineViewUserDidChangeSelection(TAVOOutlineView*) override { calls.append(QStringLiteral("selection")); }
    std::optional<bool> outlineViewShouldEditTableColumn(TAVOOutlineView*, int, const QModelIndex&) override { return false; }
    // Differs from the column of 1 that the test passes in, so a change made here can be seen
    // coming back through the proxy.
    void tableViewWillTabToColumn(TAVOOutlineView*, int* column, int*, int, int) override { *column = 7; }
    void outlineViewWillDrawRect(TAVOOutlineView*, const QRect&) override { calls.append(QStringLiteral("willDraw")); }
    void outlineViewPerformAdditionalDrawingForItem(TAVOOutlineView*, const QModelIndex&, const QRect&) override
    {
        calls.append(QStringLiteral("additional"));
    }
    std::optional<QImage> outlineViewExpandedIndicatorForItem(TAVOOutlineView*, const QModelIndex&) override
    {
        // The three images have different widths, 3, 5 and 2, so a proxy that mixed up the image
        // hooks would be noticed.
        return QImage(3, 3, QImage::Format_ARGB32);
    }
    std::optional<QImage> outlineViewCollapsedIndicatorForItem(TAVOOutlineView*, const QModelIndex&) override
    {
        return QImage(5, 5, QImage::Format_ARGB32);
    }
    std::optional<bool> outlineViewDrawSelectionHighlightForRow(TAVOOutlineView*, int, const QList<int>&) override
    {
        return true;
    }
    // This hook returns a plain image and not an optional one. A null image, with a width of 0, is
    // what stands for no answer.
    QImage outlineViewCustomHighlightImageForItem(TAVOOutlineView*, const QModelIndex&) override
    {
        return QImage(2, 2, QImage::Format_ARGB32);
    }
    void outlineViewBeganDragAt(TAVOOutlineView*, const QPoint&) override { calls.append(QStringLiteral("began")); }
    void outlineViewEndedDragAt(TAVOOutlineView*, const QPoint&, Qt::DropAction) override
    {
        calls.append(QStringLiteral("ended"));
    }
    QStringList calls;
};

// Gives the views and nothing else.
class ViewsOnlyTarget : public TAVOViewBasedOutlineViewDelegateProxyTarget {
public:
    // Overrides the two view hooks only. The others keep the base class's behaviour, which is to
    // leave the question unanswered.
    std::unique_ptr<QKTableRowView> viewBasedOutlineViewRowViewForItem(TAVOOutlineView*, const QModelIndex&) override
    {
        return nullptr;
    }
    QWidget* viewBasedOutlineViewViewForTableColumn(TAVOOutlineView*, int, const QModelIndex&) override { return nullptr; }
};

// Keeps "no" and "none" apart: a proxy that turned a missing answer into a refusal would change
// what the outline does by itself.
QString text(std::optional<bool> answer) { return answer ? (*answer ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("none"); }
QString text(const std::optional<QImage>& answer) { return answer ? QStringLiteral("%1").arg(answer->width()) : QStringLiteral("none"); }

// A hook sent through the proxy: what it answered (or recorded), with a target that answers everything
// and with one that answers only the views.
struct HookCase {
    // Doubles as the word AnsweringTarget records and as the ending of the test's name, for which
    // GoogleTest accepts only letters, digits and underscores.
    const char* name;
    // Takes the base class, so the call goes through the virtual hook, the same way the outline
    // reaches its delegate.
    std::function<QString(TAVOOutlineViewDelegate&)> send;
    QString answered;
    QString unanswered;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const HookCase& hookCase) { return out << hookCase.name; }

// An invalid index for hooks that need an item. The outline passed along with it is null, so the
// targets here must not use either of them.
const QModelIndex noItem;

// Each row gives the answer expected from AnsweringTarget and then the one expected without an
// answer. For "willTab" the column goes in as 1 and comes back as 7 when the target changes it, or
// stays 1. Hooks that return nothing give an empty string both times and are judged by the
// recorded calls instead.
const HookCase hookCases[] = {
    {"rowView", [](TAVOOutlineViewDelegate& d) { return QString::number(d.outlineViewRowViewForItem(nullptr, noItem) != nullptr); }, QStringLiteral("1"), QStringLiteral("0")},
    {"cellView", [](TAVOOutlineViewDelegate& d) { return QString::number(d.outlineViewViewForTableColumn(nullptr, 0, noItem) != nullptr); }, QStringLiteral("0"), QStringLiteral("0")},
    {"didClick", [](TAVOOutlineViewDelegate& d) { d.outlineViewDidClickItem(nullptr, noItem); return QString(); }, QString(), QString()},
    {"shouldSelect", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewShouldSelectItem(nullptr, noItem)); }, QStringLiteral("no"), QStringLiteral("none")},
    {"returnKey", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewReturnKey(nullptr)); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"deleteBackward", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewDeleteBackward(nullptr)); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"selection", [](TAVOOutlineViewDelegate& d) { d.outlineViewUserDidChangeSelection(nullptr); return QString(); }, QString(), QString()},
    {"shouldEdit", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewShouldEditTableColumn(nullptr, 0, noItem)); }, QStringLiteral("no"), QStringLiteral("none")},
    {"willTab", [](TAVOOutlineViewDelegate& d) { int column = 1, row = 1; d.tableViewWillTabToColumn(nullptr, &column, &row, 0, 0); return QString::number(column); }, QStringLiteral("7"), QStringLiteral("1")},
    {"willDraw", [](TAVOOutlineViewDelegate& d) { d.outlineViewWillDrawRect(nullptr, QRect()); return QString(); }, QString(), QString()},
    {"additional", [](TAVOOutlineViewDelegate& d) { d.outlineViewPerformAdditionalDrawingForItem(nullptr, noItem, QRect()); return QString(); }, QString(), QString()},
    {"expandedIndicator", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewExpandedIndicatorForItem(nullptr, noItem)); }, QStringLiteral("3"), QStringLiteral("none")},
    {"collapsedIndicator", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewCollapsedIndicatorForItem(nullptr, noItem)); }, QStringLiteral("5"), QStringLiteral("none")},
    {"drawSelection", [](TAVOOutlineViewDelegate& d) { return text(d.outlineViewDrawSelectionHighlightForRow(nullptr, 0, {})); }, QStringLiteral("yes"), QStringLiteral("none")},
    {"customHighlight", [](TAVOOutlineViewDelegate& d) { return QString::number(d.outlineViewCustomHighlightImageForItem(nullptr, noItem).width()); }, QStringLiteral("2"), QStringLiteral("0")},
    {"began", [](TAVOOutlineViewDelegate& d) { d.outlineViewBeganDragAt(nullptr, QPoint()); return QString(); }, QString(), QString()},
    {"ended", [](TAVOOutlineViewDelegate& d) { d.outlineViewEndedDragAt(nullptr, QPoint(), Qt::CopyAction); return QString(); }, QString(), QString()},
};

class ProxyHookTest : public ::testing::TestWithParam<HookCase> {};

} // namespace

TEST_P(ProxyHookTest, GoesToTheTargetAsItAnswers)
{
    const HookCase& hook = GetParam();
    TAVOViewBasedOutlineViewDelegateProxy proxy;
    AnsweringTarget answering;
    proxy.setTarget(&answering);
    EXPECT_EQ(hook.send(proxy), hook.answered);
    // These hooks leave a record in the target. The others show in their answer that they arrived.
    const QStringList recording{QStringLiteral("rowView"), QStringLiteral("cellView"), QStringLiteral("didClick"),
                                QStringLiteral("selection"), QStringLiteral("willDraw"), QStringLiteral("additional"),
                                QStringLiteral("began"), QStringLiteral("ended")};
    // The whole list is compared, so a hook that arrives twice, or sets off another recorded one,
    // fails as well.
    if (recording.contains(QLatin1String(hook.name))) {
        EXPECT_EQ(answering.calls, QStringList{QLatin1String(hook.name)});
    }

    ViewsOnlyTarget viewsOnly;
    // The target is changed on a proxy already in use, and from then on the old one must no longer
    // be asked.
    proxy.setTarget(&viewsOnly);
    EXPECT_EQ(hook.send(proxy), hook.unanswered) << "a hook the target leaves out stays unanswered";
    proxy.setTarget(nullptr);
    EXPECT_EQ(hook.send(proxy), hook.unanswered) << "no target: only what the proxy itself answers";
    // The proxy says it provides row views even without a target. That fits the outline staying
    // view-based behind a proxy that has none.
    EXPECT_TRUE(proxy.implementsRowViewForItem());
}

INSTANTIATE_TEST_SUITE_P(EveryHook, ProxyHookTest, ::testing::ValuesIn(hookCases),
                         [](const auto& hookCase) { return std::string(hookCase.param.name); });

TEST_F(ViewBasedOutlineTest, DrawingIsQtsOwnWithoutTheHousePasses)
{
    // Starts the count again, so that only the repaint below is measured. repaint() draws before
    // it returns, which means there is no event to wait for.
    target.willDraws = 0;
    outline->viewport()->repaint();
    EXPECT_EQ(target.willDraws, 0) << "the will-draw hook belongs to the house drawing";

    // An empty view-based outline draws no empty-list text.
    QStandardItemModel empty(0, 2);
    outline->setModel(&empty);
    // Setting the text must not change a single pixel, so the empty outline is drawn before and
    // after and the two images are compared.
    const QImage before = outline->viewport()->grab().toImage();
    outline->setEmptyString(QStringLiteral("Drag Audio Files Here"));
    EXPECT_EQ(outline->viewport()->grab().toImage(), before);
    // The empty model is local, so the outline gets the fixture's model back before that one is
    // destroyed.
    outline->setModel(model.get());
}

TEST_F(ViewBasedOutlineTest, RowViewsDrawTheirRowsDisclosureAndSelection)
{
    // Row 0 ("A") has a row view: its disclosure image changes when it expands.
    const QRect disclosure = outline->frameOfOutlineCellAtRow(0);
    // Grabs only the area of the disclosure image, so that new rows and text elsewhere don't count
    // as a change.
    auto disclosureImage = [&] {
        QApplication::processEvents();
        return outline->viewport()->grab(disclosure).toImage();
    };
    const QImage collapsed = disclosureImage();
    outline->expand(item(QStringLiteral("A")));
    const QImage expanded = disclosureImage();
    EXPECT_NE(collapsed, expanded);
    outline->collapse(item(QStringLiteral("A")));
    // Collapsing must bring back exactly the first picture, which also shows that the image
    // follows the state and isn't just different on each drawing.
    EXPECT_EQ(disclosureImage(), collapsed);

    // Selection: drawn by the row view where there is one, by Qt where there is none ("B1").
    outline->expand(item(QStringLiteral("B")));
    // Looked up after "B" is expanded, since "B1" has no row before that. With "A" collapsed again
    // the rows are "A", "B" and "B1", so it is row 2.
    const int withView = 0, withoutView = outline->rowForItem(item(QStringLiteral("B1")));
    ASSERT_TRUE(outline->rowViewAtRow(withView));
    ASSERT_FALSE(outline->rowViewAtRow(withoutView));
    // Taken with the rows already in their final places, so that the selection is the only thing
    // that changes before the next pictures.
    const QImage plainWith = rowImage(withView), plainWithout = rowImage(withoutView);
    outline->selectRows({withView, withoutView});
    outline->setFocus();
    EXPECT_NE(rowImage(withView), plainWith);
    EXPECT_NE(rowImage(withoutView), plainWithout);
    // The row view has to be told of the selection, because it draws the highlight itself.
    EXPECT_TRUE(outline->rowViewAtRow(withView)->isSelected());
    outline->selectRows({});
    EXPECT_EQ(rowImage(withView), plainWith);
}

TEST_F(ViewBasedOutlineTest, KeepsTheHouseKeysAndCopying)
{
    outline->selectRows({0});
    outline->setFocus();
    // The right arrow expands the selected item. From here on row 1 is "A1" and no longer "B",
    // which is why copying rows 0 and 1 gives a parent and its child.
    QTest::keyClick(outline, Qt::Key_Right);
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("A"))));
    outline->selectRows({0, 1});
    outline->copy();
    // Columns are separated by a tab, and a child is set in by four spaces below its parent.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A\t00:00:01\n    A1\t00:00:02"));
}

TEST_F(ViewBasedOutlineTest, ADropOnARowHighlightsItsControls)
{
    QKTableRowViewTextField* field = fieldOf(QStringLiteral("B"));
    ASSERT_TRUE(field);
    const int row = outline->rowForItem(item(QStringLiteral("B")));
    EXPECT_FALSE(field->shouldHighlight());
    QMimeData data;
    data.setText(QStringLiteral("x"));
    // The drag has to enter and be accepted before its moves mean anything, so the test stops here
    // if it is refused.
    QDragEnterEvent enter(outline->rectOfRow(row).center(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(outline->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Sends the move straight to the viewport, in whose coordinates the row and column rects are
    // given.
    auto moveTo = [&](const QPoint& point) {
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(outline->viewport(), &move);
    };
    // On the row (its middle, away from the field): the row view is the target.
    moveTo(QPoint(outline->rectOfColumn(1).center().x(), outline->rectOfRow(row).center().y()));
    ASSERT_TRUE(outline->rowViewAtRow(row));
    EXPECT_TRUE(outline->rowViewAtRow(row)->isTargetForDropOperation());
    // The field isn't told of the drop directly. It takes its highlight from the state of its row,
    // so the field in row "A" must stay as it was.
    EXPECT_TRUE(field->shouldHighlight());
    EXPECT_FALSE(fieldOf(QStringLiteral("A"))->shouldHighlight());
    // Between rows: no row is the target.
    moveTo(outline->rectOfRow(row).topLeft() + QPoint(20, 1));
    EXPECT_FALSE(outline->rowViewAtRow(row)->isTargetForDropOperation());
    EXPECT_FALSE(field->shouldHighlight());
    // Back onto the row first, so that there is a highlight for the leaving drag to end. After the
    // move between rows there was none.
    moveTo(QPoint(outline->rectOfColumn(1).center().x(), outline->rectOfRow(row).center().y()));
    QDragLeaveEvent leave;
    QApplication::sendEvent(outline->viewport(), &leave);
    EXPECT_FALSE(field->shouldHighlight()) << "the highlight ends with the drag";
}

TEST_F(ViewBasedOutlineTest, APopUpButtonInARowDrawsHighlightedWithItsRow)
{
    auto* popUp = new QKTableRowViewPopUpButton;
    popUp->addItems({QStringLiteral("Crime"), QStringLiteral("Drama")});
    // The target gives no view for the length column, so the button can take that place. As an
    // index widget it belongs to the outline from here on.
    outline->setIndexWidget(item(QStringLiteral("B")).siblingAtColumn(1), popUp);
    QApplication::processEvents();
    // The picture of the unselected state, needed twice: selecting the row must change it, and
    // clearing the selection must bring it back exactly.
    const QImage plain = popUp->grab().toImage();
    EXPECT_FALSE(popUp->shouldHighlight());
    outline->selectRows({outline->rowForItem(item(QStringLiteral("B")))});
    EXPECT_TRUE(popUp->shouldHighlight());
    EXPECT_NE(popUp->grab().toImage(), plain);
    // Drawing highlighted needs other text attributes for a moment. The button's owner never set
    // any, so there must be none once the drawing is done.
    EXPECT_EQ(popUp->cell().displayAttributedString(), nullptr) << "the owner's text is put back after drawing";
    outline->selectRows({});
    EXPECT_EQ(popUp->grab().toImage(), plain);
}

TEST_F(ViewBasedOutlineTest, AClickOnARowViewsDisclosureImageExpandsTheItem)
{
    ASSERT_TRUE(outline->rowViewAtRow(0));
    // Expanding adds rows below row 0 and doesn't move it, so the same point hits the image again
    // for the click that collapses the item.
    const QPoint disclosure = outline->frameOfOutlineCellAtRow(0).center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, disclosure);
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("A"))));
    EXPECT_TRUE(fieldOf(QStringLiteral("A1"))) << "the new rows get their views";
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, disclosure);
    EXPECT_FALSE(outline->isExpanded(item(QStringLiteral("A"))));
}
