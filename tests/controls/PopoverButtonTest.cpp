// The popover button (clicks released inside, Space and Down arrow show the popover; a release outside
// shows the indicator instead) and the decorative controls that accessibility does not see, made from a
// form and in code.
#include "controls/QKPopoverButton.h"
#include "controls/TAVOButtonNoAccessibility.h"
#include "ui_DecorativeControlsForm.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shares one active window, laid out by the form, whose popover button gets a label as its
// popover. Each test therefore starts with the popover set but not yet shown, and gets a fresh
// window and button of its own.
class PopoverButton : public testing::Test {
protected:
    void SetUp() override
    {
        ui.setupUi(&window);
        // The distance from the top of the screen leaves room for the 60 high popover, which is
        // expected above the button.
        window.move(200, 300);
        window.show();
        window.activateWindow();
        // Key and focus handling depend on the active window, so the tests wait for activation
        // instead of assuming that show() has finished the job.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button = ui.popoverButton;
        auto* content = new QLabel(QStringLiteral("Popover content"));
        content->resize(160, 60);
        button->setPopover(content);
    }
    void TearDown() override
    {
        // The popover is a window of its own, so it is hidden here explicitly and does not stay on
        // screen into the next test.
        if (button->popover())
            button->popover()->hide();
    }
    // False both when the button has no popover and when it has one that is hidden.
    bool shown() const { return button->popover() && button->popover()->isVisible(); }

    QWidget window;
    Ui::DecorativeControlsForm ui;
    QKPopoverButton* button = nullptr;
};

TEST_F(PopoverButton, AClickReleasedInsideShowsThePopoverAboveTheButton)
{
    // Press and release are sent separately, because the highlight and mouseIsDown() can be
    // observed only between the two.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->isDown()) << "highlighted from press to release";
    EXPECT_TRUE(button->mouseIsDown());
    EXPECT_FALSE(shown());
    // The release lies one pixel away from the press: what counts is that it is inside the button,
    // not that it is at the same point.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_FALSE(button->isDown());
    ASSERT_TRUE(shown());
    const QRect popover = button->popover()->geometry();
    const QPoint top = button->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is top + height - 1, the last row inside. A popover at y = 240 with height
    // 60 has bottom() 299, so 299 + 1 = 300 is the button's top edge when the two touch without
    // gap or overlap.
    EXPECT_EQ(popover.bottom() + 1, top.y()) << "attached to the edge above the button";
    // QRect::center() works in whole pixels, so an odd difference of widths can put the centres
    // one pixel apart.
    EXPECT_NEAR(popover.center().x(), button->mapToGlobal(button->rect().center()).x(), 1);
    EXPECT_TRUE(button->popover()->isWindow());
}

TEST_F(PopoverButton, AReleaseOutsideShowsTheIndicatorInstead)
{
    // Without an image to load, the comparison with the button's image below would prove nothing.
    ASSERT_FALSE(QKPopoverButton::popoverIndicatorImage().isNull());
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // Widget coordinates: (-20, -20) lies above and to the left of the button, which still
    // receives the event because it is sent to it directly.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(shown());
    EXPECT_EQ(button->image(), QKPopoverButton::popoverIndicatorImage());
    EXPECT_FALSE(button->isDown());
    // A release with no press before it is ignored.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(shown());
}

TEST_F(PopoverButton, ADisabledButtonIgnoresClicks)
{
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(shown());
    // Shows that the press itself was not taken, not merely that the release had no effect.
    EXPECT_FALSE(button->mouseIsDown());
}

TEST_F(PopoverButton, SpaceAndDownShowItOtherKeysGoToTheButton)
{
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Down);
    EXPECT_TRUE(shown());
    button->popover()->hide();
    // The popover may have taken the activation while it was open, so the window is activated and
    // the button focused again before each further key.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(shown());
    button->popover()->hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_A, Qt::Key_Return})
        QTest::keyClick(button, key);
    // One check after the three keys is enough, as the popover was hidden before the first of
    // them.
    EXPECT_FALSE(shown());
}

TEST(DecorativeControls, AccessibilityDoesNotSeeThemButSeesTheirNeighbours)
{
    QWidget window;
    Ui::DecorativeControlsForm ui;
    ui.setupUi(&window);
    // An unshown widget reports itself invisible anyway. Only in a shown window does the flag tell
    // the decorative controls from the plain button.
    window.show();
    QAccessibleInterface* decorative = QAccessible::queryAccessibleInterface(ui.decorativeButton);
    QAccessibleInterface* image = QAccessible::queryAccessibleInterface(ui.decorativeImage);
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(ui.plainButton);
    // The decorative controls still have an accessible interface; they are hidden through its
    // invisible state and, for the button, an empty name.
    ASSERT_TRUE(decorative && image && plain);
    EXPECT_TRUE(decorative->state().invisible);
    EXPECT_TRUE(image->state().invisible);
    EXPECT_TRUE(decorative->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(plain->state().invisible);
    EXPECT_EQ(plain->text(QAccessible::Name), QStringLiteral("Plain"));
    EXPECT_EQ(plain->role(), QAccessible::Button);

    // Made in code they are hidden as well.
    TAVOButtonNoAccessibility inCode;
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&inCode);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->state().invisible);
    // Asked of the classes, without an instance.
    EXPECT_TRUE(TAVOButtonNoAccessibility::accessibilityIsIgnored());
    EXPECT_TRUE(TAVOImageViewNoAccessibility::accessibilityIsIgnored());
}

} // namespace
