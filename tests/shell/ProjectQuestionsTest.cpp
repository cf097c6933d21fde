// Every question about the open project hangs on its window as a sheet, never as a window of its own,
// and quotes the project's name with “ ”: the save question of Close and of Quit, Revert's question,
// and the question whether to stop adding files when the window is closed or the program quits during
// an add. Escape answers the harmless button, and the keyboard goes back where it was afterwards. Then
// screenshots of them and of the Edit menu on the outline.
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "support/AudioFixtures.h"
#include "support/Screenshot.h"
#include "support/VisibleAlert.h"
#include "views/TAVOOutlineView.h"

#include <QLabel>
#include <QMessageBox>

namespace {

enum class Ask { Close, Quit, Revert, CloseWhileAdding, QuitWhileAdding };

struct QuestionCase {
    const char* name;
    Ask ask;
    const char* statement;
    QStringList buttons; // in index order: the first is the default one
};

void PrintTo(const QuestionCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the question looked like while it was up.
struct SeenQuestion {
    bool seen = false;
    bool sheetOfTheProjectWindow = false;
    bool windowOfItsOwn = false;
    QString statement;
    QStringList buttons;
    QString defaultButton;
    // Where the keyboard was in the project window when the question was asked, and where it is once
    // the question has gone.
    QPointer<QWidget> focusBefore;
    QString focusBeforeName;
    bool focusCameBack = false;
    bool gone = false;
};

class ProjectQuestionsFixture : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        useTheProgramsQuestions();
    }

    // Looks at the question once it is up (and hands it to whileUp) and answers it with Escape; then
    // notes where the keyboard is as the question goes.
    void answerWithEscape(std::function<void()> whileUp)
    {
        auto* watch = new QTimer(window);
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, whileUp] {
            QKAlertWindow* alert = visibleAlert();
            // A message box is seen and answered too: a question in a window of its own fails, not hangs.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QWidget* question = alert ? static_cast<QWidget*>(alert) : box;
            if (!question)
                return;
            watch->stop();
            watch->deleteLater();
            m_seen.seen = true;
            // The question's window goes once its run has ended and the sheet has left the window.
            QObject::connect(question, &QObject::destroyed, window, [this] {
                m_seen.focusCameBack = m_seen.focusBefore && window->focusWidget() == m_seen.focusBefore;
                m_seen.gone = true;
            });
            m_seen.sheetOfTheProjectWindow = !question->isWindow() && window->attachedSheet() == question;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && (qobject_cast<QKAlertWindow*>(top) || qobject_cast<QMessageBox*>(top)))
                    m_seen.windowOfItsOwn = true;
            if (box) {
                m_seen.statement = box->text();
                for (QAbstractButton* button : box->buttons())
                    m_seen.buttons.append(button->text());
            }
            if (auto* statement = alert ? alert->findChild<QLabel*>(QStringLiteral("statementField")) : nullptr)
                m_seen.statement = statement->text();
            QList<QKAlertButton*> buttons = alert ? alert->findChildren<QKAlertButton*>() : QList<QKAlertButton*>();
            buttons.removeIf([](const QKAlertButton* button) { return !button->isVisible(); });
            // Index order: the buttons stand from the right.
            std::sort(buttons.begin(), buttons.end(), [](const QKAlertButton* a, const QKAlertButton* b) { return a->x() > b->x(); });
            for (QKAlertButton* button : std::as_const(buttons)) {
                m_seen.buttons.append(button->text());
                if (button->isDefault())
                    m_seen.defaultButton = button->text();
            }
            if (whileUp)
                whileUp();
            QTest::keyClick(question->focusWidget() ? question->focusWidget() : question, Qt::Key_Escape);
        });
        watch->start();
    }

    void openChangedBookWithTheOutlineFocused()
    {
        document = openProject(QStringLiteral("Book"));
        ASSERT_TRUE(document);
        controller = LYRAudioBookController::of(document);
        window = controller->window();
        QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([this] { return controller->currentView() == LYRAudioBookController::ChaptersPage; }));
        outline = controller->ui()->window_AudioBook_Outline;
        outline->setFocus(Qt::MouseFocusReason);
        outline->selectRows({0});
        document->updateChangeCount(true);
        drainEvents();
        ASSERT_EQ(QApplication::focusWidget(), outline);
    }

    void ask(Ask how)
    {
        m_seen.focusBefore = window->focusWidget();
        m_seen.focusBeforeName = m_seen.focusBefore ? m_seen.focusBefore->objectName() : QString();
        switch (how) {
        case Ask::Close: item(window, QStringLiteral("close_MenuItem"))->trigger(); break;
        // File ▸ Close rests during a run: the window's close button asks.
        case Ask::CloseWhileAdding: window->close(); break;
        case Ask::Quit:
        case Ask::QuitWhileAdding: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier); break;
        case Ask::Revert: item(window, QStringLiteral("revert_MenuItem"))->trigger(); break;
        }
    }

    // Asks as the case says (during an add of two files where it says so) and answers with Escape.
    void askAndAnswerWithEscape(Ask how, std::function<void()> whileUp = {})
    {
        m_seen = {};
        answerWithEscape(std::move(whileUp));
        if (how == Ask::CloseWhileAdding || how == Ask::QuitWhileAdding) {
            QStringList sources;
            for (const char* name : {"one.wav", "two.wav"}) {
                sources.append(path(QString::fromLatin1(name)));
                ASSERT_TRUE(AudioFixtures::writeToneWav(sources.last()));
            }
            // Asked once the add runs with its sheet; Escape keeps it going to its end.
            QTimer start;
            start.setInterval(10);
            QObject::connect(&start, &QTimer::timeout, [&] {
                const QWidget* sheet = window->findChild<QWidget*>(QStringLiteral("addFiles_Window"));
                if (!sheet || !sheet->isVisible() || !sheet->isAncestorOf(QApplication::focusWidget()))
                    return;
                start.stop();
                ask(how);
            });
            start.start();
            EXPECT_EQ(controller->adding().addFiles(sources).size(), sources.size()) << "Escape stopped the add";
        } else {
            ask(how);
        }
        ASSERT_TRUE(waitFor([this] { return m_seen.gone; })) << "nothing was asked, or the question stayed";
        drainEvents();
    }

    std::shared_ptr<LYRAudioBookProject> document;
    LYRAudioBookController* controller = nullptr;
    TAVOWindow* window = nullptr;
    TAVOOutlineView* outline = nullptr;
    SeenQuestion m_seen;
};

class ProjectQuestions : public ProjectQuestionsFixture, public testing::WithParamInterface<QuestionCase> {};

TEST_P(ProjectQuestions, AreSheetsOfTheProjectWindowQuotingItsNameAndEscapeLeavesAllAsItWas)
{
    const QuestionCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openChangedBookWithTheOutlineFocused());
    NotificationLog quit({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});
    const qsizetype chapters = document->audioBook()->chapters().size();
    const bool adding = c.ask == Ask::CloseWhileAdding || c.ask == Ask::QuitWhileAdding;

    ASSERT_NO_FATAL_FAILURE(askAndAnswerWithEscape(c.ask));
    EXPECT_EQ(document->audioBook()->chapters().size(), chapters + (adding ? 2 : 0)) << "Escape changed what the book holds";
    EXPECT_TRUE(m_seen.sheetOfTheProjectWindow) << "the question is no sheet of the project window";
    EXPECT_FALSE(m_seen.windowOfItsOwn) << "the question came in a window of its own";
    EXPECT_EQ(m_seen.statement.toStdString(), c.statement);
    EXPECT_FALSE(m_seen.statement.contains(u'"')) << "straight quotes";
    EXPECT_EQ(m_seen.buttons, c.buttons);
    EXPECT_EQ(m_seen.defaultButton, c.buttons.constFirst()) << "Return presses another button than the first";

    EXPECT_FALSE(document->isClosed());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(quit.entries.isEmpty()) << "Escape let the program quit";
    EXPECT_TRUE(window->isVisible());
    // During an add the keyboard is on the add's Cancel.
    EXPECT_EQ(m_seen.focusBeforeName, adding ? QStringLiteral("addFiles_Cancel_Button") : outline->objectName());
    EXPECT_TRUE(m_seen.focusCameBack) << "the keyboard did not come back where it was";
    if (!adding) {
        EXPECT_EQ(QApplication::focusWidget(), outline);
    }
}

const char* const kSaveStatement = "Do you want to save the changes made to the document “Book”?";
const QStringList kSaveButtons{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
const char* const kAddingStatement = "Files are being added. Do you want to stop adding them and close the project?";
const QStringList kAddingButtons{QStringLiteral("Keep Adding"), QStringLiteral("Close Project")};

INSTANTIATE_TEST_SUITE_P(
    EveryQuestion, ProjectQuestions,
    testing::Values(QuestionCase{"CloseWithChanges", Ask::Close, kSaveStatement, kSaveButtons},
                    QuestionCase{"QuitWithChanges", Ask::Quit, kSaveStatement, kSaveButtons},
                    QuestionCase{"RevertToSaved", Ask::Revert,
                                 "Do you want to revert to the most recently saved version of the document “Book”?",
                                 {QStringLiteral("Revert"), QStringLiteral("Cancel")}},
                    QuestionCase{"CloseWhileAdding", Ask::CloseWhileAdding, kAddingStatement, kAddingButtons},
                    QuestionCase{"QuitWhileAdding", Ask::QuitWhileAdding, kAddingStatement, kAddingButtons}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Screenshots for a person to judge (see support/Screenshot.h): the Edit menu opened by a click and by
// Alt+E with the outline focused, and each question as a sheet on the project window. Taken only when
// LYRWELL_SCREENSHOT names an output prefix, on a real display.
class ProjectQuestionScreenshots : public ProjectQuestionsFixture {};

TEST_F(ProjectQuestionScreenshots, EditMenuOnTheOutlineAndEachQuestion)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyWholeScreenshotPalette();
    ASSERT_NO_FATAL_FAILURE(openChangedBookWithTheOutlineFocused());
    QMenuBar* bar = barOf(window);
    QMenu* edit = m_controller->edit_Menu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
    ASSERT_TRUE(waitFor([edit] { return edit->isVisible(); }));
    captureScreen(prefix + QStringLiteral("-edit-outline.png"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    drainEvents();
    QTest::keyClick(outline, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(waitFor([edit] { return edit->isVisible(); }));
    captureScreen(prefix + QStringLiteral("-edit-outline-by-keys.png"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    drainEvents();
    for (const auto& [how, name] : {std::pair{Ask::Close, "save"}, {Ask::Revert, "revert"}, {Ask::CloseWhileAdding, "adding"}})
        ASSERT_NO_FATAL_FAILURE(askAndAnswerWithEscape(
            how, [&prefix, name = name] { captureScreen(prefix + u'-' + QLatin1String(name) + QStringLiteral("-question.png")); }));
}

} // namespace
