// View-tree searches and smooth scrolling of scroll areas.
#include "controls/TAVONSViewAdditions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace TAVONSViewAdditions;

// root holds A (holding A1, A2) and B.
struct Tree {
    // Qt keeps children in order of creation, so the order of these members decides the order the
    // searches see. The root owns all the others.
    QWidget root;
    QWidget* a = new QWidget(&root);
    QLabel* a1 = new QLabel(a);
    QLineEdit* a2 = new QLineEdit(a);
    QPushButton* b = new QPushButton(&root);
};

TEST(ViewAdditions, AllSubviewsAreDepthFirst)
{
    Tree t;
    EXPECT_EQ(allSubviews(&t.root), (QList<QWidget*>{t.a, t.a1, t.a2, t.b}));
    EXPECT_TRUE(allSubviews(t.a1).isEmpty());
}

TEST(ViewAdditions, SearchesStartBelowOrAboveTheViewItself)
{
    Tree t;
    EXPECT_EQ(superviewOfClass(t.a2, QWidget::staticMetaObject), t.a);
    // The view is itself a QLineEdit, but the search starts at its parent, so nothing matches.
    EXPECT_EQ(superviewOfClass(t.a2, QLineEdit::staticMetaObject), nullptr);
    EXPECT_EQ(subviewOfClass(&t.root, QLineEdit::staticMetaObject), t.a2);
    // A focusable subview comes before its descendants, a descendant of the first subview before a
    // later sibling.
    EXPECT_EQ(firstValidKeyView(&t.root), t.a2);
    t.a->setFocusPolicy(Qt::StrongFocus);
    EXPECT_EQ(firstValidKeyView(&t.root), t.a);
}

TEST(ViewAdditions, NextViewAtPointIsTheSiblingBehindElseTheSuperview)
{
    QWidget root;
    root.resize(200, 200);
    auto* back = new QWidget(&root);
    back->setGeometry(0, 0, 100, 100);
    auto* front = new QWidget(&root);
    front->setGeometry(50, 50, 100, 100);
    root.show();
    // The point is in root's coordinates and lies where both siblings overlap. Read in front's own
    // coordinates it would be (110, 110) in root, outside back.
    EXPECT_EQ(nextViewAtPoint(front, QPoint(60, 60)), back);
    EXPECT_EQ(nextViewAtPoint(front, QPoint(140, 140)), &root);
    // The front sibling also contains this point, but it lies above back, so only the superview is
    // left.
    EXPECT_EQ(nextViewAtPoint(back, QPoint(60, 60)), &root);
    EXPECT_EQ(nextViewAtPoint(&root, QPoint()), nullptr);
}

class SmoothScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Content of 2000 in an area of 200 leaves room to scroll to 700 and 900 without being cut
        // off at the end of the range.
        content->setFixedSize(2000, 2000);
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    QPoint origin() const { return {area.horizontalScrollBar()->value(), area.verticalScrollBar()->value()}; }
    QScrollArea area;
    QWidget* content = new QWidget;
};

TEST_F(SmoothScrollTest, ReachesItsTargetFromAnyViewInside)
{
    // A new child sits at (0, 0) of the content, so its point (100, 700) is also the expected
    // scroll origin.
    auto* inner = new QWidget(content);
    smoothScrollPoint(inner, QPoint(100, 700));
    EXPECT_TRUE(QKNSClipViewAdditions::isSmoothScrolling(&area));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QKNSClipViewAdditions::isSmoothScrolling(&area); }, 5000));
    EXPECT_EQ(origin(), QPoint(100, 700));
}

TEST_F(SmoothScrollTest, UserInputPutsTheAreaAtTheTargetAtOnce)
{
    QKNSClipViewAdditions::smoothScrollToPoint(&area, QPoint(0, 900));
    // Shift scrolls nothing by itself, and no wait follows, so only the interrupted animation can
    // have moved the area to 900.
    QTest::keyClick(&area, Qt::Key_Shift);
    EXPECT_EQ(origin(), QPoint(0, 900));
    EXPECT_FALSE(QKNSClipViewAdditions::isSmoothScrolling(&area));
}

} // namespace
