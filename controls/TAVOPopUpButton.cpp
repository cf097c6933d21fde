/*
 * Shows a QMenu's actions as the items of a button drawn like a combo box, and keeps one of them
 * selected. An event filter on the menu connects each action as it arrives, so a triggered item
 * goes through itemChosen to selectItemAtIndex, which sets the check mark, the index and the
 * title. In pull-down mode a choice leaves the selection alone. Mouse, keys, click() and
 * accessibility all end in showMenu, which blocks in the menu's own event loop. The selection and
 * item methods need a menu to be set; the constructor supplies an empty one.
 */
#include "controls/TAVOPopUpButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <cmath>

namespace {
// Marks an item whose triggered signal already selects it in this button.
const char* const kAdoptedBy = "TAVOPopUpButtonAdoptedBy";

// The button as accessibility sees it: a menu button whose value is the selected item's title, whose
// press and show-menu actions open the menu. The menu runs its own loop, so it opens on the next turn.
class TAVOPopUpButtonCell : public QAccessibleWidget {
public:
    explicit TAVOPopUpButtonCell(TAVOPopUpButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    TAVOPopUpButton* button() const { return static_cast<TAVOPopUpButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QAction* item = button()->selectedItem();
            return item ? item->text() : QString();
        }
        // A button without an accessible name of its own is announced by the title it shows.
        if (t == QAccessible::Name && QAccessibleWidget::text(t).isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() || action == showMenuAction())
            QMetaObject::invokeMethod(button(), &TAVOPopUpButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* popUpButtonCellFactory(const QString& className, QObject* object)
{
    // Qt asks with the class names up the inheritance chain, so subclasses get this interface too.
    // The name test comes before the cast and makes it valid; null lets Qt go on to other
    // factories.
    if (className == QLatin1String("TAVOPopUpButton") && object && object->isWidgetType())
        return new TAVOPopUpButtonCell(static_cast<TAVOPopUpButton*>(object));
    return nullptr;
}
} // namespace

TAVOPopUpButton::TAVOPopUpButton(QWidget* parent)
    : TAVOButton(parent)
{
    // The static's initializer runs once, with the first button made, so the factory is installed
    // a single time for all of them.
    static const bool installed = [] {
        QAccessible::installFactory(popUpButtonCellFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Return belongs to the window's default button, never to a focused pop-up.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    auto* menu = new QMenu(QStringLiteral("Untitled"), this);
    setMenu(menu);
    // A press that does not come from the mouse or the keys (accessibility, click()) opens the menu.
    connect(this, &QAbstractButton::clicked, this, &TAVOPopUpButton::showMenu);
}

TAVOPopUpButton::~TAVOPopUpButton() = default;

QFont TAVOPopUpButton::fontForControlSize()
{
    return QApplication::font("QComboBox");
}

void TAVOPopUpButton::setMenu(QMenu* menu)
{
    if (m_menu == menu)
        return;
    // Cuts the old menu off, so that its items no longer change this button's selection. The old
    // menu is not deleted here.
    if (m_menu) {
        m_menu->removeEventFilter(this);
        for (QAction* item : m_menu->actions())
            disconnect(item, nullptr, this, nullptr);
    }
    m_menu = menu;
    if (!m_menu)
        return;
    m_menu->setFont(fontForControlSize());
    m_menu->installEventFilter(this);
    // The filter reports only actions added from now on, so those already in the menu are
    // connected by hand.
    for (QAction* item : m_menu->actions())
        adopt(item);
    updateGeometry();
}

void TAVOPopUpButton::adopt(QAction* item)
{
    // The mark keeps an item from being connected twice, which would run itemChosen twice for one
    // choice.
    if (item->property(kAdoptedBy).value<QObject*>() == this)
        return;
    item->setProperty(kAdoptedBy, QVariant::fromValue<QObject*>(this));
    // Connected when the item arrives, so that the selection changes before the item's own handlers run.
    connect(item, &QAction::triggered, this, [this, item] { itemChosen(item); });
}

bool TAVOPopUpButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu.data()) {
        // The title may be wider than those before it, and sizeHint measures them all, so the
        // layout is told to ask again.
        if (event->type() == QEvent::ActionAdded) {
            adopt(static_cast<QActionEvent*>(event)->action());
            updateGeometry();
        } else if (event->type() == QEvent::ActionRemoved) {
            QAction* item = static_cast<QActionEvent*>(event)->action();
            // A removed item may live on elsewhere. Without its connection it no longer acts on
            // this button, and with the mark cleared it can be adopted again when it returns.
            disconnect(item, nullptr, this, nullptr);
            item->setProperty(kAdoptedBy, QVariant());
            updateGeometry();
        }
    }
    return TAVOButton::eventFilter(watched, event);
}

void TAVOPopUpButton::itemChosen(QAction* item)
{
    if (m_pullsDown || !m_menu)
        return;
    // An item that is no longer in the menu gives -1, which would clear the selection if it were
    // passed on.
    const qint64 index = m_menu->actions().indexOf(item);
    if (index >= 0)
        selectItemAtIndex(index);
}

// --- Selection --------------------------------------------------------------------------------------------

void TAVOPopUpButton::selectItemAtIndex(qint64 index)
{
    const QList<QAction*> items = m_menu->actions();
    // An index past the end changes nothing, whereas a negative one clears the check marks and the
    // selection but leaves the title as it is.
    if (index >= items.size())
        return;
    for (QAction* item : items)
        item->setChecked(false);
    m_selectionIndex = index;
    if (index < 0)
        return;
    QAction* item = items.at(index);
    item->setCheckable(true);
    // Needed even when the same item is chosen again: triggering a checkable action toggles it
    // first, so a checked item arrives here unchecked.
    item->setChecked(true);
    setTitle(item->text());
    update();
}

void TAVOPopUpButton::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
}

void TAVOPopUpButton::selectItemWithTag(qint64 tag)
{
    // An unknown tag gives a null item, for which indexOf answers -1, so the selection is cleared.
    selectItemAtIndex(m_menu->actions().indexOf(itemWithTag(tag)));
}

QAction* TAVOPopUpButton::selectedItem() const
{
    const QList<QAction*> items = m_menu->actions();
    // The stored index can lie past the end once items have been removed.
    if (m_selectionIndex < 0 || m_selectionIndex >= items.size())
        return nullptr;
    return items.at(m_selectionIndex);
}

qint64 TAVOPopUpButton::tagOfItem(const QAction* item)
{
    // Without data a separator counts as -1 and any other item as 0, so a search for tag 0 can
    // also find an item that was never given a tag.
    if (!item || !item->data().isValid())
        return item && item->isSeparator() ? -1 : 0;
    return item->data().toLongLong();
}

qint64 TAVOPopUpButton::selectedTag() const
{
    const QAction* item = selectedItem();
    // -1 stands for no selection, the same value that separators carry.
    return item ? tagOfItem(item) : -1;
}

QAction* TAVOPopUpButton::itemWithTag(qint64 tag) const
{
    for (QAction* item : m_menu->actions())
        if (tagOfItem(item) == tag)
            return item;
    return nullptr;
}

void TAVOPopUpButton::removeAllItems()
{
    // The list is fetched anew on each turn, as every removal changes it.
    while (!m_menu->actions().isEmpty()) {
        QAction* first = m_menu->actions().first();
        m_menu->removeAction(first);
        // Taken out first, so that the event filter disconnects it. Only items owned by the menu
        // or the button are deleted; one that came through addItem with another parent stays with
        // its owner.
        if (first->parent() == m_menu || first->parent() == this)
            delete first;
    }
}

void TAVOPopUpButton::addItem(QAction* item)
{
    // Adding does not transfer ownership. The connection to the selection is made by the event
    // filter, not here.
    if (item)
        m_menu->addAction(item);
}

QAction* TAVOPopUpButton::addItemWithTitle(const QString& title)
{
    return m_menu->addAction(title);
}

QAction* TAVOPopUpButton::addItemWithTitleAndTag(const QString& title, qint64 tag)
{
    QAction* item = addItemWithTitle(title);
    item->setData(tag);
    return item;
}

QAction* TAVOPopUpButton::addSeparator()
{
    QAction* separator = m_menu->addSeparator();
    separator->setData(qint64(-1));
    return separator;
}

QAction* TAVOPopUpButton::lastItem() const
{
    const QList<QAction*> items = m_menu->actions();
    return items.isEmpty() ? nullptr : items.last();
}

int TAVOPopUpButton::numberOfItems() const
{
    return m_menu->actions().size();
}

QPointF TAVOPopUpButton::pullDownOffset() const
{
    return QPointF(m_pullDownOffsetX.load(), m_pullDownOffsetY.load());
}

void TAVOPopUpButton::setPullDownOffset(QPointF offset)
{
    m_pullDownOffsetX.store(offset.x());
    m_pullDownOffsetY.store(offset.y());
}

// --- The menu ---------------------------------------------------------------------------------------------

QPoint TAVOPopUpButton::menuPosition() const
{
    // A pop-up opens over its own top left corner, where exec places the selected item.
    if (!m_pullsDown)
        return mapToGlobal(QPoint(0, 0));
    // 4 points below the lower left corner; the offset's y counts upwards, each taken at single precision.
    const QPointF offset = pullDownOffset();
    // With offset (10, 3) and a button 24 high the corner is (10, 4 - 3) = (10, 1), so the menu
    // opens at (10, 25) in the button's coordinates.
    const QPoint corner(std::lround(float(offset.x())), 4 - std::lround(float(offset.y())));
    return mapToGlobal(QPoint(0, height())) + corner;
}

void TAVOPopUpButton::showMenu()
{
    // The menu's loop keeps delivering events, so another request can arrive while it is open;
    // m_menuVisible turns that one away.
    if (!isEnabled() || !m_menu || m_menuVisible)
        return;
    // Told before the position and the selected item are worked out, so the delegate can still
    // change the items.
    if (auto* hook = dynamic_cast<TAVOPopUpButtonDelegate*>(delegate()))
        hook->popUpButtonWillDisplayMenu(this, m_menu);
    // The button may be destroyed while the menu's loop runs; after that no member may be touched.
    QPointer<TAVOPopUpButton> guard(this);
    setDown(true);
    m_menuVisible = true;
    if (!m_pullsDown)
        m_menu->setMinimumWidth(width());
    // The returned action is not used: the choice has already come through the item's triggered
    // signal.
    m_menu->exec(menuPosition(), m_pullsDown ? nullptr : selectedItem());
    if (!guard)
        return;
    m_menuVisible = false;
    setDown(false);
}

// --- Events -----------------------------------------------------------------------------------------------

void TAVOPopUpButton::keyPressEvent(QKeyEvent* event)
{
    if (!isEnabled())
        return;
    const int key = event->key();
    // Opens on the key press itself; other keys go to the base class.
    if (key == Qt::Key_Space || key == Qt::Key_Up || key == Qt::Key_Down) {
        showMenu();
        return;
    }
    TAVOButton::keyPressEvent(event);
}

void TAVOPopUpButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Opens on the press, without the base class's handling. As the release handler bypasses the
    // base class too, a mouse click emits no clicked signal that would open the menu a second
    // time.
    showMenu();
}

void TAVOPopUpButton::mouseReleaseEvent(QMouseEvent* event)
{
    setDown(false);
    event->accept();
}

void TAVOPopUpButton::contextMenuEvent(QContextMenuEvent* event)
{
    // The item menu is never the context menu.
    event->accept();
}

// --- Drawing and size -------------------------------------------------------------------------------------

namespace {
void initComboOption(const TAVOPopUpButton* button, QStyleOptionComboBox* option)
{
    option->initFrom(button);
    option->editable = false;
    option->frame = true;
    option->currentText = button->text();
    option->subControls = QStyle::SC_All;
    // showMenu holds the button down while the menu is open, so it is drawn pressed for that whole
    // time.
    if (button->isDown()) {
        option->state |= QStyle::State_Sunken | QStyle::State_On;
        option->activeSubControls = QStyle::SC_ComboBoxArrow;
    }
}
} // namespace

void TAVOPopUpButton::drawButton(QPainter& painter)
{
    QStyleOptionComboBox option;
    initComboOption(this, &option);
    // Frame and arrow come first, then the label is drawn over them.
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

QSize TAVOPopUpButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Measures every title, not just the shown one, so that choosing another item does not change
    // the button's width.
    int textWidth = metrics.horizontalAdvance(text());
    for (const QAction* item : m_menu->actions())
        if (!item->isSeparator())
            textWidth = std::max(textWidth, metrics.horizontalAdvance(item->text()));
    QStyleOptionComboBox option;
    initComboOption(this, &option);
    // At least seven x wide: with an x of 6 pixels that is 42, so titles of 30 and 55 give 55, and
    // a lone title of 30 gives 42. The style then adds the frame and arrow.
    const QSize content(std::max(textWidth, metrics.horizontalAdvance(QLatin1Char('x')) * 7), metrics.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
}

QSize TAVOPopUpButton::minimumSizeHint() const
{
    // Equal to the size hint, so a layout does not squeeze the button until its titles are cut
    // off.
    return sizeHint();
}
