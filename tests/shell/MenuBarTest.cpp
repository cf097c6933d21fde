// The menu bar of the launch window and the project window driven through their real widgets: the
// same items in both, each enabled by its rule without a menu being opened first, the File menu's
// commands and their standard shortcuts, the Edit menu on text fields and the chapter outline, and
// the items coming back at once after a panel or a sheet and staying off during a run (all but Quit and
// About), with the menus still in reach.
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBuildPage.h"
#include "support/WindowManagerStandIn.h"

#include "platform/core/PropertyList.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRRunGuard.h"
#include "shell/TAVOAboutWindow.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOOutlineView.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>

namespace {

// The names whose state the tests compare as a whole. Edit items are left out because they follow
// the focus. preferences_MenuItem is not in the list either, so a change to it does not show in
// these comparisons.
const QStringList kFileAndHelpNames = {
    QStringLiteral("about_MenuItem"), QStringLiteral("checkForUpdatesMenuItem"), QStringLiteral("close_MenuItem"),
    QStringLiteral("forum_MenuItem"), QStringLiteral("help_MenuItem"), QStringLiteral("new_MenuItem"),
    QStringLiteral("open_MenuItem"), QStringLiteral("openRecent_MenuItem"), QStringLiteral("quit_MenuItem"),
    QStringLiteral("revert_MenuItem"), QStringLiteral("save_MenuItem"), QStringLiteral("supportMail_MenuItem"),
    QStringLiteral("supportPage_MenuItem"), QStringLiteral("videoTutorials_MenuItem"), QStringLiteral("whatsNew_MenuItem"),
};

// Works on its own copy, so the caller's list stays complete. Names outside kFileAndHelpNames drop
// out and the order is kept.
QStringList fileAndHelp(QStringList names)
{
    names.removeIf([](const QString& name) { return !kFileAndHelpNames.contains(name); });
    return names;
}

// Sorted and joined, so that a failure reads as names.
std::string sorted(QStringList names)
{
    names.sort();
    return names.join(u' ').toStdString();
}

// Check for Updates too: without an update source it says so.
const QStringList kAlways = {QStringLiteral("about_MenuItem"), QStringLiteral("checkForUpdatesMenuItem"), QStringLiteral("new_MenuItem"),
                             QStringLiteral("open_MenuItem"), QStringLiteral("openRecent_MenuItem"), QStringLiteral("quit_MenuItem"),
                             QStringLiteral("whatsNew_MenuItem")};

} // namespace

TEST_F(MenuBarTest, BothKindsOfWindowCarryTheSameMenusAndItems)
{
    showLaunchWindow();
    QMenuBar* launchBar = barOf(launch());
    ASSERT_TRUE(launchBar);
    QStringList titles;
    // The & marks the letter used with Alt and is no part of the visible title.
    for (QMenu* menu : menusOf(launchBar))
        titles.append(menu->title().remove(QLatin1Char('&')));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"), QStringLiteral("Audiobook"),
                                   QStringLiteral("Help")}));
    QStringList names;
    for (QAction* action : itemsOf(launchBar))
        if (!action->objectName().isEmpty())
            names.append(action->objectName());
    // Only the presence of these names is checked, so an item added to a menu does not break the
    // test, while one removed or renamed does.
    for (const char* expected : {"new_MenuItem", "open_MenuItem", "openRecent_MenuItem", "close_MenuItem", "save_MenuItem",
                                 "revert_MenuItem", "quit_MenuItem", "cut_MenuItem", "copy_MenuItem", "paste_MenuItem",
                                 "delete_MenuItem", "selectAll_MenuItem", "preferences_MenuItem", "help_MenuItem",
                                 "supportPage_MenuItem", "forum_MenuItem", "videoTutorials_MenuItem", "supportMail_MenuItem",
                                 "whatsNew_MenuItem", "checkForUpdatesMenuItem", "about_MenuItem"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;

    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    QMenuBar* projectBar = barOf(LYRAudioBookController::of(document)->window());
    ASSERT_TRUE(projectBar);
    // Each window has a bar of its own, but both bars hold the very same QMenu and QAction
    // objects, so an item's state is shared between the windows.
    EXPECT_NE(projectBar, launchBar);
    EXPECT_EQ(menusOf(projectBar), menusOf(launchBar)) << "one set of menus for both windows";
    EXPECT_EQ(itemsOf(projectBar), itemsOf(launchBar));
    // The outline's context menu is the menu bar's Audiobook menu.
    EXPECT_EQ(LYRAudioBookController::of(document)->ui()->window_AudioBook_Outline->menu(), menusOf(projectBar).at(3));
    // Index 3 is Audiobook in the order of the titles checked above: File 0, Edit 1, View 2,
    // Audiobook 3.
    EXPECT_EQ(m_controller->audioBook_Menu(), menusOf(projectBar).at(3));

    // The platform's standard keys.
    EXPECT_EQ(item(launch(), QStringLiteral("new_MenuItem"))->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(item(launch(), QStringLiteral("open_MenuItem"))->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(item(launch(), QStringLiteral("close_MenuItem"))->shortcut(), QKeySequence(QKeySequence::Close));
    EXPECT_EQ(item(launch(), QStringLiteral("save_MenuItem"))->shortcut(), QKeySequence(QKeySequence::Save));
    // Ctrl+Q where the desktop's key scheme names no key for quitting.
    EXPECT_EQ(item(launch(), QStringLiteral("quit_MenuItem"))->shortcut(),
              QKeySequence::keyBindings(QKeySequence::Quit).value(0, QKeySequence(QStringLiteral("Ctrl+Q"))));
    EXPECT_EQ(item(launch(), QStringLiteral("copy_MenuItem"))->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(item(launch(), QStringLiteral("selectAll_MenuItem"))->shortcut(), QKeySequence(QKeySequence::SelectAll));
    // No two items share a key.
    QHash<QKeySequence, QString> keys;
    // The bars hold the same items, so one walk covers both windows. Qt triggers neither of two
    // enabled actions that share a key in the same window, which would leave both commands without
    // it.
    for (QAction* action : itemsOf(projectBar)) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString() << " on " << keys.value(key).toStdString()
                                             << " and " << action->text().toStdString();
            keys.insert(key, action->text());
        }
    }
}

TEST_F(MenuBarTest, FileItemsFollowTheProjectWithoutAMenuBeingOpened)
{
    showLaunchWindow();
    // Without a project just the items of kAlways are on, even after the menus have had their
    // chance to update.
    EXPECT_EQ(sorted(fileAndHelp(enabledNamesAsShown(launch()))), sorted(kAlways));
    for (QAction* action : LYRAudioBookMenus::shared()->audioBookItems() + LYRAudioBookMenus::shared()->viewItems())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString() << ": no project, no project commands";

    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    // enabledNames sends no aboutToShow, so this shows that opening the project updated the items
    // by itself. A shortcut works only while its item is enabled, and so cannot wait for a menu to
    // be opened.
    EXPECT_EQ(sorted(fileAndHelp(enabledNames(window))), sorted(kAlways + QStringList{QStringLiteral("close_MenuItem")}));
    EXPECT_TRUE(audioBookItem(LYRAudioBookMenus::Build)->isEnabled());
    for (QAction* page : LYRAudioBookMenus::shared()->viewItems())
        EXPECT_TRUE(page->isEnabled());

    // A change enables Save and Revert at once.
    document->updateChangeCount(true);
    // One pass of the event loop is all the items get to follow the change.
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted(fileAndHelp(enabledNames(window))),
              sorted(kAlways + QStringList{QStringLiteral("close_MenuItem"), QStringLiteral("revert_MenuItem"), QStringLiteral("save_MenuItem")}));
    EXPECT_TRUE(window->isWindowModified());

    // While a build writes, the project cannot be closed, saved or reverted.
    LYRAudioBookController::of(document)->buildPage().setBuildStateForTesting(true);
    // The project is still changed here, so Save and Revert would be on but for the build. Opening
    // the menus must not turn them on again either.
    EXPECT_EQ(sorted(fileAndHelp(enabledNamesAsShown(window))), sorted(kAlways));
    LYRAudioBookController::of(document)->buildPage().setBuildStateForTesting(false);
}

TEST_F(MenuBarTest, SaveWritesThePackageAndClearsTheChangedMark)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    QLineEdit* title = LYRAudioBookController::of(document)->ui()->window_Cover_Title_Field;
    title->setFocus();
    title->selectAll();
    // Typed into the field and ended with Return, so the change reaches the document the way a
    // user makes it and not through a call of updateChangeCount.
    QTest::keyClicks(title, QStringLiteral("Renamed"));
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(document->isDocumentEdited());
    // The key of a disabled item does nothing, so the key press below has to wait for this.
    ASSERT_TRUE(waitFor([&] { return item(window, QStringLiteral("save_MenuItem"))->isEnabled(); }));
    EXPECT_TRUE(window->isWindowModified());
    // Qt shows the changed mark only where the title holds [*]. Without it isWindowModified would
    // be true and the user would see nothing.
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("[*]")));

    QTest::keySequence(window, QKeySequence::Save);
    ASSERT_TRUE(waitFor([&] { return !document->isDocumentEdited(); }));
    // Read from the package and not from the document, whose title was Renamed before the save as
    // well.
    EXPECT_EQ(titleOnDisk(document->fileURL()), QStringLiteral("Renamed"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(waitFor([&] { return !item(window, QStringLiteral("save_MenuItem"))->isEnabled(); }));
    EXPECT_FALSE(item(window, QStringLiteral("revert_MenuItem"))->isEnabled());
}

TEST_F(MenuBarTest, RevertAsksAndReloadsTheSavedProject)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    // The title is set on the book directly, and the change is then counted by hand so that Revert
    // becomes available.
    document->audioBook()->setTitle(QStringLiteral("Unsaved"));
    document->updateChangeCount(true);
    QCoreApplication::processEvents();

    m_alertAnswer = 1; // Cancel
    item(window, QStringLiteral("revert_MenuItem"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !m_alerts.isEmpty(); }));
    EXPECT_TRUE(m_alerts.constFirst().contains(QStringLiteral("revert to the most recently saved version")));
    EXPECT_EQ(document->audioBook()->title(), QStringLiteral("Unsaved"));
    EXPECT_TRUE(document->isDocumentEdited());

    m_alertAnswer = 0; // Revert
    item(window, QStringLiteral("revert_MenuItem"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !document->isDocumentEdited(); }));
    // Stored is the title in the package that makePackage wrote, so Unsaved is gone.
    EXPECT_EQ(document->audioBook()->title(), QStringLiteral("Stored"));
    // Both must hold the same book: a controller that kept the one from before the revert would
    // show and edit a book the document no longer has.
    EXPECT_EQ(LYRAudioBookController::of(document)->audioBook(), document->audioBook()) << "the window shows the reloaded book";
    EXPECT_EQ(LYRAudioBookController::of(document)->ui()->window_Cover_Title_Field->text(), QStringLiteral("Stored"));
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(MenuBarTest, CloseAsksWhenChangedAndBringsTheLaunchWindowBack)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    document->updateChangeCount(true);
    QCoreApplication::processEvents();

    m_saveChangesAnswer = 2; // Cancel
    QTest::keySequence(window, QKeySequence::Close);
    ASSERT_TRUE(waitFor([&] { return m_saveChangesQuestions == 1; }));
    // Leaves time for a close that would go on in spite of Cancel, so that finding the document
    // still there means something.
    drainEvents();
    EXPECT_EQ(documents().currentDocument(), document);

    m_saveChangesAnswer = 1; // Don't Save
    // The earlier Cancel is not remembered: this second close asks again, which makes the count 2.
    QTest::keySequence(window, QKeySequence::Close);
    ASSERT_TRUE(waitFor([&] { return !documents().currentDocument(); }));
    EXPECT_EQ(m_saveChangesQuestions, 2);
    EXPECT_TRUE(waitFor([&] { return launch()->isVisible(); }));
}

TEST_F(MenuBarTest, OpenRecentListsAndOpensAndClearMenuEmptiesIt)
{
    const QString older = makePackage(QStringLiteral("Older"));
    const QString newer = makePackage(QStringLiteral("Newer"));
    // Each package is opened and closed once to enter the list. The one opened last, Newer, comes
    // first there.
    for (const QString& package : {older, newer}) {
        ASSERT_TRUE(documents().openDocumentWithContentsOfURL(package, true));
        ASSERT_TRUE(documents().currentDocument()->performClose());
        drainEvents();
    }
    showLaunchWindow();
    QMenu* recent = m_controller->openRecent_Menu();
    // The entries are brought up to date when the menu is about to show, so the signal is sent by
    // hand before each look at them.
    emit recent->aboutToShow();
    QStringList titles;
    for (QAction* entry : recent->actions())
        if (!entry->isSeparator())
            titles.append(entry->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Newer"), QStringLiteral("Older"), QStringLiteral("Clear Menu")}));
    EXPECT_TRUE(recent->actions().constLast()->isEnabled());

    // Entry 0 is Newer, so this opens Older, and the launch window gives way to the project
    // window.
    recent->actions().at(1)->trigger();
    ASSERT_TRUE(waitFor([&] { return documents().currentDocument() != nullptr; }));
    EXPECT_EQ(documents().currentDocument()->fileURL(), older);
    EXPECT_FALSE(launch()->isVisible());

    // Clear Menu forgets them all, in the launch window's list as well.
    emit recent->aboutToShow();
    recent->actions().constLast()->trigger();
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 2) << "a separator and Clear Menu";
    EXPECT_FALSE(recent->actions().constLast()->isEnabled());
    EXPECT_TRUE(documents().recentDocumentURLs().isEmpty());
    // The launch window comes back once the open project is closed, and its Open Recent button has
    // to be off because the list is empty.
    ASSERT_TRUE(documents().currentDocument()->performClose());
    ASSERT_TRUE(waitFor([&] { return launch()->isVisible(); }));
    EXPECT_FALSE(launch()->findChild<QPushButton*>(QStringLiteral("launchWindow_OpenRecent_Button"))->isEnabled());
}

TEST_F(MenuBarTest, QuitWithAChangedProjectAsks)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    document->updateChangeCount(true);
    // Records the notification sent when quitting goes ahead. It has to be absent after Cancel and
    // present after Don't Save.
    NotificationLog log({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});

    m_saveChangesAnswer = 2; // Cancel
    // The key depends on the desktop's key scheme, so it is read from the item. An empty one would
    // press nothing and the wait below would run out.
    ASSERT_FALSE(item(window, QStringLiteral("quit_MenuItem"))->shortcut().isEmpty());
    QTest::keySequence(window, item(window, QStringLiteral("quit_MenuItem"))->shortcut());
    ASSERT_TRUE(waitFor([&] { return m_saveChangesQuestions == 1; }));
    drainEvents();
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(documents().currentDocument(), document);

    m_saveChangesAnswer = 1; // Don't Save
    item(window, QStringLiteral("quit_MenuItem"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !log.entries.isEmpty(); }));
    EXPECT_EQ(m_saveChangesQuestions, 2);
    EXPECT_FALSE(documents().currentDocument());
}

TEST_F(MenuBarTest, CopyInTheOutlinePutsTheSelectedRowsOnTheClipboardAsText)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    LYRAudioBookController* controller = LYRAudioBookController::of(document);
    TAVOWindow* window = controller->window();
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier); // View > Chapters
    ASSERT_TRUE(waitFor([&] { return controller->currentView() == LYRAudioBookController::ChaptersPage; }));
    TAVOOutlineView* outline = controller->ui()->window_AudioBook_Outline;
    // The package has two chapters, so three rows can be selected only once the files below them
    // show.
    outline->expandAll();
    outline->setFocus();
    outline->selectRows({0, 1, 2});
    QApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    const QString rows = outline->stringFromSelection();
    // Three rows make two line breaks, so the text has no break after the last row.
    ASSERT_EQ(rows.count(QLatin1Char('\n')), 2) << rows.toStdString();
    ASSERT_TRUE(item(window, QStringLiteral("copy_MenuItem"))->isEnabled());

    QTest::keySequence(outline, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), rows);

    // Emptied, so that the text found next was put there by the menu item and not by the key press
    // before it.
    QApplication::clipboard()->clear();
    item(window, QStringLiteral("copy_MenuItem"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), rows);

    // Select All selects every row; Cut and Paste have no meaning for the outline, Delete is Remove's.
    item(window, QStringLiteral("selectAll_MenuItem"))->trigger();
    EXPECT_EQ(outline->selectedRows().size(), outline->numberOfRows());
    emit m_controller->edit_Menu()->aboutToShow();
    EXPECT_FALSE(item(window, QStringLiteral("cut_MenuItem"))->isEnabled());
    EXPECT_FALSE(item(window, QStringLiteral("paste_MenuItem"))->isEnabled());
    EXPECT_TRUE(item(window, QStringLiteral("delete_MenuItem"))->isEnabled());
}

TEST_F(MenuBarTest, EditItemsActOnTheFocusedTextFieldAndFollowItsSelection)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    QLineEdit* title = LYRAudioBookController::of(document)->ui()->window_Cover_Title_Field;
    title->setFocus();
    title->setText(QStringLiteral("A Title"));
    title->deselect();
    QApplication::clipboard()->clear();
    // As the items stand after the change, without a menu being opened.
    const auto enabled = [&] {
        // Lets the items catch up with the last change before they are read. The names come out in
        // the order of the loop, which is the order the expected strings use.
        QCoreApplication::processEvents();
        QStringList names;
        for (const char* name : {"cut_MenuItem", "copy_MenuItem", "paste_MenuItem", "delete_MenuItem", "selectAll_MenuItem"})
            if (item(window, QLatin1String(name))->isEnabled())
                names.append(QLatin1String(name));
        return names.join(u' ').toStdString();
    };
    // There is text but no selection, and the clipboard is empty, so only Select All has something
    // to do.
    EXPECT_EQ(enabled(), "selectAll_MenuItem");
    item(window, QStringLiteral("selectAll_MenuItem"))->trigger();
    EXPECT_EQ(title->selectedText(), QStringLiteral("A Title"));
    EXPECT_EQ(enabled(), "cut_MenuItem copy_MenuItem delete_MenuItem selectAll_MenuItem");
    item(window, QStringLiteral("copy_MenuItem"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A Title"));
    EXPECT_EQ(enabled(), "cut_MenuItem copy_MenuItem paste_MenuItem delete_MenuItem selectAll_MenuItem");
    // Selects "A " in "A Title". Cutting it leaves "Title" and puts "A " on the clipboard, which
    // keeps Paste on.
    title->setSelection(0, 2);
    // Called only for its pass of the event loop, so that the item has followed the new selection.
    // Triggering an item that is off does nothing.
    enabled();
    item(window, QStringLiteral("cut_MenuItem"))->trigger();
    EXPECT_EQ(title->text(), QStringLiteral("Title"));
    EXPECT_EQ(enabled(), "paste_MenuItem selectAll_MenuItem");
    title->setCursorPosition(title->text().size());
    // Pasting "A " at the end turns "Title" into "TitleA ". Selecting the first 5 characters and
    // deleting them then leaves "A ".
    item(window, QStringLiteral("paste_MenuItem"))->trigger();
    EXPECT_EQ(title->text(), QStringLiteral("TitleA "));
    title->setSelection(0, 5);
    enabled();
    item(window, QStringLiteral("delete_MenuItem"))->trigger();
    EXPECT_EQ(title->text(), QStringLiteral("A "));
    // With no text in the field Select All goes off too, while Paste stays on for the "A " still
    // on the clipboard.
    title->clear();
    EXPECT_EQ(enabled(), "paste_MenuItem");
}

TEST_F(MenuBarTest, ItemsAreLiveAgainRightAfterAPanelOrASheetEnds)
{
    const WindowManagerStandIn windowManager;
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    LYRAudioBookController* controller = LYRAudioBookController::of(document);
    TAVOWindow* window = controller->window();
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return controller->currentView() == LYRAudioBookController::ChaptersPage; }));
    document->updateChangeCount(true);
    QCoreApplication::processEvents();
    // The File and Help items: the Edit items follow the focus, which the panel moves.
    const QStringList live = fileAndHelp(enabledNames(window));
    // The change made above is what puts Save on. Without it the last step could not show that
    // Save's key works.
    ASSERT_TRUE(live.contains(QStringLiteral("save_MenuItem")));

    // The Add Files panel, ended with Escape: while it is up every item is off.
    QStringList whilePanel;
    bool panelSeen = false;
    // Queued before the key press, because the press returns only when the panel has ended. The
    // timer then fires inside the panel's own event loop, looks at the items and ends the panel
    // with Escape.
    QTimer::singleShot(0, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        panelSeen = panel != nullptr;
        // Gives the items a pass to follow the opening of the panel before they are read.
        QCoreApplication::processEvents();
        whilePanel = enabledNames(window);
        if (panel)
            QTest::keyClick(panel, Qt::Key_Escape);
    });
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // whilePanel is also empty when the timer has not run at all, so this has to be settled first.
    ASSERT_TRUE(panelSeen);
    EXPECT_TRUE(whilePanel.isEmpty()) << whilePanel.join(u' ').toStdString();
    // As soon as the window is active again, without any menu opened, the items and their keys work.
    EXPECT_TRUE(waitFor([&] { return fileAndHelp(enabledNames(window)) == live; })) << sorted(enabledNames(window));
    EXPECT_TRUE(audioBookItem(LYRAudioBookMenus::AddFiles)->isEnabled());

    // A sheet on the project window: the same.
    auto* sheet = new TAVOWindow;
    sheet->resize(240, 120);
    // beginSheet returns at once, unlike the call that runs the panel, so the items can be read
    // right here. One pass of the event loop has to be enough for them to go off, and one for them
    // to come back.
    TAVOApplication::shared()->beginSheet(sheet, window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(enabledNames(window).isEmpty());
    EXPECT_FALSE(audioBookItem(LYRAudioBookMenus::AddFiles)->isEnabled());
    // The sheet is ended first and then hidden. It is deleted only after the check, so its
    // deletion cannot be what brings the items back.
    TAVOApplication::shared()->endSheet(sheet);
    sheet->orderOut();
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted(fileAndHelp(enabledNames(window))), sorted(live));
    delete sheet;

    QTest::keySequence(window, QKeySequence::Save);
    EXPECT_TRUE(waitFor([&] { return !document->isDocumentEdited(); })) << "Save's key works at once";
}

// Preferences opens the sheet over the launch window; while the sheet is up the item is off, and on again
// once it is cancelled.
TEST_F(MenuBarTest, PreferencesOpensTheSheetAndIsOffWhileItIsUp)
{
    showLaunchWindow();
    QAction* preferences = item(launch(), QStringLiteral("preferences_MenuItem"));
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(preferences->isEnabled());
    EXPECT_FALSE(preferences->shortcut().isEmpty());
    // The wait asks for the sheet before its visibility, as there may be none until the item has
    // done its work.
    preferences->trigger();
    ASSERT_TRUE(waitFor([&] { return m_controller->preferencesSheet() && m_controller->preferencesSheet()->isVisible(); }));
    EXPECT_FALSE(preferences->isEnabled());
    m_controller->preferencesSheet_Cancel_Button();
    EXPECT_TRUE(waitFor([&] { return preferences->isEnabled(); }));
}

// During a run the menu bar stays in reach, by a click and by Alt and a menu's letter, above the add's
// sheet; its items are off but Quit, which asks the run, and About, whose window works beside the run.
// Everything else in the window stays out of reach, and the items' keys do nothing.
TEST_F(MenuBarTest, DuringARunOnlyQuitAndAboutStayOnAndTheMenusOpen)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    LYRAudioBookController* controller = LYRAudioBookController::of(document);
    TAVOWindow* window = controller->window();
    // With a change in the project Save would be on, so only the run can be what keeps its key
    // from working.
    document->updateChangeCount(true);
    QCoreApplication::processEvents();
    const QStringList live = enabledNames(window);
    {
        // The run lasts as long as this object, so the end of the inner block ends it before the
        // comparison with live.
        const LYRRunGuard::Scope run(controller->runs(), LYRRunGuard::Kind::AddFiles);
        auto* sheet = new LYRAddFilesProgressSheet(window);
        controller->runs().beginInputBlock(sheet);
        drainEvents();
        for (QAction* action : itemsOf(barOf(window))) {
            const bool leftOn = action->objectName() == QLatin1String("quit_MenuItem") || action->objectName() == QLatin1String("about_MenuItem");
            EXPECT_EQ(action->isEnabled(), leftOn) << action->text().toStdString();
        }
        // A working Save would have cleared the edited mark. The check of the current document is
        // there for New, which must not put another one in its place.
        QTest::keySequence(window, QKeySequence::Save);
        QTest::keySequence(window, QKeySequence::New);
        drainEvents();
        EXPECT_TRUE(document->isDocumentEdited()) << "Save's key did nothing";
        EXPECT_EQ(documents().currentDocument(), document);
        // Opening a menu during the run shows them off as well.
        EXPECT_EQ(enabledNamesAsShown(window), QStringList({QStringLiteral("about_MenuItem"), QStringLiteral("quit_MenuItem")}));

        QMenuBar* bar = barOf(window);
        // A sheet that starts above the bar's lower edge would lie over the titles that are
        // clicked below.
        EXPECT_GE(sheet->geometry().top(), bar->geometry().bottom()) << "the sheet covers the menu bar";
        EXPECT_TRUE(TAVOInputBlocker::isBlocked(controller->ui()->window_Navigation_Next_Button));
        // A click on File opens it.
        QMenu* file = m_controller->file_Menu();
        // actionGeometry gives the place of the title in the bar. The click has to get past the
        // input block like a user's click, which triggering the action directly would not test.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        EXPECT_TRUE(waitFor([file] { return file->isVisible(); })) << "a click on the menu bar opened nothing";
        QTest::keyClick(file, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([file] { return !file->isVisible(); }));
        // An open popup takes the keyboard, so one left over here would swallow the Alt+F that
        // follows.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // Alt+F opens it from the keyboard, wherever the run put the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The key goes to the widget that has the focus, as it would from a keyboard, or to the
        // window when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(waitFor([file] { return file->isVisible(); })) << "Alt+F opened nothing";
        // The File menu must be shut before the click on Help, because an open popup would take
        // that click for itself.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // About from the Help menu: its window takes input beside the run.
        QMenu* help = m_controller->helpMenu();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
        ASSERT_TRUE(waitFor([help] { return help->isVisible(); }));
        // Clicked inside the open menu and not triggered, so the menu itself has to take input
        // during the run.
        QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(item(window, QStringLiteral("about_MenuItem"))).center());
        TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
        ASSERT_TRUE(waitFor([about] { return about->aboutWindow() && about->aboutWindow()->isVisible(); })) << "About showed nothing";
        // A button in the About window takes input, in contrast to the Next button of the project
        // window checked above.
        EXPECT_FALSE(TAVOInputBlocker::isBlocked(about->visitButton()));
        about->aboutWindow()->close();
    }
    // The run ended with the block, and the items must be back at once, without a wait and without
    // a menu being opened.
    EXPECT_EQ(sorted(enabledNames(window)), sorted(live));
}
