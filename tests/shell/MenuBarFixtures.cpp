/*
 * Prepares a live controller for tests of the menu bar and finds menu items for them. SetUp makes
 * the controller, installs the shell's document services and then replaces the questions and
 * panels among them with functions that record and answer from members, so a test sets an answer
 * before it triggers a command. Opening a project or the launch window waits until that window is
 * active, since shortcuts and focus depend on it. TearDown closes the documents while the
 * controller still exists and only then lets it go.
 */
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBuildPage.h"

QString titleOnDisk(const QString& package)
{
    return platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")).toString();
}

void MenuBarTest::SetUp()
{
    DocumentTest::SetUp();
    platform::UserDefaults::standard().removeObject(QStringLiteral("recentProjectPaths"));
    m_controller = std::make_unique<TAVOController>();
    ASSERT_EQ(TAVOController::sharedController(), m_controller.get());
    documents().registerObservers();
    LYRShellDocumentServices::install();
    LYRDocumentServices& services = LYRDocumentServices::shared();
    services.makeOpenProgress = nullptr;
    services.saveLocationVolumeWarning = [](const QString&) { return true; };
    services.documentVolumeWarning = [](const QString&) { return true; };
    // Answers are used up in order; after the last one the panel gives an empty path.
    services.runOpenPanel = [this](const QString&) { return m_openPanelAnswers.isEmpty() ? QString() : m_openPanelAnswers.takeFirst(); };
    services.runAlert = [this](const QString& message, const QString&, const QStringList&) {
        m_alerts.append(message);
        return m_alertAnswer;
    };
    services.askAboutProject = [this](LYRAudioBookProject*, const QString& statement, const QString&, const QStringList&) {
        m_alerts.append(statement);
        return m_alertAnswer;
    };
    services.askToSaveChanges = [this](LYRAudioBookProject*) {
        ++m_saveChangesQuestions;
        return m_saveChangesAnswer;
    };
}

// The default questions are read by resetting the shared services, so the test's own set is copied
// out first and put back afterwards, and then just the three questions are taken over. Both locals
// are copies because the shared object changes under them.
void MenuBarTest::useTheProgramsQuestions()
{
    const LYRDocumentServices kept = LYRDocumentServices::shared();
    LYRDocumentServices::reset();
    const LYRDocumentServices defaults = LYRDocumentServices::shared();
    LYRDocumentServices::shared() = kept;
    LYRDocumentServices::shared().runAlert = defaults.runAlert;
    LYRDocumentServices::shared().askAboutProject = defaults.askAboutProject;
    LYRDocumentServices::shared().askToSaveChanges = defaults.askToSaveChanges;
}

void MenuBarTest::TearDown()
{
    // Closing one modal window can uncover another, so the active one is asked for again each
    // time.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    // What is left open closes without asking.
    LYRDocumentServices::shared().askToSaveChanges = [](LYRAudioBookProject*) { return 1; };
    // Close is off while a build is marked as running, so the mark goes before the documents are
    // closed.
    for (const auto& document : documents().documents())
        if (LYRAudioBookController::of(document))
            LYRAudioBookController::of(document)->buildPage().setBuildStateForTesting(false);
    m_saveChangesAnswer = 1;
    documents().closeAllDocuments();
    drainEvents();
    m_controller.reset();
    DocumentTest::TearDown();
}

QString MenuBarTest::makePackage(const QString& name)
{
    const QString package = path(name + QStringLiteral(".lyrproj"));
    writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.mov"), QStringLiteral("b.mov")}),
                           chapter(QStringLiteral("B"), {QStringLiteral("c.mov")})});
    for (const char* file : {"a.mov", "b.mov", "c.mov"})
        addTone(package, QString::fromLatin1(file));
    return package;
}

// Gives null when the document does not open or its window does not become active, so callers
// check the result before use.
std::shared_ptr<LYRAudioBookProject> MenuBarTest::openProject(const QString& name)
{
    auto document = documents().openDocumentWithContentsOfURL(makePackage(name), true);
    if (!document)
        return nullptr;
    TAVOWindow* window = LYRAudioBookController::of(document)->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    drainEvents();
    return document;
}

void MenuBarTest::showLaunchWindow()
{
    m_controller->launchWindow_Open();
    launch()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(launch()));
    drainEvents();
}

QList<QMenu*> MenuBarTest::menusOf(QMenuBar* bar)
{
    QList<QMenu*> menus;
    for (QAction* action : bar->actions())
        if (action->menu())
            menus.append(action->menu());
    return menus;
}

QList<QAction*> MenuBarTest::itemsOf(QMenuBar* bar)
{
    QList<QAction*> items;
    // A std::function, because the walk calls itself. An item with a submenu is listed first, then
    // the submenu's items.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            items.append(action);
            if (action->menu())
                walk(action->menu());
        }
    };
    for (QMenu* menu : menusOf(bar))
        walk(menu);
    return items;
}

QAction* MenuBarTest::item(QWidget* window, const QString& name)
{
    for (QAction* action : itemsOf(barOf(window)))
        if (action->objectName() == name)
            return action;
    ADD_FAILURE() << "no item " << name.toStdString();
    return nullptr;
}

QStringList MenuBarTest::enabledNames(QWidget* window)
{
    QStringList names;
    for (QAction* action : itemsOf(barOf(window)))
        if (!action->objectName().isEmpty() && action->isEnabled())
            names.append(action->objectName());
    names.sort();
    return names;
}

QStringList MenuBarTest::enabledNamesAsShown(QWidget* window)
{
    // The signal runs what the menus do on opening without showing them. Submenus are not sent one
    // here.
    for (QMenu* menu : menusOf(barOf(window)))
        emit menu->aboutToShow();
    return enabledNames(window);
}
