/*
 * Builds the Audiobook and View menus and answers lookups of their items by a number, the tag,
 * stored in each action's data. The table kCommands ties an Audiobook item to its button, the rule
 * that tells whether it applies and the handler that carries it out; rules and handlers work on
 * the Host passed to them, not on the menus. A target is set from outside, and clearing it
 * disables the items of both menus. The shared menus, the menu bar factory and the validation
 * observer are held in function statics, one of each for the whole program.
 */
#include "projectwindow/LYRAudioBookMenus.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "controls/TAVOTitleWithName.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRRunGuard.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// Weak, so this does not keep the menus alive: once their last owner lets go, shared() returns
// null.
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

// The tables hold plain literals, which are looked up only when an item is made, in the context
// "LYRAudioBookMenus". A translation has to be filed under that context to be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("LYRAudioBookMenus", text);
}

QAction* addItem(QMenu* menu, qint64 tag, const char* title, const char* shortcut)
{
    QAction* action = menu->addAction(tr(title));
    // The tag is how taggedItems and tagOf recognise the item later; an action without data is
    // passed over by the lookups.
    action->setData(tag);
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // Shortcuts reach the project window only while it is active.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void addItems(QMenu* menu, std::initializer_list<MenuEntry> items)
{
    for (const MenuEntry& entry : items)
        addItem(menu, entry.tag, entry.title, entry.shortcut);
}

// --- The rules of the Audiobook menu's commands ---------------------------------------------------------

using Host = LYRBookCommands::Host;
using Item = Host::Item;

bool onChaptersPage(const Host& host)
{
    return host.currentView() == Host::ChaptersPage;
}

// One item selected that is not the first (by < 0) or the last (by > 0) of its list: a file's list is
// its chapter's files, a chapter's its collection's chapters; an item that is neither counts as movable.
bool selectionMoves(const Host& host, int by)
{
    const QList<Item> selection = host.window_ActualSelection();
    if (!onChaptersPage(host) || selection.size() != 1)
        return false;
    const Item& only = selection.first();
    // With three files, index 0 cannot move up (0 > 0 fails), index 2 cannot move down (2 < 2
    // fails), and index 1 can do both. A list of one allows neither.
    qsizetype index = -1, count = 0;
    // The file is tested before the chapter, so an item carrying both would be judged by its place
    // among the chapter's files.
    if (only.file && only.file->parent()) {
        const auto& files = only.file->parent()->files();
        count = files.size();
        for (qsizetype i = 0; i < count; ++i)
            if (files.at(i).get() == only.file)
                index = i;
    } else if (only.chapter && only.chapter->parent()) {
        const auto& list = only.chapter->parent()->chapters();
        count = list.size();
        for (qsizetype i = 0; i < count; ++i)
            if (list.at(i).get() == only.chapter)
                index = i;
    } else {
        return true;
    }
    return by < 0 ? index > 0 : index < count - 1;
}

bool selectionIsChapters(const Host& host)
{
    const QList<Item> reduced = host.window_Selection();
    // The empty test is needed because all_of is true for an empty range, which would enable the
    // command with nothing selected.
    if (!onChaptersPage(host) || reduced.isEmpty())
        return false;
    return std::all_of(reduced.begin(), reduced.end(), [](const Item& i) { return i.chapter != nullptr; });
}

bool bookHasChapters(const Host& host)
{
    // Both a host without a book and a book without chapters give false.
    const std::shared_ptr<LYRAudioBook> book = host.audioBook();
    return book && !book->chapters().isEmpty();
}

// The regression run stands in for a build while the user default "T" is on.
bool testsSwitchOn()
{
    return platform::UserDefaults::standard().boolForKey(QStringLiteral("T"));
}

using Menus = LYRAudioBookMenus;

// The Audiobook menu in menu order: each command's item, button, rule and handler.
const Menus::Command kCommands[] = {
    // Ctrl+O is the File menu's Open.
    {.tag = Menus::AddFiles, .title = "Add Files…", .shortcut = "Ctrl+Shift+A", .button = "window_AddFile_Button",
     .rule = onChaptersPage,
     .handler = [](Host& host, QAction*) { host.window_AddFile(); }},
    // The application delegate puts the music application's name in place of "iTunes"
    // (setMusicApplicationName).
    {.tag = Menus::AddMusic, .title = "Add iTunes Selection", .shortcut = "Ctrl+Shift+M", .button = "window_AddMusic_Button",
     .rule = onChaptersPage,
     .handler = [](Host& host, QAction*) { host.window_AddMusic(); }},
    {.tag = Menus::ImportCD, .title = "Import CD…", .shortcut = "Ctrl+I", .button = "window_ImportCD_Button",
     .rule = onChaptersPage,
     .handler = [](Host& host, QAction*) { host.window_ImportCD(); }},
    {.tag = Menus::Join, .title = "Join", .shortcut = "Ctrl+J", .button = "window_Join_Button",
     .rule = [](const Host& host) { return onChaptersPage(host) && host.window_CanJoin(); },
     .handler = [](Host& host, QAction*) { host.window_Join(); },
     .separatorBefore = true},
    {.tag = Menus::Split, .title = "Split", .shortcut = "Ctrl+Shift+J", .button = "window_Split_Button",
     .rule = [](const Host& host) { return onChaptersPage(host) && host.window_CanSplit(); },
     .handler = [](Host& host, QAction*) { host.window_Split(); }},
    {.tag = Menus::Remove, .title = "Remove", .shortcut = nullptr, .button = "window_Remove_Button",
     .rule = [](const Host& host) { return onChaptersPage(host) && !host.window_ActualSelection().isEmpty(); },
     .handler = [](Host& host, QAction*) { host.window_Remove(); }},
    {.tag = Menus::MoveUp, .title = "Move Up", .shortcut = "Ctrl+Up", .button = "window_MoveUp_Button",
     .rule = [](const Host& host) { return selectionMoves(host, -1); },
     .handler = [](Host& host, QAction*) { host.window_MoveUp(); }},
    {.tag = Menus::MoveDown, .title = "Move Down", .shortcut = "Ctrl+Down", .button = "window_MoveDown_Button",
     .rule = [](const Host& host) { return selectionMoves(host, +1); },
     .handler = [](Host& host, QAction*) { host.window_MoveDown(); }},
    {.tag = Menus::Rename, .title = "Rename Chapters…", .shortcut = "Ctrl+R", .button = nullptr,
     .rule = selectionIsChapters,
     .handler = [](Host& host, QAction*) { host.window_Rename(); },
     .separatorBefore = true},
    {.tag = Menus::ShowHideDetails, .title = "Show Details", .shortcut = "Ctrl+D",
     .button = "window_Chapters_ShowHideAudioBookInspector",
     .rule = onChaptersPage,
     .handler = [](Host& host, QAction* sender) { host.window_Chapters_ShowHideAudioBookInspector(sender); }},
    // The build's own window of options is not opened again while it runs.
    {.tag = Menus::BuildOptions, .title = "Build Options…", .shortcut = "Ctrl+Shift+B", .button = "window_BuildOptions_Button",
     .rule = [](const Host& host) { return !host.runs().isRunning(LYRRunGuard::Kind::Build); },
     .handler = [](Host& host, QAction*) { host.window_BuildOptions(); },
     .buttonWaitsATurn = [] { return true; },
     .separatorBefore = true},
    // The regression run begins at once from the button too.
    {.tag = Menus::Build, .title = "Build", .shortcut = "Ctrl+B", .button = "window_Process_Button",
     .rule = bookHasChapters,
     .handler =
         [](Host& host, QAction*) {
             // The switch is read when the command runs, not when the table is built, so a change
             // of the default takes effect at the next use.
             if (testsSwitchOn())
                 host.window_Process_Test();
             else
                 host.window_Process();
         },
     .buttonWaitsATurn = [] { return !testsSwitchOn(); }},
};

// Gives the items in menu order without the separators. Validity is tested rather than the value
// because 0 is a real tag, that of Cover in the View menu.
QList<QAction*> taggedItems(const QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->data().isValid())
            items.append(action);
    return items;
}

} // namespace

// Both menus are filled here, the Audiobook menu in the order of kCommands. Items start without a
// rule being asked; the constructor only creates them.
LYRAudioBookMenus::LYRAudioBookMenus()
    : m_audioBook(std::make_unique<QMenu>(tr("Audiobook"))), m_view(std::make_unique<QMenu>(tr("View")))
{
    for (const Command& command : commands()) {
        // The separator has to be added before the command's own item, since both calls append at
        // the menu's end.
        if (command.separatorBefore)
            m_audioBook->addSeparator();
        addItem(m_audioBook.get(), command.tag, command.title, command.shortcut);
    }
    addItems(m_view.get(), {
        {0, "Cover", "Ctrl+1"},
        {1, "Chapters", "Ctrl+2"},
        {2, "Build", "Ctrl+3"},
    });
    // Only View items are checkable, so they can show which one is current; Audiobook items just
    // trigger.
    for (QAction* item : taggedItems(m_view.get()))
        item->setCheckable(true);
    // The Add item's tool tip names a player whose name the item shortens.
    m_audioBook->setToolTipsVisible(true);
}

LYRAudioBookMenus::~LYRAudioBookMenus() = default;

std::span<const LYRAudioBookMenus::Command> LYRAudioBookMenus::commands()
{
    // The span points into a static array, so it and the pointers from commandOf stay valid while
    // the program runs.
    return kCommands;
}

// Returns null for a tag that is not in the table. Tags should be unique, as the first match wins.
const LYRAudioBookMenus::Command* LYRAudioBookMenus::commandOf(qint64 tag)
{
    for (const Command& command : kCommands)
        if (command.tag == tag)
            return &command;
    return nullptr;
}

std::shared_ptr<LYRAudioBookMenus> LYRAudioBookMenus::shared()
{
    // The returned pointer shares ownership, so the menus stay alive at least as long as the
    // caller holds it.
    return sharedMenus().lock();
}

void LYRAudioBookMenus::setShared(const std::shared_ptr<LYRAudioBookMenus>& menus)
{
    // Only a weak reference is stored; the caller must keep its own pointer. Passing null clears
    // the shared menus.
    sharedMenus() = menus;
}

void LYRAudioBookMenus::setMenuBarFactory(MenuBarFactory factory)
{
    // An empty factory brings back the plain menu bar that makeMenuBar builds itself.
    menuBarFactory() = std::move(factory);
}

void LYRAudioBookMenus::setValidationObserver(std::function<void()> observer)
{
    validationObserver() = std::move(observer);
}

void LYRAudioBookMenus::notifyValidated()
{
    // The observer runs synchronously inside this call, and nothing happens when none is set.
    if (const std::function<void()>& observer = validationObserver())
        observer();
}

void LYRAudioBookMenus::setTarget(LYRBookCommands* commands)
{
    // Null disables the items at once. A new target enables nothing here, so items stay as they
    // were until something else sets their state.
    m_target = commands;
    if (!commands)
        disableAll();
}

void LYRAudioBookMenus::disableAll()
{
    // The check marks are cleared as well, so the View menu does not go on marking a page when
    // there is no target.
    for (QAction* item : audioBookItems() + viewItems()) {
        item->setEnabled(false);
        item->setChecked(false);
    }
}

void LYRAudioBookMenus::setMusicApplicationName(const QString& name)
{
    QAction* item = audioBookItem(AddMusic);
    if (!item || name.isEmpty())
        return;
    // Starts from the table's title, not the item's current text. After one call with "Music" the
    // text no longer contains "iTunes", and a second call would find nothing to replace. A
    // translated title must keep that word for the same reason.
    QString pattern = tr(commandOf(AddMusic)->title);
    pattern.replace(QStringLiteral("iTunes"), QStringLiteral("%1"));
    const TAVOTitleWithName made = TAVOMakeTitleWithName(pattern, name, m_audioBook->font());
    item->setText(made.title);
    item->setToolTip(made.toolTip);
}

QMenuBar* LYRAudioBookMenus::makeMenuBar(QWidget* parent) const
{
    // A factory that is set replaces the whole bar: its result is returned as it is, and the two
    // menus are not added to it here.
    if (const MenuBarFactory& factory = menuBarFactory())
        return factory(parent);
    auto* bar = new QMenuBar(parent);
    // addMenu does not take ownership. The menus still belong to this object, so several bars can
    // show the same pair, and they vanish from the bars when it is destroyed.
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
    // Tags are matched within one menu only, so View tags such as 0, 1 and 2 need not differ from
    // those of the Audiobook menu.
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
    // A null item gives -1 rather than 0, because 0 is the tag of Cover.
    return item ? item->data().toLongLong() : -1;
}
