// The chapter editing commands through the project window offscreen: the Audiobook menu, the outline's
// contextual menu, the window's buttons and keys, the Remove question and the rename window; the outline's
// model checked throughout, the selection after each command, and the book saved and opened again.
#include "ChapterLayout.h"
#include "CheckedModel.h"
#include "ProjectWindowFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"
#include "projectwindow/LYRChapterRenameController.h"
#include "projectwindow/LYRRunGuard.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "support/ModalRun.h"
#include "support/Screenshot.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "ui_BuildOptions.h"
#include "ui_ChapterRename.h"
#include "views/TAVOTableDrawing.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>
#include <QPointer>
#include <QTimer>

// The Remove question is a sheet: sheets need the program's own application object.
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    // Qt keeps references to argc and argv for the life of the application, so argc is passed on
    // by reference. The focus tests also ask this object, through TAVOApplication::shared(),
    // whether a modal session is still running.
    return new TAVOApplication(argc, argv);
}

namespace {

// The values are the menu tags, so qint64(command) is enough to find the menu item and to look it
// up in enabledTags().
enum class Command : qint64 {
    Join = LYRAudioBookMenus::Join,
    Split = LYRAudioBookMenus::Split,
    Remove = LYRAudioBookMenus::Remove,
    MoveUp = LYRAudioBookMenus::MoveUp,
    MoveDown = LYRAudioBookMenus::MoveDown,
    Rename = LYRAudioBookMenus::Rename,
    BuildOptions = LYRAudioBookMenus::BuildOptions,
};
// How the command is given: the menu bar's item, the outline's contextual menu, the window's button, a key.
enum class Route { Menu, OutlineMenu, Button, Key };
// How a question or window the command opens is answered.
enum class Answer { OK, Return, Escape, Cancel };

// One command given to kBook. selected lists the names expected to be selected afterwards, in row
// order; answer matters to the commands that open a question or window.
struct WindowCase {
    const char* name;
    Command command;
    Route route;
    QStringList selection;
    QString after; // the book afterwards; kUnchanged when the command changes nothing
    QStringList selected;
    Answer answer = Answer::OK;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

const QString kBook = QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]");
const QString kUnchanged = QStringLiteral("(unchanged)");

// The same picture, allowing for the rounding of a trip through a pixmap.
bool sameImage(const QImage& shown, const QImage& expected)
{
    // Two null images count as different, so a picture that failed to load on both sides cannot
    // pass as a match.
    if (shown.size() != expected.size() || expected.isNull())
        return false;
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32), b = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // A pixmap may store colour multiplied by alpha, which blurs faint pixels: 100 at
            // alpha 4 becomes 2 and comes back as about 127. Colour is therefore compared where
            // the expected alpha is above 32, with a tolerance of 8, and alpha everywhere with a
            // tolerance of 2.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qAlpha(p) - qAlpha(q)) > 2 || (qAlpha(q) > 32 && (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 || std::abs(qBlue(p) - qBlue(q)) > 8)))
                return false;
        }
    return true;
}

// What the Remove question showed.
struct Question {
    // Tells a question without a title, which is what Remove should show, from no question at all.
    bool shown = false;
    QString title, statement, message;
    QStringList buttons;
    QImage icon;
};

class ChapterEditingWindow : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        openWindow(toneBook(kBook));
        clickPage(LYRAudioBookController::ChaptersPage);
        ASSERT_EQ(controller->currentView(), LYRAudioBookController::ChaptersPage);
        // Entering the page gives the outline the focus a moment later.
        ASSERT_TRUE(waitUntil([this] { return outline()->hasFocus(); }));
        // Attached once the window and page are ready, so resets from opening them do not count.
        // The model belongs to this controller, so a test that opens another book has to replace
        // the checker.
        checked = std::make_unique<CheckedModel>(controller->outlineModel());
        QObject::connect(controller->outlineModel(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        // Comes last, so that isDocumentEdited() tells of the command under test and not of the
        // setup.
        project->updateChangeCount(false);
    }
    void TearDown() override
    {
        EXPECT_TRUE(CheckedModel::complaints().isEmpty()) << CheckedModel::complaints().join(QLatin1Char('\n')).toStdString();
        // GoogleTest runs TearDown() even when SetUp() stopped at an assertion, and then there may
        // be no checker yet.
        if (checked) {
            EXPECT_TRUE(checked->told() == checked->structure()) << "a change of the book reached the outline without its signal";
        }
        // The checker watches the controller's model and has to go before the base class takes the
        // window down.
        checked.reset();
        ProjectWindowTest::TearDown();
    }


    // Answers the next sheet of the project window, remembering what it showed; `first` runs before the
    // answer. Answers the watch, which ends itself once it has answered.
    QPointer<QTimer> answerSheet(Answer answer, Question& seen, const std::function<void()>& first = {})
    {
        // Polls, because the question comes up later, during the command; call this before giving
        // the command. The timer belongs to the window and holds a reference to seen, so seen must
        // live until the question is answered or the timer is deleted.
        auto* watch = new QTimer(window);
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, answer, &seen, first] {
            auto* sheet = qobject_cast<QKAlertWindow*>(window->attachedSheet());
            // Keys go where the focus is: wait until it has moved into the question.
            QWidget* focus = QApplication::focusWidget();
            if (!sheet || !sheet->isVisible() || !focus || (focus != sheet && !sheet->isAncestorOf(focus)))
                return;
            // Stopped before anything else, since an answer or a screenshot may run the event loop
            // and let the timer fire again. deleteLater() is needed because this is the timer's
            // own slot; after that the returned QPointer turns null.
            watch->stop();
            watch->deleteLater();
            seen.shown = true;
            seen.title = sheet->windowTitle();
            seen.statement = sheet->findChild<QLabel*>(QStringLiteral("statementField"))->text();
            seen.message = sheet->findChild<QTextEdit*>()->toPlainText();
            seen.icon = sheet->findChild<QLabel*>(QStringLiteral("iconView"))->pixmap().toImage();
            QList<QKAlertButton*> buttons = sheet->findChildren<QKAlertButton*>();
            buttons.removeIf([](QKAlertButton* b) { return !b->isVisible(); });
            // findChildren() does not go by position; sorted from the left, the labels can be
            // compared with Cancel, OK as a reader sees them.
            std::sort(buttons.begin(), buttons.end(), [](QKAlertButton* a, QKAlertButton* b) { return a->x() < b->x(); });
            for (QKAlertButton* b : buttons)
                seen.buttons.append(b->text());
            if (first)
                first();
            switch (answer) {
            case Answer::Return: QTest::keyClick(focus, Qt::Key_Return); break;
            case Answer::Escape: QTest::keyClick(focus, Qt::Key_Escape); break;
            case Answer::OK:
            case Answer::Cancel:
                for (QKAlertButton* b : buttons)
                    if (b->text() == (answer == Answer::OK ? QStringLiteral("OK") : QStringLiteral("Cancel")))
                        QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
            // A key that does not end the question fails the test rather than hanging it.
            QTimer::singleShot(2000, window, [this] {
                // By then an answered question is gone, so nothing happens. Otherwise a button is
                // clicked to end the sheet, so that the test can come to its end.
                if (auto* left = qobject_cast<QKAlertWindow*>(window->attachedSheet()); left && left->isVisible()) {
                    ADD_FAILURE() << "the question stayed up";
                    left->findChildren<QKAlertButton*>().constLast()->click();
                }
            });
        });
        watch->start();
        return watch;
    }

    // Answers the rename window once it is up.
    static void answerRename(Answer answer)
    {
        LYRChapterRenameController* rename = LYRChapterRenameController::sharedController();
        ASSERT_TRUE(rename);
        // Set up before the command is given: the rename window runs modally, so the code after
        // the command is not reached until something answers from inside that loop.
        whileModalRuns([rename, answer] {
            if (!rename->window()->isVisible()) {
                ADD_FAILURE() << "the rename window is not up";
                return;
            }
            QTest::mouseClick(answer == Answer::Cancel ? rename->ui()->cancel_Button : rename->ui()->OK_Button, Qt::LeftButton);
        });
    }
    static void answerBuildOptions(Answer answer)
    {
        TAVOBuildProjectOptionsController* options = TAVOBuildProjectOptionsController::sharedController();
        ASSERT_TRUE(options);
        whileModalRuns([options, answer] {
            QTest::mouseClick(answer == Answer::Cancel ? options->ui()->buildOptions_Cancel_Button : options->ui()->buildOptions_OK_Button,
                              Qt::LeftButton);
        });
    }

    QPushButton* button(Command command) const
    {
        // Move Up, Move Down and Rename have no button in this map; give() fails on the null it
        // gets for them.
        switch (command) {
        case Command::Join: return ui->window_Join_Button;
        case Command::Split: return ui->window_Split_Button;
        case Command::Remove: return ui->window_Remove_Button;
        case Command::BuildOptions: return ui->window_BuildOptions_Button;
        default: return nullptr;
        }
    }

    // Gives the command by the route; the item or button must be enabled.
    void give(Command command, Route route)
    {
        QAction* item = menuItem(qint64(command));
        ASSERT_TRUE(item);
        switch (route) {
        case Route::Menu:
            // trigger() on a disabled action does nothing, which would look like a command that
            // failed; the check names the real cause.
            ASSERT_TRUE(enabledTags().contains(qint64(command)));
            item->trigger();
            break;
        case Route::OutlineMenu: {
            // The outline shares the Audiobook menu, so the item found above is the one that the
            // popup shows.
            ASSERT_EQ(outline()->menu(), controller->audioBookMenu());
            const QPoint at = outline()->viewport()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, outline()->viewport()->mapToGlobal(at));
            // Sent directly to the viewport, so the menu must be open when the call returns; the
            // next lines look for it as the active popup.
            QApplication::sendEvent(outline()->viewport(), &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_EQ(menu, outline()->menu());
            ASSERT_TRUE(item->isEnabled());
            menu->setActiveAction(item);
            QTest::keyClick(menu, Qt::Key_Return);
            break;
        }
        case Route::Button: {
            QPushButton* pushed = button(command);
            ASSERT_TRUE(pushed);
            ASSERT_TRUE(pushed->isEnabled());
            QTest::mouseClick(pushed, Qt::LeftButton);
            break;
        }
        case Route::Key:
            outline()->setFocus();
            // Delete is a key of the outline itself; the other commands go through the shortcut of
            // their menu item, sent to the window.
            if (command == Command::Remove)
                QTest::keyClick(outline(), Qt::Key_Delete);
            else
                QTest::keySequence(window, item->shortcut());
            break;
        }
        // Build Options opens on the next turn from its button.
        if (command == Command::BuildOptions)
            QCoreApplication::processEvents();
    }

    // Saves the project and opens the package again: the same book.
    void expectSavedAndReopenedAlike()
    {
        ASSERT_TRUE(project->saveDocument());
        auto reopened = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(reopened->readFromURL(m_package));
        const std::shared_ptr<LYRAudioBook> book = project->audioBook();
        EXPECT_EQ(layoutOf(*reopened->audioBook()), layoutOf(*book));
        // The dictionaries can show differences that the layout text leaves out, such as anything
        // stored with a chapter besides its name and files.
        EXPECT_EQ(reopened->audioBook()->asDictionary().value(QStringLiteral("chapters")),
                  book->asDictionary().value(QStringLiteral("chapters")));
        EXPECT_EQ(reopened->audioBook()->chapterRenamingOptions(), book->chapterRenamingOptions());
    }

    // Every audio file of the package is still on disk.
    void expectNoFileDeleted()
    {
        // Remove takes entries out of the book but must leave the audio on disk, so the full list
        // of four chapters is checked whatever the command was. The test runs this before and
        // after saving, as either step could delete something.
        for (const auto& [name, files] : fourChapterBookLayout())
            for (const QString& file : files)
                EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/") + file + QStringLiteral(".mov"))) << file.toStdString();
    }

    std::unique_ptr<CheckedModel> checked;
    int resets = 0;
};

class ChapterEditingCommand : public ChapterEditingWindow, public ::testing::WithParamInterface<WindowCase> {};

// The course for a command: select, arrange the answer, give the command, then compare book,
// selection and edited state, and last the saved copy. The answer has to be arranged first because
// the question or window comes up while give() is running.
TEST_P(ChapterEditingCommand, ChangesTheBookSelectsWhatItMadeAndSavesAlike)
{
    const WindowCase& c = GetParam();
    ASSERT_EQ(layoutOf(*project->audioBook()), kBook);
    selectNames(c.selection);
    ASSERT_EQ(selectedNames(), c.selection);
    Question question;
    if (c.command == Command::Remove)
        answerSheet(c.answer, question);
    if (c.command == Command::Rename) {
        // Numbers from 1 whichever chapters are chosen.
        project->audioBook()->setChapterRenamingOptions(
            QVariantMap{{LYRChapterRenameFormatKey, QStringLiteral("Part %c#")}, {LYRChapterRenameNumbersStartKey, 1}});
        answerRename(c.answer);
    }
    give(c.command, c.route);
    ASSERT_TRUE(waitUntil([&] { return !window->attachedSheet(); }));

    const bool changed = c.after != kUnchanged;
    EXPECT_EQ(layoutOf(*project->audioBook()), changed ? c.after : kBook);
    EXPECT_EQ(selectedNames(), c.selected);
    // A cancelled question or rename must leave the document unedited too, not merely the book
    // alike.
    EXPECT_EQ(project->isDocumentEdited(), changed);
    // The outline followed through inserted, removed and moved rows, never a reset.
    EXPECT_EQ(resets, 0);
    if (c.command == Command::Remove) {
        EXPECT_TRUE(question.shown);
        EXPECT_EQ(question.title, QString());
        EXPECT_EQ(question.statement, QStringLiteral("Are you sure you want to permanently remove the selection?"));
        EXPECT_EQ(question.message, QStringLiteral("This action can't be undone."));
        EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
        EXPECT_TRUE(sameImage(question.icon, TAVONamedImage(QStringLiteral("remove_64"))));
    }
    if (c.command == Command::Rename && changed) {
        EXPECT_EQ(platform::UserDefaults::standard().objectForKey(QStringLiteral("chapterRenamingOptions")).toMap(),
                  project->audioBook()->chapterRenamingOptions());
    }
    // Joined and split chapters stand expanded with their files; the rows the window shows follow.
    expectNoFileDeleted();
    expectSavedAndReopenedAlike();
    expectNoFileDeleted();
}

#define L QStringLiteral
const QString C1 = L("Chapter 1"), C2 = L("Chapter 2"), C3 = L("Chapter 3"), C4 = L("Chapter 4");

// After Remove the expected selection fits the row number of the first selected item. The rows are
// Chapter 1 (0), c1f1 (1), c1f2 (2), Chapter 2 (3), c2f1 (4) and so on. Removing c2f1 puts c2f2 in
// row 4; removing c1f1 and c1f2 takes Chapter 1 along, and row 1 is now c2f1. Removing Chapter 4,
// row 8, leaves nothing there, so the last row, c3f1, is taken. Join and Split select the chapters
// they made, and moves and renames keep their rows selected.
INSTANTIATE_TEST_SUITE_P(
    Commands, ChapterEditingCommand,
    ::testing::Values(
        WindowCase{"JoinTwoChaptersByButton", Command::Join, Route::Button, {C2, C4},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2,c4f1,c4f2] Chapter 3[c3f1]"), {C2}},
        WindowCase{"JoinAFileWithAChapterByMenu", Command::Join, Route::Menu, {L("c1f1"), C3},
                   L("Chapter 1[c1f2] c1f1[c1f1,c3f1] Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2]"), {L("c1f1")}},
        WindowCase{"JoinAllByTheOutlinesMenu", Command::Join, Route::OutlineMenu, {C1, C2, C3, C4},
                   L("Chapter 1[c1f1,c1f2,c2f1,c2f2,c3f1,c4f1,c4f2]"), {C1}},
        WindowCase{"JoinTwoFilesOfAChapterByKey", Command::Join, Route::Key, {L("c2f1"), L("c4f2")},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f2] c2f1[c2f1,c4f2] Chapter 3[c3f1] Chapter 4[c4f1]"), {L("c2f1")}},
        WindowCase{"SplitTheFirstChapterByButton", Command::Split, Route::Button, {C1},
                   L("c1f1[c1f1] c1f2[c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), {L("c1f1"), L("c1f2")}},
        WindowCase{"SplitTwoChaptersByMenu", Command::Split, Route::Menu, {C2, C4},
                   L("Chapter 1[c1f1,c1f2] c2f1[c2f1] c2f2[c2f2] Chapter 3[c3f1] c4f1[c4f1] c4f2[c4f2]"),
                   {L("c2f1"), L("c2f2"), L("c4f1"), L("c4f2")}},
        WindowCase{"SplitTheLastChapterByTheOutlinesMenu", Command::Split, Route::OutlineMenu, {C4},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] c4f1[c4f1] c4f2[c4f2]"), {L("c4f1"), L("c4f2")}},
        WindowCase{"RemoveAFileByTheDeleteKey", Command::Remove, Route::Key, {L("c2f1")},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), {L("c2f2")}, Answer::Return},
        WindowCase{"RemoveTheLastChapterByButton", Command::Remove, Route::Button, {C4},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1]"), {L("c3f1")}, Answer::OK},
        WindowCase{"RemoveAllFilesOfAChapterByMenu", Command::Remove, Route::Menu, {L("c1f1"), L("c1f2")},
                   L("Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), {L("c2f1")}, Answer::OK},
        WindowCase{"RemoveFirstAndLastRowsByTheOutlinesMenu", Command::Remove, Route::OutlineMenu, {C1, L("c4f2")},
                   L("Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1]"), {C2}, Answer::OK},
        WindowCase{"RemoveEverythingLeavesNoSelection", Command::Remove, Route::Menu, {C1, C2, C3, C4}, L(""), {}, Answer::OK},
        WindowCase{"RemoveCancelledByEscape", Command::Remove, Route::Key, {C2}, kUnchanged, {C2}, Answer::Escape},
        WindowCase{"RemoveCancelledByItsButton", Command::Remove, Route::Button, {L("c3f1")}, kUnchanged, {L("c3f1")}, Answer::Cancel},
        WindowCase{"MoveUpAChapterByMenu", Command::MoveUp, Route::Menu, {C3},
                   L("Chapter 1[c1f1,c1f2] Chapter 3[c3f1] Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2]"), {C3}},
        WindowCase{"MoveUpAFileByKey", Command::MoveUp, Route::Key, {L("c4f2")},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f2,c4f1]"), {L("c4f2")}},
        WindowCase{"MoveDownTheFirstChapterByTheOutlinesMenu", Command::MoveDown, Route::OutlineMenu, {C1},
                   L("Chapter 2[c2f1,c2f2] Chapter 1[c1f1,c1f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), {C1}},
        WindowCase{"MoveDownAFileByKey", Command::MoveDown, Route::Key, {L("c1f1")},
                   L("Chapter 1[c1f2,c1f1] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), {L("c1f1")}},
        WindowCase{"RenameTheThirdChapterNumbersItThree", Command::Rename, Route::Menu, {C3},
                   L("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Part 3[c3f1] Chapter 4[c4f1,c4f2]"), {L("Part 3")}},
        WindowCase{"RenameTwoChaptersByTheOutlinesMenu", Command::Rename, Route::OutlineMenu, {C2, C4},
                   L("Chapter 1[c1f1,c1f2] Part 2[c2f1,c2f2] Chapter 3[c3f1] Part 4[c4f1,c4f2]"), {L("Part 2"), L("Part 4")}},
        WindowCase{"RenameByKey", Command::Rename, Route::Key, {C1},
                   L("Part 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), {L("Part 1")}},
        WindowCase{"RenameCancelled", Command::Rename, Route::Menu, {C2}, kUnchanged, {C2}, Answer::Cancel}),
    [](const auto& p) { return std::string(p.param.name); });

// A sheet or window that a command opens from the keyboard hands the keys back to the outline when it
// ends, whatever the answer: Delete acts at once.
struct FocusCase {
    const char* name;
    Command command;
    Answer answer;
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class FocusAfterCommand : public ChapterEditingWindow, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusAfterCommand, TheOutlineHasTheKeysAgain)
{
    const FocusCase& c = GetParam();
    selectNames({C2});
    outline()->setFocus();
    ASSERT_TRUE(outline()->hasFocus());
    Question question;
    switch (c.command) {
    case Command::Remove: answerSheet(c.answer, question); break;
    case Command::Rename: answerRename(c.answer); break;
    case Command::BuildOptions: answerBuildOptions(c.answer); break;
    // FAIL() leaves the test, so a command without a prepared answer is not given and cannot leave
    // a window waiting.
    default: FAIL() << "no window to answer";
    }
    give(c.command, Route::Key);
    ASSERT_TRUE(waitUntil([this] {
        // A command may open a sheet, a modal widget or a modal session of the application, and
        // none of them may be left. Without an application object the condition stays false and
        // the wait fails.
        const TAVOApplication* app = TAVOApplication::shared();
        return !window->attachedSheet() && !QApplication::activeModalWidget() && app && !app->currentModalSession();
    }));
    // One more turn lets events that were queued when the window closed, such as a change of
    // focus, be handled.
    QCoreApplication::processEvents();

    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(QApplication::focusWidget(), outline());
    // Delete reaches the outline at once: its question comes up.
    ASSERT_EQ(selectedNames().size(), 1);
    Question again;
    // Escape ends this second question without removing anything. A row is still selected even
    // after Remove was answered with Return, which Delete needs.
    answerSheet(Answer::Escape, again);
    // With no focused widget the key goes to the window, so a lost focus shows as a failed wait
    // and not as a null pointer.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(window);
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_TRUE(waitUntil([&] { return again.shown && !window->attachedSheet(); }, 3000)) << "Delete did not reach the outline";
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, FocusAfterCommand,
    ::testing::Values(FocusCase{"RemoveAnswered", Command::Remove, Answer::Return},
                      FocusCase{"RemoveCancelled", Command::Remove, Answer::Escape},
                      FocusCase{"RenameAnswered", Command::Rename, Answer::OK},
                      FocusCase{"RenameCancelled", Command::Rename, Answer::Cancel},
                      FocusCase{"BuildOptionsAnswered", Command::BuildOptions, Answer::OK},
                      FocusCase{"BuildOptionsCancelled", Command::BuildOptions, Answer::Cancel}),
    [](const auto& p) { return std::string(p.param.name); });

// The first file of a chapter cannot go up, the last chapter not down: the items are disabled and their
// keys do nothing.
TEST_F(ChapterEditingWindow, MovesPastTheEndOfTheirListAreRefused)
{
    // c2f1 has Chapter 1 above it, yet it is the first file of its own chapter; Chapter 4 has no
    // chapter after it.
    for (const auto& [name, command] : {std::pair{QStringLiteral("c2f1"), Command::MoveUp}, std::pair{C4, Command::MoveDown}}) {
        selectNames({name});
        EXPECT_FALSE(enabledTags().contains(qint64(command))) << name.toStdString();
        outline()->setFocus();
        QTest::keySequence(window, menuItem(qint64(command))->shortcut());
        // Called directly as well, past the disabled item: the command has to refuse by itself.
        if (command == Command::MoveUp)
            controller->window_MoveUp();
        else
            controller->window_MoveDown();
        EXPECT_EQ(layoutOf(*project->audioBook()), kBook);
        EXPECT_FALSE(project->isDocumentEdited());
    }
}

// Cancelling the build options leaves the project as it was, as cancelling Remove and Rename does.
TEST_F(ChapterEditingWindow, CancelledBuildOptionsLeaveTheDocumentUnchanged)
{
    const QVariantMap before = project->audioBook()->asDictionary();
    // Arranged first, since window_BuildOptions() below does not return while its window waits for
    // an answer.
    answerBuildOptions(Answer::Cancel);
    controller->window_BuildOptions();
    EXPECT_FALSE(project->isDocumentEdited());
    EXPECT_EQ(project->audioBook()->asDictionary(), before);
}

// A Join of CD chapters alone has no file to join: nothing changes and nothing fails.
TEST_F(ChapterEditingWindow, JoinOfCDChaptersAloneChangesNothing)
{
    // The order matters: the checker goes before the model it watches, the old window and project
    // go before a new book is opened, and the stale controller pointer is cleared. A new checker
    // follows for the new model, so TearDown() can work as usual.
    checked.reset();
    project->removeWindowController();
    project.reset();
    controller = nullptr;
    openWindow(toneBook(QStringLiteral("*Chapter 1[d1f1,d1f2] *Chapter 2[d2f1] *Chapter 3[d3f1]")));
    checked = std::make_unique<CheckedModel>(controller->outlineModel());
    clickPage(LYRAudioBookController::ChaptersPage);
    selectNames({C1, C3});
    // The item is enabled for CD chapters too, so the command itself has to find that there is
    // nothing to join.
    ASSERT_TRUE(enabledTags().contains(LYRAudioBookMenus::Join));
    menuItem(LYRAudioBookMenus::Join)->trigger();
    EXPECT_EQ(layoutOf(*project->audioBook()), QStringLiteral("*Chapter 1[d1f1,d1f2] *Chapter 2[d2f1] *Chapter 3[d3f1]"));
    EXPECT_FALSE(project->isDocumentEdited());
}

// While another command's sheet is up, or a run holds the window, the editing commands refuse.
TEST_F(ChapterEditingWindow, CommandsWaitForASheetOrARunToEnd)
{
    selectNames({C2});
    auto* sheet = new TAVOWindow;
    sheet->resize(200, 100);
    // A bare window plays another command's sheet; it is detached below before it is deleted, so
    // the project window keeps no pointer to it.
    window->QKsetAttachedSheet(sheet);
    controller->window_Split();
    controller->window_MoveUp();
    controller->window_Join();
    EXPECT_EQ(layoutOf(*project->audioBook()), kBook);
    window->QKsetAttachedSheet(nullptr);
    delete sheet;
    // The same call now works, Chapter 2 goes above Chapter 1, which shows that the sheet was what
    // held it back.
    controller->window_MoveUp();
    const QString moved = L("Chapter 2[c2f1,c2f2] Chapter 1[c1f1,c1f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]");
    EXPECT_EQ(layoutOf(*project->audioBook()), moved);
    // Nor while files are added, a CD is imported or the book is built.
    for (const auto kind : {LYRRunGuard::Kind::AddFiles, LYRRunGuard::Kind::ImportCD, LYRRunGuard::Kind::Build}) {
        // The run lasts for one pass of the loop and ends with the scope. Chapter 2 stands first
        // here and has two files, so Move Down and Split would both change the book if the run did
        // not hold them.
        const LYRRunGuard::Scope run(controller->runs(), kind);
        selectNames({C2});
        controller->window_MoveDown();
        controller->window_Split();
        // A question that came up anyway is cancelled rather than left waiting.
        Question question;
        const QPointer<QTimer> watch = answerSheet(Answer::Cancel, question);
        controller->window_Remove();
        EXPECT_FALSE(question.shown);
        // No question came, so the watch is still polling and refers to question, which ends with
        // this pass; it has to go now.
        delete watch.data();
        EXPECT_EQ(layoutOf(*project->audioBook()), moved);
    }
}

// The outline before and after Join and Split, and the Remove question, for a person to judge; taken
// only when LYRWELL_SCREENSHOT names an output prefix (on a real display: QT_QPA_PLATFORM=xcb under
// Xvfb), in a dark palette with LYRWELL_SCREENSHOT_DARK=1.
TEST_F(ChapterEditingWindow, Screenshots)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    window->move(40, 40);
    // The steps build on each other: after joining 2 and 4, Chapter 1 is still there to split, and
    // c3f1 is still there for the Remove question.
    selectNames({C2, C4});
    captureScreen(prefix + QStringLiteral("-join-before.png"));
    QTest::mouseClick(ui->window_Join_Button, Qt::LeftButton);
    captureScreen(prefix + QStringLiteral("-join-after.png"));
    selectNames({C1});
    captureScreen(prefix + QStringLiteral("-split-before.png"));
    QTest::mouseClick(ui->window_Split_Button, Qt::LeftButton);
    captureScreen(prefix + QStringLiteral("-split-after.png"));
    selectNames({L("c3f1")});
    Question question;
    // The picture is taken while the question is up; Escape then leaves the book as it is.
    answerSheet(Answer::Escape, question, [&] { captureScreen(prefix + QStringLiteral("-remove-question.png")); });
    QTest::mouseClick(ui->window_Remove_Button, Qt::LeftButton);
    EXPECT_TRUE(question.shown);
}

#undef L

} // namespace
