// Engraved labels: their colours follow the window's key state, links keep their colour, value changes
// are recoloured once before drawing, and the text view never scrolls away from its start.
#include "controls/TAVOChiseledTextField.h"
#include "controls/TAVOChiseledTextView.h"
#include "platform/core/NotificationCenter.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Apart from its own meta-object it is a plain QWidget, so the class name Qt reports at run time
// is what sets it apart. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class ChiseledPopoverWindowForTest : public QWidget {
    Q_OBJECT
};

// Reads the colour of the character at a zero-based position, which must exist in the text. A
// character without a foreground reads as black, the colour of an empty brush.
QColor foregroundAt(const QTextDocument& text, int position)
{
    // QTextCursor only takes a non-const document; the cast is harmless because the cursor only
    // reads.
    QTextCursor cursor(const_cast<QTextDocument*>(&text));
    // charFormat() describes the character before the cursor, so character 0 is read with the
    // cursor at 1.
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

// Works like foregroundAt, but a character without the shadow property gives an invalid QColor,
// which is how the tests recognise "no shadow".
QColor shadowAt(const QTextDocument& text, int position)
{
    QTextCursor cursor(const_cast<QTextDocument*>(&text));
    cursor.setPosition(position + 1);
    return cursor.charFormat().property(TAVOChiseledText::ShadowColorProperty).value<QColor>();
}

// Two shown windows, the first with a field and a text view; the second takes the key state away.
struct TwoWindows {
    // Must be declared before the labels: their initialisers take its address as parent, and it
    // then owns and deletes them.
    QWidget first;
    QWidget second;
    TAVOChiseledTextField* field = new TAVOChiseledTextField(QStringLiteral("Audio"), &first);
    TAVOChiseledTextView* view = new TAVOChiseledTextView(&first);
    TwoWindows()
    {
        first.resize(200, 100);
        second.resize(100, 100);
        field->setGeometry(10, 10, 150, 20);
        view->setGeometry(10, 40, 150, 40);
        view->setStringValue(QStringLiteral("Message"));
        first.show();
        second.show();
    }
};

} // namespace

TEST(ChiseledText, LabelsFollowTheKeyStateOfTheirWindow)
{
    TwoWindows w;
    QApplication::setActiveWindow(&w.first);
    EXPECT_TRUE(w.field->isActive());
    EXPECT_TRUE(w.view->isActive());
    EXPECT_EQ(w.field->currentTextColor(), w.field->activeColor());

    // Nothing is drawn between this switch and the checks, so the view must already have rewritten
    // the colours in its document.
    QApplication::setActiveWindow(&w.second);
    EXPECT_FALSE(w.field->isActive());
    EXPECT_FALSE(w.view->isActive());
    EXPECT_EQ(w.field->currentTextColor(), w.field->inactiveColor());
    EXPECT_EQ(w.field->currentShadowColor(), w.field->shadowInactiveColor());
    EXPECT_EQ(foregroundAt(*w.view->document(), 0), w.view->inactiveColor());
    EXPECT_EQ(shadowAt(*w.view->document(), 0), w.view->shadowInactiveColor());

    QApplication::setActiveWindow(&w.first);
    EXPECT_TRUE(w.field->isActive());
    EXPECT_EQ(foregroundAt(*w.view->document(), 0), w.view->activeColor());
}

TEST(ChiseledText, ASheetMakesTheLabelsInactiveUntilTheWindowIsKeyAgain)
{
    TwoWindows w;
    QApplication::setActiveWindow(&w.first);
    // The first window is still Qt's active window here, so only the notification can turn its
    // labels inactive.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("NSWindowWillBeginSheetNotification"), &w.first);
    EXPECT_FALSE(w.field->isActive());
    EXPECT_FALSE(w.view->isActive());
    // Activating the window that is already active does nothing in Qt, so the key state has to go
    // to the second window before it can come back.
    QApplication::setActiveWindow(&w.second);
    QApplication::setActiveWindow(&w.first);
    EXPECT_TRUE(w.field->isActive());
}

TEST(ChiseledText, LabelsInAPopoverStayActive)
{
    ChiseledPopoverWindowForTest popover;
    QWidget other;
    auto* field = new TAVOChiseledTextField(QStringLiteral("Popover"), &popover);
    popover.show();
    other.show();
    // In this position the labels of a plain window turn inactive, as the first test shows.
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(field->isActive());
}

TEST(ChiseledText, LinksKeepTheirColourAndEverythingHasTheShadow)
{
    TAVOChiseledTextView view;
    QTextDocument text;
    // The plain text is "before link after": position 0 is in "before", 8 is the "i" of "link" and
    // 13 the "f" of "after".
    text.setHtml(QStringLiteral("before <a href=\"https://example.org\" style=\"color:#0000ff\">link</a> after"));
    view.setAttributedStringValue(text);
    const QTextDocument& shown = *view.document();
    EXPECT_EQ(foregroundAt(shown, 0), view.currentTextColor());
    EXPECT_EQ(foregroundAt(shown, 8), QColor(0, 0, 255));
    EXPECT_EQ(foregroundAt(shown, 13), view.currentTextColor());
    for (int position : {0, 8, 13})
        EXPECT_EQ(shadowAt(shown, position), view.currentShadowColor()) << position;
}

TEST(ChiseledText, ADisabledFieldDrawsInTheDisabledColourWithoutShadow)
{
    TAVOChiseledTextField field(QStringLiteral("Label"));
    field.setEnabled(false);
    EXPECT_EQ(field.currentTextColor(), field.disabledColor());
    EXPECT_FALSE(field.currentShadow().has_value());
    // The colours reach the text only when the field draws, so it is grabbed before its text is
    // examined.
    field.grab();
    EXPECT_EQ(foregroundAt(field.attributedStringValue(), 0), field.disabledColor());
    EXPECT_FALSE(shadowAt(field.attributedStringValue(), 0).isValid());
    field.setEnabled(true);
    field.grab();
    // The active colour is expected although this field was never shown or activated.
    EXPECT_EQ(foregroundAt(field.attributedStringValue(), 0), field.activeColor());
}

TEST(ChiseledText, AFieldInADisabledParentTakesTheDisabledColour)
{
    QWidget parent;
    auto* field = new TAVOChiseledTextField(QStringLiteral("Label"), &parent);
    // Qt passes the disabled state down to the child, so the field has to notice it without its
    // own setEnabled being called.
    parent.setEnabled(false);
    field->grab();
    EXPECT_EQ(foregroundAt(field->attributedStringValue(), 0), field->disabledColor());
    EXPECT_FALSE(shadowAt(field->attributedStringValue(), 0).isValid());
    parent.setEnabled(true);
    field->grab();
    EXPECT_EQ(foregroundAt(field->attributedStringValue(), 0), field->activeColor());
}

TEST(ChiseledText, SeveralValueChangesRecolourOnceBeforeDrawing)
{
    TAVOChiseledTextField field;
    field.resize(100, 20);
    // Drawing once settles any recolouring left from construction, so the count taken next is a
    // steady baseline.
    field.grab();
    const int before = field.syncCount();
    field.setStringValue(QStringLiteral("one"));
    field.setIntValue(2);
    field.setDoubleValue(3.5);
    EXPECT_TRUE(field.needsSyncTextColorAndShadow());
    EXPECT_EQ(field.syncCount(), before);
    field.grab();
    EXPECT_EQ(field.syncCount(), before + 1);
    EXPECT_FALSE(field.needsSyncTextColorAndShadow());
    EXPECT_EQ(field.stringValue(), QStringLiteral("3.5"));
}

TEST(ChiseledText, AClassColourChangeReachesOnlyLaterLabels)
{
    TAVOChiseledTextField earlier;
    TAVOChiseledTextField::setActiveColorOfClass(QColor(200, 0, 0));
    TAVOChiseledTextField later;
    TAVOChiseledTextView otherClass;
    EXPECT_NE(earlier.activeColor(), QColor(200, 0, 0));
    EXPECT_EQ(later.activeColor(), QColor(200, 0, 0));
    EXPECT_NE(otherClass.activeColor(), QColor(200, 0, 0));
    // An invalid colour stands for nil.
    later.setActiveColor(QColor());
    EXPECT_EQ(later.activeColor(), QColor(200, 0, 0)); // nil takes the class colour
    // The class colour is shared by the whole process and would leak into later tests; an invalid
    // colour brings the default back.
    TAVOChiseledTextField::setActiveColorOfClass(QColor());
    TAVOChiseledTextField reset;
    EXPECT_EQ(reset.activeColor(), earlier.activeColor());
}

TEST(ChiseledText, APaintedWindowGroundReadsAsTheApplicationsAppearance)
{
    // A window that paints a picture as its ground holds a texture brush, whose colour is black.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(236, 236, 236));
    const QPalette before = QApplication::palette();
    QPalette painted = before;
    painted.setColor(QPalette::Window, QColor(236, 236, 236));
    // The application gets the plain light colour before the texture is put into the local
    // palette, so only the field sees the texture. Taking the brush's black for the ground would
    // choose light text and fail the check below.
    QApplication::setPalette(painted);
    painted.setBrush(QPalette::Window, QBrush(picture));
    TAVOChiseledTextField field(QStringLiteral("Label"));
    field.setPalette(painted);
    EXPECT_LT(field.activeColor().lightness(), 60);
    // The application palette is global, so it is put back for the other tests.
    QApplication::setPalette(before);
}

TEST(ChiseledText, DefaultColoursReadInLightAndDarkPalettes)
{
    TAVOChiseledTextField field(QStringLiteral("Label"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    field.setPalette(dark);
    EXPECT_GT(field.activeColor().lightness(), 180);
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    field.setPalette(light);
    EXPECT_LT(field.activeColor().lightness(), 60);
    // The tolerance allows for rounding: 0.9 in eight bits is 230/255, about 0.902.
    EXPECT_NEAR(field.inactiveColor().alphaF(), 0.9, 0.01);
}

TEST(ChiseledText, TheTextViewNeverScrollsAwayFromItsStart)
{
    TAVOChiseledTextView view;
    view.resize(120, 30);
    // 840 characters in a 120 by 30 view overflow well past 40; with a short text the scroll bar
    // would clamp to 0 by itself and prove nothing.
    view.setStringValue(QString(QStringLiteral("A long message line. ")).repeated(40));
    view.show();
    view.verticalScrollBar()->setValue(40);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    // The origin is moved to 0,0 while the size is kept.
    EXPECT_EQ(view.adjustScroll(QRectF(5, 50, 120, 30)), QRectF(0, 0, 120, 30));
    view.setScrollingEnabled(true);
    EXPECT_EQ(view.adjustScroll(QRectF(5, 50, 120, 30)), QRectF(5, 50, 120, 30));
}

TEST(ChiseledText, ObjectValuesBecomeTextAndNothingEmptiesIt)
{
    TAVOChiseledTextView view;
    view.setStringValue(QStringLiteral("x"));
    view.setIntegerValue(42);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("42"));
    view.setObjectValue(QVariant());
    EXPECT_EQ(view.toPlainText(), QString());
    EXPECT_TRUE(TAVOChiseledTextView::accessibilityIsIgnored());
}

TEST(ChiseledText, TheShadowIsDrawnOnePointBelowTheText)
{
    // Capital H has straight feet and no descender, so the lowest blue row is the flat bottom of
    // the letters.
    TAVOChiseledTextField field(QStringLiteral("HHHH"));
    field.setShadowActiveColor(QColor(255, 0, 0));
    field.setActiveColor(QColor(0, 0, 255));
    field.resize(80, 30);
    // Rows are counted in device pixels, so one point equals one row at a device pixel ratio of 1.
    const QImage image = field.grab().toImage();
    // Red shows only where the blue glyphs do not cover it: the row below the lowest blue row.
    int lowestBlue = -1, lowestRed = -1;
    // Rows run from top to bottom, so the last match leaves the lowest row in each variable.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Both limits are needed: a white or light grey ground is high in blue and red alike,
            // and blended edge pixels fall between.
            if (c.blue() > 200 && c.red() < 60)
                lowestBlue = y;
            if (c.red() > 200 && c.blue() < 60)
                lowestRed = y;
        }
    // Stops here if no blue was found, since -1 would make the comparison below meaningless.
    ASSERT_GE(lowestBlue, 0);
    EXPECT_EQ(lowestRed, lowestBlue + 1);
}

#include "ChiseledTextTest.moc"
