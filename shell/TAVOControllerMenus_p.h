#pragma once
// The application delegate's menus, shared by TAVOControllerMenus.cpp and TAVOControllerHelp.cpp.
#include "shell/LYRProjectWindow.h"
#include "shell/TAVOController.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

// The window controller of the open project, or null.
LYRProjectWindowController* TAVOProjectWindowController();
// A run, a modal window, a modal session or a sheet on the active window keeps every item off.
bool TAVOMenusBlocked();

enum class TAVOEditCommand { Cut, Copy, Paste, Delete, SelectAll };
// Whether the Edit command applies to the view (TAVOController::editTarget()).
bool TAVOCanEdit(QWidget* target, TAVOEditCommand command);

// Hands every event of the application to a function, which answers whether it took the event.
class TAVOControllerEventWatcher : public QObject {
public:
    explicit TAVOControllerEventWatcher(std::function<bool(QObject*, QEvent*)> watch) : m_watch(std::move(watch)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_watch(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_watch;
};

struct TAVOController::Menus {
    // View and Audiobook, shared with every project window controller; none without a project window
    // factory.
    std::unique_ptr<LYRProjectWindowMenus> audioBook;
    std::unique_ptr<QMenu> file;
    QMenu* openRecent = nullptr; // a child of file
    std::unique_ptr<QMenu> edit;
    std::unique_ptr<QMenu> help;
    // File, Edit, View, Audiobook and Help, as a main window's menu bar holds them.
    QList<QMenu*> inBarOrder() const
    {
        QList<QMenu*> menus{file.get(), edit.get()};
        if (audioBook)
            menus << audioBook->viewMenu() << audioBook->audioBookMenu();
        return menus << help.get();
    }

    // The Help menu's hidden group: made on first use, then either in the menu or not. The separator
    // goes in front of it.
    QList<QAction*> helpGroup;
    QAction* helpGroupSeparator = nullptr;
    QMenu* loggingMode = nullptr;
    QMenu* textEncoding = nullptr;
    QMenu* partNameStyle = nullptr;
    // Looks at the modifier keys again while the Help menu is open.
    QTimer helpMenuTimer;
    // Alt in the open Help menu shows the group rather than closing the menu.
    std::unique_ptr<QObject> helpMenuKeys;

    // Coalesces the requests to validate into one validation on the next turn.
    QTimer validation;
    QList<QPointer<QMenuBar>> bars;
    // The focused view that the Edit items act on, and the signals of it that they follow.
    QPointer<QWidget> editTarget;
    QList<QMetaObject::Connection> editTargetConnections;
    // The selection of the text field the Edit items act on, as it was while the field had the focus.
    struct TextSelection {
        int start = -1;
        int length = 0;
        bool cursorAtStart = false;
    } editTargetSelection;
    // Sees windows activate, block and come and go anywhere in the application.
    std::unique_ptr<TAVOControllerEventWatcher> eventWatcher;
};
