// The question whether to save a changed project before it closes, as the program asks it: Return saves,
// Escape cancels, on Close and on Quit alike.
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "shell/LYRDocumentServices.h"

#include "shell/QKAlertButton.h"
#include "support/VisibleAlert.h"

#include <QLabel>
#include <QTimer>

namespace {

// One row of the test: which command asks the question, which key answers it, and what must hold
// afterwards.
struct QuestionCase {
    const char* name;
    bool quit;
    Qt::Key key;
    // Whether the project is still open afterwards, and whether it was saved.
    bool staysOpen;
    bool saved;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's bytes.
void PrintTo(const QuestionCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveChangesQuestion : public MenuBarTest, public testing::WithParamInterface<QuestionCase> {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        useTheProgramsQuestions();
    }
};

TEST_P(SaveChangesQuestion, ReturnSavesAndEscapeCancels)
{
    const QuestionCase& c = GetParam();
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    LYRAudioBookController::of(document)->ui()->window_Cover_Title_Field->setText(QStringLiteral("Changed"));
    document->updateChangeCount(true);
    // Listening starts before the key is sent, so a quit notice posted at any moment of the
    // exchange is caught; the cases that stay open require the log to be empty.
    NotificationLog log({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});

    QString question;
    QStringList buttons;
    QTimer poll;
    // The answer comes from a timer because the key press that raises the alert may not return
    // until the alert is gone. The timer still fires while the alert runs an event loop of its
    // own.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QKAlertWindow* alert = visibleAlert();
        if (!alert)
            return;
        // The poll stops before the alert is answered; another tick would append the same buttons
        // a second time and the list below would no longer match.
        poll.stop();
        // A non-empty question also tells the wait below that the alert has been seen, not merely
        // that none is visible yet.
        question = alert->findChild<QLabel*>(QStringLiteral("statementField"))->text();
        for (QKAlertButton* button : alert->findChildren<QKAlertButton*>())
            if (button->isVisible())
                buttons.append(button->text());
        // The focus where the user left it: on Don't Save, which is neither the default nor Cancel.
        for (QKAlertButton* button : alert->findChildren<QKAlertButton*>())
            if (button->text() == QStringLiteral("Don't Save"))
                button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : alert, c.key);
    });
    poll.start(10);
    // Quit is read from the menu item itself, while Close uses the platform's standard key.
    const QKeySequence key = c.quit ? item(window, QStringLiteral("quit_MenuItem"))->shortcut() : QKeySequence(QKeySequence::Close);
    QTest::keySequence(window, key);
    ASSERT_TRUE(waitFor([&] { return !question.isEmpty() && !visibleAlert(); }));
    drainEvents();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Do you want to save the changes made to the document"))) << question.toStdString();
    // Sorting makes the comparison independent of the order in which the buttons are found.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Don't Save"), QStringLiteral("Save")}));
    if (c.staysOpen) {
        EXPECT_EQ(documents().currentDocument(), document);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(log.entries.isEmpty()) << "no quitting";
        EXPECT_TRUE(document->isDocumentEdited());
    } else {
        ASSERT_TRUE(waitFor([&] { return !documents().currentDocument(); }));
        // A case that saves must leave the document unedited: for CloseReturn, saved is true and
        // the edited flag must be false.
        EXPECT_EQ(document->isDocumentEdited(), !c.saved);
    }
}

INSTANTIATE_TEST_SUITE_P(CloseAndQuit, SaveChangesQuestion,
                         testing::Values(QuestionCase{"CloseEscape", false, Qt::Key_Escape, true, false},
                                         QuestionCase{"QuitEscape", true, Qt::Key_Escape, true, false},
                                         QuestionCase{"CloseReturn", false, Qt::Key_Return, false, true},
                                         QuestionCase{"QuitReturn", true, Qt::Key_Return, false, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
