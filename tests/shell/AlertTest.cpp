/*
 * Runs alerts as a user would meet them and checks layout, defaults, results and remembered
 * choices. The modal tests share one pattern: whileModalRuns is given the clicks or keys to
 * perform, then runModal or runAsSheetForWindow blocks until a button or the delegate ends the
 * run, and the result is compared with the button's index. A recording delegate stands in where
 * the alert asks whether to stop or go on. Layout tests read widget geometry directly. User
 * defaults and the default attention code outlive an alert, so the tests that change them also
 * clear them.
 */
#include "platform/core/UserDefaults.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "support/ModalRun.h"
#include "views/TAVOTextAttachmentCell.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

// Reads the order from the buttons' positions, not their indices, by sorting on x with the largest
// first. Hidden buttons are counted too.
QStringList titlesRightToLeft(const QKAlert& alert)
{
    QList<QKAlertButton*> buttons;
    for (qint64 i = 0; i < alert.numberOfButtons(); ++i)
        buttons.append(alert.buttonAtIndex(i));
    std::sort(buttons.begin(), buttons.end(), [](QKAlertButton* a, QKAlertButton* b) { return a->x() > b->x(); });
    QStringList titles;
    for (QKAlertButton* b : buttons)
        titles.append(b->text());
    return titles;
}

// The flags are read at each question, so a test can change the answers while the alert is
// running. A refused press appears in pressed but not in stopped.
struct Recorder : QKAlertDelegate {
    bool keepRunning = true;
    bool allowStop = true;
    QList<qint64> pressed;
    QList<qint64> stopped;
    bool alertShouldContinueRunning(QKAlert*) override { return keepRunning; }
    bool alertShouldStopWithCode(QKAlert*, qint64 code) override
    {
        // Noted before the answer is given, so that refused presses are listed as well.
        pressed.append(code);
        return allowStop;
    }
    void alertDidStopWithCode(QKAlert*, qint64 code) override { stopped.append(code); }
};

} // namespace

TEST(Alert, SpacingsComeFromTheForm)
{
    QKAlert alert(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("M"), QImage(), QStringList());
    alert.layoutSubviews();
    // Read after the layout; the geometry below is then held against the same numbers.
    const QKAlert::Spacings s = alert.spacings();
    EXPECT_EQ(s.defaultWindowWidth, 440);
    EXPECT_EQ(s.topWindowEdgeToStatement, 18);
    EXPECT_EQ(s.statementToMessage, 8);
    EXPECT_EQ(s.messageToButtons, 24);
    EXPECT_EQ(s.buttonsToSideWindowEdge, 18);
    EXPECT_EQ(s.buttonsToBottomWindowEdge, 16);
    // The laid-out window keeps them.
    const QRect statement = alert.statementField()->geometry();
    const QRect message = alert.messageView()->geometry();
    const QRect button = alert.buttonAtIndex(0)->geometry();
    EXPECT_EQ(statement.y(), 18);
    // Edges are computed as y plus height because QRect::bottom() is one less, which would make
    // each gap come out one too large.
    EXPECT_EQ(message.y() - (statement.y() + statement.height()), 8);
    EXPECT_EQ(button.y() - (message.y() + message.height()), 24);
    EXPECT_EQ(alert.window()->height() - (button.y() + button.height()), 16);
    // No button titles were passed, yet there is a button at index 0 to measure, the default one.
    EXPECT_EQ(alert.window()->width() - (button.x() + button.width()), 18);
    EXPECT_EQ(alert.iconView()->y(), statement.y());
}

TEST(Alert, MissingValuesGetTheirDefaults)
{
    // Braces are needed: with parentheses and nothing but empty temporaries, the line would
    // declare a function instead of an alert.
    QKAlert alert{QString(), QString(), QString(), QImage(), QStringList()};
    // A null QString equals an empty one, so this asks only that there is no text.
    EXPECT_EQ(alert.title(), QString(QStringLiteral("")));
    EXPECT_EQ(alert.numberOfButtons(), 1);
    EXPECT_EQ(alert.buttonAtIndex(0)->text(), QStringLiteral("OK"));
    // An index past the last button gives null, so callers can probe without checking the count
    // first.
    EXPECT_EQ(alert.buttonAtIndex(1), nullptr);
    EXPECT_EQ(alert.icon().size(), alert.iconView()->size()) << "the caution icon at the icon view's size";
    EXPECT_FALSE(alert.icon().isNull());
    EXPECT_EQ(alert.statement(), QString(QStringLiteral("")));
    EXPECT_EQ(alert.message(), QString(QStringLiteral("")));
    // The font has to be in place even with no message, so that text set later appears in it.
    EXPECT_EQ(alert.messageView()->document()->defaultFont().pixelSize(), 11);

    // A window without a title keeps its top spacing: its title bar belongs to the window manager.
    QKAlert titled(QStringLiteral("Title"), QString(), QString(), QImage(), QStringList());
    alert.layoutSubviews();
    titled.layoutSubviews();
    EXPECT_EQ(titled.window()->height(), alert.window()->height());
    EXPECT_EQ(alert.statementField()->y(), alert.spacings().topWindowEdgeToStatement);
}

TEST(Alert, AnIconLargerThanItsPlaceIsShownWholeAndSmaller)
{
    // At twice as wide as high, the picture is limited by the width of its place, and its height
    // should come to half that width.
    QImage icon(256, 128, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    QKAlert alert(QString(), QStringLiteral("S"), QString(), icon, QStringList());
    EXPECT_EQ(alert.icon().size(), icon.size()) << "the picture itself is kept";
    const QPixmap shown = alert.iconView()->pixmap();
    const QSizeF place = alert.iconView()->size();
    // The device-independent size leaves out the screen's pixel ratio, so the check also holds on
    // dense displays. The height below gets a tolerance of one for rounding to whole pixels.
    EXPECT_DOUBLE_EQ(shown.deviceIndependentSize().width(), place.width());
    EXPECT_LE(shown.deviceIndependentSize().height(), place.height());
    EXPECT_NEAR(shown.deviceIndependentSize().height(), place.width() / 2, 1.0) << "its proportions kept";
}

TEST(Alert, ButtonsStandFromTheRightInTitleOrder)
{
    QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringLiteral("A"), QStringLiteral("B"),
                  QStringLiteral("C"));
    EXPECT_EQ(titlesRightToLeft(alert), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // Neighbours touch: the right edge of button 1 is the left edge of button 0, and likewise for
    // 2 and 1.
    for (qint64 i = 1; i < 3; ++i)
        EXPECT_EQ(alert.buttonAtIndex(i)->x() + alert.buttonAtIndex(i)->width(), alert.buttonAtIndex(i - 1)->x());
    // Has to be set up before runModal, which does not return until the alert ends. The result is
    // the index of the button, so the click on C gives 2.
    whileModalRuns([&] { QTest::mouseClick(alert.buttonAtIndex(2), Qt::LeftButton); });
    EXPECT_EQ(alert.runModal(), 2);
    EXPECT_FALSE(alert.window()->isVisible());

    // Re-titling hides an emptied button and closes the row up.
    alert.setTitleForButton(QString(), 1);
    // The window is closed by now, so isVisible() would be false for each button. isVisibleTo()
    // tells whether the button would show along with the window.
    EXPECT_FALSE(alert.buttonAtIndex(1)->isVisibleTo(alert.window()));
    alert.setTitleForButton(QStringLiteral("Longer title"), 0);
    // The longer title moves the left edge of button 0, and the hidden button is still placed
    // against it.
    EXPECT_EQ(alert.buttonAtIndex(1)->x() + alert.buttonAtIndex(1)->width(), alert.buttonAtIndex(0)->x());
    // With three buttons the valid indices are 0 to 2.
    alert.setTitleForButton(QStringLiteral("X"), 3); // out of range: nothing
}

TEST(Alert, KeyEquivalentsPressTheirButtons)
{
    // The equivalents are single characters, carriage return and escape, each paired with the Qt
    // key that must produce it and the index of the button it presses.
    for (const auto& [key, qtKey, expected] :
         {std::tuple{QStringLiteral("\r"), Qt::Key_Return, 0}, std::tuple{QStringLiteral("\033"), Qt::Key_Escape, 1}}) {
        QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringLiteral("OK"), QStringLiteral("Cancel"));
        alert.buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\r"));
        alert.buttonAtIndex(1)->setKeyEquivalent(QStringLiteral("\033"));
        // A structured binding cannot be captured by reference in C++17, so the key is copied
        // under a new name.
        whileModalRuns([&, k = qtKey] {
            // Keys count only once the window is active, which can take a moment after it is
            // shown.
            ASSERT_TRUE(QTest::qWaitForWindowActive(alert.window()));
            QTest::keyClick(alert.window(), k);
        });
        EXPECT_EQ(alert.runModal(), expected) << key.toStdString();
    }
}

TEST(Alert, DelegateCanKeepTheAlertUpOrEndTheRun)
{
    QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringLiteral("OK"), QStringLiteral("Cancel"));
    Recorder delegate;
    alert.setDelegate(&delegate);
    delegate.allowStop = false;
    whileModalRuns([&] {
        // The delegate refuses this press, so 0 is recorded as pressed and the run goes on. The
        // second click is allowed and ends it with 1, which leaves pressed at 0, 1 and stopped at
        // 1 alone.
        QTest::mouseClick(alert.buttonAtIndex(0), Qt::LeftButton);
        EXPECT_TRUE(alert.window()->isVisible()) << "kept up";
        delegate.allowStop = true;
        QTest::mouseClick(alert.buttonAtIndex(1), Qt::LeftButton);
    });
    bool completed = false;
    // The completion block receives the same code that the call returns, and has run by the time
    // it returns.
    EXPECT_EQ(alert.runModalWithCompletionBlock([&](qint64 result) { completed = result == 1; }), 1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(delegate.pressed, (QList<qint64>{0, 1}));
    EXPECT_EQ(delegate.stopped, QList<qint64>{1});

    // The run ends by the delegate's answer alone, so no click is prepared and the result is not a
    // button's index.
    delegate.keepRunning = false;
    EXPECT_EQ(alert.runModal(), NSModalResponseContinue);
}

TEST(Alert, AWaitingAlertSleepsUntilSomethingHappens)
{
    QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringLiteral("OK"), QStringLiteral("Cancel"));
    Recorder delegate;
    int asked = 0;
    // Counts each question about going on, then answers as the base does, so the alert behaves as
    // usual while being measured.
    struct Counting : Recorder {
        int* asked = nullptr;
        bool alertShouldContinueRunning(QKAlert* a) override
        {
            ++*asked;
            return Recorder::alertShouldContinueRunning(a);
        }
    } counting;
    counting.asked = &asked;
    alert.setDelegate(&counting);
    // Both start at -1 to show that a timer has not fired; if the second never did, idle would
    // fail the lower bound below.
    int settled = -1;
    int idle = -1;
    // Only starts the timers and returns, leaving the alert's own event loop to fire them. The
    // captured locals outlive them because runModal returns only after the click in the second
    // timer.
    whileModalRuns([&] {
        // The window settles, then nothing happens for 300 ms before OK is clicked.
        QTimer::singleShot(200, [&] { settled = asked; });
        QTimer::singleShot(500, [&] {
            idle = asked - settled;
            QTest::mouseClick(alert.buttonAtIndex(0), Qt::LeftButton);
        });
    });
    EXPECT_EQ(alert.runModal(), 0);
    // The delegate is asked after events only: a loop turning every 33 ms would have asked about nine
    // times while nothing happened.
    EXPECT_GE(idle, 0);
    // A few questions are allowed for events of the quiet time itself, such as the firing of the
    // timer.
    EXPECT_LE(idle, 3);
}

TEST(Alert, DontShowAgainIsRememberedOnlyWithAnIdentifier)
{
    const QString identifier = QStringLiteral("testAlert");
    // A choice left in the defaults by an earlier run would make the first check fail.
    UserDefaults::standard().removeObject(QKAlert::dontShowAlertKey(identifier));
    EXPECT_EQ(QKAlert::dontShowAlertKey(identifier), QStringLiteral("dontShowAlert.testAlert"));
    EXPECT_TRUE(QKAlert::canShowAlertForIdentifier(identifier));
    {
        QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringList());
        // Giving an identifier is enough to bring up the check box; the alert without one further
        // down has to ask for it.
        alert.setDontShowThisAgainIdentifier(identifier);
        whileModalRuns([&] {
            EXPECT_TRUE(alert.dontShowThisAgainButton()->isVisible());
            EXPECT_EQ(alert.dontShowThisAgainButtonLabel()->text(), QStringLiteral("Don't show this again"));
            // A click on the text toggles the box.
            QLabel* label = alert.dontShowThisAgainButtonLabel();
            // QTest sends the click straight to the widget it is given, without looking for what
            // lies under the point. So the click goes to the check box, at the label's centre
            // converted from window to check box coordinates.
            QTest::mouseClick(alert.dontShowThisAgainButton(), Qt::LeftButton, {},
                              alert.dontShowThisAgainButton()->mapFrom(alert.window(), label->geometry().center()));
            QTest::mouseClick(alert.buttonAtIndex(0), Qt::LeftButton);
        });
        alert.runModal();
        EXPECT_TRUE(alert.dontShowThisAgainButton()->isChecked());
    }
    // Asked after the alert is destroyed, so the answer comes from the stored defaults and not
    // from the check box.
    EXPECT_FALSE(QKAlert::canShowAlertForIdentifier(identifier));
    UserDefaults::standard().removeObject(QKAlert::dontShowAlertKey(identifier));

    QKAlert plain(QString(), QStringLiteral("S"), QString(), QImage(), QStringList());
    plain.showDontShowThisAgainButton();
    whileModalRuns([&] {
        plain.dontShowThisAgainButton()->setChecked(true);
        QTest::mouseClick(plain.buttonAtIndex(0), Qt::LeftButton);
    });
    plain.runModal();
    // Looks for any key of this kind, since without an identifier there is no exact name to look
    // up. The key of the first alert had to be removed above for this to hold.
    EXPECT_TRUE(UserDefaults::standard().persistentDomain().keys().filter(QStringLiteral("dontShowAlert.")).isEmpty());
}

TEST(Alert, WindowWidensOnlyWhenTheCheckBoxCrowdsTheButtons)
{
    QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringLiteral("OK"), QStringLiteral("Cancel"));
    alert.showDontShowThisAgainButton();
    const int width = alert.window()->width();
    // Buttons run from the right, so the one with the highest index is the leftmost and the first
    // the check box would meet.
    const int lastLeft = alert.buttonAtIndex(1)->x();
    const int boxRight = alert.dontShowThisAgainButton()->x() + alert.dontShowThisAgainButton()->width();
    ASSERT_GE(lastLeft - boxRight, 12) << "the form leaves room for the short text";
    EXPECT_EQ(width, alert.spacings().defaultWindowWidth);

    alert.setDontShowThisAgainMessage(QStringLiteral("Never ever show this particular message again, please"));
    // Measured before the layout, because the new message has already widened the check box while
    // the window still has its old width. If the box ended at 400 and the button began at 300, 412
    // would be needed and the window would grow by 112, from 440 to 552.
    const int need = alert.dontShowThisAgainButton()->x() + alert.dontShowThisAgainButton()->width() + 12;
    const int left = alert.buttonAtIndex(1)->x();
    ASSERT_GT(need, left);
    alert.layoutSubviews();
    EXPECT_EQ(alert.window()->width(), alert.spacings().defaultWindowWidth + (need - left));
}

TEST(Alert, StyledMessageWithAPictureSetsTheMessageHeight)
{
    QKAlert alert(QString(), QStringLiteral("S"), QStringLiteral("One line"), QImage(), QStringList());
    // The height for plain text, to be beaten once the picture is in.
    const int oneLine = alert.messageView()->height();
    QTextDocument styled;
    styled.setDefaultFont(QKAlert::messageFont());
    QTextCursor cursor(&styled);
    cursor.insertText(QStringLiteral("Click "));
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGreen);
    TAVOTextAttachmentCell cell(picture);
    cell.tavoSetCellBaselineOffset(QPointF(0, -3));
    cell.insertAtCursor(cursor);
    cursor.insertText(QStringLiteral(" to go on."));
    alert.setMessage(styled);
    alert.layoutSubviews();
    // In plain text the picture counts as one object replacement character, so the text keeps a
    // place for it between the words.
    EXPECT_EQ(alert.message(), QStringLiteral("Click ") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral(" to go on."));
    // The picture is 40 high, so a view measured by its text alone would cut it off.
    EXPECT_GE(alert.messageView()->height(), 40);
    EXPECT_GT(alert.messageView()->height(), oneLine);
    // The buttons must move down with the taller message and keep their usual distance.
    const QRect button = alert.buttonAtIndex(0)->geometry();
    const QRect message = alert.messageView()->geometry();
    EXPECT_EQ(button.y() - (message.y() + message.height()), alert.spacings().messageToButtons);
}

TEST(Alert, SheetIsInsideItsWindowAndTallerByATitleBar)
{
    TAVOWindow parent;
    parent.setFrame(QRect(100, 100, 700, 500));
    auto* content = new QPushButton(QStringLiteral("Content"), &parent);
    content->setGeometry(20, 400, 100, 30);
    // Counts the clicks that reach the parent's content, during the sheets and after them.
    QSignalSpy contentClicks(content, &QPushButton::clicked);
    parent.show();

    // The same texts run as a free-standing alert first, to give the height that the sheet is
    // compared with.
    QKAlert modal(QStringLiteral("Title"), QStringLiteral("Statement"), QStringLiteral("Message"), QImage(), QStringList());
    whileModalRuns([&] { QTest::mouseClick(modal.buttonAtIndex(0), Qt::LeftButton); });
    modal.runModal();
    const int modalHeight = modal.window()->height();

    QKAlert sheet(QStringLiteral("Title"), QStringLiteral("Statement"), QStringLiteral("Message"), QImage(), QStringList());
    int sheetHeight = 0;
    whileModalRuns([&] {
        EXPECT_EQ(parent.attachedSheet(), sheet.window());
        // A sheet is a child widget of its parent, not a window of its own, so its position is
        // relative to the parent.
        EXPECT_FALSE(sheet.window()->isWindow());
        // Centred along the top edge: at the default width of 440, x is (700 - 440) / 2 = 130.
        EXPECT_EQ(sheet.window()->geometry().topLeft(), QPoint((700 - sheet.window()->width()) / 2, 0));
        sheetHeight = sheet.window()->height();
        // Must be swallowed while the sheet is up; the count is checked after both sheets have
        // ended.
        QTest::mouseClick(content, Qt::LeftButton);
        QTest::mouseClick(sheet.buttonAtIndex(0), Qt::LeftButton);
    });
    bool completed = false;
    EXPECT_EQ(sheet.runAsSheetForWindow(&parent, [&](qint64 r) { completed = r == 0; }), 0);
    EXPECT_TRUE(completed);
    EXPECT_EQ(sheetHeight - modalHeight, 28);

    // Without a title the sheet's 28 points stand for the top spacing too.
    QKAlert untitled(QString(), QStringLiteral("Statement"), QStringLiteral("Message"), QImage(), QStringList());
    whileModalRuns([&] {
        EXPECT_EQ(untitled.statementField()->y(), 28);
        QTest::mouseClick(untitled.buttonAtIndex(0), Qt::LeftButton);
    });
    untitled.runAsSheetForWindow(&parent);
    EXPECT_EQ(contentClicks.count(), 0) << "the window's content is blocked while the sheet is up";
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    // The same click gets through once no sheet is attached, which also proves that the zero above
    // came from the sheet and not from a click that missed.
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(contentClicks.count(), 1);
}

TEST(Alert, CountdownShowsTheSecondsThenTheTitle)
{
    QKAlert alert(QString(), QStringLiteral("S"), QString(), QImage(), QStringList{QStringLiteral("Continue")});
    QKAlertButton* button = alert.buttonAtIndex(0);
    // Shows the first number at once, so the list starts with 3 before any step is taken.
    button->countdownForSeconds(3);
    QStringList shown{button->text()};
    EXPECT_FALSE(button->isEnabled());
    for (int step = 0; step < 3; ++step) {
        // Stepped by hand instead of waiting: three steps give 2, 1 and then the title, and the
        // last one enables the button again.
        button->updateCountdown();
        shown.append(button->text());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("Continue")}));
    EXPECT_TRUE(button->isEnabled());
    // The text has changed width along the way, yet the button must still end at the usual
    // distance from the window's edge.
    EXPECT_EQ(alert.window()->width() - (button->x() + button->width()), alert.spacings().buttonsToSideWindowEdge);
}

TEST(Alert, AttentionCodeStartsFromTheClassDefault)
{
    // Makes a new alert at each call, because the class default is taken over when an alert is
    // created.
    auto codeOfNewAlert = [] { return QKAlert{QString(), QString(), QString(), QImage(), QStringList()}.requestUserAttentionType(); };
    EXPECT_EQ(codeOfNewAlert(), 0u);
    QKAlert::setDefaultRequestUserAttentionType(NSInformationalRequest);
    EXPECT_EQ(codeOfNewAlert(), 10u);
    // The default is shared by the whole class, so it is put back for the tests that follow.
    QKAlert::setDefaultRequestUserAttentionType(0);
}
