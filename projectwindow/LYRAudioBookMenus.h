#pragma once
// The project window's Audiobook and View menus. One QAction per item, its tag in data(); the
// Audiobook menu is the menu bar's and the chapter outline's context menu at once. Titles are the
// menus' own; the tags decide what an item does. The Audiobook menu's table holds each command whole:
// its item, its button, the rule that enables it and its handler.
//
// With the application delegate running, one pair of menus serves the whole application: every main
// window's menu bar holds the same items, and they act on their target, the commands of the project
// window made or activated last. Without it (a project window on its own) each window has its own pair,
// with its own commands as target.
#include "projectwindow/LYRBookCommands.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <span>

class LYRBookCommands;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class LYRAudioBookMenus {
public:
    // The Audiobook menu's tags.
    enum Tag : qint64 {
        AddFiles = 1, AddMusic = 2, ImportCD = 3, Join = 10, Split = 11, Remove = 20, MoveUp = 25, MoveDown = 26,
        BuildOptions = 29, Build = 30, Rename = 40, ShowHideDetails = 50,
    };

    // One command of the Audiobook menu. Every window makes its own action of it (LYRBookCommands), which
    // the shared item and the window's button trigger.
    struct Command {
        Tag tag;
        const char* title;
        const char* shortcut;
        // The button of the window's form that triggers the command, by its name; a form without it
        // leaves the command to the menu.
        const char* button;
        // When the command is enabled, beyond the rule that the window takes commands at all.
        bool (*rule)(const LYRBookCommands::Host& host);
        // What the command does; the sender is the window's action of it.
        void (*handler)(LYRBookCommands::Host& host, QAction* sender);
        // Whether a click on the button triggers the command one turn of the event loop later, so that
        // the button is seen released before a window opens or a build begins; null for at once.
        bool (*buttonWaitsATurn)() = nullptr;
        bool separatorBefore = false;
    };
    // Every command, in menu order.
    static std::span<const Command> commands();
    static const Command* commandOf(qint64 tag);

    LYRAudioBookMenus();
    ~LYRAudioBookMenus();

    // The application's pair, when the application delegate registered one (kept weakly).
    static std::shared_ptr<LYRAudioBookMenus> shared();
    static void setShared(const std::shared_ptr<LYRAudioBookMenus>& menus);
    // The application's whole menu bar for a main window; unset, a window gets these two menus alone.
    using MenuBarFactory = std::function<QMenuBar*(QWidget* window)>;
    static void setMenuBarFactory(MenuBarFactory factory);
    // Told after a controller has validated these menus, so that the rest of the menu bar follows.
    static void setValidationObserver(std::function<void()> observer);
    static void notifyValidated();

    // The commands of the window the items act on and are validated for; null when none.
    LYRBookCommands* target() const { return m_target; }
    void setTarget(LYRBookCommands* commands);

    QMenu* audioBookMenu() const { return m_audioBook.get(); }
    QMenu* viewMenu() const { return m_view.get(); }
    // The menu bar of a main window (the window owns it): the factory's, else both menus.
    QMenuBar* makeMenuBar(QWidget* parent) const;

    // The items that carry a tag, in menu order.
    QList<QAction*> audioBookItems() const;
    QList<QAction*> viewItems() const;
    QAction* audioBookItem(qint64 tag) const;
    QAction* viewItem(qint64 tag) const;
    static qint64 tagOf(const QAction* item);
    // Every item off and no page ticked: no project window takes commands.
    void disableAll();
    // Names the music application in the Add item ("Add <name> Selection"); a long name shows
    // shortened in the middle, the item's tool tip giving the whole title.
    void setMusicApplicationName(const QString& name);

private:
    std::unique_ptr<QMenu> m_audioBook;
    std::unique_ptr<QMenu> m_view;
    LYRBookCommands* m_target = nullptr;
};
