// Return and Escape in the program's questions and notices: the message-box questions of the project
// documents (save changes, revert, replace), the alert that names a folder the desktop cannot show, the
// update check's answer without an update source, and alerts whose buttons set their own keys. The
// focus is on a button that is neither the default one nor Cancel, as after the user moved with Tab.
#include "platform/core/Bundle.h"
#include "shell/LYRDocumentServices.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/QKShowInFolder.h"
#include "shell/QKUpdateCheck.h"
#include "shell/TAVOApplication.h"
#include "support/FakeDesktop.h"
#include "support/ModalRun.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// --- The documents' questions -------------------------------------------------------------------------------

struct MessageBoxCase {
    // Also becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // In index order: focus and expected both count from 0 in this list.
    QStringList buttons;
    // The button the focus is on when the key comes.
    int focus;
    Qt::Key key;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const MessageBoxCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocumentQuestionKeys : public testing::TestWithParam<MessageBoxCase> {};

// runAlert blocks until the question is answered, so the key has to come from a timer that fires
// inside the question's own event loop. The timers are set up before the call for that reason.
TEST_P(DocumentQuestionKeys, ReturnPressesTheFirstButtonAndEscapeCancels)
{
    const MessageBoxCase& c = GetParam();
    LYRDocumentServices::reset();
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the key goes out, so that the question gets exactly one key. One that
        // ignores it stays up for the fail-safe to close.
        poll.stop();
        asked = true;
        // Matched by text, because QMessageBox does not promise to list its buttons in the order
        // they were added.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == c.buttons.at(c.focus))
                button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key);
    });
    poll.start(10);
    // Ends a question that the key left open, so the test fails after five seconds instead of
    // hanging.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    failSafe.start(5000);
    const int answer = LYRDocumentServices::shared().runAlert(QStringLiteral("Question?"), QStringLiteral("Informative."), c.buttons);
    EXPECT_TRUE(asked);
    // A single-shot timer turns inactive once it has fired, so an active one proves the key ended
    // the question. The answer alone would not: closing a message box can count as Escape and give
    // the same index.
    EXPECT_TRUE(failSafe.isActive()) << "the key did not end the question";
    EXPECT_EQ(answer, c.expected);
}

const QStringList kSaveChanges{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
const QStringList kRevert{QStringLiteral("Revert"), QStringLiteral("Cancel")};
const QStringList kReplace{QStringLiteral("Replace"), QStringLiteral("Keep Both Files"), QStringLiteral("Cancel")};
const QStringList kNotice{QStringLiteral("OK")};

// The focus never sits on the expected button when there is more than one. In SaveChangesReturn it
// is on "Don't Save" (1), yet Return must answer 0, "Save"; in RevertReturn it is even on
// "Cancel". A notice has one button, so both keys answer 0.
INSTANTIATE_TEST_SUITE_P(
    EveryQuestion, DocumentQuestionKeys,
    testing::Values(MessageBoxCase{"SaveChangesReturn", kSaveChanges, 1, Qt::Key_Return, 0},
                    MessageBoxCase{"SaveChangesEscape", kSaveChanges, 1, Qt::Key_Escape, 2},
                    MessageBoxCase{"RevertReturn", kRevert, 1, Qt::Key_Return, 0},
                    MessageBoxCase{"RevertEscape", kRevert, 0, Qt::Key_Escape, 1},
                    MessageBoxCase{"ReplaceReturn", kReplace, 1, Qt::Key_Return, 0},
                    MessageBoxCase{"ReplaceEscape", kReplace, 1, Qt::Key_Escape, 2},
                    MessageBoxCase{"NoticeReturn", kNotice, 0, Qt::Key_Return, 0},
                    MessageBoxCase{"NoticeEscape", kNotice, 0, Qt::Key_Escape, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- Alerts -------------------------------------------------------------------------------------------------

struct AlertCase {
    const char* name;
    QStringList buttons;
    // Key equivalents the caller set, by button: "\r", "\033" or a letter.
    QStringList keyEquivalents;
    Qt::Key key;
    qint64 expected;
};

void PrintTo(const AlertCase& c, std::ostream* out)
{
    *out << c.name;
}

class AlertKeys : public testing::TestWithParam<AlertCase> {};

// As a sheet on a window, as the project window shows its notices; the focus on the last button.
TEST_P(AlertKeys, ReturnPressesTheDefaultButtonAndEscapeCancels)
{
    const AlertCase& c = GetParam();
    TAVOWindow parent;
    parent.resize(600, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QKAlert alert(QString(), QStringLiteral("Statement"), QStringLiteral("Message"), QImage(), c.buttons);
    // The list may be shorter than the buttons, but not longer. Buttons past its end keep the key
    // the alert gave them, as "Continue" does in the Warning cases.
    for (qsizetype i = 0; i < c.keyEquivalents.size(); ++i)
        alert.buttonAtIndex(i)->setKeyEquivalent(c.keyEquivalents.at(i));
    // Handed over before the alert runs, since runAsSheetForWindow returns only when the alert has
    // ended.
    whileModalRuns([&] {
        QKAlertButton* focus = alert.buttonAtIndex(alert.numberOfButtons() - 1);
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, c.key);
    });
    EXPECT_EQ(alert.runAsSheetForWindow(&parent), c.expected);
}

// Only the Question cases give a button "\033". In CompletionEscape and WarningEscapeGoesBack no
// button has it, and Escape must then answer 0, the button with "\r", although the focus is on
// button 1.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, AlertKeys,
    testing::Values(
        // The completion notice: OK with Return, a second button with a letter of its own.
        AlertCase{"CompletionReturn", {QStringLiteral("OK"), QStringLiteral("Show in Folder")}, {QStringLiteral("\r"), QStringLiteral("g")}, Qt::Key_Return, 0},
        AlertCase{"CompletionEscape", {QStringLiteral("OK"), QStringLiteral("Show in Folder")}, {QStringLiteral("\r"), QStringLiteral("g")}, Qt::Key_Escape, 0},
        AlertCase{"CompletionLetter", {QStringLiteral("OK"), QStringLiteral("Show in Folder")}, {QStringLiteral("\r"), QStringLiteral("g")}, Qt::Key_G, 1},
        AlertCase{"QuestionReturn", {QStringLiteral("Go to Player"), QStringLiteral("Cancel")}, {QStringLiteral("\r"), QStringLiteral("\033")}, Qt::Key_Return, 0},
        AlertCase{"QuestionEscape", {QStringLiteral("Go to Player"), QStringLiteral("Cancel")}, {QStringLiteral("\r"), QStringLiteral("\033")}, Qt::Key_Escape, 1},
        AlertCase{"WarningEscapeGoesBack", {QStringLiteral("Go Back"), QStringLiteral("Continue")}, {QStringLiteral("\r")}, Qt::Key_Escape, 0},
        AlertCase{"WarningReturn", {QStringLiteral("Go Back"), QStringLiteral("Continue")}, {QStringLiteral("\r")}, Qt::Key_Return, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- Notices of their own -------------------------------------------------------------------------------------

class NoticeKeys : public testing::TestWithParam<Qt::Key> {};

TEST_P(NoticeKeys, AFolderTheDesktopCannotShowIsNamedAndTheKeyPutsTheAlertAway)
{
    FakeDesktop desktop;
    // Makes the desktop refuse the folder, which is what brings up the alert.
    desktop.opens = false;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString message;
    whileModalRuns([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<QKAlertWindow*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            // Read before the key is sent, because the key puts the alert away.
            message = alert->findChild<QTextEdit*>()->toPlainText();
            QTest::keyClick(alert, GetParam());
        }
    });
    EXPECT_FALSE(QKShowInFolder(folder.filePath(QStringLiteral("part.m4b"))));
    // The desktop is asked once, and for the folder that holds the file, not for the file;
    // part.m4b is never created.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    EXPECT_TRUE(message.contains(folder.path())) << message.toStdString();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QKAlertWindow*>(widget) && widget->isVisible());
}

TEST_P(NoticeKeys, TheUpdateCheckWithoutASourceSaysSoAndTheKeyPutsItAway)
{
    // An invalid QVariant stands for a missing address. It has to be set before the check starts.
    platform::Bundle::main().setInfoDictionaryValueForTesting(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
    QKUpdateCheck* check = QKUpdateCheck::sharedUpdateCheck();
    // Returns with the error window still showing, unlike the alerts above, so the key can be sent
    // straight from the test.
    check->checkForUpdates();
    TAVOWindow* window = check->errorWindow();
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(window, GetParam());
    // The window may go away only after further events, so the test lets them run for up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    // Putting the window away must also end the check, not just hide its message.
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
}

INSTANTIATE_TEST_SUITE_P(Keys, NoticeKeys, testing::Values(Qt::Key_Return, Qt::Key_Escape),
                         [](const auto& testCase) { return std::string(testCase.param == Qt::Key_Return ? "Return" : "Escape"); });

} // namespace
