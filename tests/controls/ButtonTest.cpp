// The application's button: dimmed at 70 % in a background window, a darkened pressed image, key
// equivalents that a delegate may stop, moving behind or before its siblings with its state, and the
// cell's full-intensity drawing.
#include "controls/TAVOButton.h"
#include "controls/TAVONSViewAdditions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives the same answer to every question and records each combination it is asked about, so a
// test can tell a key that was refused from one that never reached the delegate.
class Delegate : public TAVOButtonDelegate {
public:
    bool buttonShouldPerformKeyEquivalent(TAVOButton*, QKeyEvent* event) override
    {
        asked.append(event->keyCombination());
        return answer;
    }
    bool answer = true;
    QList<QKeyCombination> asked;
};

// Two windows side by side; the button lives in the first.
struct Windows {
    // The button is a child of the first window, which deletes it; the struct's pointer only
    // refers to it. Both windows are shown at once, so activating one puts the other in the
    // background.
    Windows()
    {
        first.resize(200, 100);
        second.resize(200, 100);
        button = new TAVOButton(QStringLiteral("Press"), &first);
        button->setGeometry(10, 10, 120, 40);
        first.show();
        second.show();
    }
    // Waits until the window system reports the window as active, because activation can arrive
    // after the call returns and a face drawn too early would still show the previous state.
    void activate(QWidget& window)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The button's face alone, on transparency.
    QImage face() const
    {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out DrawWindowBackground, which is among render's
        // default flags. An opaque background behind the button would lift the alpha to 255 and
        // hide any dimming.
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QWidget first, second;
    TAVOButton* button = nullptr;
};

// The largest alpha of the face: its most opaque pixel.
int maxAlpha(const QImage& image)
{
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

TEST(Button, DimsToSeventyPercentOnlyWhileItsWindowIsInTheBackground)
{
    Windows w;
    w.activate(w.first);
    EXPECT_FALSE(w.button->drawsDimmed());
    // Taken while the window is active, as the reference for the later comparisons. The lower
    // bound of 200 rules out an empty face, for which 0 would equal 70 % of 0.
    const int full = maxAlpha(w.face());
    ASSERT_GT(full, 200);

    w.activate(w.second);
    EXPECT_TRUE(w.button->drawsDimmed());
    // An opaque face of 255 at 70 % gives 178.5; the tolerance of 3 takes up rounding and
    // blending.
    EXPECT_NEAR(maxAlpha(w.face()), full * TAVOButton::kBackgroundOpacity, 3);

    // Disabled: drawn greyed by the style, never dimmed by the button; and dimming can be turned off.
    w.button->setEnabled(false);
    EXPECT_FALSE(w.button->drawsDimmed());
    // Enabled again before the switch is tried, so that the next false can come only from the
    // switch. The second window stays active throughout, so the button would otherwise be dimmed.
    w.button->setEnabled(true);
    w.button->setDimsInBackground(false);
    EXPECT_FALSE(w.button->drawsDimmed());
    EXPECT_EQ(maxAlpha(w.face()), full);

    // A button outside any window has no key state to follow.
    TAVOButton alone(QStringLiteral("Alone"));
    EXPECT_FALSE(alone.drawsDimmed());
}

TEST(Button, ThePressedImageIsTheImageDarkenedWhereItIsOpaque)
{
    // Column 0 is red, column 1 a mixed colour, and columns 2 and 3 stay transparent.
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < 2; ++y) {
        image.setPixelColor(0, y, QColor(255, 0, 0));
        image.setPixelColor(1, y, QColor(100, 200, 50));
    }
    TAVOButton button;
    button.setImage(image);
    const QImage pressed = button.alternateImage();
    ASSERT_FALSE(pressed.isNull());
    // Each colour channel falls to 80 %: 255 becomes 204, and below it 100, 200, 50 become 80,
    // 160, 40.
    EXPECT_EQ(pressed.pixelColor(0, 0), QColor(204, 0, 0));
    EXPECT_EQ(pressed.pixelColor(1, 1), QColor(80, 160, 40));
    EXPECT_EQ(qAlpha(pressed.pixel(3, 0)), 0) << "transparent pixels stay transparent";
    // The pressed image is derived from the image, so taking the image away must take the pressed
    // one with it.
    button.setImage(QImage());
    EXPECT_TRUE(button.alternateImage().isNull());
}

TEST(Button, AnImageOnlyButtonFromAFormGetsAPressedImage)
{
    QPixmap picture(8, 8);
    picture.fill(Qt::blue);
    QWidget window;
    auto* imageOnly = new TAVOButton(&window);
    imageOnly->setIcon(QIcon(picture));
    imageOnly->setIconSize(QSize(8, 8));
    // The same icon with a title beside it is the counter-case: it gets no pressed image.
    auto* titled = new TAVOButton(QStringLiteral("Title"), &window);
    titled->setIcon(QIcon(picture));
    window.show(); // polishes both, as a form's buttons are
    ASSERT_FALSE(imageOnly->alternateImage().isNull());
    EXPECT_EQ(imageOnly->alternateImage().pixelColor(4, 4), QColor(0, 0, 204));
    EXPECT_TRUE(titled->alternateImage().isNull());
}

TEST(Button, TheDelegateMayStopTheKeyEquivalent)
{
    Windows w;
    w.activate(w.first);
    Delegate delegate;
    w.button->setDelegate(&delegate);
    w.button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QSignalSpy clicked(w.button, &QAbstractButton::clicked);

    // One question and no click shows that the key, though sent to the window, reached the button
    // and was stopped there.
    delegate.answer = false;
    QTest::keyClick(&w.first, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 0);
    ASSERT_EQ(delegate.asked.size(), 1);
    EXPECT_EQ(delegate.asked.first(), QKeyCombination(Qt::ControlModifier, Qt::Key_K));

    delegate.answer = true;
    QTest::keyClick(&w.first, Qt::Key_K, Qt::ControlModifier);
    // Waits for up to two seconds, since the click may be delivered after keyClick has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));

    // A key release never performs; another key is not the equivalent.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(w.button->performKeyEquivalent(&release));
    QKeyEvent other(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier);
    EXPECT_FALSE(w.button->performKeyEquivalent(&other));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    // Called directly, the method reports by its return value whether the key was taken. The
    // delegate still answers true here, so only the event's type and key made the two calls above
    // fail.
    EXPECT_TRUE(w.button->performKeyEquivalent(&press));
    delegate.answer = false;
    EXPECT_FALSE(w.button->performKeyEquivalent(&press));
    // Without a delegate the button alone decides.
    w.button->setDelegate(nullptr);
    EXPECT_TRUE(w.button->performKeyEquivalent(&press));
}

TEST(Button, MovesBehindItsSiblingsWhenOnAndInFrontWhenOff)
{
    // The field and the button overlap in the left 100 pixels, so their stacking order decides
    // which one is in reach there. The other field lies below, clear of both.
    QWidget window;
    window.resize(200, 100);
    auto* field = new QLineEdit(&window);
    field->setGeometry(0, 0, 200, 40);
    auto* button = new TAVOButton(QStringLiteral("Toggle"), &window);
    button->setGeometry(0, 0, 100, 40);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 50, 200, 40);
    button->setCheckable(true);
    button->setMovesToBackWhenOn(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    using TAVONSViewAdditions::subviews;

    button->setChecked(true);
    // The list runs from back to front: the first entry is the hindmost widget, the last the
    // frontmost.
    EXPECT_EQ(subviews(&window).first(), button);
    button->setChecked(false);
    EXPECT_EQ(subviews(&window).last(), button);

    // A click that turns it on hands the focus to the field it covered.
    other->setFocus();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(subviews(&window).first(), button);
    EXPECT_TRUE(field->hasFocus());

    // Without the switch nothing moves.
    button->setMovesToBackWhenOn(false);
    // The button is on and at the back now. Turning it off would bring it to the front if the
    // switch were still set, so an unchanged order proves the switch is obeyed.
    const QList<QWidget*> before = subviews(&window);
    button->setChecked(false);
    EXPECT_EQ(subviews(&window), before);
}

TEST(Button, FullIntensityDrawsTheBorderWhateverTheMouse)
{
    TAVOButtonCell cell;
    EXPECT_TRUE(cell.drawsFullIntensityWhenShowsBorderOnlyWhileMouseInside());
    EXPECT_TRUE(cell.drawsBorder(false));
    cell.setShowsBorderOnlyWhileMouseInside(true);
    EXPECT_TRUE(cell.drawsBorder(false));
    EXPECT_TRUE(cell.showsBorderOnlyWhileMouseInside()) << "drawing leaves the setting as it was";
    cell.setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside(false);
    // Only with the border limited to the mouse and full intensity off does the argument, whether
    // the mouse is inside, decide the result.
    EXPECT_FALSE(cell.drawsBorder(false));
    EXPECT_TRUE(cell.drawsBorder(true));

    // A flat face draws less than a bordered one.
    QWidget window;
    auto* button = new TAVOButton(QStringLiteral("Flat"), &window);
    button->resize(100, 30);
    window.show();
    // Counts the pixels with any alpha at all, so a missing border shows as a smaller number
    // whatever its colour.
    auto opaquePixels = [button] {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    };
    // Limiting the border to the mouse changes nothing while full intensity is on; the count drops
    // only once that is off too.
    const int bordered = opaquePixels();
    button->setShowsBorderOnlyWhileMouseInside(true);
    EXPECT_EQ(opaquePixels(), bordered);
    button->setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside(false);
    EXPECT_LT(opaquePixels(), bordered);
}

} // namespace
