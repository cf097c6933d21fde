#include "projectwindow/LYRAudioBookMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

std::weak_ptr<LYRAudioBookMenus>& sharedMenus()
{
    static std::weak_ptr<LYRAudioBookMenus> menus;
    return menus;
}

LYRAudioBookMenus::MenuBarFactory& menuBarFactory()
{
    static LYRAudioBookMenus::MenuBarFactory factory;
    return factory;
}

std::function<void()>& validationObserver()
{
    static std::function<void()> observer;
    return observer;
}

struct MenuEntry {
    qint64 tag;
    const char* title;
    const char* shortcut;
};

QString tr(const char* text)
{
    return QCoreApplication::translate("LYRAudioBookMenus", text);
}

void addItems(QMenu* menu, std::initializer_list<MenuEntry> items)
{
    for (const MenuEntry& entry : items) {
        if (entry.tag < 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(tr(entry.title));
        action->setData(entry.tag);
        if (entry.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        // Shortcuts reach the project window only while it is active.
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

QList<QAction*> taggedItems(const QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->data().isValid())
            items.append(action);
    return items;
}

} // namespace

LYRAudioBookMenus::LYRAudioBookMenus()
    : m_audioBook(std::make_unique<QMenu>(tr("Audiobook"))), m_view(std::make_unique<QMenu>(tr("View")))
{
    addItems(m_audioBook.get(), {
        // Ctrl+O is the File menu's Open.
        {AddFiles, "Add Files…", "Ctrl+Shift+A"},
        // The application delegate puts the music application's name in place of "iTunes".
        {AddMusic, "Add iTunes Selection", "Ctrl+Shift+M"},
        {ImportCD, "Import CD…", "Ctrl+I"},
        {-1, nullptr, nullptr},
        {Join, "Join", "Ctrl+J"},
        {Split, "Split", "Ctrl+Shift+J"},
        {Remove, "Remove", nullptr},
        {MoveUp, "Move Up", "Ctrl+Up"},
        {MoveDown, "Move Down", "Ctrl+Down"},
        {-1, nullptr, nullptr},
        {Rename, "Rename Chapters…", "Ctrl+R"},
        {ShowHideDetails, "Show Details", "Ctrl+D"},
        {-1, nullptr, nullptr},
        {BuildOptions, "Build Options…", "Ctrl+Shift+B"},
        {Build, "Build", "Ctrl+B"},
    });
    addItems(m_view.get(), {
        {0, "Cover", "Ctrl+1"},
        {1, "Chapters", "Ctrl+2"},
        {2, "Build", "Ctrl+3"},
    });
    for (QAction* item : taggedItems(m_view.get()))
        item->setCheckable(true);
}

LYRAudioBookMenus::~LYRAudioBookMenus() = default;

std::shared_ptr<LYRAudioBookMenus> LYRAudioBookMenus::shared()
{
    return sharedMenus().lock();
}

void LYRAudioBookMenus::setShared(const std::shared_ptr<LYRAudioBookMenus>& menus)
{
    sharedMenus() = menus;
}

void LYRAudioBookMenus::setMenuBarFactory(MenuBarFactory factory)
{
    menuBarFactory() = std::move(factory);
}

void LYRAudioBookMenus::setValidationObserver(std::function<void()> observer)
{
    validationObserver() = std::move(observer);
}

void LYRAudioBookMenus::notifyValidated()
{
    if (const std::function<void()>& observer = validationObserver())
        observer();
}

void LYRAudioBookMenus::setTarget(LYRBookCommands* commands)
{
    m_target = commands;
    if (!commands)
        disableAll();
}

void LYRAudioBookMenus::disableAll()
{
    for (QAction* item : audioBookItems() + viewItems()) {
        item->setEnabled(false);
        item->setChecked(false);
    }
}

QMenuBar* LYRAudioBookMenus::makeMenuBar(QWidget* parent) const
{
    if (const MenuBarFactory& factory = menuBarFactory())
        return factory(parent);
    auto* bar = new QMenuBar(parent);
    bar->addMenu(m_audioBook.get());
    bar->addMenu(m_view.get());
    return bar;
}

QList<QAction*> LYRAudioBookMenus::audioBookItems() const
{
    return taggedItems(m_audioBook.get());
}

QList<QAction*> LYRAudioBookMenus::viewItems() const
{
    return taggedItems(m_view.get());
}

QAction* LYRAudioBookMenus::audioBookItem(qint64 tag) const
{
    for (QAction* item : audioBookItems())
        if (tagOf(item) == tag)
            return item;
    return nullptr;
}

QAction* LYRAudioBookMenus::viewItem(qint64 tag) const
{
    for (QAction* item : viewItems())
        if (tagOf(item) == tag)
            return item;
    return nullptr;
}

qint64 LYRAudioBookMenus::tagOf(const QAction* item)
{
    return item ? item->data().toLongLong() : -1;
}
