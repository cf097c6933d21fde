// The Audiobook menu commands of a project window and the enabling of its two menus.
#include "projectwindow/LYRBookCommands.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRRunGuard.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>

#include <algorithm>

namespace {

using Item = LYRBookCommands::Host::Item;

// The window's texts are translated as its controller's.
QString windowText(const char* text)
{
    return QCoreApplication::translate("LYRAudioBookController", text);
}

} // namespace

LYRBookCommands::LYRBookCommands(Host& host) : m_host(host), m_menus(LYRAudioBookMenus::shared())
{
    if (!m_menus)
        m_menus = std::make_shared<LYRAudioBookMenus>();
}

LYRBookCommands::~LYRBookCommands() = default;

void LYRBookCommands::makeCommands()
{
    for (QAction* item : m_menus->audioBookItems()) {
        auto* action = new QAction(item->text(), this);
        action->setData(item->data());
        m_commands.insert(LYRAudioBookMenus::tagOf(item), action);
    }
    // A button of the window's form shows its command's state; what a click does stays the button's own.
    const std::pair<const char*, qint64> buttons[] = {
        {"window_AddFile_Button", LYRAudioBookMenus::AddFiles},
        {"window_AddMusic_Button", LYRAudioBookMenus::AddMusic},
        {"window_Join_Button", LYRAudioBookMenus::Join},
        {"window_Split_Button", LYRAudioBookMenus::Split},
        {"window_Remove_Button", LYRAudioBookMenus::Remove},
        {"window_BuildOptions_Button", LYRAudioBookMenus::BuildOptions},
        {"window_Process_Button", LYRAudioBookMenus::Build},
        {"window_Chapters_ShowHideAudioBookInspector", LYRAudioBookMenus::ShowHideDetails},
    };
    TAVOWindow* window = m_host.window();
    for (const auto& [name, tag] : buttons) {
        auto* button = window->findChild<QAbstractButton*>(QLatin1String(name));
        QAction* action = command(tag);
        if (!button || !action)
            continue;
        button->setEnabled(action->isEnabled());
        QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    }
}

void LYRBookCommands::updateCommands()
{
    if (!m_host.isWindowLoaded())
        return;
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it)
        it.value()->setEnabled(commandIsBuilt(it.key()) && commandRule(it.key()));
    command(LYRAudioBookMenus::ShowHideDetails)
        ->setText(m_host.inspectorIsVisible() ? windowText("Hide Details") : windowText("Show Details"));
}

void LYRBookCommands::becomeMenuTarget()
{
    if (isMenuTarget())
        return;
    m_menus->setTarget(this);
    tickViewMenuItem(m_host.currentView());
}

bool LYRBookCommands::isMenuTarget() const
{
    return m_menus->target() == this;
}

void LYRBookCommands::tickViewMenuItem(qint64 tag)
{
    if (!isMenuTarget())
        return;
    for (QAction* item : m_menus->viewItems())
        item->setChecked(LYRAudioBookMenus::tagOf(item) == tag);
}

bool LYRBookCommands::commandIsBuilt(qint64 tag)
{
    // Every command is built; what enables one is its rule.
    Q_UNUSED(tag);
    return true;
}

bool LYRBookCommands::windowTakesCommands() const
{
    TAVOWindow* window = m_host.isWindowLoaded() ? m_host.window() : nullptr;
    if (m_host.isRunning() || !window || !window->isActiveWindow() || window->attachedSheet() || QApplication::activeModalWidget())
        return false;
    const TAVOApplication* application = TAVOApplication::shared();
    return !application || !application->currentModalSession();
}

bool LYRBookCommands::validateMenuItem(QAction* item)
{
    if (m_menus->audioBookItems().contains(item)) {
        // The item shows this window's command.
        const QAction* own = command(LYRAudioBookMenus::tagOf(item));
        if (!own)
            return false;
        item->setText(own->text());
        return windowTakesCommands() && own->isEnabled();
    }
    return menuItemRule(item);
}

bool LYRBookCommands::menuItemRule(QAction* item)
{
    if (m_menus->audioBookItems().contains(item))
        return windowTakesCommands() && commandRule(LYRAudioBookMenus::tagOf(item));
    if (m_menus->viewItems().contains(item))
        return windowTakesCommands();
    return true;
}

bool LYRBookCommands::commandRule(qint64 tag)
{
    const bool chapters = m_host.currentView() == Host::ChaptersPage;
    switch (tag) {
    case LYRAudioBookMenus::AddFiles:
    case LYRAudioBookMenus::AddMusic:
    case LYRAudioBookMenus::ImportCD: return chapters;
    case LYRAudioBookMenus::Join: return chapters && m_host.window_CanJoin();
    case LYRAudioBookMenus::Split: return chapters && m_host.window_CanSplit();
    case LYRAudioBookMenus::Remove: return chapters && !m_host.window_ActualSelection().isEmpty();
    case LYRAudioBookMenus::MoveUp:
    case LYRAudioBookMenus::MoveDown: {
        const QList<Item> selection = m_host.window_ActualSelection();
        if (!chapters || selection.size() != 1)
            return false;
        const Item& only = selection.first();
        qsizetype index = -1, count = 0;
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
        return tag == LYRAudioBookMenus::MoveUp ? index > 0 : index < count - 1;
    }
    // The build's own window of options is not opened again while it runs.
    case LYRAudioBookMenus::BuildOptions: return !m_host.runs().isRunning(LYRRunGuard::Kind::Build);
    case LYRAudioBookMenus::Build: {
        const std::shared_ptr<LYRAudioBook> book = m_host.audioBook();
        return book && !book->chapters().isEmpty();
    }
    case LYRAudioBookMenus::Rename: {
        const QList<Item> reduced = m_host.window_Selection();
        if (!chapters || reduced.isEmpty())
            return false;
        return std::all_of(reduced.begin(), reduced.end(), [](const Item& i) { return i.chapter != nullptr; });
    }
    case LYRAudioBookMenus::ShowHideDetails: return chapters;
    default: return true;
    }
}

void LYRBookCommands::validateMenus()
{
    if (!isMenuTarget())
        return;
    validateAudioBookMenus();
    LYRAudioBookMenus::notifyValidated();
}

void LYRBookCommands::validateAudioBookMenus()
{
    updateCommands();
    if (!isMenuTarget())
        return;
    for (QAction* item : m_menus->audioBookItems() + m_menus->viewItems())
        item->setEnabled(validateMenuItem(item));
}
