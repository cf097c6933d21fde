// The Audiobook menu commands of a project window and the enabling of its two menus.
#include "projectwindow/LYRBookCommands.h"

#include "projectwindow/LYRAudioBookMenus.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace {

// The window's texts are translated as its controller's.
QString windowText(const char* text)
{
    return QCoreApplication::translate("LYRAudioBookController", text);
}

} // namespace

LYRBookCommands::LYRBookCommands(Host& host) : m_host(host), m_menus(LYRAudioBookMenus::shared())
{
    // Without shared menus the window gets a set of its own, so m_menus is never null and menus()
    // can dereference it.
    if (!m_menus)
        m_menus = std::make_shared<LYRAudioBookMenus>();
}

LYRBookCommands::~LYRBookCommands() = default;

void LYRBookCommands::makeCommands()
{
    TAVOWindow* window = m_host.window();
    for (const LYRAudioBookMenus::Command& entry : LYRAudioBookMenus::commands()) {
        QAction* item = m_menus->audioBookItem(entry.tag);
        auto* action = new QAction(item ? item->text() : QString(), this);
        action->setData(qint64(entry.tag));
        // The lambda keeps a reference to the table entry, so the table must outlive the actions.
        connect(action, &QAction::triggered, this, [this, &entry, action] { entry.handler(m_host, action); });
        m_commands.insert(entry.tag, action);
        // With the application's menus every window's commands listen; the target's act.
        if (item)
            connect(item, &QAction::triggered, this, [this, item] {
                if (isMenuTarget())
                    audiobook_Menu(item);
            });
        auto* button = entry.button ? window->findChild<QAbstractButton*>(QLatin1String(entry.button)) : nullptr;
        if (!button)
            continue;
        // The changed signal reports later changes only, so the button first takes the action's
        // present state.
        button->setEnabled(action->isEnabled());
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        connect(button, &QAbstractButton::clicked, action, [&entry, action] {
            // Where the entry asks for it at the time of the click, the zero timer triggers the
            // action from the event loop, after the click has been handled. The trigger is dropped
            // if the action is gone by then.
            if (entry.buttonWaitsATurn && entry.buttonWaitsATurn())
                QTimer::singleShot(0, action, &QAction::trigger);
            else
                action->trigger();
        });
    }
}

void LYRBookCommands::audiobook_Menu(QAction* sender)
{
    validateMenus();
    if (!sender || !sender->isEnabled())
        return;
    // Goes through the window's own action, so a menu choice and a button click run the same
    // handler.
    if (QAction* action = command(LYRAudioBookMenus::tagOf(sender)))
        action->trigger();
}

void LYRBookCommands::updateCommands()
{
    // The actions exist only after makeCommands(), which needs the loaded window. The
    // ShowHideDetails action is used below without a null test, so makeCommands() must have run
    // before a loaded window gets here.
    if (!m_host.isWindowLoaded())
        return;
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it)
        it.value()->setEnabled(commandRule(it.key()));
    command(LYRAudioBookMenus::ShowHideDetails)
        ->setText(m_host.inspectorIsVisible() ? windowText("Hide Details") : windowText("Show Details"));
}

void LYRBookCommands::becomeMenuTarget()
{
    if (isMenuTarget())
        return;
    // The target is set first, because tickViewMenuItem() does nothing for a window that is not
    // the target.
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

bool LYRBookCommands::windowTakesCommands() const
{
    // window() would load the window, so isWindowLoaded() is asked first. Modal state is checked
    // in two places: Qt's active modal widget here and the application's own modal session below.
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
        // Reads the state that updateCommands() last gave the action, whereas menuItemRule()
        // evaluates the rule afresh.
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
    // An item of neither menu is not restricted here.
    return true;
}

bool LYRBookCommands::commandRule(qint64 tag) const
{
    const LYRAudioBookMenus::Command* entry = LYRAudioBookMenus::commandOf(tag);
    // A tag without a table entry counts as allowed.
    return !entry || entry->rule(m_host);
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
    // Runs whether or not this window is the target, because its buttons follow these actions;
    // only the target goes on to change the shared items. It must precede the loop, where
    // validateMenuItem() reads the actions' states and titles.
    updateCommands();
    if (!isMenuTarget())
        return;
    for (QAction* item : m_menus->audioBookItems() + m_menus->viewItems())
        item->setEnabled(validateMenuItem(item));
}
