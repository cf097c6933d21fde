// The application delegate's preferences sheet: filled from a copy of the user defaults, stored back on OK,
// dropped on Cancel. It sits over the project window, or over the launch window when no project is open,
// and keeps the rest of the application out of reach while it is up.
#include "shell/TAVOController.h"

#include "controls/QKPopUpButton.h"
#include "foundation/TAVONSColorAdditions.h"
#include "controls/TAVOPopUpButton.h"
#include "shell/QKSoundPlay.h"
#include "foundation/LYROutputFamily.h"
#include "foundation/LYROutputLocationMode.h"
#include "platform/apps/BooksApplication.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "shell/ColorPanel.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKDialogKeys.h"
#include "shell/QKUpdateCheck.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOWindow.h"

#include "ui_MainMenuPreferences.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QIntValidator>

namespace {

// Sound codes of the user defaults.
constexpr qint64 kNoSound = -10;
// The codes are negative because the sound pop-ups use an item's tag as an index into the sound
// list, and those indices start at 0. A code can therefore sit among the tags without matching a
// sound.
constexpr qint64 kProcessCompleteOwnSound = -20;
constexpr qint64 kActionCompleteOwnSound = -21;
// Not the tag of an item. It is stored in place of a list index and means that the path under the
// matching "Path" key names the sound.
constexpr qint64 kSoundFile = -30;
// Location codes as the pop-up's tags, and the item that only opens a folder panel.
constexpr qint64 kMediaFolder = LYROutputLocationModeStored(LYROutputLocationMode::MediaFolder);
constexpr qint64 kFixedFolder = LYROutputLocationModeStored(LYROutputLocationMode::FixedFolder);
constexpr qint64 kAskBeforeBuilding = LYROutputLocationModeStored(LYROutputLocationMode::AskEachTime);
// Shares the tag space of the pop-ups with the location modes above, so it has to differ from all
// of their stored values. selectLocation() refuses to land on it.
constexpr qint64 kSpecifyPath = 10;

// The English wording is itself the lookup key, so changing a literal passed in here also changes
// which translation is found. The literals are read as UTF-8 because some hold characters such as
// the ellipsis.
QString text(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english));
}

// Every user default as a reader sees it: the stored values over the registered ones.
QVariantMap dictionaryRepresentation()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The registered values have to go in first: insert() replaces the value of a key that is
    // already there, so a stored value wins and a key that was never stored keeps its registered
    // one.
    QVariantMap all = defaults.registeredDefaults();
    const QVariantMap stored = defaults.persistentDomain();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

// An output pop-up's tag is the kind of the family of user defaults it shows. The location it falls back
// on when it does not offer the stored one: the audiobook family has no media folder and asks instead.
qint64 fallbackLocationForTag(qint64 ownTag)
{
    return ownTag == LYROutputFamily::Audiobooks ? kAskBeforeBuilding : kMediaFolder;
}

// Puts a pop-up on a location without ever leaving it on the item that opens the panel. A fixed
// folder that is not in the list gives a negative index, so the music pop-up goes to the media
// folder and the audiobook pop-up to asking. A location of 10 would be found in the list but is
// turned down in the same way.
void selectLocation(QKPopUpButton* button, qint64 location)
{
    const int index = button->indexOfItemWithTag(location);
    button->setCurrentIndex(index >= 0 && location != kSpecifyPath ? index
                                                                   : button->indexOfItemWithTag(fallbackLocationForTag(button->tag())));
}

} // namespace

// A QObject so that it can be the context of the connections made for the sheet, which then end
// with it. It is a child of the controller and outlives single openings; the sheet inside it is
// built once and used again.
class TAVOController::PreferencesSheetState : public QObject {
public:
    explicit PreferencesSheetState(QObject* parent) : QObject(parent) {}
    ~PreferencesSheetState() override
    {
        // A sheet that is up when its controller goes must not leave the application blocked.
        if (TAVOApplication* app = TAVOApplication::shared(); app && session)
            app->endModalSession(session);
        // The sheet is created without a parent, so it has to be deleted here. This happens in the
        // destructor's body, while the members still exist, because the sheet's destroyed signal
        // runs a handler that resets ui.
        delete sheet.data();
    }

    // Turns null by itself when the widget is destroyed elsewhere, which makes
    // loadPreferencesSheet() build a new one.
    QPointer<TAVOWindow> sheet;
    // Holds plain pointers to the sheet's controls, so it must not outlive the sheet. Handlers
    // test it before they touch a control.
    std::unique_ptr<Ui::MainMenuPreferences> ui;
    // While the sheet is up only the output locations and their paths are written into this copy.
    // The other controls carry their own changes until preferencesSheet_Save() reads them.
    QVariantMap temporaryPreferences;
    // Decides whether closing the sheet also takes the color panel off the screen.
    bool colorPanelVisibleAtOpen = false;
    // Not null exactly from the opening to the closing of the sheet, so it also serves as the sign
    // that the sheet is up.
    TAVOModalSession* session = nullptr;
    // The window the sheet is attached to while it is up.
    // Held as a plain object: it is disconnected while it is being destroyed, no longer a window.
    QPointer<QObject> parentWindow;
    // The available sounds as the sound pop-ups list them (item tag = index).
    QStringList sounds;
};

// --- Loading ----------------------------------------------------------------------------------------------

TAVOWindow* TAVOController::preferencesSheet()
{
    loadPreferencesSheet();
    return m_preferences->sheet;
}

// Builds the sheet, its fixed items and its connections, but fills in no values; that is the work
// of preferencesSheet_Populate(). Calling it again while the sheet exists does nothing, so any
// method that needs the controls can call it first.
void TAVOController::loadPreferencesSheet()
{
    if (!m_preferences)
        m_preferences = new PreferencesSheetState(this);
    if (m_preferences->sheet)
        return;
    // With CustomizeWindowHint only the hints named here apply, so no close button is asked for
    // and the sheet is meant to be left through OK or Cancel.
    auto* sheet = new TAVOWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_preferences->ui = std::make_unique<Ui::MainMenuPreferences>();
    Ui::MainMenuPreferences& ui = *m_preferences->ui;
    ui.setupUi(sheet);
    m_preferences->sheet = sheet;
    // Drops the pointers to the controls along with the controls, so that the tests of ui in the
    // handlers fail instead of reaching deleted widgets.
    connect(sheet, &QObject::destroyed, m_preferences, [state = m_preferences] { state->ui.reset(); });

    // The tags are what preferencesSheet_Save() writes to the defaults. Renumbering them would
    // change the meaning of settings that users have already stored; the order of the items is
    // free.
    ui.preferencesSheet_GeneralTab_AddingFilesNamingStyle_Button->addItemWithTag(text("File Name"), 0);
    ui.preferencesSheet_GeneralTab_AddingFilesNamingStyle_Button->addItemWithTag(text("Title Tag, Else File Name"), 1);
    ui.preferencesSheet_GeneralTab_AddingFilesNamingStyle_Button->setToolTip(
        text("A chapter made from an added file is named after the file, or after the title in its tags when it has one."));
    // The metadata items of the part writer: 0 "aART", 1 "©ART", 2 "©wrt".
    for (QKPopUpButton* button : {ui.preferencesSheet_GeneralTab_Author_Button, ui.preferencesSheet_GeneralTab_NarratedBy_Button}) {
        // Both pop-ups must use the same number for the same choice, because keepTagsApart()
        // compares their tags directly.
        button->addItemWithTag(text("Album Artist"), 0);
        button->addItemWithTag(text("Artist"), 1);
        button->addItemWithTag(text("Composer"), 2);
    }
    for (QKPopUpButton* button : {ui.preferencesSheet_GeneralTab_SaveTo_Button, ui.preferencesSheet_GeneralTab_SaveAudiobooksTo_Button,
                                  ui.preferencesSheet_GeneralTab_SaveMusicTo_Button}) {
        // A long folder path is shortened in the button, not the sheet widened.
        button->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        button->setMinimumContentsLength(22);
    }
    // Nothing in the application acts on an inserted CD: the choice is shown as it is, not offered.
    QKPopUpButton* onCDInsert = ui.preferencesSheet_GeneralTab_OnCDInsert_Button;
    onCDInsert->addItemWithTag(text("Do Nothing"), 0);
    onCDInsert->setEnabled(false);
    onCDInsert->setToolTip(text("Lyrwell does not act on inserted audio CDs. To import one, use Import CD in the project window."));
    // The range is enforced when OK is pressed, through hasAcceptableInput(). The field is the
    // validator's parent and deletes it.
    ui.preferencesSheet_GeneralTab_AutosaveInterval_Field->setValidator(
        new QIntValidator(1, 999, ui.preferencesSheet_GeneralTab_AutosaveInterval_Field));

    connect(ui.preferencesSheet_OK_Button, &QPushButton::clicked, this, &TAVOController::preferencesSheet_OK_Button);
    connect(ui.preferencesSheet_Cancel_Button, &QPushButton::clicked, this, &TAVOController::preferencesSheet_Cancel_Button);
    QKBindDialogKeys(sheet, ui.preferencesSheet_OK_Button, ui.preferencesSheet_Cancel_Button);
    // activated is sent only for a choice the user makes, not for setCurrentIndex(), so filling a
    // pop-up from code cannot open the folder panel. It is also sent when the current item is
    // chosen again. The button is captured because one handler serves all three.
    for (QKPopUpButton* button : {ui.preferencesSheet_GeneralTab_SaveTo_Button, ui.preferencesSheet_GeneralTab_SaveAudiobooksTo_Button,
                                  ui.preferencesSheet_GeneralTab_SaveMusicTo_Button})
        connect(button, &QComboBox::activated, this, [this, button] { preferencesSheet_GeneralTab_SaveTo_Button(button); });
    connect(ui.preferencesSheet_GeneralTab_Autosave_Button, &QCheckBox::toggled, this,
            &TAVOController::preferencesSheet_GeneralTab_Autosave_Button);
    // When one of these two handlers moves the other pop-up from code, activated is not sent, so
    // the two cannot set each other off in turn.
    connect(ui.preferencesSheet_GeneralTab_Author_Button, &QComboBox::activated, this,
            &TAVOController::preferencesSheet_GeneralTab_Author_Button);
    connect(ui.preferencesSheet_GeneralTab_NarratedBy_Button, &QComboBox::activated, this,
            &TAVOController::preferencesSheet_GeneralTab_NarratedBy_Button);
    // Shown once where no one sees it: until a window has been shown its controls count as hidden, and
    // layouts leave hidden controls out when they work out the window's size.
    sheet->setAttribute(Qt::WA_DontShowOnScreen, true);
    sheet->show();
    sheet->hide();
    sheet->setAttribute(Qt::WA_DontShowOnScreen, false);
    sheet->adjustSize();
}

QVariantMap TAVOController::temporaryPreferences() const
{
    return m_preferences ? m_preferences->temporaryPreferences : QVariantMap();
}

bool TAVOController::preferencesSheet_ColorPanelVisibleAtOpen() const
{
    return m_preferences && m_preferences->colorPanelVisibleAtOpen;
}

// --- Menu item --------------------------------------------------------------------------------------------

QString TAVOController::preferencesMenuItemTitle()
{
    return platform::SystemVersion::isAtLeast(13, 0, 0) ? text("Settings…") : text("Preferences…");
}

// preferencesSheet_Open() uses this test as well as the menu. A second opening while the sheet is
// up would replace the session pointer, and the first session could then no longer be ended.
bool TAVOController::isPreferencesMenuItemEnabled() const
{
    return !(m_preferences && (m_preferences->session || (m_preferences->sheet && m_preferences->sheet->isVisible())));
}

void TAVOController::validatePreferencesMenuItem(QAction* item) const
{
    if (!item)
        return;
    item->setText(preferencesMenuItemTitle());
    item->setEnabled(isPreferencesMenuItemEnabled());
}

void TAVOController::preferences_MenuItem()
{
    preferencesSheet_Open();
}

// --- Opening and closing ----------------------------------------------------------------------------------

void TAVOController::preferencesSheet_Open()
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app || !isPreferencesMenuItemEnabled())
        return;
    loadPreferencesSheet();
    Ui::MainMenuPreferences& ui = *m_preferences->ui;
    TAVOWindow* sheet = m_preferences->sheet;

    // The tab is found by a property of its page rather than by position, so the tabs can be
    // reordered in the form. If no page matches, the tab shown last stays in front.
    for (int i = 0; i < ui.preferencesSheet_TabView->count(); ++i)
        if (ui.preferencesSheet_TabView->widget(i)->property("identifier").toString() == QLatin1String("general"))
            ui.preferencesSheet_TabView->setCurrentIndex(i);
    // Has to be read before the sheet is up, since the sheet's own color well may show the panel
    // later and closing must tell the two cases apart.
    m_preferences->colorPanelVisibleAtOpen =
        ColorPanel::sharedColorPanelExists() && ColorPanel::sharedColorPanel()->isVisible();
    // Reuses the translated menu title without its ellipsis (U+2026): "Settings…" becomes
    // "Settings". On earlier systems the title from the form stays.
    if (platform::SystemVersion::isAtLeast(13, 1, 0))
        sheet->setWindowTitle(text("Settings…").remove(QChar(0x2026)).trimmed());
    // Every opening reads the defaults afresh, so changes dropped by an earlier Cancel do not come
    // back.
    preferencesSheet_Populate();

    std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument();
    // Stays null both without a current project and for a project that has no window controller
    // yet; the launch window takes over in either case.
    TAVOWindow* parent = document && document->windowController() ? document->windowController()->window() : nullptr;
    if (!parent) {
        if (!launchWindow()->isVisible())
            launchWindow_Open();
        parent = launchWindow();
    }
    m_preferences->parentWindow = parent;
    // A parent that goes while the sheet is up (a project closed from outside) takes the sheet down with it,
    // so that no modal session outlives what it was for.
    connect(parent, &QObject::destroyed, m_preferences, [this] {
        // Without a session the sheet is already down and there is nothing to close.
        if (m_preferences->session)
            preferencesSheet_Close();
    });
    parent->activateWindow();
    // Sized for what it holds now (a folder path, the sounds found).
    for (QWidget* child : sheet->findChildren<QWidget*>())
        child->updateGeometry();
    sheet->adjustSize();
    // The sheet is attached before its modal session begins; preferencesSheet_Close() undoes the
    // two in the opposite order.
    app->beginSheet(sheet, parent);
    m_preferences->session = app->beginModalSessionForWindow(sheet);
    ui.preferencesSheet_GeneralTab_ProcessCompleteSound_Button->setFocus(Qt::OtherFocusReason);
    emit preferencesSheetVisibilityDidChange(true);
}

// The common way out for OK, Cancel and a parent window that is destroyed. Each step checks its
// own precondition, so a call while the sheet is not up does no harm and sends no signal.
void TAVOController::preferencesSheet_Close()
{
    if (!m_preferences)
        return;
    if (m_preferences->ui) {
        m_preferences->ui->preferencesSheet_GeneralTab_ChapterImageBackgroundColor_Well->deactivate();
        if (ColorPanel::sharedColorPanelExists() && !m_preferences->colorPanelVisibleAtOpen)
            ColorPanel::sharedColorPanel()->orderOut();
    }
    TAVOApplication* app = TAVOApplication::shared();
    // Noted before the session is cleared below, because the signal at the end depends on it.
    const bool wasOpen = m_preferences->session != nullptr;
    if (app && m_preferences->session)
        app->endModalSession(m_preferences->session);
    m_preferences->session = nullptr;
    // The sheet can open many times over the same window. Without this, each opening would leave
    // one more handler on that window, still waiting for its destruction. The null member drops
    // every connection from this signal to the state object.
    if (m_preferences->parentWindow)
        disconnect(m_preferences->parentWindow, &QObject::destroyed, m_preferences, nullptr);
    m_preferences->parentWindow = nullptr;
    // The sheet is taken off the screen but not deleted here, so the next opening finds it built
    // and only fills it again.
    if (m_preferences->sheet) {
        if (app)
            app->endSheet(m_preferences->sheet);
        m_preferences->sheet->orderOut();
    }
    if (wasOpen)
        emit preferencesSheetVisibilityDidChange(false);
}

void TAVOController::preferencesSheet_OK_Button()
{
    if (!m_preferences || !m_preferences->ui)
        return;
    // A typed value that is not a whole number of minutes stays in its field, and so does the sheet.
    QLineEdit* interval = m_preferences->ui->preferencesSheet_GeneralTab_AutosaveInterval_Field;
    // The validator takes 1 to 999, so an empty field or "0" keeps the sheet open. With autosave
    // off the field is disabled and its content does not hold up OK; preferencesSheet_Save() then
    // keeps the stored interval if the text is not acceptable.
    if (interval->isEnabled() && !interval->hasAcceptableInput()) {
        interval->setFocus(Qt::OtherFocusReason);
        interval->selectAll();
        QKBeep();
        return;
    }
    // Closing leaves the controls with what was entered, so saving can still read them. Receivers
    // called directly by preferencesSheetVisibilityDidChange(false) run before the new values are
    // stored.
    preferencesSheet_Close();
    preferencesSheet_Save();
}

// Nothing has to be undone: the choices so far live only in the controls and the working copy, and
// the next opening overwrites both.
void TAVOController::preferencesSheet_Cancel_Button()
{
    preferencesSheet_Close();
}

// --- Filling ----------------------------------------------------------------------------------------------

namespace {

// Builds the list anew as the application's own sound, the available sounds, and "No Sound", then
// selects what is stored. The own sound must stay the first item: both the fallbacks here and
// soundChosen() rely on index 0.
void populateSoundButton(TAVOPopUpButton* button, const QString& ownTitle, qint64 ownTag, const QStringList& sounds,
                         qint64 stored, const QString& storedPath)
{
    button->removeAllItems();
    button->addItemWithTitleAndTag(ownTitle, ownTag);
    button->addSeparator();
    // The tag is the position in this very list, so whoever reads it back must use the same list,
    // kept in m_preferences->sounds.
    for (int i = 0; i < sounds.size(); ++i)
        button->addItemWithTitleAndTag(QFileInfo(sounds.at(i)).completeBaseName(), i);
    button->addSeparator();
    button->addItemWithTitleAndTag(text("No Sound"), kNoSound);

    if (stored == kNoSound) {
        button->selectItemWithTag(kNoSound);
    } else if (stored == ownTag) {
        button->selectItemAtIndex(0);
    } else if (stored == kSoundFile) {
        // Turns the stored path back into a tag: if it matches the third sound, found becomes 2.
        // Case is ignored. A path that is empty or no longer in the list shows as "No Sound", and
        // OK then stores that.
        qint64 found = -1;
        for (int i = 0; i < sounds.size() && found < 0 && !storedPath.isEmpty(); ++i)
            if (sounds.at(i).compare(storedPath, Qt::CaseInsensitive) == 0)
                found = i;
        button->selectItemWithTag(found >= 0 ? found : kNoSound);
    } else {
        // Covers any other value. A missing key, for instance, reads as 0 and must not be taken
        // for the tag of the first sound in the list.
        button->selectItemAtIndex(0);
    }
}

// Rebuilds an output-location pop-up from the working copy and selects its value; a value the pop-up
// does not offer (a fixed folder without a path among them) selects the fallback.
void populateLocationButton(QKPopUpButton* button, const QVariantMap& preferences, const QString& mediaFolderTitle)
{
    // The button's tag picks the family, and the family supplies the keys, so one function serves
    // all three pop-ups.
    const LYROutputFamily family = LYROutputFamilyOfKind(button->tag());
    button->clear();
    // An empty title means that the family has no media folder; the audiobook pop-up is filled
    // this way.
    if (!mediaFolderTitle.isEmpty()) {
        button->addItemWithTag(mediaFolderTitle, kMediaFolder);
        button->setItemData(0, text("A Lyrwell folder inside your music folder"), Qt::ToolTipRole);
        button->addSeparator();
    }
    const qint64 location = preferences.value(family.saveToLocation).toLongLong();
    const QString path = preferences.value(family.saveToLocationPath).toString();
    // The fixed folder is listed only while it is the chosen location. After a switch to another
    // location and a rebuild the item is gone, but the path stays in the copy and becomes the
    // starting folder of the panel.
    if (location == kFixedFolder && !path.isEmpty()) {
        button->addItemWithTag(path, kFixedFolder);
        // The new item is addressed as the last one, since its position depends on whether a media
        // folder was listed before it.
        button->setItemData(button->count() - 1, path, Qt::ToolTipRole);
        button->addSeparator();
    }
    button->addItemWithTag(text("Ask Before Building"), kAskBeforeBuilding);
    button->addItemWithTag(text("Specify Path..."), kSpecifyPath);
    selectLocation(button, location);
}

} // namespace

void TAVOController::preferencesSheet_Populate()
{
    loadPreferencesSheet();
    Ui::MainMenuPreferences& ui = *m_preferences->ui;
    m_preferences->temporaryPreferences = dictionaryRepresentation();
    const QVariantMap& preferences = m_preferences->temporaryPreferences;

    ui.preferencesSheet_GeneralTab_AddingFilesNamingStyle_Button->selectItemWithTag(
        preferences.value(QStringLiteral("addingFilesNamingStyle")).toLongLong());
    ui.preferencesSheet_GeneralTab_ChapterImageBackgroundColor_Well->setColor(TAVONSColorAdditions::colorFromCalibratedRGBString(
        preferences.value(QStringLiteral("chapterImageBackgroundColor")).toString()));
    ui.preferencesSheet_GeneralTab_Author_Button->selectItemWithTag(preferences.value(QStringLiteral("authorMetadataTag")).toLongLong());
    ui.preferencesSheet_GeneralTab_NarratedBy_Button->selectItemWithTag(
        preferences.value(QStringLiteral("narratedByMetadataTag")).toLongLong());
    // Without an update source the box cannot promise a check.
    const bool updatable = QKUpdateCheck::isConfigured();
    QCheckBox* checkForUpdates = ui.preferencesSheet_GeneralTab_CheckForUpdates_Button;
    // preferencesSheet_Save() reads this enabled state too: the box is shown unchecked without an
    // update source, and being disabled keeps that from overwriting the stored choice.
    checkForUpdates->setEnabled(updatable);
    checkForUpdates->setToolTip(updatable ? QString()
                                          : text("This copy of Lyrwell has no update source configured, so it cannot "
                                                 "check for updates."));
    checkForUpdates->setChecked(updatable && preferences.value(QStringLiteral("checkForUpdates")).toBool());

    // Kept for as long as the pop-ups show it, because their tags index into it when a sound is
    // played or stored.
    m_preferences->sounds = QKAvailableAlertSoundPaths();
    populateSoundButton(ui.preferencesSheet_GeneralTab_ProcessCompleteSound_Button, platform::Bundle::main().name(),
                        kProcessCompleteOwnSound, m_preferences->sounds,
                        preferences.value(QStringLiteral("processCompleteSound")).toLongLong(),
                        preferences.value(QStringLiteral("processCompleteSoundPath")).toString());
    populateSoundButton(ui.preferencesSheet_GeneralTab_ActionCompleteSound_Button, text("Action Complete"),
                        kActionCompleteOwnSound, m_preferences->sounds,
                        preferences.value(QStringLiteral("actionCompleteSound")).toLongLong(),
                        preferences.value(QStringLiteral("actionCompleteSoundPath")).toString());
    // Connected only now because populateSoundButton() has just made the items anew. The item
    // itself is passed on, as soundChosen() has to recognize the first one.
    for (QAction* item : ui.preferencesSheet_GeneralTab_ProcessCompleteSound_Button->menu()->actions())
        connect(item, &QAction::triggered, this, [this, item] { preferencesSheet_GeneralTab_ProcessCompletedSound_Button(item); });
    for (QAction* item : ui.preferencesSheet_GeneralTab_ActionCompleteSound_Button->menu()->actions())
        connect(item, &QAction::triggered, this, [this, item] { preferencesSheet_GeneralTab_ActionCompletedSound_Button(item); });

    preferencesSheet_Save_Populate();

    const bool autosave = preferences.value(QStringLiteral("autosave")).toBool();
    ui.preferencesSheet_GeneralTab_Autosave_Button->setChecked(autosave);
    // Set directly rather than left to the toggled handler: setChecked() sends no signal when the
    // box already has that state, as with a new unchecked box and autosave off.
    ui.preferencesSheet_GeneralTab_AutosaveInterval_Field->setEnabled(autosave);
    // setText() does not apply the validator, so a stored value outside 1 to 999 is shown as it
    // is; with autosave on, OK then asks for another.
    ui.preferencesSheet_GeneralTab_AutosaveInterval_Field->setText(
        QString::number(preferences.value(QStringLiteral("autosaveInterval")).toLongLong()));
    ui.preferencesSheet_GeneralTab_AutosaveAfterImporting_Button->setChecked(
        preferences.value(QStringLiteral("autosaveAfterImporting")).toBool());
}

// Stores nothing. It rebuilds the output pop-ups from the working copy, but takes the hand-off
// boxes from the stored defaults, so a caller in the middle of editing has to put the boxes back
// itself.
void TAVOController::preferencesSheet_Save_Populate()
{
    loadPreferencesSheet();
    Ui::MainMenuPreferences& ui = *m_preferences->ui;
    const QVariantMap& preferences = m_preferences->temporaryPreferences;
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString musicFolder = text("Music Folder");
    // One output group, or one for audiobooks and one for music, as the running system has them.
    const bool separate = LYRSystemHasSeparateMusicAndBooks();
    // Only the visible group is filled below. preferencesSheet_Save() chooses by the same
    // condition, and the two have to agree.
    ui.preferencesSheet_GeneralTab_SaveToiTunes_View->setVisible(!separate);
    ui.preferencesSheet_GeneralTab_SaveMusicAndAudiobooksTo_View->setVisible(separate);
    if (separate) {
        populateLocationButton(ui.preferencesSheet_GeneralTab_SaveAudiobooksTo_Button, preferences, QString());
        // Without an application for audiobooks on this desktop, there is nothing to hand a book to.
        const bool player = platform::BooksApplication::isInstalledForFiles({QStringLiteral("Audiobook.m4b")});
        QCheckBox* books = ui.preferencesSheet_GeneralTab_AddToBooks_Button;
        books->setEnabled(player);
        books->setToolTip(player ? QString()
                                 : text("No application on this desktop opens audiobooks (.m4b files), so finished "
                                        "audiobooks stay in their output location."));
        books->setChecked(player && defaults.boolForKey(LYROutputFamilyOfKind(LYROutputFamily::Audiobooks).addFilesTo));
        populateLocationButton(ui.preferencesSheet_GeneralTab_SaveMusicTo_Button, preferences, musicFolder);
        ui.preferencesSheet_GeneralTab_AddToMusic_Button->setChecked(defaults.boolForKey(LYROutputFamilyOfKind(LYROutputFamily::Music).addFilesTo));
    } else {
        populateLocationButton(ui.preferencesSheet_GeneralTab_SaveTo_Button, preferences, musicFolder);
        ui.preferencesSheet_GeneralTab_AddToiTunes_Button->setChecked(defaults.boolForKey(LYROutputFamilyOfKind(LYROutputFamily::Combined).addFilesTo));
    }
}

// --- Choices ----------------------------------------------------------------------------------------------

namespace {

// Plays the chosen sound so that the user hears it; a sound that cannot play puts the pop-up back on the
// application's own sound.
void soundChosen(TAVOPopUpButton* button, QAction* item, const QString& ownResource, const QStringList& sounds)
{
    const qint64 tag = TAVOPopUpButton::tagOfItem(item);
    if (tag == kNoSound)
        return;
    const QList<QAction*> items = button->menu()->actions();
    // Compared by item and not by tag, since the own sound has a different code in each pop-up
    // (-20 and -21).
    if (!items.isEmpty() && item == items.first()) {
        QKSoundPlay(platform::Bundle::main().pathForResource(ownResource, QStringLiteral("wav")));
        return;
    }
    // Playing is part of the test: when QKSoundPlay() answers false, control falls through to the
    // fallback below, and OK would then store the own sound's code.
    if (!item->isSeparator() && tag >= 0 && tag < sounds.size() && QKSoundPlay(sounds.at(tag)))
        return;
    button->selectItemAtIndex(0);
}

} // namespace

void TAVOController::preferencesSheet_GeneralTab_ProcessCompletedSound_Button(QAction* item)
{
    if (m_preferences && m_preferences->ui && item)
        soundChosen(m_preferences->ui->preferencesSheet_GeneralTab_ProcessCompleteSound_Button, item, QStringLiteral("lyrwell"),
                    m_preferences->sounds);
}

void TAVOController::preferencesSheet_GeneralTab_ActionCompletedSound_Button(QAction* item)
{
    if (m_preferences && m_preferences->ui && item)
        soundChosen(m_preferences->ui->preferencesSheet_GeneralTab_ActionCompleteSound_Button, item,
                    QStringLiteral("actioncomplete"), m_preferences->sounds);
}

// Serves every output pop-up; the sender's tag says whose keys to change. Choices go into the
// working copy only, so Cancel still drops them.
void TAVOController::preferencesSheet_GeneralTab_SaveTo_Button(QKPopUpButton* sender)
{
    if (!m_preferences || !m_preferences->sheet || !sender)
        return;
    const LYROutputFamily family = LYROutputFamilyOfKind(sender->tag());
    QVariantMap& preferences = m_preferences->temporaryPreferences;
    const qint64 tag = sender->selectedTag();
    if (tag != kSpecifyPath) {
        preferences.insert(family.saveToLocation, tag);
        return;
    }
    QFileDialog panel(m_preferences->sheet);
    panel.setObjectName(QStringLiteral("chooseOutputLocationPanel"));
    // Qt's own dialog, the same on every desktop.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setOption(QFileDialog::ReadOnly, false);
    panel.setWindowTitle(text("Choose an Output Location"));
    panel.setLabelText(QFileDialog::Accept, text("Choose"));
    const QString current = preferences.value(family.saveToLocationPath).toString();
    if (!current.isEmpty() && QFileInfo(current).isDir())
        panel.setDirectory(current);
    QString path;
    if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
        path = panel.selectedFiles().first();
    if (path.isEmpty()) {
        // At this point the pop-up shows "Specify Path...", which is no location. The working copy
        // still holds the previous choice and puts it back.
        selectLocation(sender, preferences.value(family.saveToLocation).toLongLong());
        return;
    }
    // Paths picked here are kept with one trailing slash: "/music/books" becomes "/music/books/",
    // while "/" stays as it is.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Both entries must be in place before the rebuild, because populateLocationButton() lists a
    // fixed folder only when the location is fixed and its path is not empty.
    preferences.insert(family.saveToLocationPath, path);
    preferences.insert(family.saveToLocation, kFixedFolder);
    // Rebuilding the pop-ups must not undo hand-off boxes the user changed and has not stored yet.
    const Ui::MainMenuPreferences& ui = *m_preferences->ui;
    QList<QPair<QCheckBox*, bool>> boxes;
    for (QCheckBox* box : {ui.preferencesSheet_GeneralTab_AddToBooks_Button, ui.preferencesSheet_GeneralTab_AddToMusic_Button,
                           ui.preferencesSheet_GeneralTab_AddToiTunes_Button})
        boxes.append({box, box->isChecked()});
    // Rebuilds the sender as well, which now lists the new folder and has it selected.
    preferencesSheet_Save_Populate();
    for (const auto& [box, checked] : std::as_const(boxes))
        box->setChecked(checked);
}

void TAVOController::preferencesSheet_GeneralTab_Autosave_Button()
{
    if (m_preferences && m_preferences->ui)
        m_preferences->ui->preferencesSheet_GeneralTab_AutosaveInterval_Field->setEnabled(
            m_preferences->ui->preferencesSheet_GeneralTab_Autosave_Button->isChecked());
}

namespace {
// When both pop-ups name the same tag, the other one moves to its first item with another tag.
void keepTagsApart(const QKPopUpButton* chosen, QKPopUpButton* other)
{
    // For example, if Author is set to Artist (1) while Narrated By also has 1, Narrated By moves
    // to its first item, Album Artist (0). If both have 0, the first item is passed over and the
    // other pop-up goes to Artist.
    if (chosen->selectedTag() != other->selectedTag())
        return;
    for (int i = 0; i < other->count(); ++i) {
        if (other->tagOfItem(i) != chosen->selectedTag()) {
            other->setCurrentIndex(i);
            return;
        }
    }
}
} // namespace

// The pop-up the user has just changed keeps its choice and the other gives way; the handler below
// does the same with the roles exchanged.
void TAVOController::preferencesSheet_GeneralTab_Author_Button()
{
    if (m_preferences && m_preferences->ui)
        keepTagsApart(m_preferences->ui->preferencesSheet_GeneralTab_Author_Button,
                      m_preferences->ui->preferencesSheet_GeneralTab_NarratedBy_Button);
}

void TAVOController::preferencesSheet_GeneralTab_NarratedBy_Button()
{
    if (m_preferences && m_preferences->ui)
        keepTagsApart(m_preferences->ui->preferencesSheet_GeneralTab_NarratedBy_Button,
                      m_preferences->ui->preferencesSheet_GeneralTab_Author_Button);
}

// --- Storing ----------------------------------------------------------------------------------------------

namespace {

// The counterpart of populateSoundButton(). A list index means nothing once the available sounds
// change, so a sound is stored by its path: tag 2 under "processCompleteSound" becomes the code
// -30, with the third path under "processCompleteSoundPath".
void storeSound(const TAVOPopUpButton* button, qint64 ownTag, const QStringList& sounds, const QString& key)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const qint64 tag = button->selectedTag();
    const QAction* item = button->selectedItem();
    // The path key is left alone here; it is read only together with the code for a sound file.
    if (tag == kNoSound || tag == ownTag) {
        defaults.setInteger(key, tag);
    } else if (item && !item->isSeparator() && tag >= 0 && tag < sounds.size()) {
        defaults.setInteger(key, kSoundFile);
        defaults.setObject(key + QStringLiteral("Path"), sounds.at(tag));
    } else {
        // Reached when no usable item is selected, such as a separator or a tag outside the list.
        defaults.setInteger(key, kNoSound);
    }
}

void storeLocation(const QKPopUpButton* button, const QCheckBox* handOff, const QVariantMap& preferences)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const LYROutputFamily family = LYROutputFamilyOfKind(button->tag());
    const qint64 tag = button->selectedTag();
    defaults.setInteger(family.saveToLocation, tag);
    // The path comes from the working copy, where the folder panel put it. With any other location
    // the path stored earlier is left untouched.
    if (tag == kFixedFolder)
        defaults.setObject(family.saveToLocationPath, preferences.value(family.saveToLocationPath).toString());
    // A box that could not be used keeps what was chosen before.
    if (handOff->isEnabled())
        defaults.setBool(family.addFilesTo, handOff->isChecked());
}

} // namespace

// Reads the controls themselves and takes only the folder paths from the working copy. It works on
// a sheet that is already off the screen, which preferencesSheet_OK_Button() depends on.
void TAVOController::preferencesSheet_Save()
{
    if (!m_preferences || !m_preferences->ui)
        return;
    const Ui::MainMenuPreferences& ui = *m_preferences->ui;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();

    defaults.setInteger(QStringLiteral("addingFilesNamingStyle"), ui.preferencesSheet_GeneralTab_AddingFilesNamingStyle_Button->selectedTag());
    defaults.setObject(QStringLiteral("chapterImageBackgroundColor"),
                       TAVONSColorAdditions::asCalibratedRGBString(ui.preferencesSheet_GeneralTab_ChapterImageBackgroundColor_Well->color()));
    defaults.setInteger(QStringLiteral("authorMetadataTag"), ui.preferencesSheet_GeneralTab_Author_Button->selectedTag());
    defaults.setInteger(QStringLiteral("narratedByMetadataTag"), ui.preferencesSheet_GeneralTab_NarratedBy_Button->selectedTag());
    // A box that could not be used keeps what was chosen before.
    if (ui.preferencesSheet_GeneralTab_CheckForUpdates_Button->isEnabled())
        defaults.setBool(QStringLiteral("checkForUpdates"), ui.preferencesSheet_GeneralTab_CheckForUpdates_Button->isChecked());

    storeSound(ui.preferencesSheet_GeneralTab_ProcessCompleteSound_Button, kProcessCompleteOwnSound, m_preferences->sounds,
               QStringLiteral("processCompleteSound"));
    storeSound(ui.preferencesSheet_GeneralTab_ActionCompleteSound_Button, kActionCompleteOwnSound, m_preferences->sounds,
               QStringLiteral("actionCompleteSound"));

    // Only the group filled for this system is stored. The pop-ups of the other group were never
    // filled, so their selection would overwrite a setting with something nobody chose.
    if (LYRSystemHasSeparateMusicAndBooks()) {
        storeLocation(ui.preferencesSheet_GeneralTab_SaveAudiobooksTo_Button, ui.preferencesSheet_GeneralTab_AddToBooks_Button,
                      m_preferences->temporaryPreferences);
        storeLocation(ui.preferencesSheet_GeneralTab_SaveMusicTo_Button, ui.preferencesSheet_GeneralTab_AddToMusic_Button,
                      m_preferences->temporaryPreferences);
    } else {
        storeLocation(ui.preferencesSheet_GeneralTab_SaveTo_Button, ui.preferencesSheet_GeneralTab_AddToiTunes_Button,
                      m_preferences->temporaryPreferences);
    }

    const bool autosave = ui.preferencesSheet_GeneralTab_Autosave_Button->isChecked();
    defaults.setBool(QStringLiteral("autosave"), autosave);
    // The field answers a whole number: the validator lets nothing else through OK.
    const QString interval = ui.preferencesSheet_GeneralTab_AutosaveInterval_Field->text();
    // The text can be unacceptable here when autosave is off, since OK does not check a disabled
    // field. The stored interval then stays.
    if (ui.preferencesSheet_GeneralTab_AutosaveInterval_Field->hasAcceptableInput())
        defaults.setInteger(QStringLiteral("autosaveInterval"), interval.toLongLong());
    // Comes after both autosave values are stored, so that a timer started here can already find
    // them in the defaults. Every open project with a window is handled on each OK, whether or not
    // the setting changed.
    for (const std::shared_ptr<LYRAudioBookProject>& document : TAVODocumentController::sharedDocumentController().documents()) {
        LYRProjectWindowController* controller = document ? document->windowController() : nullptr;
        if (!controller)
            continue;
        if (autosave)
            controller->initAutosaveTimer();
        else
            controller->destroyAutosaveTimer();
    }
    defaults.setBool(QStringLiteral("autosaveAfterImporting"), ui.preferencesSheet_GeneralTab_AutosaveAfterImporting_Button->isChecked());
    // Settings confirmed with OK survive a crash.
    defaults.synchronize();
}
