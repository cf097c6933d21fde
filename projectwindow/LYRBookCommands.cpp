// The Audiobook menu commands of a project window and the enabling of its two menus.
#include "projectwindow/LYRBookCommands.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRRunGuard.h"
#include "shell/TAVOApplication.h"
#include "ui_AudioBookController.h"
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>

#include <algorithm>

namespace {

using Item = LYRAudioBookController::Item;

} // namespace

LYRBookCommands::LYRBookCommands(LYRAudioBookController& controller)
    : m_controller(controller), m_menus(LYRAudioBookMenus::shared())
{
    if (!m_menus)
        m_menus = std::make_shared<LYRAudioBookMenus>();
}

LYRBookCommands::~LYRBookCommands() = default;

void LYRBookCommands::makeCommands()
{
    for (QAction* item : m_menus->audioBookItems()) {
        auto* action = new QAction(item->text(), &m_controller);
        action->setData(item->data());
        m_commands.insert(LYRAudioBookMenus::tagOf(item), action);
    }
    // A button shows its command's state; what a click does stays the button's own.
    const Ui::AudioBookController& ui = *m_controller.ui();
    const std::pair<QAbstractButton*, qint64> buttons[] = {
        {ui.window_AddFile_Button, LYRAudioBookMenus::AddFiles},
        {ui.window_AddMusic_Button, LYRAudioBookMenus::AddMusic},
        {ui.window_Join_Button, LYRAudioBookMenus::Join},
        {ui.window_Split_Button, LYRAudioBookMenus::Split},
        {ui.window_Remove_Button, LYRAudioBookMenus::Remove},
        {ui.window_BuildOptions_Button, LYRAudioBookMenus::BuildOptions},
        {ui.window_Process_Button, LYRAudioBookMenus::Build},
        {ui.window_Chapters_ShowHideAudioBookInspector, LYRAudioBookMenus::ShowHideDetails},
    };
    for (const auto& [button, tag] : buttons) {
        QAction* action = command(tag);
        button->setEnabled(action->isEnabled());
        QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    }
}

void LYRBookCommands::updateCommands()
{
    if (!m_controller.ui())
        return;
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it)
        it.value()->setEnabled(commandIsBuilt(it.key()) && commandRule(it.key()));
    command(LYRAudioBookMenus::ShowHideDetails)
        ->setText(m_controller.inspectorIsVisible() ? LYRAudioBookController::tr("Hide Details")
                                                    : LYRAudioBookController::tr("Show Details"));
}

void LYRBookCommands::becomeMenuTarget()
{
    if (isMenuTarget())
        return;
    m_menus->setTarget(&m_controller);
    tickViewMenuItem(m_controller.currentView());
}

bool LYRBookCommands::isMenuTarget() const
{
    return m_menus->target() == &m_controller;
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
    TAVOWindow* window = m_controller.isWindowLoaded() ? m_controller.window() : nullptr;
    if (m_controller.isRunning() || !window || !window->isActiveWindow() || window->attachedSheet() || QApplication::activeModalWidget())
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
    const bool chapters = m_controller.currentView() == LYRAudioBookController::ChaptersPage;
    switch (tag) {
    case LYRAudioBookMenus::AddFiles:
    case LYRAudioBookMenus::AddMusic:
    case LYRAudioBookMenus::ImportCD: return chapters;
    case LYRAudioBookMenus::Join: return chapters && m_controller.window_CanJoin();
    case LYRAudioBookMenus::Split: return chapters && m_controller.window_CanSplit();
    case LYRAudioBookMenus::Remove: return chapters && !m_controller.window_ActualSelection().isEmpty();
    case LYRAudioBookMenus::MoveUp:
    case LYRAudioBookMenus::MoveDown: {
        const QList<Item> selection = m_controller.window_ActualSelection();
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
    case LYRAudioBookMenus::BuildOptions: return !m_controller.runs().isRunning(LYRRunGuard::Kind::Build);
    case LYRAudioBookMenus::Build: return m_controller.audioBook() && !m_controller.audioBook()->chapters().isEmpty();
    case LYRAudioBookMenus::Rename: {
        const QList<Item> reduced = m_controller.window_Selection();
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
