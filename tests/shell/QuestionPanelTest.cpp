// The one-value question panels, answered through their buttons and keys while their modal run goes on.
#include "shell/ColorPanel.h"
#include "shell/QKSingleServingQuestionAndAnswerPanel.h"
#include "support/ModalRun.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QColorDialog>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TextPanel = QKSingleServingTextQuestionAndAnswerPanel;
using ColorQuestion = QKSingleServingColorQuestionAndAnswerPanel;

// Finds a panel's button by its Qt object name, not by its caption. findChild gives null when no
// QPushButton has that name, so the names used in these tests must match the ones the panel sets.
QPushButton* button(QKSingleServingQuestionAndAnswerPanel& panel, const char* name)
{
    return panel.window()->findChild<QPushButton*>(QLatin1String(name));
}

// One row of the answer table. The name becomes the test's suffix, so gtest needs it unique and
// made of letters, digits or underscores. An empty noValueTitle expects the third button hidden,
// and a result of nullopt means "no value", which is different from an empty text.
struct TextCase {
    const char* name;
    QString noValueTitle;
    // Acts on the running panel.
    std::function<void(TextPanel&)> answer;
    std::optional<QString> result;
};

class TextQuestion : public testing::TestWithParam<TextCase> {};

TEST_P(TextQuestion, AnswersByTheButtonThatEndedIt)
{
    auto panel = TextPanel::singleServingTextQuestionAndAnswerPanel();
    // The steps are handed over before the run starts, because runWithValueLabel further down does
    // not return until one of them has ended the panel.
    whileModalRuns([&] {
        EXPECT_EQ(panel->valueLabelField()->text(), QStringLiteral("Delay:"));
        EXPECT_EQ(panel->valueField()->text(), QStringLiteral("4"));
        EXPECT_EQ(panel->noValueButton()->isVisible(), !GetParam().noValueTitle.isEmpty());
        GetParam().answer(*panel);
    });
    EXPECT_EQ(panel->runWithValueLabel(QStringLiteral("Delay:"), QStringLiteral("4"), GetParam().noValueTitle), GetParam().result);
    EXPECT_FALSE(panel->window()->isVisible());
}

// Replaces the whole text with 2.5. Without selectAll the keys would be typed in beside the
// initial 4 instead of over it.
void typeEdit(TextPanel& panel)
{
    panel.valueField()->selectAll();
    QTest::keyClicks(panel.valueField(), QStringLiteral("2.5"));
}

// The rows type 2.5 over the initial 4 before they answer, so the result tells the endings apart:
// 2.5 means the edit was taken, 4 means it was dropped, and nullopt means the field was ignored.
INSTANTIATE_TEST_SUITE_P(
    Answers, TextQuestion,
    testing::Values(
        TextCase{"OKAnswersTheEditedText", {},
                 [](TextPanel& p) {
                     typeEdit(p);
                     QTest::mouseClick(button(p, "okButton"), Qt::LeftButton);
                 }, QStringLiteral("2.5")},
        TextCase{"ReturnIsOK", {}, [](TextPanel& p) {
                     typeEdit(p);
                     // The key goes to the field, not to the button, so this covers Return pressed
                     // while the user is still typing.
                     QTest::keyClick(p.valueField(), Qt::Key_Return);
                 },
                 QStringLiteral("2.5")},
        TextCase{"CancelAfterEditingAnswersTheInitialText", {},
                 [](TextPanel& p) {
                     typeEdit(p);
                     QTest::mouseClick(button(p, "cancelButton"), Qt::LeftButton);
                 }, QStringLiteral("4")},
        TextCase{"EscapeIsCancel", {}, [](TextPanel& p) {
                     typeEdit(p);
                     QTest::keyClick(p.valueField(), Qt::Key_Escape);
                 },
                 QStringLiteral("4")},
        TextCase{"ClosingIsCancel", {}, [](TextPanel& p) {
                     typeEdit(p);
                     p.window()->close();
                 }, QStringLiteral("4")},
        TextCase{"TheThirdButtonAnswersNoValueWhateverTheField", QStringLiteral("Use Default"),
                 [](TextPanel& p) {
                     typeEdit(p);
                     QTest::mouseClick(button(p, "noValueButton"), Qt::LeftButton);
                 }, std::nullopt}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// Runs the same shared panel twice, first with a third title and then without one, to show that
// the button left visible by the first run does not carry over into the second.
TEST(TextQuestionPanel, WithoutATitleTheThirdButtonIsHiddenAgain)
{
    TextPanel* panel = TextPanel::sharedSingleServingTextQuestionAndAnswerPanel();
    EXPECT_EQ(panel, TextPanel::sharedSingleServingTextQuestionAndAnswerPanel());
    whileModalRuns([&] {
        EXPECT_TRUE(panel->noValueButton()->isVisible());
        EXPECT_EQ(panel->noValueButton()->text(), QStringLiteral("Clear"));
        QTest::mouseClick(button(*panel, "cancelButton"), Qt::LeftButton);
    });
    panel->runWithValueLabel(QStringLiteral("Name:"), QStringLiteral("x"), QStringLiteral("Clear"));
    whileModalRuns([&] {
        EXPECT_FALSE(panel->noValueButton()->isVisible());
        QTest::mouseClick(button(*panel, "okButton"), Qt::LeftButton);
    });
    EXPECT_EQ(panel->runWithValueLabel(QStringLiteral("Name:"), QStringLiteral("y")), QStringLiteral("y"));
}

TEST(TextQuestionPanel, OKOnARefusedTextKeepsThePanelOpen)
{
    auto panel = TextPanel::singleServingTextQuestionAndAnswerPanel();
    // The field is the validator's parent and so deletes it. The range is 0 to 999 with one
    // decimal.
    auto* validator = new QDoubleValidator(0, 999, 1, panel->valueField());
    // In scientific notation 1000 would count as unfinished input, since an exponent could still
    // bring it into range, and the fourth digit would be let in.
    validator->setNotation(QDoubleValidator::StandardNotation);
    // Fixes the decimal point as a dot, so that 2.5 is accepted whatever the machine's locale.
    validator->setLocale(QLocale::c());
    panel->valueField()->setValidator(validator);
    bool stayedOpen = false;
    whileModalRuns([&] {
        panel->valueField()->selectAll();
        QTest::keyClicks(panel->valueField(), QStringLiteral("1000"));
        // 1, 10 and 100 are in range; the next 0 would make 1000, above 999, so the field drops
        // that key.
        EXPECT_EQ(panel->valueField()->text(), QStringLiteral("100")) << "no fourth digit";
        // Three Backspaces take 100 down to an empty field, which the validator holds to be
        // unfinished, not acceptable. The OK that follows must therefore be refused.
        QTest::keyClick(panel->valueField(), Qt::Key_Backspace);
        QTest::keyClick(panel->valueField(), Qt::Key_Backspace);
        QTest::keyClick(panel->valueField(), Qt::Key_Backspace);
        QTest::mouseClick(button(*panel, "okButton"), Qt::LeftButton);
        // Looks from a queued call, not straight after the click, so that a close taking effect
        // only back in the event loop would be noticed too. The acceptable 2.5 then lets OK end
        // the run.
        QTimer::singleShot(0, [&] {
            stayedOpen = panel->window()->isVisible();
            panel->valueField()->selectAll();
            QTest::keyClicks(panel->valueField(), QStringLiteral("2.5"));
            QTest::mouseClick(button(*panel, "okButton"), Qt::LeftButton);
        });
    });
    EXPECT_EQ(panel->runWithValueLabel(QStringLiteral("Delay:"), QStringLiteral("4")), QStringLiteral("2.5"));
    EXPECT_TRUE(stayedOpen);
}

TEST(TextQuestionPanel, TabReachesEveryControlAndOtherWindowsAreBlocked)
{
    auto panel = TextPanel::singleServingTextQuestionAndAnswerPanel();
    TAVOWindow other;
    other.show();
    QList<QWidget*> reached;
    bool otherBlocked = false;
    whileModalRuns([&] {
        otherBlocked = TAVOInputBlocker::isBlocked(&other);
        // Until the window is active there may be no focus widget, and the loop below would stop
        // at once with nothing recorded.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel->window()));
        // Eight steps are more than the four controls looked for, so the walk can start anywhere
        // and pass over other focusable widgets.
        for (int i = 0; i < 8 && QApplication::focusWidget(); ++i) {
            reached.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTest::mouseClick(button(*panel, "cancelButton"), Qt::LeftButton);
    });
    panel->runWithValueLabel(QStringLiteral("Name:"), QStringLiteral("x"), QStringLiteral("None"));
    EXPECT_TRUE(otherBlocked);
    for (const char* name : {"noValueButton", "cancelButton", "okButton"})
        EXPECT_TRUE(reached.contains(button(*panel, name))) << name;
    EXPECT_TRUE(reached.contains(panel->valueField()));
}

// The three cases pick the same new colour and differ only in the button: OK gives 200, 100, 50,
// Cancel gives the initial 10, 20, 30, and the third button gives nullopt.
TEST(ColorQuestionPanel, AnswersTheWellsColourAfterOKTheInitialAfterCancelAndNoneForTheThirdButton)
{
    auto panel = ColorQuestion::singleServingColorQuestionAndAnswerPanel();
    const QColor initial(10, 20, 30);
    struct Case {
        const char* button;
        std::optional<QColor> result;
    };
    for (const Case& c : {Case{"okButton", QColor(200, 100, 50)}, Case{"cancelButton", initial}, Case{"noValueButton", std::nullopt}}) {
        SCOPED_TRACE(c.button);
        whileModalRuns([&] {
            // The panel is reused, so from the second case on this also shows that a run puts the
            // initial colour back over the one picked before.
            EXPECT_EQ(panel->valueColorWell()->color(), initial);
            QTest::mouseClick(panel->valueColorWell(), Qt::LeftButton);
            ASSERT_TRUE(ColorPanel::sharedColorPanel()->isVisible());
            // The chooser is a separate window, yet it has to stay usable during the modal run,
            // unlike the unrelated window in the Tab test.
            EXPECT_FALSE(TAVOInputBlocker::isBlocked(ColorPanel::sharedColorPanel()->colorChooser()));
            ColorPanel::sharedColorPanel()->colorChooser()->setCurrentColor(QColor(200, 100, 50));
            QTest::mouseClick(button(*panel, c.button), Qt::LeftButton);
        });
        EXPECT_EQ(panel->runWithValueLabel(QStringLiteral("Colour:"), initial, QStringLiteral("None")), c.result);
        EXPECT_FALSE(ColorPanel::sharedColorPanel()->isVisible()) << "the colour panel goes with the question";
        EXPECT_FALSE(panel->valueColorWell()->isActive());
    }
}

// Setting nullopt clears the stored initial value but does not repaint the well, which still shows
// the green set just before. No modal run is needed for this.
TEST(ColorQuestionPanel, NoInitialColourLeavesTheWellAsItIs)
{
    auto panel = ColorQuestion::singleServingColorQuestionAndAnswerPanel();
    panel->setInitialValue(QColor(Qt::green));
    panel->setInitialValue(std::nullopt);
    EXPECT_FALSE(panel->initialValue().has_value());
    EXPECT_EQ(panel->valueColorWell()->color(), QColor(Qt::green));
}

} // namespace
