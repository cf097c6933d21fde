// The engraved-text pop-up button: its size follows its title from the anchored edge, and its face
// follows the pointer, a press, the keyboard focus and the window's key state; disabled, it hands clicks
// to the view beneath it and never takes the focus.
#include "controls/TAVOChiseledTextField.h"
#include "controls/TAVOChiseledTextPopUpButton.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Drawing = TAVOChiseledTextPopUpButton::Drawing;

class ChiseledPopUp : public testing::Test {
protected:
    void SetUp() override
    {
        // The pointer starts away from every window, so that no hover arrives unasked.
        QCursor::setPos(5000, 5000);
        window.resize(400, 120);
        other.resize(200, 80);
        beneath = new QPushButton(QStringLiteral("Beneath"), &window);
        beneath->setGeometry(0, 0, 400, 40);
        button = new TAVOChiseledTextPopUpButton(&window);
        button->move(300, 5);
        for (const char* title : {"Chapter One", "A Much Longer Chapter Title"})
            button->addItemWithTitleAndTag(QString::fromLatin1(title), button->numberOfItems());
        button->selectItemAtIndex(0);
        after = new QLineEdit(&window);
        after->setGeometry(0, 60, 400, 30);
        window.show();
        other.show();
        activate(window);
    }
    static void activate(QWidget& w)
    {
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    QImage face() const
    {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // A point inside the pill but left of the title.
    int pillAlpha() const { return qAlpha(face().pixel(3, button->height() / 2)); }

    QWidget window, other;
    QPushButton* beneath = nullptr;
    QLineEdit* after = nullptr;
    TAVOChiseledTextPopUpButton* button = nullptr;
};

TEST_F(ChiseledPopUp, TheTitleSetsTheWidthFromTheAnchoredEdge)
{
    const double arrow = TAVOChiseledTextPopUpButton::arrowImage().deviceIndependentSize().width();
    ASSERT_GT(arrow, 0);
    const QRect before = button->geometry();
    auto expectedWidth = [&] { return int(std::lround(button->titleField()->width() + button->height() + arrow - 4)); };
    EXPECT_EQ(button->width(), expectedWidth());
    EXPECT_EQ(button->title(), QStringLiteral("Chapter One"));

    // Choosing an item sets the title through the button, which grows to the left.
    button->selectItemAtIndex(1);
    EXPECT_EQ(button->title(), QStringLiteral("A Much Longer Chapter Title"));
    EXPECT_GT(button->width(), before.width());
    EXPECT_EQ(button->width(), expectedWidth());
    EXPECT_EQ(button->geometry().right(), before.right());
    EXPECT_EQ(button->height(), before.height());
    EXPECT_EQ(button->calculatedFrame(), QRectF(0, 0, button->width(), button->height()));
    EXPECT_EQ(button->sizeHint(), button->size());

    // Without the anchor bit the left edge stays.
    button->setFrameAnchorMask(0);
    const int left = button->x();
    button->setTitle(QStringLiteral("Short"));
    EXPECT_EQ(button->x(), left);
    EXPECT_EQ(button->width(), expectedWidth());

    // Sized to the title's height: its height plus 6.
    button->setSizeHeightToFit(true);
    button->setTitle(QStringLiteral("Short"));
    EXPECT_EQ(button->height(), button->titleField()->height() + 6);

    // A larger font lays the title out again.
    const int narrow = button->width();
    QFont big = button->titleField()->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    button->setFont(big);
    EXPECT_GT(button->width(), narrow);
}

TEST_F(ChiseledPopUp, TheFaceFollowsThePointerThePressAndTheFocus)
{
    EXPECT_EQ(button->currentDrawing(), Drawing::Idle);
    const int idle = pillAlpha();
    EXPECT_EQ(idle, 0) << "no pill while idle";

    QTest::mouseMove(button, QPoint(5, 5));
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->mouseIsOver());
    EXPECT_EQ(button->currentDrawing(), Drawing::MouseOver);
    EXPECT_GT(pillAlpha(), 100);

    // While the menu is open: the pressed face, with its one log line.
    LogCapture log;
    Drawing whileOpen = Drawing::Idle;
    int pressedAlpha = 0;
    qsizetype linesOfOneDrawing = -1;
    QTimer::singleShot(0, [&] {
        whileOpen = button->currentDrawing();
        log.clear();
        pressedAlpha = pillAlpha();
        linesOfOneDrawing = log.messages().filter(QStringLiteral("currentShadowColor:  ")).size();
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menu->close();
    });
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(whileOpen, Drawing::MouseDown);
    EXPECT_GT(pressedAlpha, 100);
    EXPECT_FALSE(button->mouseIsDown());
    EXPECT_EQ(linesOfOneDrawing, 1);

    // Away with the pointer and the focus: idle again.
    QCursor::setPos(5000, 5000);
    activate(window);
    after->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(button->isFirstResponder());
    QEvent leave(QEvent::HoverLeave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->mouseIsOver());
    EXPECT_EQ(button->currentDrawing(), Drawing::Idle);

    // The keyboard focus looks like the pointer being over it, though the pointer is elsewhere.
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->isFirstResponder());
    EXPECT_FALSE(button->mouseIsOver());
    EXPECT_EQ(button->currentDrawing(), Drawing::MouseOver);
    EXPECT_GT(pillAlpha(), 100);
}

TEST_F(ChiseledPopUp, InABackgroundWindowItIsAlwaysIdleInTheInactiveColours)
{
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(button, &enter);
    button->setFocus();
    activate(other);
    EXPECT_FALSE(button->isActive());
    EXPECT_EQ(button->currentDrawing(), Drawing::Idle);
    (void)face();
    EXPECT_EQ(button->titleField()->currentTextColor(), TAVOChiseledTextPopUpButton::inactiveColor());
    activate(window);
    EXPECT_TRUE(button->isActive());
    (void)face();
    EXPECT_NE(button->currentDrawing(), Drawing::Idle);
}

TEST_F(ChiseledPopUp, DisabledItPassesClicksBeneathAndNeverTakesTheFocus)
{
    button->setEnabled(false);
    EXPECT_TRUE(button->QWidget::isEnabled()) << "the widget itself stays live";
    EXPECT_FALSE(button->isButtonEnabled());
    QSignalSpy pressed(beneath, &QAbstractButton::pressed);
    bool menuOpened = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuOpened = true;
            menu->close();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(pressed.count(), 1) << "the button beneath took the click";

    // Tab passes it by, and focus given to it anyway does not stay.
    beneath->setFocus(Qt::TabFocusReason);
    QTest::keyClick(beneath, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    button->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(button->hasFocus());
    EXPECT_FALSE(button->isFirstResponder());
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_FALSE(button->mouseIsOver());

    // Disabled as a widget (as a form does it): the same.
    button->setEnabled(true);
    button->QWidget::setEnabled(false);
    EXPECT_TRUE(button->QWidget::isEnabled());
    EXPECT_FALSE(button->isButtonEnabled());
}

TEST_F(ChiseledPopUp, ThePillColoursFallBackToTheirDefaults)
{
    const QColor body = TAVOChiseledTextPopUpButton::bodyColor();
    ASSERT_TRUE(body.isValid());
    TAVOChiseledTextPopUpButton::setBodyColor(Qt::red);
    EXPECT_EQ(TAVOChiseledTextPopUpButton::bodyColor(), QColor(Qt::red));
    TAVOChiseledTextPopUpButton::setBodyColor(QColor());
    EXPECT_EQ(TAVOChiseledTextPopUpButton::bodyColor(), body);
    EXPECT_EQ(TAVOChiseledTextPopUpButton::highlightColor(), QColor(Qt::white));
    EXPECT_EQ(TAVOChiseledTextPopUpButton::activeColor(), TAVOChiseledTextField::activeColorOfClass());
    for (const QColor& c : {TAVOChiseledTextPopUpButton::strokeColor(), TAVOChiseledTextPopUpButton::interactiveBodyColor(),
                            TAVOChiseledTextPopUpButton::interactiveStrokeColor()})
        EXPECT_TRUE(c.isValid());
}

} // namespace
