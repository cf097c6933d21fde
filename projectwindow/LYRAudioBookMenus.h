#pragma once
// The project window's Audiobook and View menus. One QAction per item, its tag in data(); the
// Audiobook menu is the menu bar's and the chapter outline's context menu at once. Titles are the
// menus' own; the tags decide what an item does.
#include <QList>
#include <QString>
#include <memory>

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

    LYRAudioBookMenus();
    ~LYRAudioBookMenus();

    QMenu* audioBookMenu() const { return m_audioBook.get(); }
    QMenu* viewMenu() const { return m_view.get(); }
    // A menu bar holding both menus, for the window's layout (the window owns it).
    QMenuBar* makeMenuBar(QWidget* parent) const;

    // The items that carry a tag, in menu order.
    QList<QAction*> audioBookItems() const;
    QList<QAction*> viewItems() const;
    QAction* audioBookItem(qint64 tag) const;
    QAction* viewItem(qint64 tag) const;
    static qint64 tagOf(const QAction* item);

private:
    std::unique_ptr<QMenu> m_audioBook;
    std::unique_ptr<QMenu> m_view;
};
