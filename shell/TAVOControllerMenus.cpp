// The application's menu bar: File, Edit, View, Audiobook and Help in every main window, one set of
// items for all of them, each enabled by its rule. Qt asks nothing before it shows a menu or fires a
// shortcut, and a disabled item's shortcut does not fire, so the items are validated whenever what
// they depend on may have changed: the active window, the focus, a modal window, a sheet or a run
// beginning or ending, the document's changes, the clipboard, and every time a menu opens.
#include "shell/TAVOControllerMenus_p.h"

#include "platform/core/NotificationCenter.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>

namespace {

struct Item {
    const char* name;  // the action's object name
    const char* title;
    QKeySequence::StandardKey key;
};

QAction* addItem(QMenu* menu, const Item& item)
{
    QAction* action = menu->addAction(TAVOController::tr(item.title));
    action->setObjectName(QLatin1String(item.name));
    if (item.key != QKeySequence::UnknownKey)
        action->setShortcuts(item.key);
    // Desktops that name no key for quitting or for the preferences still have the ones most Linux
    // applications use.
    if (item.key == QKeySequence::Quit && action->shortcuts().isEmpty())
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    if (item.key == QKeySequence::Preferences && action->shortcuts().isEmpty())
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    // The X11 scheme adds Ctrl+D to Delete; in the project window that key is Show Details', and a key
    // that two items claim does nothing at all.
    if (item.key == QKeySequence::Delete)
        action->setShortcut(QKeySequence(Qt::Key_Delete));
    if (item.key == QKeySequence::SaveAs && action->shortcuts().isEmpty())
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    // Each main window's menu bar offers the shortcut while that window is active.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

bool anyRunInProgress()
{
    for (const std::shared_ptr<LYRAudioBookProject>& document : TAVODocumentController::sharedDocumentController().documents())
        if (document->windowController() && document->windowController()->isRunning())
            return true;
    return false;
}

} // namespace

// The window controller of the open project, or null.
LYRProjectWindowController* TAVOProjectWindowController()
{
    const std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument();
    return document ? document->windowController() : nullptr;
}

// A run, a modal window, a modal session or a sheet on the active window keeps every item off: none of
// their commands may reach behind them.
bool TAVOMenusBlocked()
{
    if (anyRunInProgress() || QApplication::activeModalWidget())
        return true;
    if (const TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
        return true;
    const auto* window = qobject_cast<const TAVOWindow*>(QApplication::activeWindow());
    return window && window->attachedSheet();
}

// --- Making the menus ---------------------------------------------------------------------------------------

void TAVOController::makeMenus()
{
    if (m_menus)
        return;
    m_menus = std::make_unique<Menus>();
    Menus& menus = *m_menus;

    menus.file = std::make_unique<QMenu>(tr("&File"));
    menus.file->setObjectName(QStringLiteral("file_Menu"));
    connect(addItem(menus.file.get(), {"new_MenuItem", "&New Project…", QKeySequence::New}), &QAction::triggered, this,
            &TAVOController::newDocument);
    connect(addItem(menus.file.get(), {"open_MenuItem", "&Open Project…", QKeySequence::Open}), &QAction::triggered, this,
            &TAVOController::openDocument);
    menus.openRecent = menus.file->addMenu(tr("Open &Recent"));
    menus.openRecent->setObjectName(QStringLiteral("openRecent_Menu"));
    menus.openRecent->menuAction()->setObjectName(QStringLiteral("openRecent_MenuItem"));
    // The list is made afresh each time the submenu opens, so it names the projects that still exist.
    connect(menus.openRecent, &QMenu::aboutToShow, this, [this] {
        QMenu* menu = m_menus->openRecent;
        menu->clear();
        for (const QString& path : TAVODocumentController::sharedDocumentController().recentDocumentURLs()) {
            QAction* item = menu->addAction(QFileInfo(path).completeBaseName());
            item->setToolTip(path);
            item->setData(path);
            connect(item, &QAction::triggered, this, [this, path] { openRecentDocument(path); });
        }
        menu->setToolTipsVisible(true);
        menu->addSeparator();
        QAction* clear = addItem(menu, {"clearRecent_MenuItem", "Clear Menu", QKeySequence::UnknownKey});
        clear->setEnabled(menu->actions().size() > 2);
        connect(clear, &QAction::triggered, this, &TAVOController::clearRecentDocuments);
    });
    menus.file->addSeparator();
    connect(addItem(menus.file.get(), {"close_MenuItem", "&Close", QKeySequence::Close}), &QAction::triggered, this,
            &TAVOController::performClose);
    connect(addItem(menus.file.get(), {"save_MenuItem", "&Save", QKeySequence::Save}), &QAction::triggered, this,
            &TAVOController::saveDocument);
    // Save As: the project to a package chosen in the save panel, once the menu is gone.
    connect(addItem(menus.file.get(), {"saveAs_MenuItem", "Save &As…", QKeySequence::SaveAs}), &QAction::triggered, this, [this] {
        if (std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument())
            QTimer::singleShot(0, this, [document] {
                if (!document->isClosed() && !document->isProcessing())
                    TAVODocumentController::sharedDocumentController().saveDocumentAs(document);
            });
    });
    connect(addItem(menus.file.get(), {"revert_MenuItem", "Re&vert to Saved", QKeySequence::UnknownKey}), &QAction::triggered,
            this, &TAVOController::revertDocumentToSaved);
    menus.file->addSeparator();
    // Close says why it is grey during a build.
    menus.file->setToolTipsVisible(true);
    QAction* quit = addItem(menus.file.get(), {"quit_MenuItem", "&Quit", QKeySequence::Quit});
    quit->setMenuRole(QAction::QuitRole);
    // Quit reaches through a run's block from every window of the application (the CD import's too);
    // the run asks before it stops.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    TAVOInputBlocker::letThrough(quit);
    connect(quit, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, &TAVOController::terminate); });

    menus.edit = std::make_unique<QMenu>(tr("&Edit"));
    menus.edit->setObjectName(QStringLiteral("edit_Menu"));
    connect(addItem(menus.edit.get(), {"cut_MenuItem", "Cu&t", QKeySequence::Cut}), &QAction::triggered, this, &TAVOController::cut);
    connect(addItem(menus.edit.get(), {"copy_MenuItem", "&Copy", QKeySequence::Copy}), &QAction::triggered, this, &TAVOController::copy);
    connect(addItem(menus.edit.get(), {"paste_MenuItem", "&Paste", QKeySequence::Paste}), &QAction::triggered, this,
            &TAVOController::paste);
    connect(addItem(menus.edit.get(), {"delete_MenuItem", "&Delete", QKeySequence::Delete}), &QAction::triggered, this,
            &TAVOController::delete_);
    connect(addItem(menus.edit.get(), {"selectAll_MenuItem", "Select &All", QKeySequence::SelectAll}), &QAction::triggered, this,
            &TAVOController::selectAll);
    menus.edit->addSeparator();
    QAction* preferences = addItem(menus.edit.get(), {"preferences_MenuItem", "Pre&ferences…", QKeySequence::Preferences});
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &TAVOController::preferences_MenuItem);
    connect(this, &TAVOController::preferencesSheetVisibilityDidChange, this, &TAVOController::validateMenus);

    // View and Audiobook: the project window's menus, one pair for the whole application.
    if (const auto& make = LYRProjectWindowFactory::registered().makeMenus)
        menus.audioBook = make();
    if (menus.audioBook) {
        menus.audioBook->viewMenu()->setTitle(tr("&View"));
        menus.audioBook->audioBookMenu()->setTitle(tr("&Audiobook"));
        menus.audioBook->setMusicApplicationName(musicApplicationName());
        menus.audioBook->disableAll();
        menus.audioBook->serveApplication([this](QWidget* window) { return makeMenuBar(window); },
                                          [this] { validateApplicationMenus(); });
    }

    menus.help = std::make_unique<QMenu>(tr("&Help"));
    menus.help->setObjectName(QStringLiteral("helpMenu"));
    connect(addItem(menus.help.get(), {"help_MenuItem", "Lyrwell &Help", QKeySequence::HelpContents}), &QAction::triggered,
            this, [] { showHelp(); });
    menus.help->addSeparator();
    for (const auto& [tag, name, title] :
         {std::tuple{HelpSupportPage, "supportPage_MenuItem", "&Support Page"}, {HelpForum, "forum_MenuItem", "&Forum"},
          {HelpVideoTutorials, "videoTutorials_MenuItem", "&Video Tutorials"},
          {HelpSupportMail, "supportMail_MenuItem", "&Email Support…"},
          {HelpWhatsNew, "whatsNew_MenuItem", "&What's New in Lyrwell"}}) {
        QAction* item = addItem(menus.help.get(), {name, title, QKeySequence::UnknownKey});
        item->setData(qint64(tag));
        connect(item, &QAction::triggered, this, [this, item] { helpMenuItem(item); });
    }
    menus.help->addSeparator();
    connect(addItem(menus.help.get(), {"checkForUpdatesMenuItem", "Check for &Updates…", QKeySequence::UnknownKey}),
            &QAction::triggered, this, &TAVOController::checkForUpdates);
    menus.help->addSeparator();
    QAction* about = addItem(menus.help.get(), {"about_MenuItem", "&About Lyrwell", QKeySequence::UnknownKey});
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &TAVOController::about);
    menus.helpMenuTimer.setInterval(100);
    connect(&menus.helpMenuTimer, &QTimer::timeout, this, &TAVOController::populateHelpMenu);
    connect(menus.help.get(), &QMenu::aboutToShow, this, [this] {
        populateHelpMenu();
        m_menus->helpMenuTimer.start();
    });
    connect(menus.help.get(), &QMenu::aboutToHide, &menus.helpMenuTimer, &QTimer::stop);
    menus.helpMenuKeys = makeHelpMenuKeys();
    menus.help->installEventFilter(menus.helpMenuKeys.get());

    for (QMenu* menu : menus.inBarOrder()) {
        connect(menu, &QMenu::aboutToShow, this, &TAVOController::validateMenus);
        // A run or a sheet keeps its window's content out of reach, not the menus: their items' enabling
        // decides what stays live (Quit and About during a run).
        TAVOInputBlocker::letThrough(menu);
    }

    menus.validation.setSingleShot(true);
    menus.validation.setInterval(0);
    connect(&menus.validation, &QTimer::timeout, this, &TAVOController::validateMenus);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        menus.eventWatcher = std::make_unique<TAVOControllerEventWatcher>(
            [this](QObject* watched, QEvent* event) { return menuBarEventFilter(watched, event); });
        app->installEventFilter(menus.eventWatcher.get());
        connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (qobject_cast<QMenuBar*>(now))
                giveBackSelectionLentToMenuBar(old);
            followEditTarget(now);
            scheduleMenuValidation();
        });
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TAVOController::scheduleMenuValidation);
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name : {TAVOInputBlockerDidChangeNotification, LYRAudioBookProjectEditedDidChangeNotification,
                                TAVODocumentWillCloseNotification, TAVODocumentDidCloseNotification})
        center.addObserver(this, name, nullptr, [this](const platform::Notification&) { scheduleMenuValidation(); });
    validateMenus();
}

QMenuBar* TAVOController::makeMenuBar(QWidget* window)
{
    makeMenus();
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenuBar"));
    TAVOInputBlocker::letThrough(bar);
    for (QMenu* menu : m_menus->inBarOrder())
        bar->addMenu(menu);
    // F10 opens the first menu, as the desktop's toolkits have it; the arrow keys walk on from there,
    // Escape closes it. Like Alt, it reaches the menus whatever blocks the window's content.
    auto* openMenus = new QShortcut(QKeySequence(Qt::Key_F10), window);
    openMenus->setObjectName(QStringLiteral("openMenus_Shortcut"));
    openMenus->setContext(Qt::WindowShortcut);
    TAVOInputBlocker::letThrough(openMenus);
    connect(openMenus, &QShortcut::activated, bar, [bar] {
        if (QAction* first = bar->actions().value(0))
            bar->setActiveAction(first);
    });
    m_menus->bars.append(bar);
    return bar;
}

QMenu* TAVOController::file_Menu() const { return m_menus ? m_menus->file.get() : nullptr; }
QMenu* TAVOController::openRecent_Menu() const { return m_menus ? m_menus->openRecent : nullptr; }
QMenu* TAVOController::edit_Menu() const { return m_menus ? m_menus->edit.get() : nullptr; }
QMenu* TAVOController::view_Menu() const { return m_menus && m_menus->audioBook ? m_menus->audioBook->viewMenu() : nullptr; }
QMenu* TAVOController::audioBook_Menu() const { return m_menus && m_menus->audioBook ? m_menus->audioBook->audioBookMenu() : nullptr; }
LYRProjectWindowMenus* TAVOController::projectWindowMenus() const { return m_menus ? m_menus->audioBook.get() : nullptr; }
QMenu* TAVOController::helpMenu() const { return m_menus ? m_menus->help.get() : nullptr; }

QAction* TAVOController::menuItemNamed(const QString& name) const
{
    if (!m_menus)
        return nullptr;
    for (QMenu* menu : {m_menus->file.get(), m_menus->edit.get(), m_menus->help.get()})
        for (QAction* item : menu->actions())
            if (item->objectName() == name)
                return item;
    return nullptr;
}

// --- Validation -------------------------------------------------------------------------------------------------

void TAVOController::scheduleMenuValidation()
{
    if (m_menus && !m_menus->validation.isActive())
        m_menus->validation.start();
}

void TAVOController::validateMenus()
{
    if (!m_menus)
        return;
    m_menus->validation.stop();
    // The project window's commands first: Edit ▸ Delete in the outline is its Remove.
    if (m_menus->audioBook)
        m_menus->audioBook->validate();
    validateApplicationMenus();
}

void TAVOController::validateApplicationMenus()
{
    if (!m_menus)
        return;
    const bool blocked = TAVOMenusBlocked();
    const std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument();
    LYRProjectWindowController* controller = document ? document->windowController() : nullptr;
    const bool projectWindowActive = controller && controller->isWindowLoaded()
                                     && QApplication::activeWindow() == controller->window();
    const auto set = [this, blocked](const char* name, bool enabled) {
        if (QAction* item = menuItemNamed(QLatin1String(name)))
            item->setEnabled(!blocked && enabled);
    };
    set("new_MenuItem", true);
    set("open_MenuItem", true);
    m_menus->openRecent->menuAction()->setEnabled(!blocked);
    set("close_MenuItem", projectWindowActive && document->validateUserInterfaceItem(LYRAudioBookProject::CloseItem));
    // Grey while a build runs, as its key then is: the item says why, and what closes the project then.
    if (QAction* close = menuItemNamed(QStringLiteral("close_MenuItem")))
        close->setToolTip(document && document->isProcessing()
                              ? tr("A build is running. Stop it first, or close the window to be asked whether to stop it.")
                              : QString());
    set("save_MenuItem", document && document->validateUserInterfaceItem(LYRAudioBookProject::SaveItem));
    // Save As writes the book to another package: not while a build reads it.
    set("saveAs_MenuItem", projectWindowActive && !document->isProcessing());
    set("revert_MenuItem", document && !document->fileURL().isEmpty()
                               && document->validateUserInterfaceItem(LYRAudioBookProject::RevertItem));
    // A run leaves Quit on, as it does closing the window: either asks whether to stop the run. About
    // stays too: its window works beside the run.
    const bool leftOn = anyRunInProgress() ? !QApplication::activeModalWidget() : !blocked;
    if (QAction* quit = menuItemNamed(QStringLiteral("quit_MenuItem")))
        quit->setEnabled(leftOn);
    QWidget* target = editTarget();
    set("cut_MenuItem", TAVOCanEdit(target, TAVOEditCommand::Cut));
    set("copy_MenuItem", TAVOCanEdit(target, TAVOEditCommand::Copy));
    set("paste_MenuItem", TAVOCanEdit(target, TAVOEditCommand::Paste));
    set("delete_MenuItem", TAVOCanEdit(target, TAVOEditCommand::Delete));
    set("selectAll_MenuItem", TAVOCanEdit(target, TAVOEditCommand::SelectAll));
    if (QAction* preferences = menuItemNamed(QStringLiteral("preferences_MenuItem"))) {
        validatePreferencesMenuItem(preferences);
        preferences->setEnabled(preferences->isEnabled() && !blocked);
    }
    set("help_MenuItem", !helpAddress().isEmpty());
    for (QAction* item : m_menus->help->actions())
        if (item->data().isValid() && !m_menus->helpGroup.contains(item))
            item->setEnabled(!blocked && helpMenuItemIsAvailable(item->data().toLongLong()));
    set("checkForUpdatesMenuItem", true);
    if (QAction* about = menuItemNamed(QStringLiteral("about_MenuItem")))
        about->setEnabled(leftOn);
    validateHelpGroup(blocked);
}

bool TAVOController::menuBarEventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
    case QEvent::ApplicationStateChange:
        scheduleMenuValidation();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // Windows and sheets coming and going.
        if (watched->isWidgetType()
            && (static_cast<QWidget*>(watched)->isWindow() || qobject_cast<TAVOWindow*>(watched)))
            scheduleMenuValidation();
        break;
    default:
        break;
    }
    return false;
}

// --- File menu ----------------------------------------------------------------------------------------------------

void TAVOController::newDocument()
{
    QTimer::singleShot(0, this, [] { TAVODocumentController::sharedDocumentController().newDocument(); });
}

void TAVOController::openDocument()
{
    QTimer::singleShot(0, this, [] { TAVODocumentController::sharedDocumentController().openDocument(); });
}

void TAVOController::openRecentDocument(const QString& path)
{
    // Opened like a package handed in from outside, once the menu is gone.
    QTimer::singleShot(0, this, [this, path] { applicationOpenFile(path); });
}

void TAVOController::clearRecentDocuments()
{
    TAVODocumentController::sharedDocumentController().clearRecentDocuments();
    if (m_mainMenu)
        updateOpenRecentMenu();
}

void TAVOController::performClose()
{
    if (std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument())
        QTimer::singleShot(0, this, [document] { document->performClose(); });
}

void TAVOController::saveDocument()
{
    if (std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument())
        QTimer::singleShot(0, this, [document] {
            if (document->validateUserInterfaceItem(LYRAudioBookProject::SaveItem))
                document->saveDocument();
        });
}

void TAVOController::revertDocumentToSaved()
{
    std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument();
    if (!document)
        return;
    QTimer::singleShot(0, this, [document] {
        if (document->fileURL().isEmpty() || !document->validateUserInterfaceItem(LYRAudioBookProject::RevertItem)
            || !document->commitPendingEdit())
            return;
        const int answer = LYRDocumentServices::shared().askAboutProject(
            document.get(), tr("Do you want to revert to the most recently saved version of the document “%1”?").arg(document->displayName()),
            tr("Your current changes will be lost."), {tr("Revert"), tr("Cancel")});
        if (answer == 0)
            document->revertToContentsOfURL(document->fileURL());
    });
}
