// The Audiobook menu's enabling against the outline's selection and the window's state, the selection
// in both forms, and the View menu.
#include "ProjectWindowFixtures.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRRunGuard.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QTimer>

namespace {

using Tags = QList<qint64>;

// One row of the table below: the page to open, the outline names to select and what must follow.
// The enabled tags are written in ascending order because the helpers return sorted lists.
// reducedCount is the expected size of window_Selection(), which can be smaller than the number of
// selected rows: Chapter 1 with both its files is three rows but counts as 1.
struct EnablingCase {
    const char* name;
    qint64 page;
    QStringList selection;
    Tags enabled;
    int reducedCount;
};

class MenuEnablingTest : public ProjectWindowTest, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(MenuEnablingTest, ItemsFollowPageAndSelection)
{
    openWindow();
    const EnablingCase& c = GetParam();
    clickPage(c.page);
    // The expected tags depend on the page, so a click that failed to switch it ends the case
    // here.
    ASSERT_EQ(controller->currentView(), c.page);
    selectNames(c.selection);
    // The rules are asked before enabledTags announces the menu, so they are checked without the
    // refresh that showing it may bring.
    EXPECT_EQ(ruleTags(), c.enabled);
    EXPECT_EQ(enabledTags(), c.enabled);
    EXPECT_EQ(controller->window_ActualSelection().size(), c.selection.size());
    EXPECT_EQ(controller->window_Selection().size(), c.reducedCount);
    // The buttons of the Chapters page follow the same rules.
    if (c.page != 1)
        return;
    EXPECT_EQ(ui->window_Join_Button->isEnabled(), c.enabled.contains(LYRAudioBookMenus::Join));
    EXPECT_EQ(ui->window_Split_Button->isEnabled(), c.enabled.contains(LYRAudioBookMenus::Split));
    EXPECT_EQ(ui->window_Remove_Button->isEnabled(), c.enabled.contains(LYRAudioBookMenus::Remove));
}

const QString C1 = QStringLiteral("Chapter 1"), C3 = QStringLiteral("Chapter 3"), C4 = QStringLiteral("Chapter 4");
const QString F11 = QStringLiteral("c1f1"), F12 = QStringLiteral("c1f2"), F21 = QStringLiteral("c2f1");
// The tags the menu items carry as their data. They rise from left to right, which keeps the lists
// in the table in sorted order.
constexpr qint64 Add = 1, Music = 2, CD = 3, Join = 10, Split = 11, Remove = 20, Up = 25, Down = 26, Options = 29,
                 Build = 30, Rename = 40, Details = 50;

// Neighbouring cases differ in one condition. Chapter 3 has a single file, so Split is missing;
// the first chapter lacks Up and the last lacks Down. Files move within their chapter in the same
// way: c1f2 has only Up, c1f1 only Down. Join needs two entries in the reduced selection, so two
// files of one chapter offer it, while Chapter 1 with its own two files does not. That last case
// also loses Up and Down, although it reduces to one chapter.
INSTANTIATE_TEST_SUITE_P(
    Selections, MenuEnablingTest,
    ::testing::Values(
        EnablingCase{"CoverPage", 0, {}, {Options, Build}, 0},
        EnablingCase{"BuildPage", 2, {}, {Options, Build}, 0},
        EnablingCase{"NothingSelected", 1, {}, {Add, Music, CD, Options, Build, Details}, 0},
        EnablingCase{"FirstChapter", 1, {C1}, {Add, Music, CD, Split, Remove, Down, Options, Build, Rename, Details}, 1},
        EnablingCase{"ChapterOfOneFile", 1, {C3}, {Add, Music, CD, Remove, Up, Down, Options, Build, Rename, Details}, 1},
        EnablingCase{"LastChapter", 1, {C4}, {Add, Music, CD, Split, Remove, Up, Options, Build, Rename, Details}, 1},
        EnablingCase{"ChapterWithTwoOfItsFiles", 1, {C1, F11, F12}, {Add, Music, CD, Split, Remove, Options, Build, Rename, Details}, 1},
        EnablingCase{"TwoFilesOfOneChapter", 1, {F11, F12}, {Add, Music, CD, Join, Remove, Options, Build, Details}, 2},
        EnablingCase{"LastFileOfAChapter", 1, {F12}, {Add, Music, CD, Remove, Up, Options, Build, Details}, 1},
        EnablingCase{"FirstFileOfAChapter", 1, {F11}, {Add, Music, CD, Remove, Down, Options, Build, Details}, 1},
        EnablingCase{"ChapterAndFileOfAnother", 1, {C3, F21}, {Add, Music, CD, Join, Remove, Options, Build, Details}, 2}),
    [](const ::testing::TestParamInfo<EnablingCase>& c) { return std::string(c.param.name); });

TEST_F(ProjectWindowTest, CDChapterKeepsItsFilesInTheReducedSelectionAndSplits)
{
    auto book = makeBook();
    auto cd = std::make_shared<LYRAudioBookCDChapter>();
    cd->setName(QStringLiteral("Disc"));
    // Joining the two lists makes a new one, so the loop does not walk a chapter's own list while
    // files are handed to the disc.
    const QList<LYRAudioBookFilePtr> files = book->chapters().at(0)->files() + book->chapters().at(1)->files();
    for (const LYRAudioBookFilePtr& file : files)
        cd->addFile(file);
    book->removeDeadChildren();
    book->addChapter(cd, 0);
    openWindow(book);
    clickPage(1);
    selectNames({QStringLiteral("Disc"), F11});
    ASSERT_EQ(controller->window_ActualSelection().size(), 2);
    // An ordinary chapter would absorb its selected file and leave 1. A CD chapter does not, so
    // the disc and c1f1 count as two and Join is possible beside Split.
    EXPECT_EQ(controller->window_Selection().size(), 2);
    EXPECT_TRUE(controller->window_CanSplit());
    EXPECT_TRUE(controller->window_CanJoin());
}

TEST_F(ProjectWindowTest, EveryItemIsDisabledWhileASheetIsAttachedOrAnotherWindowIsKey)
{
    openWindow();
    clickPage(1);
    selectNames({C1});
    // Shows that there is something to switch off; otherwise the empty lists below would prove
    // nothing.
    ASSERT_FALSE(enabledTags().isEmpty());
    ASSERT_FALSE(ruleTags().isEmpty());

    auto* sheet = new TAVOWindow;
    sheet->resize(200, 100);
    window->QKsetAttachedSheet(sheet);
    EXPECT_TRUE(enabledTags().isEmpty());
    EXPECT_TRUE(ruleTags().isEmpty());
    emit controller->viewMenu()->aboutToShow();
    for (QAction* item : controller->viewMenu()->actions())
        EXPECT_FALSE(item->isEnabled());
    // The sheet is detached before it is deleted, so the window is not left holding a deleted one.
    window->QKsetAttachedSheet(nullptr);
    delete sheet;

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(enabledTags().isEmpty());
    EXPECT_TRUE(ruleTags().isEmpty());
    // The outline's context menu is the same menu.
    EXPECT_EQ(ui->window_AudioBook_Outline->menu(), controller->audioBookMenu());
}

TEST_F(ProjectWindowTest, BuildNeedsAChapterOnEveryPage)
{
    // An empty book is passed explicitly, because a null one would make openWindow build the
    // four-chapter book.
    openWindow(std::make_shared<LYRAudioBook>());
    EXPECT_EQ(ruleTags(), Tags{Options});
    EXPECT_EQ(enabledTags(), Tags{Options});
    clickPage(1);
    EXPECT_FALSE(ruleTags().contains(Build));
    EXPECT_FALSE(enabledTags().contains(Build));
}

TEST_F(ProjectWindowTest, ShowDetailsItemNamesTheInspectorsStateAndKeepsItOffTheChaptersPage)
{
    openWindow();
    clickPage(1);
    QAction* details = menuItem(Details);
    ruleTags();
    EXPECT_EQ(details->text(), QStringLiteral("Show Details"));
    EXPECT_TRUE(details->isEnabled());
    EXPECT_TRUE(ui->window_Chapters_ShowHideAudioBookInspector->isEnabled());
    // The action is passed as the sender, as if the menu item had been chosen.
    controller->window_Chapters_ShowHideAudioBookInspector(details);
    EXPECT_TRUE(controller->inspectorIsVisible());
    EXPECT_TRUE(ruleTags().contains(Details));
    EXPECT_EQ(details->text(), QStringLiteral("Hide Details"));
    clickPage(2);
    EXPECT_FALSE(ruleTags().contains(Details));
    EXPECT_FALSE(enabledTags().contains(Details));
    // The title follows the inspector's state, not whether the item can be used: it still offers
    // to hide the details while disabled.
    EXPECT_EQ(details->text(), QStringLiteral("Hide Details"));
}

TEST_F(ProjectWindowTest, DisabledShortcutDoesNothingAndTheSwitchTRunsTheTests)
{
    openWindow();
    testing::internal::CaptureStderr();
    // On the Cover page Add Files is disabled, so its shortcut does nothing.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    platform::UserDefaults::standard().setBool(QStringLiteral("T"), true);
    // The regression run opens its folder panel first; Cancel ends it there.
    bool asked = false;
    // Queued before the trigger because the panel runs its own event loop and trigger() returns
    // only after it closes. The timer fires inside that loop, finds the panel as the active modal
    // widget and cancels it.
    QTimer::singleShot(0, [&] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            panel->reject();
        }
    });
    menuItem(Build)->trigger();
    platform::UserDefaults::standard().removeObject(QStringLiteral("T"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Add Files"), std::string::npos) << log;
    // The regression run, not a build, answered the item.
    EXPECT_TRUE(asked);
}

// After every change of what the rules read, each command's action, and its button, shows its rule
// at once, without a menu being shown first.
TEST_F(ProjectWindowTest, EveryCommandFollowsItsRuleAfterEachChange)
{
    openWindow();
    // Works out each rule afresh and compares it with the state the action already has. The menu
    // is not announced here, so an action left stale by the previous step shows up as a mismatch,
    // labelled with the step's name.
    const auto expectInStep = [&](const char* step) {
        for (const LYRAudioBookMenus::Command& command : LYRAudioBookMenus::commands()) {
            const QAction* action = controller->commands().command(command.tag);
            ASSERT_TRUE(action) << command.title;
            EXPECT_EQ(action->isEnabled(), command.rule(*controller)) << step << ": " << command.title;
            // Not every command has a button, so the name can be null; the lookup goes by object
            // name within the window.
            const auto* button = command.button ? window->findChild<QAbstractButton*>(QLatin1String(command.button)) : nullptr;
            if (button) {
                EXPECT_EQ(button->isEnabled(), action->isEnabled()) << step << ": " << command.button;
            }
        }
        EXPECT_EQ(controller->commands().command(Details)->text(),
                  controller->inspectorIsVisible() ? QStringLiteral("Hide Details") : QStringLiteral("Show Details"))
            << step;
    };
    expectInStep("opened");
    clickPage(1);
    expectInStep("the Chapters page");
    selectNames({C1});
    expectInStep("the first chapter");
    // c1f2 and c2f1 come from different chapters, and together they are the two entries that the
    // Join below needs.
    selectNames({F12, F21});
    expectInStep("files of two chapters");
    menuItem(Join)->trigger();
    expectInStep("joined");
    selectNames({C4});
    expectInStep("the last chapter");
    menuItem(Up)->trigger();
    expectInStep("moved up");
    QTest::mouseClick(ui->window_Chapters_ShowHideAudioBookInspector, Qt::LeftButton);
    ASSERT_TRUE(controller->inspectorIsVisible());
    expectInStep("the details shown");
    {
        // The run lasts as long as this scope object. The inner block ends it, so the next check
        // sees the rules after the build is over.
        const LYRRunGuard::Scope build(controller->runs(), LYRRunGuard::Kind::Build);
        expectInStep("while a build runs");
    }
    expectInStep("after the build");
    clickPage(2);
    expectInStep("the Build page");
    // The book is replaced while the Build page is showing, and pending events are processed
    // before the check so that queued updates have run.
    controller->setAudioBook(std::make_shared<LYRAudioBook>());
    QCoreApplication::processEvents();
    expectInStep("an empty book");
}

} // namespace
