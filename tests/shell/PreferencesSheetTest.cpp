// The preferences sheet, driven through its widgets: each control's value is stored on OK and shown again
// after the defaults are read anew from disk; Cancel stores nothing; the sheet sits over the launch window
// or the project window and keeps the rest of the application out of reach while it is up.
#include "PreferencesSheetFixtures.h"

#include "platform/core/Bundle.h"
#include "platform/system/SystemVersion.h"
#include "projectwindow/LYRAudioBookController.h"
#include "shell/ColorPanel.h"
#include "support/StandInDesktop.h"
#include "views/TAVOInputBlocker.h"

#include <QAction>
#include <QColorDialog>
#include <QTabBar>
#include <QTabWidget>

namespace {

using platform::UserDefaults;

// --- Each control, stored and read back -------------------------------------------------------------------

struct ControlCase {
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores, and has to be unique in the table.
    const char* name;
    // Changes the control through its widgets while the sheet is up.
    std::function<void(PreferencesSheetTest&)> change;
    // The defaults key that OK has to write, and below it the exact value expected there, both
    // before and after the reload from disk.
    QString key;
    QVariant stored;
    // Whether the sheet, opened again after a relaunch, shows the stored value.
    std::function<bool(PreferencesSheetTest&)> shows;
};

// Adds the parameter alone; the fixture's helpers reach the table's lambdas through the
// PreferencesSheetTest reference.
class PreferencesSheetControl : public PreferencesSheetTest, public testing::WithParamInterface<ControlCase> {};

// One round trip for each row: change, OK, look at the stored value, relaunch, look again, reopen.
// The two looks tell a value that was never stored from one that never reached the disk.
TEST_P(PreferencesSheetControl, OKStoresItAndTheNextLaunchShowsIt)
{
    const ControlCase& c = GetParam();
    openSheet();
    c.change(*this);
    pressOK();
    EXPECT_FALSE(sheet()->isVisible());
    EXPECT_EQ(UserDefaults::standard().objectForKey(c.key), c.stored);

    relaunch();
    EXPECT_EQ(UserDefaults::standard().objectForKey(c.key), c.stored) << "written to disk";
    openSheet();
    EXPECT_TRUE(c.shows(*this));
    // The reopened sheet is left with Cancel, as it was opened just to look.
    pressCancel();
}

// The common start of the controls' object names. It says GeneralTab for controls on the other
// tabs too, such as the Autosave box, so it does not tell where a control sits; find() works that
// out from the widget tree.
const QString P = QStringLiteral("preferencesSheet_GeneralTab_");

// The negative numbers are item tags whose meaning depends on the key. For a sound, -30 is a sound
// file with its path stored apart and -10 is No Sound. For a location, -30 is Ask Before Building,
// -20 a chosen folder and -10 the Music Folder. The check box rows click once, so the value they
// expect is the opposite of the one the sheet first shows.
INSTANTIATE_TEST_SUITE_P(
    Controls, PreferencesSheetControl,
    testing::Values(
        ControlCase{"NamingStyle",
                    [](PreferencesSheetTest& f) { f.chooseItem(f.popUp(P + "AddingFilesNamingStyle_Button"), "File Name"); },
                    QStringLiteral("addingFilesNamingStyle"), 0,
                    [](PreferencesSheetTest& f) { return f.popUp(P + "AddingFilesNamingStyle_Button")->selectedTag() == 0; }},
        ControlCase{"AuthorTag",
                    [](PreferencesSheetTest& f) { f.chooseItem(f.popUp(P + "Author_Button"), "Composer"); },
                    QStringLiteral("authorMetadataTag"), 2,
                    [](PreferencesSheetTest& f) { return f.popUp(P + "Author_Button")->currentText() == QStringLiteral("Composer"); }},
        ControlCase{"NarratorTag",
                    [](PreferencesSheetTest& f) { f.chooseItem(f.popUp(P + "NarratedBy_Button"), "Composer"); },
                    QStringLiteral("narratedByMetadataTag"), 2,
                    [](PreferencesSheetTest& f) { return f.popUp(P + "NarratedBy_Button")->selectedTag() == 2; }},
        ControlCase{"ChapterImageBackground",
                    [](PreferencesSheetTest& f) {
                        ColorWell* well = f.find<ColorWell>(P + "ChapterImageBackgroundColor_Well");
                        // The click makes this well the active one, so that the colour set in the
                        // shared panel goes to it.
                        QTest::mouseClick(well, Qt::LeftButton);
                        // Stored as red, green, blue and alpha, each as a fraction with five
                        // decimals: 255 of 255 gives 1.00000, 0 gives 0.00000, and the opaque
                        // alpha makes the fourth part 1.00000.
                        ColorPanel::sharedColorPanel()->colorChooser()->setCurrentColor(QColor(255, 0, 0));
                    },
                    QStringLiteral("chapterImageBackgroundColor"), QStringLiteral("1.00000,0.00000,0.00000,1.00000"),
                    [](PreferencesSheetTest& f) {
                        return f.find<ColorWell>(P + "ChapterImageBackgroundColor_Well")->color() == QColor(255, 0, 0);
                    }},
        ControlCase{"CheckForUpdates", [](PreferencesSheetTest& f) { f.click(f.box(P + "CheckForUpdates_Button")); },
                    QStringLiteral("checkForUpdates"), false,
                    [](PreferencesSheetTest& f) {
                        // Checks isEnabled() too, since a box without an update source is also
                        // unchecked and would pass for the stored false.
                        return f.box(P + "CheckForUpdates_Button")->isEnabled() && !f.box(P + "CheckForUpdates_Button")->isChecked();
                    }},
        ControlCase{"Autosave", [](PreferencesSheetTest& f) { f.click(f.box(P + "Autosave_Button")); },
                    QStringLiteral("autosave"), true,
                    [](PreferencesSheetTest& f) {
                        // The interval field follows the box, so a reopened sheet has to restore
                        // both.
                        return f.box(P + "Autosave_Button")->isChecked() && f.field(P + "AutosaveInterval_Field")->isEnabled();
                    }},
        ControlCase{"AutosaveInterval",
                    [](PreferencesSheetTest& f) {
                        // The field is disabled while autosave is off, and a disabled field takes
                        // no typing, so the box is clicked first.
                        f.click(f.box(P + "Autosave_Button"));
                        QLineEdit* field = f.field(P + "AutosaveInterval_Field");
                        // Selected so that "10" replaces the old number and is not added to it.
                        field->selectAll();
                        QTest::keyClicks(field, QStringLiteral("10"));
                    },
                    QStringLiteral("autosaveInterval"), 10,
                    [](PreferencesSheetTest& f) { return f.field(P + "AutosaveInterval_Field")->text() == QStringLiteral("10"); }},
        ControlCase{"AutosaveAfterImporting", [](PreferencesSheetTest& f) { f.click(f.box(P + "AutosaveAfterImporting_Button")); },
                    QStringLiteral("autosaveAfterImporting"), false,
                    [](PreferencesSheetTest& f) { return !f.box(P + "AutosaveAfterImporting_Button")->isChecked(); }},
        ControlCase{"ProcessCompleteSound",
                    [](PreferencesSheetTest& f) { f.chooseMenuItem(f.soundPopUp(P + "ProcessCompleteSound_Button"), "Chime"); },
                    QStringLiteral("processCompleteSound"), -30,
                    [](PreferencesSheetTest& f) { return f.soundPopUp(P + "ProcessCompleteSound_Button")->text() == QStringLiteral("Chime"); }},
        ControlCase{"ActionCompleteSoundOff",
                    [](PreferencesSheetTest& f) { f.chooseMenuItem(f.soundPopUp(P + "ActionCompleteSound_Button"), "No Sound"); },
                    QStringLiteral("actionCompleteSound"), -10,
                    [](PreferencesSheetTest& f) { return f.soundPopUp(P + "ActionCompleteSound_Button")->text() == QStringLiteral("No Sound"); }},
        ControlCase{"AudiobooksLocation",
                    [](PreferencesSheetTest& f) { f.chooseFolder(f.popUp(P + "SaveAudiobooksTo_Button"), f.path(QStringLiteral("Books"))); },
                    QStringLiteral("saveAudiobooksToLocation"), -20,
                    [](PreferencesSheetTest& f) { return f.popUp(P + "SaveAudiobooksTo_Button")->selectedTag() == -20; }},
        ControlCase{"HandOffToTheAudiobookPlayer", [](PreferencesSheetTest& f) { f.click(f.box(P + "AddToBooks_Button")); },
                    QStringLiteral("addAudiobooksToBooks"), false,
                    [](PreferencesSheetTest& f) { return !f.box(P + "AddToBooks_Button")->isChecked(); }},
        ControlCase{"MusicLocation",
                    [](PreferencesSheetTest& f) { f.chooseItem(f.popUp(P + "SaveMusicTo_Button"), "Ask Before Building"); },
                    QStringLiteral("saveMusicToLocation"), -30,
                    [](PreferencesSheetTest& f) { return f.popUp(P + "SaveMusicTo_Button")->selectedTag() == -30; }},
        ControlCase{"AddToThePlaylist", [](PreferencesSheetTest& f) { f.click(f.box(P + "AddToMusic_Button")); },
                    QStringLiteral("addMusicToMusic"), false,
                    [](PreferencesSheetTest& f) { return !f.box(P + "AddToMusic_Button")->isChecked(); }}),
    [](const testing::TestParamInfo<ControlCase>& param) { return std::string(param.param.name); });

// The folder's path is known only once the fixture's folder exists: checked apart from the table.
TEST_F(PreferencesSheetTest, AChosenFolderIsStoredWithATrailingSlashOnlyOnOK)
{
    const QString books = path(QStringLiteral("Books"));
    // Cancel goes first, while the stored path is still the registered Desktop folder. After the
    // OK pass it would be the chosen one, and the Cancel check would fail.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        openSheet();
        chooseFolder(popUp(P + "SaveAudiobooksTo_Button"), books);
        // The choice sits in the temporary preferences while the sheet is up; the defaults get it
        // on OK. The slash is added on the way: /x/Books is kept as /x/Books/.
        EXPECT_EQ(m_controller->temporaryPreferences().value(QStringLiteral("saveAudiobooksToLocationPath")).toString(),
                  books + QLatin1Char('/'));
        EXPECT_EQ(popUp(P + "SaveAudiobooksTo_Button")->currentText(), books + QLatin1Char('/')) << "listed and selected";
        ok ? pressOK() : pressCancel();
        EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("saveAudiobooksToLocationPath")),
                  ok ? books + QLatin1Char('/') : QDir::homePath() + QStringLiteral("/Desktop/"));
    }
}

TEST_F(PreferencesSheetTest, AChosenSoundIsStoredWithItsPath)
{
    openSheet();
    chooseMenuItem(soundPopUp(P + "ProcessCompleteSound_Button"), "Chime");
    pressOK();
    // Chime and Bell share the tag -30, so the path stored beside it is what tells which sound was
    // chosen.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("processCompleteSound")), -30);
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("processCompleteSoundPath")), soundPath("Chime"));
}

TEST_F(PreferencesSheetTest, ChoosingAFolderKeepsUnstoredHandOffChoices)
{
    openSheet();
    // Clicked before the folder is chosen: if choosing a folder set the boxes again from the
    // stored defaults, this click would be lost and the box would be checked again.
    click(box(P + "AddToBooks_Button"));
    chooseFolder(popUp(P + "SaveAudiobooksTo_Button"), path(QStringLiteral("Books")));
    EXPECT_FALSE(box(P + "AddToBooks_Button")->isChecked());
    pressOK();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("addAudiobooksToBooks")));
}

TEST_F(PreferencesSheetTest, ACancelledFolderPanelKeepsThePreviousChoice)
{
    openSheet();
    // Makes a choice that exists in the sheet alone, so the check below tells going back to that
    // choice from going back to the stored one.
    chooseItem(popUp(P + "SaveMusicTo_Button"), "Ask Before Building");
    // The empty folder makes the helper cancel the panel. The pop-up must not stay on "Specify
    // Path...", which is a command and not a location.
    chooseFolder(popUp(P + "SaveMusicTo_Button"), QString());
    EXPECT_EQ(popUp(P + "SaveMusicTo_Button")->selectedTag(), -30);
    pressOK();
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("saveMusicToLocation")), -30);
}

TEST_F(PreferencesSheetTest, CancelStoresNothing)
{
    // Pending writes go out first, so that the copy taken next differs from the later one just by
    // what the sheet did.
    UserDefaults::standard().synchronize();
    // The persistent domain holds stored values without the registered ones, so it would also show
    // a key written with its registered value.
    const QVariantMap before = UserDefaults::standard().persistentDomain();
    openSheet();
    chooseItem(popUp(P + "Author_Button"), "Composer");
    click(box(P + "Autosave_Button"));
    chooseMenuItem(soundPopUp(P + "ProcessCompleteSound_Button"), "Bell");
    pressCancel();
    EXPECT_FALSE(sheet()->isVisible());
    EXPECT_EQ(UserDefaults::standard().persistentDomain(), before);
}

TEST_F(PreferencesSheetTest, ReturnPressesOKAndEscapeCancels)
{
    // Escape goes first, because it expects the registered tag 1. After Return has stored 2, a
    // cancelled sheet would leave 2 behind.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        openSheet();
        chooseItem(popUp(P + "Author_Button"), "Composer");
        // The key is sent to an ordinary control and not to a button, so it has to find its way to
        // the sheet. With autosave off the interval field is disabled and cannot take the focus;
        // the box stands in for it.
        QWidget* focus = field(P + "AutosaveInterval_Field")->isEnabled() ? static_cast<QWidget*>(field(P + "AutosaveInterval_Field"))
                                                                          : box(P + "Autosave_Button");
        focus->setFocus();
        QTest::keyClick(focus, key);
        EXPECT_FALSE(sheet()->isVisible());
        EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("authorMetadataTag")), key == Qt::Key_Return ? 2 : 1);
    }
}

TEST_F(PreferencesSheetTest, ReturnInAnOpenListChoosesTheItemAndLeavesTheSheetUp)
{
    openSheet();
    // chooseItem() ends with Return in the open list. That key must be used up there, since a
    // Return that reached the sheet would press OK.
    chooseItem(popUp(P + "Author_Button"), "Composer");
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_EQ(popUp(P + "Author_Button")->currentText(), QStringLiteral("Composer"));
    pressCancel();
}

TEST_F(PreferencesSheetTest, TabReachesEveryControlOfEachTab)
{
    openSheet();
    // Turns autosave on so that the interval field is enabled and counts among the controls to
    // reach.
    click(box(P + "Autosave_Button"));
    auto* tabs = find<QTabWidget>(QStringLiteral("preferencesSheet_TabView"));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->widget(0)->property("identifier").toString(), QStringLiteral("general"));
    int controls = 0;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tabs->tabText(tab).toStdString());
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
        ASSERT_EQ(tabs->currentIndex(), tab);
        // Built anew for each tab: visible on this tab, enabled, and taking the focus by Tab. A
        // widget with a focus proxy hands the focus on and would never hold it itself, and the tab
        // widget is left out as a mere container.
        QSet<QWidget*> expected;
        for (QWidget* w : sheet()->findChildren<QWidget*>())
            if (w->isVisibleTo(sheet()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
                && !qobject_cast<QTabWidget*>(w))
                expected.insert(w);
        controls += expected.size();
        QSet<QWidget*> reached;
        // Forty steps are meant to be more than a tab has controls, so the walk goes round past
        // the end, where the focus could slip out of the sheet. A tab with more controls than that
        // needs a higher number.
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            EXPECT_TRUE(focus == sheet() || sheet()->isAncestorOf(focus)) << "the focus stays in the sheet";
            // Noted before the key is sent, so the widget that has the focus at the start counts
            // as well.
            reached.insert(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (QWidget* w : expected)
            EXPECT_TRUE(reached.contains(w)) << w->objectName().toStdString();
    }
    // Guards against an empty filter, with which the loops above would pass without checking
    // anything. The tab bar and two buttons on three tabs make 9, which leaves at least 11 other
    // controls.
    EXPECT_GE(controls, 20) << "every tab counts the tab bar and the two buttons too";
    pressCancel();
}

TEST_F(PreferencesSheetTest, FitsInsideTheProjectWindow)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    const QSize before = window->size();
    openSheet();
    // The sheet is a child of the window, so its geometry is in the window's coordinates and can
    // be compared with rect() directly.
    EXPECT_TRUE(window->rect().contains(sheet()->geometry())) << "nothing of the sheet cut off";
    // The hint, raised to the minimum hint, then cut to the window. A hint of 600x500 with a
    // minimum of 620x400 gives 620x500, and a window 480 high cuts that to 620x480.
    EXPECT_EQ(sheet()->size(), sheet()->sizeHint().expandedTo(sheet()->minimumSizeHint()).boundedTo(window->size()));
    for (QWidget* w : sheet()->findChildren<QWidget*>()) {
        // Widgets on the tabs behind are not shown and may not have been laid out, so their sizes
        // say nothing.
        if (w->isVisible()) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        }
    }
    pressCancel();
    // The window must not have been enlarged to make room for the sheet.
    EXPECT_EQ(window->size(), before);
}

TEST_F(PreferencesSheetTest, AWrongIntervalKeepsTheSheetOpen)
{
    openSheet();
    click(box(P + "Autosave_Button"));
    QLineEdit* interval = field(P + "AutosaveInterval_Field");
    interval->selectAll();
    // With all the text selected, one Backspace leaves the field empty, and OK has to refuse that.
    QTest::keyClick(interval, Qt::Key_Backspace);
    pressOK();
    EXPECT_TRUE(sheet()->isVisible());
    // The refused OK puts the focus in the field at fault, so the user can type at once.
    EXPECT_TRUE(interval->hasFocus());
    QTest::keyClicks(interval, QStringLiteral("7"));
    // The same sheet takes OK once the number is there, so a refusal must leave nothing behind
    // that blocks the next try.
    pressOK();
    EXPECT_FALSE(sheet()->isVisible());
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("autosaveInterval")), 7);
}

// --- Where it sits and what it blocks ---------------------------------------------------------------------

TEST_F(PreferencesSheetTest, WithNoProjectItCoversTheLaunchWindowAndBlocksIt)
{
    // Belongs to no menu; the controller fills in its title and enabled state as it would for the
    // real item.
    QAction item;
    m_controller->validatePreferencesMenuItem(&item);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.text(), QStringLiteral("Settings…"));

    openSheet();
    EXPECT_EQ(sheet()->sheetParent(), m_controller->launchWindow());
    EXPECT_TRUE(m_controller->launchWindow()->isVisible());
    // The launch window is named as the place to look, as the button is not in the sheet. find()
    // then changes no tab.
    EXPECT_TRUE(TAVOInputBlocker::isBlocked(find<QPushButton>(QStringLiteral("launchWindow_NewProject_Button"), m_controller->launchWindow())));
    // The blocker has to tell the sheet's own controls from those of the window it covers.
    EXPECT_FALSE(TAVOInputBlocker::isBlocked(popUp(P + "Author_Button")));
    m_controller->validatePreferencesMenuItem(&item);
    EXPECT_FALSE(item.isEnabled()) << "disabled while the sheet is up";
    m_controller->preferences_MenuItem();
    // The list would hold a second true if the repeated call had opened the sheet again.
    EXPECT_EQ(m_visibility, (QList<bool>{true})) << "a second open does nothing";

    pressCancel();
    m_controller->validatePreferencesMenuItem(&item);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_FALSE(TAVOInputBlocker::isBlocked(find<QPushButton>(QStringLiteral("launchWindow_NewProject_Button"), m_controller->launchWindow())));
    EXPECT_EQ(m_visibility, (QList<bool>{true, false}));
}

// A project handed in from outside while the sheet is up with no project open would close the launch
// window under the sheet and leave everything blocked: it is refused.
TEST_F(PreferencesSheetTest, ProjectsFromOutsideAreRefusedWhileTheSheetIsUpOverTheLaunchWindow)
{
    const QString package = path(QStringLiteral("Outside.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.mov")})});
    addTone(package, QStringLiteral("a.mov"));
    openSheet();
    // Both ways in are tried. The second call's outcome is read from the state after it: no
    // current document, and sheet and launch window still up.
    EXPECT_FALSE(m_controller->applicationOpenFile(package));
    m_controller->applicationOpenFiles({package});
    EXPECT_FALSE(documents().currentDocument());
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_TRUE(m_controller->launchWindow()->isVisible());
    pressCancel();
    // The same package opens once the sheet is gone, which shows that the sheet was the reason for
    // the refusal and not the package.
    EXPECT_TRUE(m_controller->applicationOpenFile(package));
}

TEST_F(PreferencesSheetTest, OverAProjectItCoversTheProjectWindow)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    openSheet();
    EXPECT_EQ(sheet()->sheetParent(), LYRAudioBookController::of(document)->window());
    pressOK();
    // After OK the window must no longer hold the sheet as attached; the closed sheet goes on to
    // be used over other windows.
    EXPECT_EQ(LYRAudioBookController::of(document)->window()->attachedSheet(), nullptr);
}

TEST_F(PreferencesSheetTest, AProjectWindowThatGoesTakesTheSheetWithIt)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    openSheet();
    // The sheet sits inside this window, and deleting a widget deletes its children. The sheet has
    // to be taken out first, since the controller and the next line go on using it.
    delete LYRAudioBookController::of(document)->window();
    EXPECT_FALSE(sheet()->isVisible());
    // A session left over from the deleted window would keep the rest of the application blocked
    // with no sheet to close.
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr) << "nothing stays blocked";
    QAction item;
    m_controller->validatePreferencesMenuItem(&item);
    EXPECT_TRUE(item.isEnabled());
}

// One system version and what the sheet shows under it. The menu item and the sheet have titles of
// their own because they do not change at the same version.
struct VersionCase {
    platform::OSVersion version;
    QString menuTitle;
    QString sheetTitle;
    // True when audiobooks and music each have their own location, false when one location serves
    // both.
    bool separateGroups;
};

class PreferencesSheetVersions : public PreferencesSheetTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(PreferencesSheetVersions, TitlesAndOutputGroupsFollowTheSystemVersion)
{
    // Set after SetUp has built the controller, so titles and groups have to follow the version at
    // the time they are asked for or the sheet opens. The object restores the version when the
    // test ends.
    platform::ScopedSystemVersion version(GetParam().version);
    EXPECT_EQ(TAVOController::preferencesMenuItemTitle(), GetParam().menuTitle);
    openSheet();
    EXPECT_EQ(sheet()->windowTitle(), GetParam().sheetTitle);
    // isVisibleTo() is false for anything on a tab that is behind, so this relies on find() having
    // brought the group's tab to the front.
    EXPECT_EQ(find<QWidget>(P + "SaveMusicAndAudiobooksTo_View")->isVisibleTo(sheet()), GetParam().separateGroups);
    EXPECT_EQ(find<QWidget>(P + "SaveToiTunes_View")->isVisibleTo(sheet()), !GetParam().separateGroups);
    if (!GetParam().separateGroups) {
        chooseItem(popUp(P + "SaveTo_Button"), "Ask Before Building");
        click(box(P + "AddToiTunes_Button"));
        pressOK();
        EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("saveToLocation")), -30);
        EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("addToiTunes")));
        // With the single group, OK writes the single group's keys and leaves the separate ones
        // unstored.
        EXPECT_FALSE(UserDefaults::standard().persistentDomain().contains(QStringLiteral("saveAudiobooksToLocation")));
    } else {
        pressCancel();
    }
}

// The cases sit on both sides of the changes: 12.6 and 13.0 differ in the menu title, 13.0 and
// 13.1 in the sheet title, and 10.14.6 has the single output group.
INSTANTIATE_TEST_SUITE_P(Versions, PreferencesSheetVersions,
                         testing::Values(VersionCase{{10, 14, 6}, QStringLiteral("Preferences…"), QStringLiteral("Preferences"), false},
                                         VersionCase{{12, 6, 0}, QStringLiteral("Preferences…"), QStringLiteral("Preferences"), true},
                                         VersionCase{{13, 0, 0}, QStringLiteral("Settings…"), QStringLiteral("Preferences"), true},
                                         VersionCase{{13, 1, 0}, QStringLiteral("Settings…"), QStringLiteral("Settings"), true}));

// --- Sounds -----------------------------------------------------------------------------------------------

TEST_F(PreferencesSheetTest, AStoredSoundIsShownWhateverTheLetterCaseAndAMissingOneAsNoSound)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setInteger(QStringLiteral("processCompleteSound"), -30);
    // In capitals the path names no file on a case-sensitive disk, yet the sheet has to match it
    // to the listed Chime.
    defaults.setObject(QStringLiteral("processCompleteSoundPath"), soundPath("Chime").toUpper());
    defaults.setInteger(QStringLiteral("actionCompleteSound"), -30);
    // This file was never written, so the stored tag -30 has nothing to select and the pop-up
    // falls back to -10.
    defaults.setObject(QStringLiteral("actionCompleteSoundPath"), path(QStringLiteral("nowhere.wav")));
    openSheet();
    if (soundPath("Chime") != soundPath("Chime").toUpper()) {
        EXPECT_EQ(soundPopUp(P + "ProcessCompleteSound_Button")->text(), QStringLiteral("Chime"));
    }
    EXPECT_EQ(soundPopUp(P + "ActionCompleteSound_Button")->text(), QStringLiteral("No Sound"));
    EXPECT_EQ(soundPopUp(P + "ActionCompleteSound_Button")->selectedTag(), -10);
    pressCancel();
}

TEST_F(PreferencesSheetTest, TheOwnSoundsComeFirstAndNoSoundLast)
{
    openSheet();
    // The two pop-ups differ in their own sound and its tag, and share the rest of the layout.
    for (const auto& [name, own, ownTag] : {std::tuple{"ProcessCompleteSound_Button", "Lyrwell", -20},
                                            std::tuple{"ActionCompleteSound_Button", "Action Complete", -21}}) {
        TAVOPopUpButton* button = soundPopUp(P + QString::fromLatin1(name));
        const QList<QAction*> items = button->menu()->actions();
        // Five is the least that fits: own sound, separator, one sound, separator, No Sound. With
        // Chime and Bell there are six or more; with six, index 4 is the second separator and
        // index 5 is No Sound.
        ASSERT_GE(items.size(), 5);
        EXPECT_EQ(items.first()->text(), QString::fromLatin1(own));
        EXPECT_EQ(TAVOPopUpButton::tagOfItem(items.first()), ownTag);
        EXPECT_TRUE(items.at(1)->isSeparator());
        EXPECT_TRUE(items.at(items.size() - 2)->isSeparator());
        EXPECT_EQ(items.last()->text(), QStringLiteral("No Sound"));
        EXPECT_EQ(button->selectedItem(), items.first()) << "the registered value is the own sound";
    }
    pressCancel();
}

TEST_F(PreferencesSheetTest, ASoundThatCannotPlayPutsThePopUpBackOnTheOwnSound)
{
    openSheet();
    TAVOPopUpButton* button = soundPopUp(P + "ProcessCompleteSound_Button");
    // Removed after the sheet has opened, so the menu still lists Bell though its file is gone.
    ASSERT_TRUE(QFile::remove(soundPath("Bell")));
    // Choosing a sound tries it out; as that fails, the selection goes to the first item and does
    // not stay on a sound that cannot be heard.
    chooseMenuItem(button, "Bell");
    EXPECT_EQ(button->selectedItemIndex(), 0);
    EXPECT_EQ(button->text(), QStringLiteral("Lyrwell"));
    chooseMenuItem(button, "No Sound");
    pressOK();
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("processCompleteSound")), -10);
    // Also shows that the failed try with Bell left no path behind for OK to store.
    EXPECT_FALSE(UserDefaults::standard().persistentDomain().contains(QStringLiteral("processCompleteSoundPath")))
        << "No Sound leaves the stored path alone";
}

// --- Pop-ups that depend on each other -------------------------------------------------------------------

TEST_F(PreferencesSheetTest, AuthorAndNarratorNeverShareATag)
{
    openSheet();
    QKPopUpButton* author = popUp(P + "Author_Button");
    QKPopUpButton* narrator = popUp(P + "NarratedBy_Button");
    ASSERT_EQ(author->selectedTag(), 1);
    // Artist is tag 1, which the author holds. The narrator gets it, and the author moves to 0,
    // the first tag that is not 1.
    chooseItem(narrator, "Artist");
    EXPECT_EQ(narrator->selectedTag(), 1);
    EXPECT_EQ(author->selectedTag(), 0) << "the author moves to the first other tag";
    // The same the other way round: the author takes 1 back from the narrator, who moves to 0. OK
    // then stores 1 and 0.
    chooseItem(author, "Artist");
    EXPECT_EQ(narrator->selectedTag(), 0);
    pressOK();
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("authorMetadataTag")), 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("narratedByMetadataTag")), 0);
}

TEST_F(PreferencesSheetTest, AFixedFolderWithoutAPathShowsTheFallback)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Stores the fixed-folder tag -20 with an empty path for both locations, a pair that names no
    // folder. The two pop-ups have different fallbacks.
    for (const char* key : {"saveAudiobooksToLocation", "saveMusicToLocation"}) {
        defaults.setInteger(QString::fromLatin1(key), -20);
        defaults.setObject(QString::fromLatin1(key) + QStringLiteral("Path"), QString());
    }
    openSheet();
    EXPECT_EQ(popUp(P + "SaveAudiobooksTo_Button")->currentText(), QStringLiteral("Ask Before Building"));
    EXPECT_EQ(popUp(P + "SaveMusicTo_Button")->currentText(), QStringLiteral("Music Folder"));
    // OK stores the fallback that was shown, so the tags change from -20 to -30 and -10 though no
    // pop-up was touched.
    pressOK();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("saveAudiobooksToLocation")), -30);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("saveMusicToLocation")), -10);
}

// The audiobook pop-up offers no media folder: a stored -10 shows its fallback instead of nothing, so that
// OK never stores the -1 of an empty selection.
TEST_F(PreferencesSheetTest, ALocationThePopUpDoesNotOfferShowsTheFallback)
{
    UserDefaults& defaults = UserDefaults::standard();
    // -10 is a valid tag for the music location, where it is the Music Folder, but the audiobook
    // list has no such item.
    defaults.setInteger(QStringLiteral("saveAudiobooksToLocation"), -10);
    openSheet();
    EXPECT_EQ(popUp(P + "SaveAudiobooksTo_Button")->currentText(), QStringLiteral("Ask Before Building"));
    pressOK();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("saveAudiobooksToLocation")), -30);
}

// --- Update check, autosave and the colour panel ------------------------------------------------------------

TEST_F(PreferencesSheetTest, WithoutAnUpdateSourceTheBoxIsOffAndKeepsTheStoredChoice)
{
    // Takes away the address that SetUp put in, before the sheet opens and looks for it.
    platform::Bundle::main().setInfoDictionaryValueForTesting(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
    openSheet();
    QCheckBox* updates = box(P + "CheckForUpdates_Button");
    EXPECT_FALSE(updates->isEnabled());
    EXPECT_FALSE(updates->isChecked());
    EXPECT_TRUE(updates->toolTip().contains(QStringLiteral("no update source"))) << updates->toolTip().toStdString();
    pressOK();
    // The box shows unchecked while the registered value is true. OK must not store what a
    // disabled box shows: the key stays absent and the registered true still holds.
    EXPECT_FALSE(UserDefaults::standard().persistentDomain().contains(QStringLiteral("checkForUpdates")));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("checkForUpdates")));
}

// A desktop that opens no audiobooks has nothing to hand a book to: the box says why and keeps the
// stored choice for a desktop that will.
TEST_F(PreferencesSheetTest, WithoutAnAudiobookPlayerTheHandOffBoxIsOffAndSaysWhy)
{
    m_mimeApplications.applications.clear();
    openSheet();
    QCheckBox* books = box(P + "AddToBooks_Button");
    EXPECT_FALSE(books->isEnabled());
    EXPECT_FALSE(books->isChecked());
    EXPECT_TRUE(books->toolTip().contains(QStringLiteral("No application on this desktop opens audiobooks")))
        << books->toolTip().toStdString();
    EXPECT_TRUE(box(P + "AddToMusic_Button")->isEnabled()) << "the playlist needs no player";
    pressOK();
    EXPECT_FALSE(UserDefaults::standard().persistentDomain().contains(QStringLiteral("addAudiobooksToBooks")));
    // The unchecked look of the disabled box must not turn into a stored false, or the hand-off
    // would stay off once a player is there.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("addAudiobooksToBooks")));

    // A player of the type audiobooks belong to is enough.
    m_mimeApplications.applications.insert(QStringLiteral("audio/mp4"), QStringLiteral("org.example.Player.desktop"));
    // The applications are looked up again at this opening. The pointer taken above still serves,
    // because the same sheet and widgets are shown again.
    openSheet();
    EXPECT_TRUE(books->isEnabled());
    // Checked again without a click, since the earlier OK left the choice alone.
    EXPECT_TRUE(books->isChecked());
    EXPECT_TRUE(books->toolTip().isEmpty());
    pressCancel();
}

// The desktop's own tables, with a player registered for audiobooks and no launcher: only a player
// that can be started is offered.
TEST_F(PreferencesSheetTest, APlayerNothingCanStartIsNotOffered)
{
    StandInDesktop player;
    ASSERT_TRUE(player.isValid());
    // A condition for the rest: with no xdg-open to be found, the outcome rests on the Exec line
    // of the player's own entry.
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());
    platform::DesktopServices::shared().mimeApplications = &platform::MimeApplications::desktop();
    player.setApplications(QStringLiteral("audio/mp4"), {QStringLiteral("org.example.Player.desktop")});
    for (const bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "starts" : "cannot start");
        // The second pass writes the same entry again with a command that can be started. Name and
        // registration stay the same, so the Exec line alone makes the difference.
        player.addEntry(QStringLiteral("org.example.Player.desktop"),
                        {QStringLiteral("Type=Application"), QStringLiteral("Name=Test Player"),
                         starts ? QStringLiteral("Exec=record-run %U") : QStringLiteral("Exec=no-such-player-here %U")});
        openSheet();
        QCheckBox* books = box(P + "AddToBooks_Button");
        EXPECT_EQ(books->isEnabled(), starts);
        EXPECT_EQ(books->isChecked(), starts);
        EXPECT_EQ(books->toolTip().contains(QStringLiteral("No application on this desktop opens audiobooks")), !starts)
            << books->toolTip().toStdString();
        pressCancel();
    }
}

TEST_F(PreferencesSheetTest, AutosaveStartsAndStopsTheProjectsTimer)
{
    auto document = openProject(QStringLiteral("Book"));
    ASSERT_TRUE(document);
    LYRAudioBookController* controller = LYRAudioBookController::of(document);
    // Autosave is off in the registered values, so the opened project starts without a timer.
    ASSERT_FALSE(controller->hasAutosaveTimer());

    openSheet();
    click(box(P + "Autosave_Button"));
    QLineEdit* interval = field(P + "AutosaveInterval_Field");
    interval->selectAll();
    QTest::keyClicks(interval, QStringLiteral("10"));
    pressOK();
    // OK has to reach a project that is already open and not just those opened later.
    ASSERT_TRUE(controller->hasAutosaveTimer());
    bool tenMinutes = false;
    // Looks through the timers because the controller may own others. One active timer at 10 * 60
    // * 1000 = 600000 milliseconds, ten minutes, is enough.
    for (const QTimer* timer : controller->findChildren<QTimer*>())
        tenMinutes |= timer->isActive() && timer->interval() == 10 * 60 * 1000;
    EXPECT_TRUE(tenMinutes);

    openSheet();
    // The box shows the stored true on this opening, so the same click now turns autosave off.
    click(box(P + "Autosave_Button"));
    EXPECT_FALSE(interval->isEnabled());
    pressOK();
    EXPECT_FALSE(controller->hasAutosaveTimer());
}

TEST_F(PreferencesSheetTest, TheColourPanelGoesWithTheSheetUnlessItWasUpBefore)
{
    // The panel is shared by the whole application. In the first pass the well brings it up and it
    // goes with the sheet; in the second it was there already and has to stay.
    for (const bool upBefore : {false, true}) {
        SCOPED_TRACE(upBefore ? "up before" : "not up before");
        ColorPanel* panel = ColorPanel::sharedColorPanel();
        upBefore ? panel->show() : panel->hide();
        openSheet();
        // The state is noted when the sheet opens, as it can no longer be told once the well has
        // shown the panel.
        EXPECT_EQ(m_controller->preferencesSheet_ColorPanelVisibleAtOpen(), upBefore);
        ColorWell* well = find<ColorWell>(P + "ChapterImageBackgroundColor_Well");
        QTest::mouseClick(well, Qt::LeftButton);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(well->isActive());
        EXPECT_FALSE(TAVOInputBlocker::isBlocked(panel->colorChooser())) << "the panel works beside the modal sheet";
        pressCancel();
        // The well lets go in both passes; otherwise a panel that stays up would go on changing
        // the colour of a closed sheet.
        EXPECT_FALSE(well->isActive());
        EXPECT_EQ(panel->isVisible(), upBefore);
    }
    // The second pass leaves the shared panel up, so it is put away for the tests that follow.
    ColorPanel::sharedColorPanel()->hide();
}

// The well brings the panel up with the keys: Escape, sent where the window system sends it (to the
// focus), puts the panel away and leaves the sheet up; the next Escape, back in the sheet's window,
// cancels the sheet.
TEST_F(PreferencesSheetTest, TheColourPanelTakesTheKeysAndEscapeClosesOnlyIt)
{
    ColorPanel* panel = ColorPanel::sharedColorPanel();
    // Starts hidden, so that the click on the well is what shows it and gives it the keys.
    panel->hide();
    openSheet();
    ColorWell* well = find<ColorWell>(P + "ChapterImageBackgroundColor_Well");
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel, 2000)) << "the panel came up without the keys";
    // Taken from the application and not from the panel: a key sent straight to the panel would
    // pass even if the focus had stayed in the sheet.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->window(), panel) << "the focus stayed in " << focus->metaObject()->className();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible()) << "Escape did not put the panel away";
    EXPECT_TRUE(sheet()->isVisible()) << "Escape in the panel cancelled the Settings sheet";
    // The chooser is a QColorDialog, and Escape hides a dialog by itself. isVisibleTo() is needed
    // since the panel is hidden by now; a chooser hidden on its own would leave the panel empty
    // the next time.
    EXPECT_TRUE(panel->colorChooser()->isVisibleTo(panel)) << "Escape hid the chooser inside the panel";
    EXPECT_FALSE(well->isActive());
    // The second Escape depends on the sheet's window having the keys back, so the test stops here
    // if it does not get them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet()->window(), 2000));
    EXPECT_EQ(QApplication::focusWidget(), well) << "the focus did not come back to the well";
    // Falls back to the sheet when nothing has the focus, as keyClick needs a widget.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet(), Qt::Key_Escape);
    EXPECT_FALSE(sheet()->isVisible());
}

} // namespace
