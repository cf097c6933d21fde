// The Audiobook menu's commands over a host that records what they send, with the project window's own
// form: each button of the form triggers its command's action, at once or one turn later; a shared item
// runs the command of the window it targets, at once; buttons and actions follow the commands' rules.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRRunGuard.h"
#include "ui_AudioBookController.h"
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Host = LYRBookCommands::Host;
using Menus = LYRAudioBookMenus;

// A window of the project window's form whose every command is enabled until a test says otherwise;
// it records the commands sent.
class RecordingHost final : public Host {
public:
    // The guard's hooks do nothing and its document hook returns null, so a run started here
    // reaches no menu, no file being added, no build and no project document. The body runs after
    // every member is constructed, which enableEverything needs: it puts chapter into a new book.
    RecordingHost()
        : m_runs(m_owner, LYRRunGuard::Hooks{.validateMenus = [] {},
                                             .cancelAddFiles = [] {},
                                             .cancelBuild = [] {},
                                             .document = [] { return static_cast<LYRAudioBookProject*>(nullptr); }})
    {
        // setupUi gives the widgets their object names, by which the tests later find the buttons.
        m_ui.setupUi(&m_window);
        enableEverything();
    }

    bool isWindowLoaded() const override { return true; }
    TAVOWindow* window() override { return &m_window; }
    // Answered by a real guard and not by a flag, so a test changes it by holding or dropping the
    // Scope in build.
    bool isRunning() const override { return m_runs.isRunning(); }
    LYRRunGuard& runs() const override { return m_runs; }
    qint64 currentView() const override { return page; }
    std::shared_ptr<LYRAudioBook> audioBook() const override { return book; }
    bool inspectorIsVisible() const override { return false; }
    // Both selection queries give the same list, so a rule sees the same chapters whichever of the
    // two it asks.
    QList<Item> window_ActualSelection() const override { return selection; }
    QList<Item> window_Selection() const override { return selection; }
    bool window_CanSplit() const override { return canSplit; }
    bool window_CanJoin() const override { return canJoin; }

    // Each operation appends its own name, so calls keeps the order of sending, and a command sent
    // twice shows as two entries.
    void window_AddFile() override { calls.append(QStringLiteral("window_AddFile")); }
    void window_AddMusic() override { calls.append(QStringLiteral("window_AddMusic")); }
    void window_ImportCD() override { calls.append(QStringLiteral("window_ImportCD")); }
    void window_Join() override { calls.append(QStringLiteral("window_Join")); }
    void window_Split() override { calls.append(QStringLiteral("window_Split")); }
    void window_Remove() override { calls.append(QStringLiteral("window_Remove")); }
    void window_MoveUp() override { calls.append(QStringLiteral("window_MoveUp")); }
    void window_MoveDown() override { calls.append(QStringLiteral("window_MoveDown")); }
    void window_Rename() override { calls.append(QStringLiteral("window_Rename")); }
    void window_Chapters_ShowHideAudioBookInspector(QAction* sender) override
    {
        calls.append(QStringLiteral("window_Chapters_ShowHideAudioBookInspector"));
        detailsSender = sender;
    }
    void window_BuildOptions() override { calls.append(QStringLiteral("window_BuildOptions")); }
    bool window_Process() override
    {
        calls.append(QStringLiteral("window_Process"));
        return true;
    }
    void window_Process_Test() override { calls.append(QStringLiteral("window_Process_Test")); }

    // Every rule holds: the Chapters page, the middle one of three chapters selected.
    void enableEverything()
    {
        // Ends the build that disableEverything began; on an empty optional this does nothing, so
        // the constructor can call it too.
        build.reset();
        page = ChaptersPage;
        book = std::make_shared<LYRAudioBook>();
        // Index 1 takes the kept chapter and indexes 0 and 2 take new ones, so the selected
        // chapter has a neighbour on each side to move past.
        for (int i = 0; i < 3; ++i)
            book->addChapter(i == 1 ? chapter : std::make_shared<LYRAudioBookChapter>());
        // The item is made from a plain pointer; the chapter member owns the object as well, so it
        // outlives a reset of book.
        selection = {Item{chapter.get(), nullptr}};
        canSplit = canJoin = true;
    }
    // No rule holds: the Cover page, no selection, no book, a build on the stack.
    void disableEverything()
    {
        page = CoverPage;
        selection.clear();
        canSplit = canJoin = false;
        book.reset();
        // The Scope lives in a member, so the build lasts beyond this method, until
        // enableEverything resets it.
        build.emplace(m_runs, LYRRunGuard::Kind::Build);
    }

    qint64 page = ChaptersPage;
    LYRAudioBookChapterPtr chapter = std::make_shared<LYRAudioBookChapter>();
    std::shared_ptr<LYRAudioBook> book;
    QList<Item> selection;
    bool canSplit = false;
    bool canJoin = false;
    QStringList calls;
    // Null until the details command is sent; then the action that the command passed along.
    QAction* detailsSender = nullptr;
    std::optional<LYRRunGuard::Scope> build;

private:
    TAVOWindow m_window;
    Ui::AudioBookController m_ui;
    // Declared before m_runs because members are constructed in order of declaration and the
    // guard's constructor takes this object.
    QObject m_owner;
    // Mutable because runs() is const in the interface yet hands out a reference through which the
    // guard can be changed.
    mutable LYRRunGuard m_runs;
};

class BookCommandsTest : public ::testing::Test {
protected:
    // The switch T is cleared first, since a value left in the defaults would make Build send
    // window_Process_Test. The actions must exist before updateCommands can bring them and their
    // buttons in line with the host's rules.
    void SetUp() override
    {
        platform::UserDefaults::standard().removeObject(QStringLiteral("T"));
        commands.makeCommands();
        commands.updateCommands();
    }
    // Runs after a failed assertion as well, so a test that sets T doesn't pass it on to the next
    // one.
    void TearDown() override { platform::UserDefaults::standard().removeObject(QStringLiteral("T")); }

    // Searches all descendants of the window and gives null where the form has no button of that
    // name.
    QAbstractButton* button(const char* name) { return host.window()->findChild<QAbstractButton*>(QLatin1String(name)); }
    void showActive()
    {
        TAVOWindow* window = host.window();
        window->show();
        window->activateWindow();
        // Activation comes from the window system some time after the request, so the event loop
        // must run until it arrives.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    RecordingHost host;
    // Declared after host because it is built on it; it is also destroyed first, while the host
    // still exists.
    LYRBookCommands commands{host};
};

// One click and its expected result: name becomes the test's suffix, button is the widget's object
// name, and sent is the single entry expected in calls.
struct ButtonCase {
    const char* name;
    Menus::Tag tag;
    const char* button;
    const char* sent;
    // Sent one turn of the event loop after the click.
    bool later;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one from BookCommandsTest.
class CommandButtonTest : public BookCommandsTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(CommandButtonTest, TriggersItsCommandsAction)
{
    const ButtonCase& c = GetParam();
    QAbstractButton* pushed = button(c.button);
    ASSERT_TRUE(pushed) << "the form has no button " << c.button;
    QAction* action = commands.command(c.tag);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->data().toLongLong(), qint64(c.tag));
    // click() does nothing on a disabled button, so this tells a wrong state apart from a missing
    // connection.
    ASSERT_TRUE(pushed->isEnabled());
    // The spy has to be in place before the click, as an immediate trigger is emitted inside it.
    QSignalSpy triggered(action, &QAction::triggered);
    pushed->click();
    // Only the delayed cases wait. For the others the signal has already been emitted, and wait()
    // would look for a further one until its 5000 ms ran out.
    if (c.later) {
        EXPECT_TRUE(host.calls.isEmpty()) << "sent inside the click";
        ASSERT_TRUE(triggered.wait(5000));
    }
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(host.calls, QStringList{QString::fromLatin1(c.sent)});
}

INSTANTIATE_TEST_SUITE_P(
    FormButtons, CommandButtonTest,
    ::testing::Values(ButtonCase{"AddFiles", Menus::AddFiles, "window_AddFile_Button", "window_AddFile", false},
                      ButtonCase{"AddMusic", Menus::AddMusic, "window_AddMusic_Button", "window_AddMusic", false},
                      ButtonCase{"Join", Menus::Join, "window_Join_Button", "window_Join", false},
                      ButtonCase{"Split", Menus::Split, "window_Split_Button", "window_Split", false},
                      ButtonCase{"Remove", Menus::Remove, "window_Remove_Button", "window_Remove", false},
                      ButtonCase{"ShowHideDetails", Menus::ShowHideDetails, "window_Chapters_ShowHideAudioBookInspector",
                                 "window_Chapters_ShowHideAudioBookInspector", false},
                      ButtonCase{"BuildOptions", Menus::BuildOptions, "window_BuildOptions_Button", "window_BuildOptions", true},
                      ButtonCase{"Build", Menus::Build, "window_Process_Button", "window_Process", true}),
    [](const ::testing::TestParamInfo<ButtonCase>& c) { return std::string(c.param.name); });

// Every button the table names and the form holds is one of those above.
TEST_F(BookCommandsTest, TheFormsCommandButtonsAreTheTablesOnes)
{
    // Collected in the table's order, so the comparison checks order as well as names. Commands
    // without a button name, or whose button the form lacks, are left out: 8 of the 12 remain, and
    // a ninth button would fail here until it is listed.
    QStringList found;
    for (const Menus::Command& command : Menus::commands())
        if (command.button && button(command.button))
            found.append(QString::fromLatin1(command.button));
    EXPECT_EQ(found, (QStringList{QStringLiteral("window_AddFile_Button"), QStringLiteral("window_AddMusic_Button"),
                                  QStringLiteral("window_Join_Button"), QStringLiteral("window_Split_Button"),
                                  QStringLiteral("window_Remove_Button"), QStringLiteral("window_Chapters_ShowHideAudioBookInspector"),
                                  QStringLiteral("window_BuildOptions_Button"), QStringLiteral("window_Process_Button")}));
}

TEST_F(BookCommandsTest, WithTheSwitchTTheBuildButtonRunsTheRegressionAtOnce)
{
    // Set after the commands were made and updated, so the switch must take effect without a
    // further update. No event loop runs between click and check, so the regression can't be one
    // turn late as the ordinary Build is.
    platform::UserDefaults::standard().setBool(QStringLiteral("T"), true);
    button("window_Process_Button")->click();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("window_Process_Test")});
}

TEST_F(BookCommandsTest, ButtonsFollowTheirCommandsState)
{
    host.disableEverything();
    // The host's fields are plain values that announce no change, so the new state has to be
    // fetched by this call.
    commands.updateCommands();
    for (const Menus::Command& command : Menus::commands()) {
        EXPECT_FALSE(commands.command(command.tag)->isEnabled()) << command.title;
        if (QAbstractButton* pushed = command.button ? button(command.button) : nullptr) {
            EXPECT_FALSE(pushed->isEnabled()) << command.button;
            // Clicked although disabled, to show that nothing is sent.
            pushed->click();
        }
    }
    // Build Options and Build send one turn after a click; without this turn the check below would
    // pass before a wrongly sent command could arrive.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(QLatin1Char(' ')).toStdString();
    host.enableEverything();
    commands.updateCommands();
    for (const Menus::Command& command : Menus::commands()) {
        EXPECT_TRUE(commands.command(command.tag)->isEnabled()) << command.title;
        if (QAbstractButton* pushed = command.button ? button(command.button) : nullptr) {
            EXPECT_TRUE(pushed->isEnabled()) << command.button;
        }
    }
}

// The menu sends every command at once, Build Options and Build included.
TEST_F(BookCommandsTest, AnItemRunsItsCommandAtOnce)
{
    showActive();
    commands.becomeMenuTarget();
    const std::pair<Menus::Tag, const char*> sent[] = {
        {Menus::AddFiles, "window_AddFile"}, {Menus::AddMusic, "window_AddMusic"}, {Menus::ImportCD, "window_ImportCD"},
        {Menus::Join, "window_Join"}, {Menus::Split, "window_Split"}, {Menus::Remove, "window_Remove"},
        {Menus::MoveUp, "window_MoveUp"}, {Menus::MoveDown, "window_MoveDown"}, {Menus::Rename, "window_Rename"},
        {Menus::ShowHideDetails, "window_Chapters_ShowHideAudioBookInspector"}, {Menus::BuildOptions, "window_BuildOptions"},
        {Menus::Build, "window_Process"},
    };
    // Ties the list above to the table: a thirteenth command fails here until it gets its pair.
    ASSERT_EQ(std::size(sent), Menus::commands().size());
    for (const auto& [tag, operation] : sent) {
        // Emptied for each item, so the comparison sees what this one trigger sent and nothing
        // earlier.
        host.calls.clear();
        QAction* item = commands.menus().audioBookItem(tag);
        ASSERT_TRUE(item) << tag;
        item->trigger();
        EXPECT_EQ(host.calls, QStringList{QString::fromLatin1(operation)}) << tag;
    }
    // The details command hears of the window's own action, not of the shared item.
    EXPECT_EQ(host.detailsSender, commands.command(Menus::ShowHideDetails));
    // The switch is turned on only now, after the loop has seen the same Build item send
    // window_Process.
    platform::UserDefaults::standard().setBool(QStringLiteral("T"), true);
    host.calls.clear();
    commands.menus().audioBookItem(Menus::Build)->trigger();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("window_Process_Test")});
}

// A shortcut may reach an item the menu last showed enabled: the command's rule is asked again first.
TEST_F(BookCommandsTest, AnItemWhoseRuleNoLongerHoldsDoesNothing)
{
    showActive();
    commands.becomeMenuTarget();
    commands.validateMenus();
    QAction* join = commands.menus().audioBookItem(Menus::Join);
    ASSERT_TRUE(join->isEnabled());
    // Neither updateCommands nor validateMenus follows, so the item is still enabled when
    // triggered; a disabled QAction would ignore trigger() and prove nothing. The trigger itself
    // must find the rule broken, send nothing and disable the item.
    host.canJoin = false;
    join->trigger();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(join->isEnabled());
}

// With one pair of menus for the application, an item acts on the window it targets only.
TEST(BookCommandsSharedMenus, AnItemRunsTheTargetWindowsCommandOnly)
{
    auto menus = std::make_shared<LYRAudioBookMenus>();
    // Shared before the two command objects are built, since they take up the menus on
    // construction, as the assertions on menus() confirm. Sharing ends right after, so later tests
    // don't get this pair, while the local pointer keeps it alive here.
    LYRAudioBookMenus::setShared(menus);
    RecordingHost first, second;
    LYRBookCommands firstCommands(first), secondCommands(second);
    LYRAudioBookMenus::setShared(nullptr);
    ASSERT_EQ(&firstCommands.menus(), menus.get());
    ASSERT_EQ(&secondCommands.menus(), menus.get());
    firstCommands.makeCommands();
    secondCommands.makeCommands();
    for (RecordingHost* host : {&first, &second}) {
        host->window()->show();
        host->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host->window()));
        (host == &first ? firstCommands : secondCommands).becomeMenuTarget();
        // The same item is triggered once per target. Had the second trigger also reached the
        // first window, first.calls would hold two window_Join entries instead of one.
        menus->audioBookItem(Menus::Join)->trigger();
    }
    EXPECT_EQ(first.calls, QStringList{QStringLiteral("window_Join")});
    EXPECT_EQ(second.calls, QStringList{QStringLiteral("window_Join")});
    EXPECT_EQ(menus->target(), &secondCommands);
}

} // namespace
