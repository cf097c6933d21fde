#pragma once
// The window controller of one open project: made by the project document from the form
// "AudioBookController", it holds the document's book, is the book's build delegate, keeps the autosave
// timer and closes itself when its document announces the close. The window's pages are added on top
// of this set-up; its folders, its hand-offs to the players, its commands, the guard of its runs, the
// adding of files, the Build page with its build and its side of the inspector are objects it owns
// (LYRBookFolders, LYRBookDelivery, LYRBookCommands, LYRRunGuard, LYRBookAdding, LYRBuildPage,
// LYRBookInspectorLink). Main thread only.
#include "audiobook/LYRAudioBookChapterCollection.h"
#include "audiobook/LYRAudioBookDelegate.h"
#include "projectwindow/LYRAudioBookOutlineHost.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRFileStructureResult.h"
#include "shell/LYRProjectWindow.h"
#include "views/TAVOWindow.h"

#include <QList>
#include <QStringList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <optional>

class LYRAudioBook;
class LYRAudioBookChapter;
class LYRAudioBookFile;
class LYRChapterEdits;
class LYRAudioBookOutlineDataSource;
class LYRAudioBookOutlineSelectionHold;
class LYRAudioBookOutlineModel;
class LYRBookAdding;
class LYRBookAddingWindowHost;
class LYRBuildPage;
class LYRRunGuard;
class LYRBookDelivery;
class LYRBookFolders;
class LYRBookInspectorLink;
class QWidget;
class LYRAudioBookProject;
class QAction;
class QTimer;
class QMenu;
namespace Ui { class AudioBookController; }
namespace platform { struct Notification; }

class LYRAudioBookController : public QObject,
                               public LYRAudioBookDelegate,
                               public LYRAudioBookOutlineHost,
                               public LYRBookCommands::Host,
                               public LYRProjectWindowController {
    Q_OBJECT
public:
    // The window is loaded from the form on the first call of window().
    explicit LYRAudioBookController(const QString& windowNibName);
    ~LYRAudioBookController() override;

    QString windowNibName() const { return m_windowNibName; }
    TAVOWindow* window() override;
    bool isWindowLoaded() const override { return m_window != nullptr; }
    Ui::AudioBookController* ui() const { return m_ui.get(); }

    LYRAudioBookProject* document() const { return m_document; }
    // A project's window controller (the factory makes this class); null when it has none.
    static LYRAudioBookController* of(const LYRAudioBookProject* project);
    static LYRAudioBookController* of(const std::shared_ptr<LYRAudioBookProject>& project) { return of(project.get()); }
    // Observes the will-close notification of this document only and keeps the autosave timer in step.
    void setDocument(LYRAudioBookProject* document) override;
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book) override;
    std::shared_ptr<LYRAudioBook> audioBook() const override { return m_audioBook; }
    // Puts new chapters into the book before the chapter index (clamped); through the outline's model
    // while the window shows the book, so that the outline keeps its selection and expansion.
    void insertChapters(const QList<std::shared_ptr<LYRAudioBookChapter>>& chapters, qint64 index);
    // Closing the window closes the document.
    void setShouldCloseDocument(bool shouldClose) override { m_shouldCloseDocument = shouldClose; }
    bool shouldCloseDocument() const { return m_shouldCloseDocument; }
    void synchronizeWindowTitleWithDocumentName() override;

    // --- The build and the Build page (LYRBuildPage) -------------------------------------------------
    LYRBuildPage& buildPage() const { return *m_buildPage; }
    // True while a build writes; the document refuses to close and disables Revert, Save and Close.
    bool isProcessing() const override;
    bool window_Process() override;
    void window_Build_Process_Cancel() override;
    // The regression run's closing log text: "Results" and a line per build, its name and seconds.
    static QString regressionReport(const QList<std::pair<QString, double>>& results);

    // A repeating timer of "autosaveInterval" minutes that saves the document when it has changes.
    void initAutosaveTimer() override;
    void destroyAutosaveTimer() override;
    bool hasAutosaveTimer() const { return m_autosaveTimer != nullptr; }
    void autosave();

    // Detaches the window's content from the book before the document goes, and hides the window.
    void close();
    // The close of this window's own document closes the window; other documents' closes pass by.
    void documentWillCloseNotification(const platform::Notification& notification);
    void deleteWhenUnwound() override { deleteLater(); }

    bool audiobookShouldContinueWithPhase(LYRAudioBook* audiobook, qint64 phase, const QString& phaseDescription,
                                          double percent) override;

    // --- Window set-up, pages, the Audiobook menu and the selection ---------------------------------
    // The page shown, by its tag (Page).
    qint64 currentView() const override { return m_window_Navigation_CurrentView; }
    // The size a page's view keeps (its size in the form).
    QSize pageMinimumSize(qint64 tag) const;
    bool inspectorIsVisible() const override;

    // --- Folders and output locations (LYRBookFolders.cpp) ---------------------------------------------
    LYRBookFolders& folders() const { return *m_folders; }
    // The folder check's codes, also as LYRAudioBookController::FilesFolderNotWritable and so on.
    using enum LYRFileStructureResult;
    // The folder check and the sound of a finished import, which the CD import asks of the window.
    int constructNecessaryFileStructure();
    QString actionCompleteSoundPath() const;

    // The hand-offs of finished parts to the players (LYRBookDelivery.cpp).
    LYRBookDelivery& delivery() const { return *m_delivery; }

    // The window's Audiobook and View menus (one menu serves the menu bar and the outline): those the
    // application delegate holds as audioBook_Menu and view_Menu when it serves the menus. The items of
    // the Audiobook menu reach audiobook_Menu.
    QMenu* audioBookMenu() const;
    QMenu* viewMenu() const;
    LYRAudioBookOutlineModel* outlineModel() const { return m_outlineModel; }

    // Pages (the page switch is the one way to change the page).
    void window_Navigation_Segmented();
    void window_Navigation_Previous_Button();
    void window_Navigation_Next_Button();
    void window_Navigation_Menu(QAction* sender);
    void window_Navigation_Disable();
    void window_Navigation_Enable();
    void window_Cover_Enter();
    bool window_Cover_Exit();
    void window_Chapters_Enter();
    bool window_Chapters_Exit();
    void window_Build_Enter();
    bool window_Build_Exit();
    void window_Cover_Title_Field();
    void window_Cover_Author_Box();
    void window_Cover_Genre_Box();
    void window_Cover_More_Button();
    void window_Cover_Image_View();
    // A drop or paste on the cover well that held no image that can be read: the user is told why.
    void window_Cover_Image_Refused(const QString& why);
    void preferencesDidChange();

    // The Audiobook menu's commands, which its items and the window's buttons trigger; their states and
    // the menus' enabling (LYRBookCommands.cpp, the table in LYRAudioBookMenus.cpp).
    LYRBookCommands& commands() const { return *m_commands; }
    bool validateMenuItem(QAction* item) override;
    bool isMenuTarget() const override;
    // Recomputes both menus' items when this window is their target, and then the rest of the menu bar.
    void validateMenus();
    void window_AddFile() override;
    void window_AddMusic() override;
    void window_ImportCD() override;
    void window_Join() override;
    void window_Split() override;
    void window_Remove() override;
    void window_MoveUp() override;
    void window_MoveDown() override;
    void window_Rename() override;
    void window_Chapters_ShowHideAudioBookInspector(QAction* sender = nullptr) override;
    void window_BuildOptions() override;
    // The regression run over the test builds of a property list (user default "T").
    void window_Process_Test() override;

    // --- Chapter editing (LYRAudioBookControllerEditing.cpp) -------------------------------------------
    // The one way the editing commands change the book's structure: every insertion, removal and move
    // they make goes through the edits answered here, which tell the outline about each change.
    std::unique_ptr<LYRChapterEdits> outlineEdits();
    // The Remove question as a sheet on the project window; true for OK.
    bool window_Remove_Confirm();

    // The selection: the items of the selected rows in row order, and the same without the files of
    // selected chapters.
    QList<Item> window_ActualSelection() const override;
    QList<Item> window_Selection() const override;
    bool window_CanSplit() const override;
    bool window_CanJoin() const override;
    void window_PopulateForSelection();
    // Stores the window's origin in "windowOrigin".
    void storeWindowOrigin();
    // The appearance: the bottom bar image shows only in the light appearance.
    void effectiveAppearanceDidChange();
    void registerForNotifications();
    void unregisterForNotifications();

    // --- Adding files (LYRBookAdding.cpp, LYRAudioBookControllerAddFiles.cpp) ------------------------
    LYRBookAdding& adding() const { return *m_adding; }
    bool containsFileTypesThatCanBeOpened(const QStringList& paths) const override;
    void openDraggedFiles(const QStringList& paths, qint64 index, const LYRAddedPaths::Refusals& refused = {}) override;
    // The window's state and commands that the outline triggers.
    bool hasAttachedSheet() const override;
    void windowPopulateForSelection() override;
    void documentChanged() override;
    void windowRemove() override;
    void selectChapters(const QList<std::shared_ptr<LYRAudioBookChapter>>& chapters);
    // The outline reads the book again and selects `chapter` alone, scrolled to (none: only reads it
    // again); the selection's controls follow. A CD import's new chapter shows so.
    void reloadOutlineSelecting(const std::shared_ptr<LYRAudioBookChapter>& chapter);
    // Space in the outline toggles the inspector's preview (LYRBookInspectorLink.cpp).
    void chapterPreview() override;
    void filePreview() override;

    // --- Add Files and Add Music (LYRAudioBookControllerAddCommands.cpp) ------------------------------
    // True when chosen or dropped paths stand for a whole audio CD: its volume, or as many paths as its
    // root shows items.
    static bool pathsAreWholeAudioCD(const QStringList& paths);

    // --- Runs (LYRRunGuard.cpp) --------------------------------------------------------------------
    // The guard the build, the add run and the CD import share; a deletion during a run waits for it.
    LYRRunGuard& runs() const override { return *m_runs; }
    bool isRunning() const override;
    bool closeWaitsForRun() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<LYRRunGuard> m_runs;
    // What the adding of files asks of the window, and the adding.
    std::unique_ptr<LYRBookAddingWindowHost> m_addingHost;
    std::unique_ptr<LYRBookAdding> m_adding;
    std::unique_ptr<LYRBuildPage> m_buildPage;
    std::unique_ptr<LYRBookDelivery> m_delivery;
    std::unique_ptr<LYRBookFolders> m_folders;
    std::unique_ptr<LYRBookCommands> m_commands;

private:
    void awakeFromNib();
    void setUpOutline();
    void connectActions();
    bool exitPage(qint64 tag);
    void enterPage(qint64 tag);
    void fixContentSize(QSize min, QSize max);
    // What the window holds besides the page: the navigation bar and the menu bar.
    int heightBesidesPage() const;
    // The size the window takes for a page: the fixed pages' own, the Chapters page's as it was left.
    QSize pageSize(qint64 tag) const;
    void markDocumentChanged();
    // The editing commands' common start: refused during a run or under a sheet, and unless the outline
    // becomes the first responder (which ends an edit in it).
    bool outlineTakesCommand();
    QList<LYRAudioBookItem> bookItems(const QList<Item>& items) const;
    // Selects the rows of these items alone (items the outline does not show are skipped).
    void selectOutlineItems(const QList<LYRAudioBookItem>& items, bool scroll);
    // After an edit made under the hold: the selection-dependent controls follow, once, and the
    // document counts as changed.
    void outlineEditDone(LYRAudioBookOutlineSelectionHold& hold);
    // The two selections, counted again only when the outline's selected rows may have changed.
    void countSelection() const;
    void moveSelection(int by);
    // The project package: the resource path of chapters the commands make.
    QString packagePath() const;

    LYRAudioBookOutlineModel* m_outlineModel = nullptr;
    LYRAudioBookOutlineDataSource* m_outlineDataSource = nullptr;
    // The selection as last counted, at the outline's version of its selected rows then; the reduced
    // selection is made from it when first asked for.
    mutable bool m_selectionCounted = false;
    mutable quint64 m_selectionVersion = 0;
    mutable QList<Item> m_actualSelection;
    mutable std::optional<QList<Item>> m_reducedSelection;
    quint64 m_defaultsObservation = 0;
    quint64 m_appearanceObservation = 0;
    bool m_registered = false;

    QString m_windowNibName;
    std::unique_ptr<Ui::AudioBookController> m_ui;
    QPointer<TAVOWindow> m_window;
    // The window as the event filter compares it.
    const QObject* m_windowObject = nullptr;
    LYRAudioBookProject* m_document = nullptr;
    std::shared_ptr<LYRAudioBook> m_audioBook;
    bool m_shouldCloseDocument = false;
    QTimer* m_autosaveTimer = nullptr;
    bool m_closing = false;
    qint64 m_window_Navigation_CurrentView = CoverPage;
    QSize m_window_Cover_View_MinSize, m_window_Chapters_View_MinSize, m_window_Build_View_MinSize;
    // The Chapters page's size when it was last left (the details it showed included).
    QSize m_chaptersPageSize;
    std::unique_ptr<LYRBookInspectorLink> m_inspectorLink;
};
