#pragma once
// The application delegate: one instance for the run, reached through sharedController(). It knows the
// names of the music and audiobook applications that finished books go to, carries the small menu
// actions that no window handles, and takes part in termination. The open/close flow, the Help menu,
// the preferences and the launch sequence add their operations to it.
//
// Stand-ins here: the music application is the desktop's handler of the product's M3U8 playlist, the
// audiobook application the desktop's handler of MPEG-4 audio; their names come from the desktop's
// default-application tables.
#include "foundation/QKClock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QUrl>
#include <memory>

class LYRAudioBook;
class LYRAudioBookProject;
class LYRProjectWindowMenus;
class QAction;
class QImage;
class QKPopUpButton;
class QMenu;
class QMenuBar;
class TAVOControllerFolders;
class TAVOWindow;
namespace platform { struct Notification; }
namespace Ui {
class MainMenu;
}

class TAVOController : public QObject {
    Q_OBJECT
public:
    // The first instance made becomes the shared one, until it is destroyed.
    explicit TAVOController(QObject* parent = nullptr);
    ~TAVOController() override;
    // Null before the instance exists.
    static TAVOController* sharedController();

    // --- Names of the applications finished books go to, worked out once per run ------------------
    struct ApplicationNames {
        QString musicApplicationName;
        QString musicApplicationIdentifier;
        QString musicMediaFolderBookmarkPreferenceName;
        QString addMusicToMusicPreferenceName;
        QString booksApplicationName;
    };
    static QString musicApplicationName();
    static QString musicApplicationIdentifier();
    static QString musicMediaFolderBookmarkPreferenceName();
    static QString addMusicToMusicPreferenceName();
    static QString booksApplicationName();
    // The names as the running system and desktop give them now; the operations above keep the first.
    static ApplicationNames applicationNamesNow();

    // --- Application delegate ---------------------------------------------------------------------
    bool applicationShouldOpenUntitledFile() const { return false; }
    // Before launching finishes: removes the build folders that runs killed mid-build left behind.
    void applicationWillFinishLaunching();
    bool quit() const { return true; }
    // Answers what quit() answers: terminate now, with no question of the delegate's own.
    bool applicationShouldTerminate() const { return quit(); }
    bool windowShouldClose() const { return true; }

    // The older way of opening a package: chapter files whose extension is not "mov" are renamed with
    // ".mov" appended and the property list rewritten; then a book from the list. Null when the path is
    // empty or the package holds no "Audiobook.plist".
    static std::shared_ptr<LYRAudioBook> openProjectAtPath(const QString& path);

    // The media folder and application folders; wired once that class joins (null until then).
    std::shared_ptr<TAVOControllerFolders> folders() const { return m_folders; }
    void setFolders(std::shared_ptr<TAVOControllerFolders> folders) { m_folders = std::move(folders); }

    // --- Launch window and close confirmations (form "MainMenu", loaded on first use) -----------------
    TAVOWindow* launchWindow();
    TAVOWindow* confirmCloseWindow();
    TAVOWindow* confirmCloseImportingWindow();
    // Runs the window asking whether to stop the CD import and close: 0 Keep Importing, 1 Close Project.
    qint64 runConfirmCloseImportingWindow();
    // Asks whether to stop adding files and close the project, as a sheet on its window: 0 Keep Adding
    // (Return, Escape), 1 Close Project.
    qint64 runConfirmCloseAddingAlert(LYRAudioBookProject* project);
    // The application's help, at the address the information property list gives under "QKHelpURL"
    // (a packager sets it): Get Help and the Help menu open it in the browser. Nothing without one.
    static void showHelp();
    static QUrl helpAddress();
    // The web addresses of the information property list, set by whoever packages the program; empty
    // when unset. An address without a scheme is taken as https.
    static QUrl informationListAddress(const QString& key);
    bool applicationOpenFile(const QString& path);
    void applicationOpenFiles(const QStringList& paths);
    // The desktop's open of URLs: the paths of the local files among them, by their bytes, go to the
    // document controller's applicationOpenPaths, in order; other URLs name nothing to open and are left
    // out.
    void application2OpenURLs(const QList<QUrl>& urls);
    // The answer of a project's close check: the project closes when it is yes.
    void documentShouldClose(LYRAudioBookProject* document, bool shouldClose, QVariantMap* contextInfo = nullptr);

    // --- Launch sequence (TAVOControllerLaunch.cpp) -------------------------------------------------------
    // Once the delegate exists: the menus adapted to the system, the update check's menu item and its
    // check in the background (when the user default asks for it and a feed is configured).
    void awakeFromNib();
    // Once launching has finished: the launch window (unless a project opens), the list highlight
    // style, the what's-new window on a first run of a newer build, the launch count and the help offer.
    void applicationDidFinishLaunching(bool projectsToOpen = false);

    // --- Menu bar (TAVOControllerMenus.cpp) -------------------------------------------------------------
    // The menu bar of every main window (the launch window, the project window): File, Edit, View,
    // Audiobook and Help, the same items in each. Each item is enabled by its rule, validated again
    // whenever what it depends on may have changed; while a run, a modal window or a sheet is up, every
    // item is off. Null menus before the delegate made them (only the shared delegate has menus).
    QMenuBar* makeMenuBar(QWidget* window);
    QMenu* file_Menu() const;
    QMenu* openRecent_Menu() const;
    QMenu* edit_Menu() const;
    QMenu* view_Menu() const;
    QMenu* audioBook_Menu() const;
    // The project window's View and Audiobook menus as this delegate serves them; null without them.
    LYRProjectWindowMenus* projectWindowMenus() const;
    QMenu* helpMenu() const;
    // Validated on the next turn of the event loop, once however often asked for.
    void scheduleMenuValidation();

    // --- Help menu (TAVOControllerHelp.cpp) ---------------------------------------------------------------
    // The hidden group is shown while Alt (the Option key here) is held, looked at again every 0.1 s
    // while the Help menu is open.
    void populateHelpMenu();
    bool helpMenuGroupShown() const;
    // The tags of the Help menu's items and of its hidden group.
    enum HelpTag : qint64 {
        HelpSupportPage = 1, HelpForum = 2, HelpVideoTutorials = 3, HelpSupportMail = 4, HelpWhatsNew = 5,
        HelpApplicationFolder = 10, HelpSystemLogsFolder = 11, HelpCrashReportsFolder = 12,
        HelpTextEncoding = 13, HelpPartNameStyle = 14, HelpCollectLogMessages = 15, HelpPadPartNumbers = 16,
        HelpBooksDelay = 17, HelpLoggingMode = 18,
    };

public slots:
    void about();
    // The tag of the sending menu item (QAction::data()) stored as a 32-bit number.
    void MP3ID3v1TextEncodingMenuItem(QAction* sender = nullptr);
    void perChapterPartNameStyleMenuItem(QAction* sender = nullptr);
    void displayNotifications() {}
    void userInput() {}
    // Quit: asks applicationShouldTerminate(), then ends the application.
    void terminate();
    // Writes the user defaults to disk.
    void applicationWillTerminate();

    // The launch window's buttons: end a running modal loop, then act on the next turn.
    void launchWindow_NewProject_Button();
    void launchWindow_OpenProject_Button();
    void launchWindow_GetHelp_Button();
    void launchWindow_Quit_Button();
    // Centred and in front as key window; not modal.
    void launchWindow_Open();
    void launchWindow_Close();
    void launchWindow_NewProject();
    void launchWindow_OpenProject();
    void launchWindow_GetHelp();
    void launchWindow_Quit();
    // The sheet on the project window that asks whether to stop a running build and close.
    void confirmClose_Open();
    void confirmClose_Close();
    void confirmClose_OK_Button();
    void confirmClose_Cancel_Button();
    void confirmCloseImporting_KeepImporting_Button();
    void confirmCloseImporting_CloseProject_Button();

    // File menu: each acts on the next turn, once the menu is gone.
    void newDocument();
    void openDocument();
    void openRecentDocument(const QString& path);
    void clearRecentDocuments();
    void performClose();
    void saveDocument();
    // Asks first: the changes made since the last save are lost.
    void revertDocumentToSaved();
    // Edit menu: the command on the focused text field or the chapter outline.
    void cut();
    void copy();
    void paste();
    void delete_();
    void selectAll();
    // Validates every item of the menu bar now.
    void validateMenus();
    // Help menu.
    void helpMenuItem(QAction* sender = nullptr);
    void loggingModeMenuItem(QAction* sender = nullptr);
    void checkForUpdates();
    // The program's log messages of the last day as a zip archive where the user chooses; nothing
    // happens when there are none or the panel is cancelled, and a failed write is only logged.
    void collectRecentLogMessages();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static const ApplicationNames& names();
    void storeTag(const QString& key, QAction* sender);

    void loadMainMenu();
    // The bottom bar shows its plain image only in the light appearance.
    void updateBottomBarForAppearance();
    void stopModalIfRunning();
    // The launch window's Open Recent menu lists the recent projects that still exist.
    void updateOpenRecentMenu();

    std::shared_ptr<TAVOControllerFolders> m_folders;
    std::unique_ptr<Ui::MainMenu> m_mainMenu;
    // The menus, their items and the Help menu's hidden group (TAVOControllerMenus.cpp).
    struct Menus;
    std::unique_ptr<Menus> m_menus;
    void makeMenus();
    void validateApplicationMenus();
    void validateHelpGroup(bool blocked);
    QAction* menuItemNamed(const QString& name) const;
    bool menuBarEventFilter(QObject* watched, QEvent* event);
    // The view with the keyboard focus, or the one the menu bar took it from while the keyboard walks
    // the menus; null for none.
    QWidget* editTarget() const;
    void followEditTarget(QWidget* focus);
    void giveBackSelectionLentToMenuBar(QWidget* old);
    std::unique_ptr<QObject> makeHelpMenuKeys();
    // Whether the Help menu item of the tag has what it needs (an address, a window).
    static bool helpMenuItemIsAvailable(qint64 tag);
    // Sheets may end up inside a window that is deleted with them: guarded.
    QPointer<TAVOWindow> m_launchWindow;
    QPointer<TAVOWindow> m_confirmCloseWindow;
    QPointer<TAVOWindow> m_confirmCloseImportingWindow;

    // --- Preferences sheet and help offer (TAVOControllerPreferences.cpp, TAVOControllerHelpOffer.cpp) ---
    // The sheet of the form "MainMenuPreferences", shown over the project window or, with no project
    // open, over the launch window; modal while it is up. Its controls are found by their form names.
public:
    // Loaded on first use.
    TAVOWindow* preferencesSheet();
    // A copy of every user default taken when the sheet is filled; the output-location choices live
    // here until OK stores them.
    QVariantMap temporaryPreferences() const;
    bool preferencesSheet_ColorPanelVisibleAtOpen() const;
    // The Preferences menu item: "Settings…" from the system version 13.0, "Preferences…" before; disabled
    // while the sheet is up. validatePreferencesMenuItem() applies both to the item.
    static QString preferencesMenuItemTitle();
    bool isPreferencesMenuItemEnabled() const;
    void validatePreferencesMenuItem(QAction* item) const;
    // The help offer: once, some days after the first launch, to a user who has built at least once.
    void evaluateWhetherToShowHelpOfferAndRatingPlea();
    bool shouldShowHelpOffer() const;
    void showHelpOffer();
    // The picture of the Help menu that the help offer shows.
    static QImage helpMenuImage();
    // The clock the help offer compares with the application's last event (QKClock::absolute() unless
    // another is handed in; not owned).
    void setHelpOfferClock(const QKClock& clock) { m_helpOfferClock = &clock; }
signals:
    // The sheet came up or went; menus that depend on it are validated again.
    void preferencesSheetVisibilityDidChange(bool visible);
public slots:
    void preferences_MenuItem();
    void preferencesSheet_OK_Button();
    void preferencesSheet_Cancel_Button();
    void preferencesSheet_GeneralTab_ProcessCompletedSound_Button(QAction* item);
    void preferencesSheet_GeneralTab_ActionCompletedSound_Button(QAction* item);
    void preferencesSheet_GeneralTab_SaveTo_Button(QKPopUpButton* sender);
    void preferencesSheet_GeneralTab_Autosave_Button();
    void preferencesSheet_GeneralTab_Author_Button();
    void preferencesSheet_GeneralTab_NarratedBy_Button();
    void preferencesSheet_Open();
    void preferencesSheet_Close();
    void preferencesSheet_Populate();
    void preferencesSheet_Save();
    void preferencesSheet_Save_Populate();
private:
    class PreferencesSheetState;
    void loadPreferencesSheet();
    // Owned through the QObject tree.
    PreferencesSheetState* m_preferences = nullptr;
    const QKClock* m_helpOfferClock = &QKClock::absolute();
};
