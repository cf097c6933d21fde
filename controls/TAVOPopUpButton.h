#pragma once
// A button that behaves as a pop-up button with a menu of its own: the selected item's title is the
// button's title, items are chosen by index or by tag (QAction::data()), Space and the Up and Down
// arrows open the menu, a right click does nothing. In pull-down mode the menu opens just below the
// button's lower left corner (moved by pullDownOffset, x to the right and y upwards) and choosing an
// item leaves the selection alone; in pop-up mode the selected item opens over the button and choosing
// an item selects it before the item's own action (QAction::triggered) runs.
//
// It is a TAVOButton (dimmed in a background window) drawn as the style draws a closed combo box, so
// that it sits among other pop-ups unnoticed. Accessibility sees a menu button whose value is the
// selected item's title; its press and show-menu actions open the menu (the button's cell).
#include "controls/TAVOButton.h"

#include <QAction>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <atomic>

class TAVOPopUpButton;

// The button delegate's optional pop-up hook; the default reproduces a delegate without it.
class TAVOPopUpButtonDelegate : public TAVOButtonDelegate {
public:
    // Just before the menu opens.
    virtual void popUpButtonWillDisplayMenu(TAVOPopUpButton*, QMenu*) {}
};

class TAVOPopUpButton : public TAVOButton {
    Q_OBJECT
    Q_PROPERTY(bool pullsDown READ pullsDown WRITE setPullsDown)
public:
    explicit TAVOPopUpButton(QWidget* parent = nullptr);
    ~TAVOPopUpButton() override;

    // The font of the menu of a standard pop-up of the widget's size (the application's combo-box font).
    static QFont fontForControlSize();

    // The item menu; never null. A menu set here is not owned unless its parent is this button.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu);
    // Stored in the button's delegate field; the hook is sent when the delegate has it.
    void setDelegate(TAVOButtonDelegate* delegate) { TAVOButton::setDelegate(delegate); }

    // The button's title; selecting an item sets it to the item's title. Subclasses lay themselves out
    // around it.
    virtual void setTitle(const QString& title);
    virtual QString title() const { return text(); }

    // --- Selection ----------------------------------------------------------------------------------
    // An index not below the number of items changes nothing. Otherwise every item loses its check;
    // a negative index is stored and nothing else happens; else the item is checked, its title becomes
    // the button's, and the index is stored. Never sends the item's action.
    void selectItemAtIndex(qint64 index);
    // selectItemAtIndex() with the index of the first item with the tag, -1 when none has it.
    void selectItemWithTag(qint64 tag);
    // The item at the selection index, null when the index is negative or not below the item count.
    QAction* selectedItem() const;
    // The stored index, unchanged (also when out of range); 0 at creation.
    qint64 selectedItemIndex() const { return m_selectionIndex; }
    qint64 selectedTag() const;
    QAction* itemWithTag(qint64 tag) const;
    static qint64 tagOfItem(const QAction* item);
    // Removes every item; the selection index is left as it was.
    void removeAllItems();
    // Appends the item; null is ignored.
    void addItem(QAction* item);
    QAction* addItemWithTitle(const QString& title);
    QAction* addItemWithTitleAndTag(const QString& title, qint64 tag);
    QAction* addSeparator();
    QAction* lastItem() const;
    int numberOfItems() const;

    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pulls) { m_pullsDown = pulls; }
    QPointF pullDownOffset() const;
    void setPullDownOffset(QPointF offset);

    // Where the menu opens, in global coordinates: the pull-down corner, or (pop-up mode) the point at
    // which the selected item is put.
    QPoint menuPosition() const;
    // Opens the menu and returns once it has closed. A disabled button does nothing.
    void showMenu();
    bool isMenuVisible() const { return m_menuVisible; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void drawButton(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adopt(QAction* item);
    void itemChosen(QAction* item);

    QPointer<QMenu> m_menu;
    qint64 m_selectionIndex = 0;
    bool m_pullsDown = false;
    bool m_menuVisible = false;
    std::atomic<double> m_pullDownOffsetX{0};
    std::atomic<double> m_pullDownOffsetY{0};
};
