#pragma once
// What the shell asks of the project window, which is built above it: the project document reaches its
// window controller, and the application delegate the window's View and Audiobook menus and the CD
// import, through the factory that main registers. So no shell source includes a project window header,
// and the build refuses one that tries. Main thread only.
#include <QString>
#include <functional>
#include <memory>

class LYRAudioBook;
class LYRAudioBookProject;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TAVOWindow;

// A project's window controller, as its document and the application delegate see it.
class LYRProjectWindowController {
public:
    virtual ~LYRProjectWindowController() = default;

    // The document whose will-close notification the controller observes; null lets it go.
    virtual void setDocument(LYRAudioBookProject* document) = 0;
    virtual void setAudioBook(const std::shared_ptr<LYRAudioBook>& book) = 0;
    // Closing the window closes the document.
    virtual void setShouldCloseDocument(bool shouldClose) = 0;
    // The window's title names the document (the changed mark included); told again whenever the
    // document's name changes, as after a save to another place.
    virtual void synchronizeWindowTitleWithDocumentName() = 0;
    // The window is loaded on the first call of window().
    virtual bool isWindowLoaded() const = 0;
    virtual TAVOWindow* window() = 0;

    // True while a build writes.
    virtual bool isProcessing() const = 0;
    // Stops a running build.
    virtual void window_Build_Process_Cancel() = 0;
    // True while files are added or a CD is imported.
    virtual bool isRunning() const = 0;
    // The close check during such a run: true when the close must wait for the run's end.
    virtual bool closeWaitsForRun() = 0;
    virtual void initAutosaveTimer() = 0;
    virtual void destroyAutosaveTimer() = 0;

    // Whether the application's project window menus act on this controller.
    virtual bool isMenuTarget() const = 0;
    // The enabling rule of an item of those menus.
    virtual bool validateMenuItem(QAction* item) = 0;

    // Deletes the controller on a later turn: it may be on the stack (its window's close led here).
    virtual void deleteWhenUnwound() = 0;
};

// The project window's View and Audiobook menus as the application's menu bar holds them: one pair for
// every main window, acting on the controller whose window was made or activated last.
class LYRProjectWindowMenus {
public:
    // The items the rest of the application names.
    enum class Item { AddMusic, Remove };

    virtual ~LYRProjectWindowMenus() = default;

    virtual QMenu* viewMenu() const = 0;
    virtual QMenu* audioBookMenu() const = 0;
    virtual QAction* item(Item item) const = 0;
    // Every item off: no project window takes commands.
    virtual void disableAll() = 0;
    // Names the music application in the items that name it (Add Music's "Add <name> Selection").
    virtual void setMusicApplicationName(const QString& name) = 0;
    // Validates every item for the target controller, or turns them all off when there is none.
    virtual void validate() = 0;
    // From now on these are the menus of every project window: a main window's whole menu bar comes from
    // makeMenuBar, and validated is told after a controller has validated them. resign() undoes it.
    virtual void serveApplication(std::function<QMenuBar*(QWidget* window)> makeMenuBar,
                                  std::function<void()> validated) = 0;
    virtual void resign() = 0;
};

// The project window's makers. Unregistered, a document has no window and the application no project
// window menus.
struct LYRProjectWindowFactory {
    std::function<std::unique_ptr<LYRProjectWindowController>(const QString& windowNibName)> makeController;
    std::function<std::unique_ptr<LYRProjectWindowMenus>()> makeMenus;
    // The CD import runs on past the window that began it: whether one runs, and stopping it.
    std::function<bool()> importCDIsRunning;
    std::function<void()> abortImportCD;

    static const LYRProjectWindowFactory& registered();
    static void registerFactory(LYRProjectWindowFactory factory);
};

// The music application's display name for the project window's Add Music texts; the application
// delegate provides it.
std::function<QString()>& LYRMusicApplicationNameProvider();
