// The application delegate's windows of the one-project rule: the launch window shown while no project
// is open, the sheet that confirms closing during a build, the window that confirms closing during a CD
// import and the alert that confirms closing while files are added.
#include "shell/TAVOController.h"

#include "platform/apps/DockTile.h"
#include "platform/core/FileNameBytes.h"
#include "platform/core/NotificationCenter.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOWindow.h"

#include "ui_MainMenu.h"

#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Gives the form's page a window of its own.
TAVOWindow* windowAround(QWidget* content)
{
    // CustomizeWindowHint switches off the default title bar buttons, so the close button is the
    // only one asked for.
    auto* window = new TAVOWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                               | Qt::WindowCloseButtonHint);
    window->setWindowTitle(content->windowTitle());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the page to the layout also makes the window its parent, which takes it out of the
    // form it was created in.
    layout->addWidget(content);
    content->show();
    // Keeps the size the page has in the form, enlarged where the layout needs more room.
    window->resize(content->size().expandedTo(window->minimumSizeHint()));
    return window;
}

QPixmap plainBottomBarImage()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    // One flat grey: 0.8117647 * 255 is 207 for red, green and blue.
    image.fill(QColor::fromRgbF(0.8117647f, 0.8117647f, 0.8117647f, 1.0f));
    return QPixmap::fromImage(image);
}

} // namespace

// Creates the three windows and their connections on the first call; later calls return at once.
// The window accessors below go through here, so whichever is asked for first sets up all three.
void TAVOController::loadMainMenu()
{
    if (m_mainMenu)
        return;
    m_mainMenu = std::make_unique<Ui::MainMenu>();
    // The form is only a temporary parent. setupUi() creates the pages inside it and
    // windowAround() moves each one used here into its own window. A page still in the form when
    // this method returns is deleted with it.
    QWidget form;
    m_mainMenu->setupUi(&form);
    Ui::MainMenu& ui = *m_mainMenu;

    m_launchWindow = windowAround(ui.launchWindowContent);
    m_launchWindow->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // Only the shared controller puts a menu bar into its launch window. The bar takes height from
    // the page, so the window is enlarged to the new size hint but never made smaller.
    if (sharedController() == this) {
        m_launchWindow->layout()->setMenuBar(makeMenuBar(m_launchWindow));
        m_launchWindow->resize(m_launchWindow->sizeHint().expandedTo(m_launchWindow->size()));
    }
    const QPixmap icon = QPixmap::fromImage(platform::DockTile::applicationIconImage());
    ui.launchWindow_Icon_View->setPixmap(icon);
    ui.launchWindow_BottomBar_Image_View->setPixmap(plainBottomBarImage());
    // The menu starts empty; updateOpenRecentMenu() fills it each time the launch window is
    // opened.
    ui.launchWindow_OpenRecent_Button->setMenu(new QMenu(ui.launchWindow_OpenRecent_Button));
    connect(ui.launchWindow_NewProject_Button, &QPushButton::clicked, this, &TAVOController::launchWindow_NewProject_Button);
    connect(ui.launchWindow_OpenProject_Button, &QPushButton::clicked, this, &TAVOController::launchWindow_OpenProject_Button);
    connect(ui.launchWindow_GetHelp_Button, &QPushButton::clicked, this, &TAVOController::launchWindow_GetHelp_Button);
    connect(ui.launchWindow_Quit_Button, &QPushButton::clicked, this, &TAVOController::launchWindow_Quit_Button);

    m_confirmCloseWindow = windowAround(ui.confirmCloseWindowContent);
    ui.confirmClose_Icon_View->setPixmap(icon);
    connect(ui.confirmClose_OK_Button, &QPushButton::clicked, this, &TAVOController::confirmClose_OK_Button);
    connect(ui.confirmClose_Cancel_Button, &QPushButton::clicked, this, &TAVOController::confirmClose_Cancel_Button);
    TAVOWindow::setCancelButton(ui.confirmClose_Cancel_Button);

    m_confirmCloseImportingWindow = windowAround(ui.confirmCloseImportingWindowContent);
    // These two windows need their Close events seen in eventFilter(): one must end its modal
    // session, the other may have to quit the program.
    m_launchWindow->installEventFilter(this);
    m_confirmCloseImportingWindow->installEventFilter(this);
    ui.confirmCloseImporting_Icon_View->setPixmap(icon);
    connect(ui.confirmCloseImporting_KeepImporting_Button, &QPushButton::clicked, this,
            &TAVOController::confirmCloseImporting_KeepImporting_Button);
    connect(ui.confirmCloseImporting_CloseProject_Button, &QPushButton::clicked, this,
            &TAVOController::confirmCloseImporting_CloseProject_Button);
    // Escape keeps importing, as closing the window does.
    TAVOWindow::setCancelButton(ui.confirmCloseImporting_KeepImporting_Button);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOApplicationEffectiveAppearanceDidChange, nullptr,
        [this](const platform::Notification&) { updateBottomBarForAppearance(); });
    // The observer reports changes only, so the state at the start is set by this call.
    updateBottomBarForAppearance();
}

TAVOWindow* TAVOController::launchWindow()
{
    loadMainMenu();
    return m_launchWindow;
}

TAVOWindow* TAVOController::confirmCloseWindow()
{
    loadMainMenu();
    return m_confirmCloseWindow;
}

TAVOWindow* TAVOController::confirmCloseImportingWindow()
{
    loadMainMenu();
    return m_confirmCloseImportingWindow;
}

// The light grey bar is shown in the light appearance and hidden in dark mode.
void TAVOController::updateBottomBarForAppearance()
{
    if (m_mainMenu)
        m_mainMenu->launchWindow_BottomBar_Image_View->setHidden(TAVOApplication::isDarkMode());
}

bool TAVOController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // The event is then passed on, so the window closes as usual. Stopping the session with 0 is
    // what lets runConfirmCloseImportingWindow() return.
    if (watched == m_confirmCloseImportingWindow.data()) {
        // Closed by its title bar: the import goes on.
        confirmCloseImporting_KeepImporting_Button();
    } else if (watched == m_launchWindow.data() && m_launchWindow->isVisible()
               && !TAVODocumentController::sharedDocumentController().currentDocument()) {
        // With no project open the launch window is the application's only window: closing it quits
        // rather than leaving a process with nothing on screen.
        event->ignore();
        // The close itself is refused and reported as handled, so the window stays until
        // launchWindow_Quit() hides it from the event loop. With a project open, or with the
        // window already hidden, the event takes its normal course instead.
        launchWindow_Quit_Button();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- Launch window ----------------------------------------------------------------------------------------

void TAVOController::stopModalIfRunning()
{
    // The launch window's buttons work with or without a modal session, so the stop is sent only
    // when one is running.
    if (TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
        app->stopModalWithCode(NSModalResponseStop);
}

// This and the next three handlers follow one pattern: stop the session, then queue the real work
// with a zero timer. The click handler returns first and the modal loop can unwind before another
// window opens or the program ends. Calling the work directly would run it inside the loop that is
// being stopped.
void TAVOController::launchWindow_NewProject_Button()
{
    stopModalIfRunning();
    QTimer::singleShot(0, this, &TAVOController::launchWindow_NewProject);
}

void TAVOController::launchWindow_OpenProject_Button()
{
    stopModalIfRunning();
    QTimer::singleShot(0, this, &TAVOController::launchWindow_OpenProject);
}

void TAVOController::launchWindow_GetHelp_Button()
{
    stopModalIfRunning();
    QTimer::singleShot(0, this, &TAVOController::launchWindow_GetHelp);
}

void TAVOController::launchWindow_Quit_Button()
{
    stopModalIfRunning();
    QTimer::singleShot(0, this, &TAVOController::launchWindow_Quit);
}

// Rebuilds the menu from the current list of recent projects. The form must be loaded by then,
// since m_mainMenu is used without a test; launchWindow_Open() sees to that by calling
// launchWindow() first.
void TAVOController::updateOpenRecentMenu()
{
    QPushButton* button = m_mainMenu->launchWindow_OpenRecent_Button;
    QMenu* menu = button->menu();
    menu->clear();
    for (const QString& path : TAVODocumentController::sharedDocumentController().recentDocumentURLs()) {
        // The title drops the folder and the last extension only, so "My.Book.ext" reads
        // "My.Book". The tool tip keeps the full path and tells projects of the same name apart.
        QAction* item = menu->addAction(QFileInfo(path).completeBaseName());
        item->setToolTip(path);
        // Opened like a package handed in from outside, once the menu is gone.
        connect(item, &QAction::triggered, this,
                [this, path] { QTimer::singleShot(0, this, [this, path] { applicationOpenFile(path); }); });
    }
    menu->setToolTipsVisible(true);
    // With no recent projects the button is disabled instead of opening an empty menu.
    button->setEnabled(!menu->isEmpty());
}

void TAVOController::launchWindow_Open()
{
    TAVOWindow* window = launchWindow();
    updateOpenRecentMenu();
    // Uses the same address that showHelp() opens, so the button is enabled only when a click
    // leads somewhere. The list and this state are brought up to date before the window appears.
    m_mainMenu->launchWindow_GetHelp_Button->setEnabled(!helpAddress().isEmpty());
    window->centerForReal();
    window->makeKeyAndOrderFront();
}

// Hides the window and keeps it for the next launchWindow_Open(). If it was never created, nothing
// is loaded just to hide it.
void TAVOController::launchWindow_Close()
{
    if (m_launchWindow)
        m_launchWindow->orderOut();
}

void TAVOController::launchWindow_NewProject()
{
    launchWindow_Close();
    TAVODocumentController::sharedDocumentController().newDocument();
}

void TAVOController::launchWindow_OpenProject()
{
    launchWindow_Close();
    TAVODocumentController::sharedDocumentController().openDocument();
}

// Leaves the launch window open, unlike the other three actions, because reading the help does not
// replace choosing a project.
void TAVOController::launchWindow_GetHelp()
{
    showHelp();
}

void TAVOController::launchWindow_Quit()
{
    launchWindow_Close();
    terminate();
}

// --- Close confirmations ------------------------------------------------------------------------------------

void TAVOController::confirmClose_Open()
{
    std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument();
    TAVOApplication* app = TAVOApplication::shared();
    if (!document || !document->windowController() || !app)
        return;
    TAVOWindow* sheet = confirmCloseWindow();
    // The sheet is already attached to a window, so a second request to close changes nothing.
    if (sheet->sheetParent())
        return;
    app->beginSheet(sheet, document->windowController()->window(), {}, NSInformationalRequest);
    // Focus can be set only after the sheet is up; it goes to the button that confirms the
    // closing.
    m_mainMenu->confirmClose_OK_Button->setFocus(Qt::OtherFocusReason);
}

void TAVOController::confirmClose_Close()
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!m_confirmCloseWindow || !app)
        return;
    // Ending the sheet detaches it from the project's window, and orderOut() then hides it, so
    // confirmClose_Open() can use the same window again.
    app->endSheet(m_confirmCloseWindow);
    m_confirmCloseWindow->orderOut();
}

void TAVOController::confirmClose_OK_Button()
{
    // The sheet goes first, so the project's window is free of it when the document controller
    // carries on with the closing.
    confirmClose_Close();
    TAVODocumentController::sharedDocumentController().confirmClose_OK_Button();
}

void TAVOController::confirmClose_Cancel_Button()
{
    confirmClose_Close();
}

// Blocks until the user decides and returns 1 to close the project or 0 to go on importing.
// Without an application object there is nobody to ask, and the answer is 0, which keeps the
// import.
qint64 TAVOController::runConfirmCloseImportingWindow()
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return 0;
    TAVOWindow* window = confirmCloseImportingWindow();
    window->centerForReal();
    window->makeKeyAndOrderFront();
    TAVOModalSession* session = app->beginModalSessionForWindow(window);
    m_mainMenu->confirmCloseImporting_KeepImporting_Button->setFocus(Qt::OtherFocusReason);
    // Returns with the code given to stopModalWithCode(): 0 from the button that keeps importing
    // or from the title bar, 1 from the button that closes the project.
    const qint64 result = app->runModalSessionUntilStopped(session);
    app->endModalSession(session);
    // Tested again because the event loop ran in between and the window may be gone by now.
    if (m_confirmCloseImportingWindow)
        m_confirmCloseImportingWindow->orderOut();
    // Closing the window by its title bar keeps importing.
    return result == 1 ? 1 : 0;
}

// Returns 1 to stop adding and close the project, 0 to go on. The buttons are numbered in the
// order of the list, so 1 is "Close Project" and any other result keeps adding.
qint64 TAVOController::runConfirmCloseAddingAlert(LYRAudioBookProject* project)
{
    QKAlert alert(QString(), tr("Files are being added. Do you want to stop adding them and close the project?"),
                  tr("If you close the project now, adding stops and none of these files are added."), QImage(),
                  QStringList{tr("Keep Adding"), tr("Close Project")});
    // Escape keeps adding, as Return does: only the button stops the run.
    alert.buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\033"));
    return LYRRunAlertForProject(alert, project) == 1 ? 1 : 0;
}

void TAVOController::confirmCloseImporting_KeepImporting_Button()
{
    // Reached from the button, from Escape and from the window's Close event, and all three must
    // end the session with the same 0.
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(0);
    if (m_confirmCloseImportingWindow)
        m_confirmCloseImportingWindow->orderOut();
}

void TAVOController::confirmCloseImporting_CloseProject_Button()
{
    // The import stops before the project closes; the project's close then waits for its end.
    const LYRProjectWindowFactory& projectWindow = LYRProjectWindowFactory::registered();
    if (projectWindow.importCDIsRunning && projectWindow.importCDIsRunning())
        projectWindow.abortImportCD();
    // The 1 is the only code that runConfirmCloseImportingWindow() reports as a decision to close.
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(1);
    if (m_confirmCloseImportingWindow)
        m_confirmCloseImportingWindow->orderOut();
}

// --- Projects handed in from outside ---------------------------------------------------------------------

bool TAVOController::applicationOpenFile(const QString& path)
{
    return TAVODocumentController::sharedDocumentController().applicationOpenFile(path);
}

void TAVOController::applicationOpenFiles(const QStringList& paths)
{
    TAVODocumentController::sharedDocumentController().applicationOpenFiles(paths);
}

void TAVOController::application2OpenURLs(const QList<QUrl>& urls)
{
    // A URL holds a name's bytes; read as text, a name that is not would name its look-alike.
    QList<QByteArray> paths;
    for (const QUrl& url : urls) {
        // URLs that do not name a local file are dropped. The call below is made even when none is
        // left, with an empty list.
        if (url.isLocalFile())
            paths.append(platform::FileNameBytes::pathOfLocalFileUrl(url));
    }
    TAVODocumentController::sharedDocumentController().applicationOpenPaths(paths);
}

void TAVOController::documentShouldClose(LYRAudioBookProject* document, bool shouldClose, QVariantMap*)
{
    // A refused close and a missing document both end here without any effect on the project.
    if (document && shouldClose)
        document->close();
}
