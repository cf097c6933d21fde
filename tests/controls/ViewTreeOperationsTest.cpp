// View-tree operations: the parent chain by class, subviews by tag, action or class at a point, taking
// every subview out, and the hierarchy written to the log.
#include "controls/TAVONSViewAdditions.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace TAVONSViewAdditions;

// root (QWidget) > frame (QFrame) > inner (QWidget) > label (QLabel)
struct Chain {
    // Members are initialised in declaration order, so each widget finds its parent already built.
    // The root's destructor deletes the other three.
    QWidget root;
    QFrame* frame = new QFrame(&root);
    QWidget* inner = new QWidget(frame);
    QLabel* label = new QLabel(inner);
    // Any string but the first three gives the label, so a name in the table must be spelt exactly
    // to mean another view.
    QWidget* view(const std::string& name)
    {
        if (name == "root")
            return &root;
        if (name == "frame")
            return frame;
        if (name == "inner")
            return inner;
        return label;
    }
};

// One row: search from `start` for `cls` and expect `expected`. Views are given by name because
// the widgets exist only once the test body has built its Chain.
struct ResponderCase {
    const char* name;
    const char* start;
    const QMetaObject* cls;
    // True matches the class itself only; false also accepts classes derived from it.
    bool exactly;
    const char* expected; // nullptr: none
};

class NextResponder : public ::testing::TestWithParam<ResponderCase> {
};

TEST_P(NextResponder, FollowsTheParentChainAfterTheView)
{
    const ResponderCase& c = GetParam();
    Chain chain;
    QWidget* start = chain.view(c.start);
    QObject* found = c.exactly ? nextResponderOfClass(start, *c.cls) : nextResponderOfKindOfClass(start, *c.cls);
    EXPECT_EQ(found, c.expected ? chain.view(c.expected) : nullptr);
}

// The lambda names each instance after its row, so row names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextResponder,
    ::testing::Values(ResponderCase{"ExactWidgetSkipsTheFrame", "label", &QWidget::staticMetaObject, true, "inner"},
                      ResponderCase{"ExactWidgetAboveTheFrame", "frame", &QWidget::staticMetaObject, true, "root"},
                      ResponderCase{"ExactFrame", "label", &QFrame::staticMetaObject, true, "frame"},
                      // A frame is a kind of widget: only the search by kind stops at it.
                      ResponderCase{"ExactWidgetPassesAFrameParent", "inner", &QWidget::staticMetaObject, true, "root"},
                      ResponderCase{"KindOfWidgetStopsAtAFrameParent", "inner", &QWidget::staticMetaObject, false, "frame"},
                      ResponderCase{"KindOfWidgetIsTheParent", "label", &QWidget::staticMetaObject, false, "inner"},
                      // A label is a kind of frame, but the view itself is never asked.
                      ResponderCase{"TheViewItselfIsNotAsked", "label", &QLabel::staticMetaObject, false, nullptr},
                      ResponderCase{"KindOfFrame", "inner", &QFrame::staticMetaObject, false, "frame"},
                      ResponderCase{"NoneAboveTheTop", "root", &QWidget::staticMetaObject, false, nullptr},
                      ResponderCase{"NoSuchClass", "label", &QPushButton::staticMetaObject, false, nullptr}),
    [](const ::testing::TestParamInfo<ResponderCase>& testCase) { return std::string(testCase.param.name); });

TEST(ViewsWithTag, AreTheDirectSubviewsWithThatTagInOrder)
{
    QWidget root;
    // A null parent means the root. An invalid variant leaves the property unset, which is not the
    // same as a tag of 0.
    auto tagged = [&root](QWidget* parent, const QVariant& tag) {
        auto* w = new QWidget(parent ? parent : &root);
        if (tag.isValid())
            w->setProperty("tag", tag);
        return w;
    };
    QWidget* one = tagged(nullptr, 1);
    // Stored as a 64-bit integer but looked up as 2, so the match has to go by the number and not
    // by the stored type.
    QWidget* two = tagged(nullptr, qint64(2));
    QWidget* untagged = tagged(nullptr, QVariant());
    // Converting this text to a number fails and yields 0, so a lookup that ignored the failure
    // would list this widget under tag 0.
    QWidget* text = tagged(nullptr, QStringLiteral("one"));
    // Three siblings lie between the two widgets tagged 1. Qt keeps children in creation order, so
    // the result must be the first one, then this one.
    QWidget* oneAgain = tagged(nullptr, 1);
    tagged(one, 1); // a grandchild does not count
    Q_UNUSED(untagged);
    Q_UNUSED(text);
    EXPECT_EQ(viewsWithTag(&root, 1), (QList<QWidget*>{one, oneAgain}));
    EXPECT_EQ(viewsWithTag(&root, 2), (QList<QWidget*>{two}));
    // A widget without a tag, or with one that is no number, has no tag 0.
    EXPECT_TRUE(viewsWithTag(&root, 0).isEmpty());
    EXPECT_TRUE(viewsWithTag(nullptr, 1).isEmpty());
}

TEST(ViewWithAction, FindsDirectSubviewsBeforeDeeperOnes)
{
    QWidget root;
    QAction first, second, third, unused;
    auto* a = new QWidget(&root);
    // This button is two levels below the root, inside its first child.
    auto* nested = new QToolButton(a);
    // setDefaultAction() also adds the action to the button's own list, while the second action is
    // only in the list and is not the default.
    nested->setDefaultAction(&first);
    nested->addAction(&second);
    auto* b = new QToolButton(&root);
    b->setDefaultAction(&second);
    auto* c = new QWidget(&root);
    c->addAction(&third);
    EXPECT_EQ(viewWithAction(&root, &first), nested);
    // The second action is on the nested button and on b. A depth-first walk would enter the first
    // child and answer the nested one; the direct subview has to win although it was created
    // later.
    EXPECT_EQ(viewWithAction(&root, &second), b);
    EXPECT_EQ(viewWithAction(&root, &third), c);
    EXPECT_EQ(viewWithAction(&root, &unused), nullptr);
    EXPECT_EQ(viewWithAction(&root, nullptr), nullptr);
}

TEST(NextViewOfClass, OnlySiblingsOfTheClassCountAndNoneIsNotTheSuperview)
{
    QWidget root;
    root.resize(200, 200);
    // Later siblings are stacked above earlier ones, so from bottom to top the order is label,
    // button, plain widget.
    auto* back = new QLabel(&root);
    back->setGeometry(0, 0, 100, 100);
    auto* middle = new QPushButton(&root);
    middle->setGeometry(0, 0, 100, 100);
    auto* front = new QWidget(&root);
    front->setGeometry(50, 50, 100, 100);
    // Children of a window that was never shown answer false to isVisible(), so the window is
    // shown before visibility can tell one subview from another.
    root.show();
    // The point is in the superview's coordinates: (60, 60) lies in all three subviews. Read as
    // the front view's own coordinates it would be (110, 110) in the root, outside the label.
    EXPECT_EQ(nextViewOfClass(front, QLabel::staticMetaObject, QPoint(60, 60)), back);
    EXPECT_EQ(nextViewOfClass(front, QPushButton::staticMetaObject, QPoint(60, 60)), middle);
    // A push button is a kind of widget, so subclasses count, and the nearest match below the
    // front view is taken before the label under it.
    EXPECT_EQ(nextViewOfClass(front, QWidget::staticMetaObject, QPoint(60, 60)), middle);
    // The front view covers 50 to 149 each way and holds this point, but the other two end at 99.
    EXPECT_EQ(nextViewOfClass(front, QLabel::staticMetaObject, QPoint(140, 140)), nullptr);
    // The search only goes down the stack: the two views above the lowest one also hold the point
    // and are not answered.
    EXPECT_EQ(nextViewOfClass(back, QWidget::staticMetaObject, QPoint(60, 60)), nullptr);
    // Once hidden, the label no longer counts, though its geometry still holds the point.
    back->hide();
    EXPECT_EQ(nextViewOfClass(front, QLabel::staticMetaObject, QPoint(60, 60)), nullptr);
    // The root has no superview and so no siblings to look through.
    EXPECT_EQ(nextViewOfClass(&root, QWidget::staticMetaObject, QPoint()), nullptr);
}

TEST(SizeToFit, AViewTakesItsSubviewsBoundingBoxAndTheyStayWhereTheyWere)
{
    QWidget root;
    root.resize(400, 300);
    auto* view = new QWidget(&root);
    view->setGeometry(5, 7, 300, 200);
    auto* a = new QWidget(view);
    a->setGeometry(10, 20, 30, 40);
    auto* b = new QWidget(view);
    b->setGeometry(50, 30, 20, 50);
    // Taken before the fit, since both the view and its subviews get new coordinates from it.
    const QPoint aInRoot = a->mapTo(&root, QPoint(0, 0));
    const QPoint bInRoot = b->mapTo(&root, QPoint(0, 0));

    sizeToFit(view);
    // The subviews span x 10 to 70 and y 20 to 80, a box of 60 by 60 at (10, 20). The view's
    // origin moves by that corner, from (5, 7) to (15, 27), and each subview moves back by it: b
    // goes from (50, 30) to (40, 10).
    EXPECT_EQ(view->geometry(), QRect(15, 27, 60, 60));
    EXPECT_EQ(a->geometry(), QRect(0, 0, 30, 40));
    EXPECT_EQ(b->geometry(), QRect(40, 10, 20, 50));
    EXPECT_EQ(a->mapTo(&root, QPoint(0, 0)), aInRoot);
    EXPECT_EQ(b->mapTo(&root, QPoint(0, 0)), bInRoot);
    EXPECT_EQ(frameOfSubviews(view), QRect(QPoint(0, 0), view->size()));

    // Once fitted, fitting again changes nothing.
    sizeToFit(view);
    // The box now starts at (0, 0) and has the view's size, so the second shift is zero.
    EXPECT_EQ(view->geometry(), QRect(15, 27, 60, 60));
}

TEST(SizeToFit, AViewWithoutSubviewsKeepsItsFrameAndAControlSizesItself)
{
    QWidget root;
    auto* empty = new QWidget(&root);
    empty->setGeometry(3, 4, 50, 60);
    // With no subviews there is no box to take, and the view must not collapse to an empty
    // rectangle.
    sizeToFit(empty);
    EXPECT_EQ(empty->geometry(), QRect(3, 4, 50, 60));

    auto* button = new QPushButton(QStringLiteral("A longer title"), &root);
    button->setGeometry(0, 0, 5, 5);
    auto* inside = new QWidget(button);
    // Fitted like a plain view, the button would shrink to this 2 by 2 child and move it to (0,
    // 0). It takes its size hint instead and leaves the child alone.
    inside->setGeometry(1, 1, 2, 2);
    sizeToFit(button);
    EXPECT_EQ(button->size(), button->sizeHint());
    EXPECT_EQ(inside->geometry(), QRect(1, 1, 2, 2));

    sizeToFit(nullptr);
}

// deleteLater() only posts an event, and it is sent here explicitly because a test body runs
// outside an event loop. The null receiver covers every object with a deletion pending in this
// thread.
void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(RemoveAllSubviews, TakesThemOutAtOnceAndDeletesThemLater)
{
    QWidget root;
    // A QPointer turns null when its object is destroyed, which lets the test tell a view taken
    // out of the tree from one already deleted.
    QPointer<QWidget> a = new QWidget(&root);
    QPointer<QWidget> deeper = new QLabel(a);
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("Clear"), &root);
    // Pressed, the button takes itself out with the rest.
    QObject::connect(button, &QPushButton::clicked, &root, [&root] { removeAllSubviews(&root); });
    root.resize(200, 100);
    button->setGeometry(0, 0, 100, 30);
    root.show();
    // The removal runs inside the button's own click handler. Deleting the button there would
    // destroy it while its code is still on the stack, hence the later deletion.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(subviews(&root).isEmpty());
    EXPECT_TRUE(allSubviews(&root).isEmpty());
    deleteDeferred();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(deeper.isNull());
    EXPECT_TRUE(button.isNull());
    // An already empty view and a null one are both accepted.
    removeAllSubviews(&root);
    removeAllSubviews(nullptr);
}

struct HierarchyFixture {
    QWidget root;
    QFrame* frame = new QFrame(&root);
    QLabel* label = new QLabel(frame);
    // Created after the frame, so it is logged after the frame and the frame's label.
    QPushButton* button = new QPushButton(&root);
    HierarchyFixture()
    {
        root.setGeometry(0, 0, 300, 200);
        frame->setGeometry(1, 2, 30, 40);
        label->setGeometry(3, 4, 5, 6);
        button->setGeometry(10, 60, 80, 24);
        // The frame is the only view here with a layout, and the only one logged with
        // "Autoresizes? YES". The label is not added to the layout, so it keeps the geometry set
        // above. The layout is a child object but no widget and gets no line of its own.
        new QVBoxLayout(frame);
    }
};

TEST(DebugHierarchy, LogsEveryDescendantIndentedByLevel)
{
    HierarchyFixture f;
    LogCapture log;
    debugHierarchy(&f.root);
    // The walk goes depth first and leaves out the view it starts from, so the root's children
    // stand at no indent. Joining the lines makes their number and order part of the comparison.
    EXPECT_EQ(log.messages().join(u'\n').toStdString(), (QStringList{
                                  QStringLiteral("QFrame ({{1, 2}, {30, 40}}) (Layer? NO)"),
                                  QStringLiteral("  QLabel ({{3, 4}, {5, 6}}) (Layer? NO)"),
                                  QStringLiteral("QPushButton ({{10, 60}, {80, 24}}) (Layer? NO)"),
                              }).join(u'\n').toStdString());
    log.clear();
    // The prefix comes before the indent, so nested lines still begin with it.
    debugHierarchyWithPrefix(&f.root, QStringLiteral("> "));
    EXPECT_EQ(log.messages().join(u'\n').toStdString(), (QStringList{
                                  QStringLiteral("> QFrame ({{1, 2}, {30, 40}}) (Layer? NO)"),
                                  QStringLiteral(">   QLabel ({{3, 4}, {5, 6}}) (Layer? NO)"),
                                  QStringLiteral("> QPushButton ({{10, 60}, {80, 24}}) (Layer? NO)"),
                              }).join(u'\n').toStdString());
    log.clear();
    // A view without subviews logs nothing, not even itself.
    debugHierarchy(f.label);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(DebugHierarchy, UpwardLogsTheViewAndEachAncestor)
{
    HierarchyFixture f;
    LogCapture log;
    // Unlike the downward log, this one includes the starting view, and the indent grows towards
    // the root: two spaces for each step up.
    debugHierarchyUpward(f.label);
    EXPECT_EQ(log.messages().join(u'\n').toStdString(), (QStringList{
                                  QStringLiteral("QLabel ({{3, 4}, {5, 6}}) (Layer? NO) (Autoresizes?  NO)"),
                                  QStringLiteral("  QFrame ({{1, 2}, {30, 40}}) (Layer? NO) (Autoresizes?  YES)"),
                                  QStringLiteral("    QWidget ({{0, 0}, {300, 200}}) (Layer? NO) (Autoresizes?  NO)"),
                              }).join(u'\n').toStdString());
}

} // namespace
