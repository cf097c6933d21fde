#pragma once
// The project window's Audiobook menu commands and the enabling of its two menus: one action per
// command of the menu's table (LYRAudioBookMenus::commands()) holds its enabled state and runs its
// handler; the command's button and the shared menu item trigger it, the button follows its state and
// the item shows it while the window takes commands. The window owns one; the rules read the window's
// page, selection and runs through its host, and the handlers send the host's commands. Main thread
// only.
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class LYRAudioBook;
class LYRAudioBookChapter;
class LYRAudioBookFile;
class LYRAudioBookMenus;
class LYRRunGuard;
class QAction;
class TAVOWindow;

class LYRBookCommands : public QObject {
public:
    // What the commands ask of their window: the project window's controller is one.
    class Host {
    public:
        virtual ~Host() = default;

        // Page tags: of the page switch's segments, the View menu's items and currentView().
        enum Page : qint64 { CoverPage = 0, ChaptersPage = 1, BuildPage = 2 };
        // One item of the outline's selection: a chapter, or a file.
        struct Item {
            LYRAudioBookChapter* chapter = nullptr;
            LYRAudioBookFile* file = nullptr;
            bool operator==(const Item& other) const = default;
        };

        // The window, loaded on the first call of window(); the commands take it only once it is.
        virtual bool isWindowLoaded() const = 0;
        virtual TAVOWindow* window() = 0;
        // A build, an add run or a CD import is on the stack.
        virtual bool isRunning() const = 0;
        virtual LYRRunGuard& runs() const = 0;
        virtual qint64 currentView() const = 0;
        virtual std::shared_ptr<LYRAudioBook> audioBook() const = 0;
        virtual bool inspectorIsVisible() const = 0;
        // The selection: the items of the selected rows in row order, and the same without the files of
        // selected chapters.
        virtual QList<Item> window_ActualSelection() const = 0;
        virtual QList<Item> window_Selection() const = 0;
        virtual bool window_CanSplit() const = 0;
        virtual bool window_CanJoin() const = 0;

        // The commands.
        virtual void window_AddFile() = 0;
        virtual void window_AddMusic() = 0;
        virtual void window_ImportCD() = 0;
        virtual void window_Join() = 0;
        virtual void window_Split() = 0;
        virtual void window_Remove() = 0;
        virtual void window_MoveUp() = 0;
        virtual void window_MoveDown() = 0;
        virtual void window_Rename() = 0;
        virtual void window_Chapters_ShowHideAudioBookInspector(QAction* sender) = 0;
        virtual void window_BuildOptions() = 0;
        virtual bool window_Process() = 0;
        virtual void window_Process_Test() = 0;
    };

    // The application's pair of menus when there is one, else the window's own.
    explicit LYRBookCommands(Host& host);
    ~LYRBookCommands() override;
    LYRBookCommands(const LYRBookCommands&) = delete;
    LYRBookCommands& operator=(const LYRBookCommands&) = delete;

    LYRAudioBookMenus& menus() const { return *m_menus; }
    // Makes the actions once the window's form is loaded: the shared items and the form's buttons
    // trigger them, and the buttons follow their enabled state.
    void makeCommands();
    // A shared item of the Audiobook menu was chosen for this window: its command runs when the item is
    // enabled once the menus are validated again (a shortcut may reach a state the menu has not shown).
    void audiobook_Menu(QAction* sender);
    // This window's action of an Audiobook menu command; null for tags of no command.
    QAction* command(qint64 tag) const { return m_commands.value(tag); }
    // Recomputes every command's enabled state from its rule.
    void updateCommands();
    // The enabling rules of both menus (the item's title follows for Show Details).
    bool validateMenuItem(QAction* item);
    bool menuItemRule(QAction* item);
    // Recomputes the enabled state of every item of both menus, when this window is their target,
    // and then lets the rest of the application's menu bar follow.
    void validateMenus();
    // The same without telling the rest of the menu bar.
    void validateAudioBookMenus();
    // Makes this window the one the menus act on (it was made or activated).
    void becomeMenuTarget();
    bool isMenuTarget() const;
    // Ticks the View menu's item of the page; a tag of no page ticks none.
    void tickViewMenuItem(qint64 tag);
    // Whether the project window is key, without a sheet and without a modal window of the application.
    bool windowTakesCommands() const;

private:
    // The rule of an Audiobook menu command, apart from whether the window takes commands at all.
    bool commandRule(qint64 tag) const;

    Host& m_host;
    std::shared_ptr<LYRAudioBookMenus> m_menus;
    QHash<qint64, QAction*> m_commands;
};
