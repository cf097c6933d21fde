// The house outline view: rows of the expanded tree, keys and Alt-clicks, editing, copying as indented
// text, its own selection from the indentation, the disabled state and the drop target hooks.
#include "ViewFixtures.h"
#include "platform/core/NotificationCenter.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVOTableView.h"

#include <QClipboard>
#include <QHeaderView>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>

namespace {

// One object serves as delegate and data source. It records what the outline passes to it, and its
// fields steer the answers: a test sets the editable names, a new drop target or a refusal, then
// acts on the outline and reads the records.
class RecordingOutlineDelegate : public TAVOOutlineViewDelegate, public TAVOOutlineViewDataSource {
public:
    void outlineViewDidClickItem(TAVOOutlineView*, const QModelIndex& item) override { clicked.append(item); }
    std::optional<bool> outlineViewReturnKey(TAVOOutlineView*) override { ++returns; return true; }
    std::optional<bool> outlineViewDeleteBackward(TAVOOutlineView*) override { ++deletes; return true; }
    // With no names set there is no answer, which leaves the decision to the outline's own rule.
    // Once names are set, the answer is yes for column 0 of those items and no for everything
    // else.
    std::optional<bool> outlineViewShouldEditTableColumn(TAVOOutlineView*, int column, const QModelIndex& item) override
    {
        if (editableNames.isEmpty())
            return std::nullopt;
        return column == 0 && editableNames.contains(item.data().toString());
    }
    Qt::DropAction outlineViewValidateDrop(TAVOOutlineView*, const QMimeData*, bool, Qt::KeyboardModifiers,
                                           TAVOOutlineDropTarget& target) override
    {
        // The target is passed by reference and may be rewritten, so the outline's proposal is
        // saved before it is replaced.
        proposed = target;
        if (retarget)
            target = *retarget;
        return refuse ? Qt::IgnoreAction : Qt::MoveAction;
    }
    bool outlineViewAcceptDrop(TAVOOutlineView*, const QMimeData*, bool, Qt::KeyboardModifiers,
                               const TAVOOutlineDropTarget& target) override
    {
        accepted = target;
        return true;
    }
    QList<QModelIndex> clicked;
    int returns = 0, deletes = 0;
    QStringList editableNames;
    // Empty means that no call came or that nothing is to be replaced. This differs from a target
    // with an invalid item, which stands for the root.
    std::optional<TAVOOutlineDropTarget> proposed, accepted, retarget;
    bool refuse = false;
};

// The tree has A, holding A1 (with A1x inside) and A2, and B, holding B1. It starts collapsed, so
// the rows are A and B.
class OutlineViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = makeTreeModel();
        outline = new TAVOOutlineView;
        outline->setModel(model.get());
        outline->setOutlineDelegate(&delegate);
        outline->setDataSource(&delegate);
        // The view's viewport takes drops only in a mode that allows them; without this the drag
        // events of the drop tests would be refused.
        outline->setDragDropMode(QAbstractItemView::DragDrop);
        host = std::make_unique<HostWindow>(outline);
    }
    void TearDown() override
    {
        // The window goes first, while the model and the delegate still exist.
        host.reset();
        // The default style is shared by the whole class, so a test that changed it would
        // otherwise affect the next ones.
        TAVOOutlineView::setDefaultHighlightStyle(TAVOHighlightStyleStandard);
    }
    QModelIndex item(const QString& name) const
    {
        // The search starts at the first top-level item and goes down through column 0, expanded
        // or not. If the name is missing, value(0) gives an invalid index instead of failing.
        return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchRecursive | Qt::MatchExactly).value(0);
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int r = 0; r < outline->numberOfRows(); ++r)
            names.append(outline->itemAtRow(r).data().toString());
        return names;
    }

    std::unique_ptr<QStandardItemModel> model;
    RecordingOutlineDelegate delegate;
    TAVOOutlineView* outline = nullptr;
    std::unique_ptr<HostWindow> host;
};

} // namespace

// A new default reaches outlines created after it. The fixture's outline, created earlier, keeps
// its style, and the table view class has a default of its own.
TEST_F(OutlineViewTest, OwnClassDefaultStyle)
{
    TAVOOutlineView::setDefaultHighlightStyle(TAVOHighlightStyleRounded);
    TAVOOutlineView later;
    TAVOTableView table;
    EXPECT_EQ(later.highlightStyle(), TAVOHighlightStyleRounded);
    EXPECT_EQ(table.highlightStyle(), TAVOHighlightStyleStandard);
    EXPECT_EQ(outline->highlightStyle(), TAVOHighlightStyleStandard);
    EXPECT_TRUE(outline->highlightFollowsIndentation());
}

TEST_F(OutlineViewTest, RowsFollowExpansion)
{
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    outline->expand(item(QStringLiteral("A")));
    outline->expand(item(QStringLiteral("A1")));
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("A1x"),
                                       QStringLiteral("A2"), QStringLiteral("B")}));
    // Levels count from 0, so A1x under A1 under A is at level 2.
    EXPECT_EQ(outline->levelForRow(2), 2);
    EXPECT_EQ(outline->rowForItem(item(QStringLiteral("B"))), 4);
    // B is collapsed, so B1 exists in the model but has no row.
    EXPECT_EQ(outline->rowForItem(item(QStringLiteral("B1"))), -1);
    // Removing A takes its three shown descendants with it, and B moves from row 4 to row 0.
    model->removeRow(0);
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("B")});
}

TEST_F(OutlineViewTest, CopyIndentsTheFirstFieldByLevel)
{
    outline->expandAll();
    // Rows 0 to 2 are A, A1 and A1x at levels 0, 1 and 2, so the first fields are indented by 0, 4
    // and 8 spaces. Tabs separate the fields, and the last line has no line break after it.
    outline->selectRows({0, 1, 2});
    outline->copy();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(),
              QStringLiteral("A\t00:00:01\n    A1\t00:00:02\n        A1x\t00:00:03"));
}

TEST_F(OutlineViewTest, AltClickOnADisclosureImageExpandsTheWholeSelection)
{
    outline->selectRows({0, 1});
    QStringList announced;
    // The observer writes to a local list held by reference, so it has to be removed before the
    // test returns.
    platform::NotificationCenter::defaultCenter().addObserver(this, TAVOOutlineViewKeyDownNotification, outline,
                                                              [&](const platform::Notification& n) {
                                                                  announced.append(n.userInfo.value(QStringLiteral("characters")).toString());
                                                              });
    const QPoint disclosure = outline->frameOfOutlineCellAtRow(0).center();
    // The click hits the triangle of A alone, yet B must open too because both are selected.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::AltModifier, disclosure);
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("A"))));
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("B"))));
    // One click on two selected items must give one notification, not one per item.
    EXPECT_EQ(announced, QStringList{QString(QChar(0xF703))});
    EXPECT_EQ(outline->selectedRows().size(), 2);
    // The second click takes the opposite direction from the state of the clicked item, now
    // expanded, and closes both.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::AltModifier, outline->frameOfOutlineCellAtRow(0).center());
    EXPECT_FALSE(outline->isExpanded(item(QStringLiteral("A"))));
    EXPECT_FALSE(outline->isExpanded(item(QStringLiteral("B"))));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(OutlineViewTest, KeysGoToTheDelegate)
{
    outline->selectRows({0});
    QTest::keyClick(outline, Qt::Key_Return);
    QTest::keyClick(outline, Qt::Key_Backspace);
    QTest::keyClick(outline, Qt::Key_Delete);
    EXPECT_EQ(delegate.returns, 1);
    // Backspace and Delete both arrive at the same delegate method, hence two calls.
    EXPECT_EQ(delegate.deletes, 2);
}

TEST_F(OutlineViewTest, ClicksTellTheDelegateAndADisabledOutlineIgnoresThem)
{
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->rectOfRow(1).center());
    ASSERT_EQ(delegate.clicked.size(), 1);
    EXPECT_EQ(delegate.clicked.first(), item(QStringLiteral("B")));
    // Five pixels above the bottom of the viewport is below the two rows. Such a click is still
    // reported, with an invalid item.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, QPoint(50, outline->viewport()->height() - 5));
    ASSERT_EQ(delegate.clicked.size(), 2);
    EXPECT_FALSE(delegate.clicked.last().isValid());
    outline->setEnabled(false);
    // Cleared after disabling, so that a selection made by the ignored click would show up below.
    outline->clearSelection();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->rectOfRow(0).center());
    EXPECT_EQ(delegate.clicked.size(), 2);
    EXPECT_TRUE(outline->selectedRows().isEmpty());
}

// The dimming overwrites the Disabled text colour of the palette, so the colour from before has to
// be kept somewhere until the outline is enabled again.
TEST_F(OutlineViewTest, DisablingDimsAndEnablingRestores)
{
    const QColor text = outline->palette().color(QPalette::Disabled, QPalette::Text);
    outline->setEnabled(false);
    EXPECT_EQ(outline->palette().color(QPalette::Disabled, QPalette::Text), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(outline->verticalScrollBar()->isEnabled());
    // Disabling twice must not take the dimmed grey for the original colour, or enabling would
    // restore grey.
    outline->setEnabled(false);
    outline->setEnabled(true);
    EXPECT_EQ(outline->palette().color(QPalette::Disabled, QPalette::Text), text);
    EXPECT_TRUE(outline->verticalScrollBar()->isEnabled());
}

TEST_F(OutlineViewTest, DisablingThroughAnAncestorOrTheBaseClassDimsToo)
{
    const QColor text = outline->palette().color(QPalette::Disabled, QPalette::Text);
    QWidget* parent = outline->parentWidget();
    ASSERT_NE(parent, nullptr);
    parent->setEnabled(false);
    EXPECT_EQ(outline->palette().color(QPalette::Disabled, QPalette::Text), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    // A child of a disabled widget reports itself disabled anyway. isEnabledTo(outline) leaves the
    // outline and its ancestors out of account, so it shows whether the scroll bar was disabled
    // itself.
    EXPECT_FALSE(outline->verticalScrollBar()->isEnabledTo(outline));
    parent->setEnabled(true);
    EXPECT_EQ(outline->palette().color(QPalette::Disabled, QPalette::Text), text);
    EXPECT_TRUE(outline->verticalScrollBar()->isEnabled());
    // QWidget::setEnabled is not virtual, so the cast calls the base version and passes by any
    // function of that name in the outline. The dimming therefore has to follow the change of
    // state, not the call.
    static_cast<QWidget*>(outline)->setEnabled(false);
    EXPECT_FALSE(outline->verticalScrollBar()->isEnabledTo(outline));
    static_cast<QWidget*>(outline)->setEnabled(true);
    EXPECT_TRUE(outline->verticalScrollBar()->isEnabled());
}

TEST_F(OutlineViewTest, EditabilityAsksTheDelegate)
{
    // No names are set yet, so the delegate gives no answer and the outline's own rule decides:
    // column 0 can be edited, column 2 cannot.
    EXPECT_TRUE(outline->isEditableAtColumn(0, item(QStringLiteral("A"))));
    EXPECT_FALSE(outline->isEditableAtColumn(2, item(QStringLiteral("A"))));
    delegate.editableNames = {QStringLiteral("B")};
    // Now the delegate's no overrules that rule for A.
    EXPECT_FALSE(outline->isEditableAtColumn(0, item(QStringLiteral("A"))));
    EXPECT_TRUE(outline->isEditableAtColumn(0, item(QStringLiteral("B"))));
}

TEST_F(OutlineViewTest, ReturnMovesEditingToTheNextEditableItemAndWraps)
{
    outline->expandAll();
    delegate.editableNames = {QStringLiteral("A"), QStringLiteral("B")};
    // With everything expanded the rows are A, A1, A1x, A2 and B, so B is row 4 and the three rows
    // between must be skipped.
    const int rowB = outline->rowForItem(item(QStringLiteral("B")));
    outline->editColumn(0, 0, true);
    auto* editor = outline->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(outline->rowForItem(outline->currentIndex()), rowB);
    // A closed editor may still wait for its deferred deletion, which processEvents need not carry
    // out. Delivering it here makes findChild return the new editor and not the old one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor = outline->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // No editable item follows B, so the search goes on from the top and ends at A in row 0.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(outline->rowForItem(outline->currentIndex()), 0);
}

TEST_F(OutlineViewTest, OwnSelectionStartsAtTheIndentation)
{
    TAVONSTableViewSelectionColorAdditions::refreshColors();
    outline->setHighlightStyle(TAVOHighlightStyleRounded);
    outline->expandAll();
    // A2 has no children and sits at level 1, so the indentation is the sole reason for its
    // selection to start further right.
    const int leaf = outline->rowForItem(item(QStringLiteral("A2")));
    outline->selectRows({leaf});
    const QImage image = outline->viewport()->grab().toImage();
    // The middle of the row keeps the probes away from the rounded corners and the neighbouring
    // rows.
    const int y = outline->rectOfRow(leaf).center().y();
    const QColor background = outline->palette().color(QPalette::Base);
    EXPECT_EQ(image.pixelColor(24, y), background) << "a level-1 leaf's selection starts 32 points in";
    // The selection starts at 32, so 24 must still show the background and 40 must not.
    EXPECT_NE(image.pixelColor(40, y), background);
}

TEST_F(OutlineViewTest, DropTargetsAreProposedRetargetedAndAccepted)
{
    QMimeData data;
    data.setText(QStringLiteral("x"));
    // The platform delivers moves only to the widget that accepted the drag's entry.
    QDragEnterEvent enter(outline->rectOfRow(0).center(), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(outline->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Sends one move with the same data and tells whether the outline accepted it, which follows
    // the delegate's answer.
    auto moveTo = [&](const QPoint& point) {
        QDragMoveEvent move(point, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(outline->viewport(), &move);
        return move.isAccepted();
    };
    // The middle of a row means a drop on its item, and the child index is then -1.
    EXPECT_TRUE(moveTo(outline->rectOfRow(1).center()));
    ASSERT_TRUE(delegate.proposed);
    EXPECT_EQ(delegate.proposed->item, item(QStringLiteral("B")));
    EXPECT_EQ(delegate.proposed->childIndex, -1);
    // One pixel below the top edge of B means the gap before it. The target becomes the root, with
    // child index 1 because A is child 0.
    EXPECT_TRUE(moveTo(outline->rectOfRow(1).topLeft() + QPoint(20, 1)));
    EXPECT_FALSE(delegate.proposed->item.isValid());
    EXPECT_EQ(delegate.proposed->childIndex, 1);
    // An invalid item with index -1 stands for the outline as a whole. The delegate puts it in
    // place of A, and the outline must keep the replacement as its current target.
    delegate.retarget = TAVOOutlineDropTarget{QModelIndex(), -1};
    EXPECT_TRUE(moveTo(outline->rectOfRow(0).center()));
    ASSERT_TRUE(outline->currentDropTarget());
    EXPECT_FALSE(outline->currentDropTarget()->item.isValid());
    QDropEvent drop(outline->rectOfRow(0).center(), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(outline->viewport(), &drop);
    ASSERT_TRUE(delegate.accepted);
    EXPECT_EQ(delegate.accepted->childIndex, -1);
    delegate.refuse = true;
    // A refusal has two effects: the move is not accepted, and the target from the earlier move is
    // dropped so that it is not shown further.
    EXPECT_FALSE(moveTo(outline->rectOfRow(0).center()));
    EXPECT_FALSE(outline->currentDropTarget());
}

TEST_F(OutlineViewTest, ADropTargetEndsWhenTheRowsChange)
{
    QMimeData data;
    data.setText(QStringLiteral("x"));
    QDragEnterEvent enter(outline->rectOfRow(0).center(), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(outline->viewport(), &enter);
    QDragMoveEvent move(outline->rectOfRow(1).center(), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(outline->viewport(), &move);
    ASSERT_TRUE(outline->currentDropTarget());
    // B is the target being removed. Keeping the target would leave it with an index to a row that
    // is gone.
    model->removeRow(1);
    EXPECT_FALSE(outline->currentDropTarget());
}

TEST_F(OutlineViewTest, TheLeftmostColumnKeepsTheDisclosureImages)
{
    // moveSection takes visual positions, while the tree position is a logical column. Column 1 is
    // now leftmost and takes over the triangles; the second move swaps the two back.
    outline->header()->moveSection(1, 0);
    EXPECT_EQ(outline->treePosition(), 1);
    outline->header()->moveSection(0, 1);
    EXPECT_EQ(outline->treePosition(), 0);
}

TEST_F(OutlineViewTest, DragImagesShowRowsWithoutTheSelectionLook)
{
    outline->selectRows({0});
    const QPixmap image = outline->dragImageForRows({0});
    EXPECT_FALSE(image.isNull());
    // The preparation state lasts beyond the making of the image, so row 0 goes without its
    // highlight although it is still selected.
    EXPECT_TRUE(outline->inDragPrep());
    EXPECT_FALSE(outline->shouldHighlightCellsOfRow(0));
    outline->setMeasuringTableColumnDataWidths(true);
    EXPECT_TRUE(outline->shouldHighlightCellsOfRow(0)) << "measuring always takes the selected look";
}

TEST_F(OutlineViewTest, PretendingAllIsSelectedCopiesEveryRowAndKeepsTheRealSelection)
{
    outline->selectRows({1});
    outline->setPretendAllIsSelected(true);
    // The real selection holds row 1 alone. Pretending changes what the outline answers and
    // copies, and turning it off must bring back exactly that row.
    EXPECT_EQ(outline->selectedRows(), (QList<int>{0, 1}));
    EXPECT_EQ(outline->stringFromSelection(), QStringLiteral("A\t00:00:01\nB\t00:00:01"));
    outline->setPretendAllIsSelected(false);
    EXPECT_EQ(outline->selectedRows(), QList<int>{1});
}

// The disclosure triangle is drawn for the screen's pixel ratio: at 2 it has twice the pixels and edges
// of its own, not the 10-pixel triangle enlarged; its shape and colours are those of the row's state.
TEST(OutlineDisclosure, DrawnForThePixelRatio)
{
    for (const bool expanded : {false, true}) {
        for (const bool highlighted : {false, true}) {
            SCOPED_TRACE(std::string(expanded ? "expanded" : "collapsed") + (highlighted ? ", highlighted" : ""));
            const QImage single = TAVODisclosureImage(expanded, highlighted, 1.0);
            const QImage doubled = TAVODisclosureImage(expanded, highlighted, 2.0);
            EXPECT_EQ(single.size(), QSize(10, 10));
            EXPECT_EQ(doubled.size(), QSize(20, 20));
            // The image carries its pixel ratio: 20 pixels at ratio 2 take up 10 points, the same
            // space as the single one.
            EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(10, 10));
            // Both images need the same format for the comparison to be about their pixels.
            EXPECT_NE(doubled, single.scaled(20, 20).convertToFormat(doubled.format())) << "enlarged";
            // Pointing right, the triangle's left edge is solid and its tip on the middle row;
            // pointing down, its top edge is solid and its tip in the middle column.
            const QPoint solid = expanded ? QPoint(10, 5) : QPoint(5, 10);
            // This probe lies in the last column or row, 19 of 0 to 19, which the tip must leave
            // clear.
            const QPoint empty = expanded ? QPoint(10, 19) : QPoint(19, 10);
            EXPECT_EQ(qAlpha(doubled.pixel(solid)), 255);
            EXPECT_EQ(qAlpha(doubled.pixel(empty)), 0);
            // The probe is fully opaque, so its red value is the fill colour itself, with no
            // blending at an edge.
            EXPECT_EQ(QColor(doubled.pixel(solid)).red(), highlighted ? 255 : 110);
        }
    }
}
