#pragma once
// The application delegate with its menu bar and the shell's services, as the application runs them:
// the launch window and project windows carry the menu bar, and items are found in a window's own bar.
#include "document/DocumentFixtures.h"

#include "support/FakeDesktop.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVODocumentController.h"
#include "support/QtPrinters.h"
#include "support/ScopedBundleValue.h"
#include "ui_AudioBookController.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

// The book's title as the package on disk holds it.
inline QString titleOnDisk(const QString& package)
{
    return platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")).toString();
}

class MenuBarTest : public DocumentTest {
protected:
    void SetUp() override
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
        services.runOpenPanel = [this](const QString&) { return m_openPanelAnswers.isEmpty() ? QString() : m_openPanelAnswers.takeFirst(); };
        services.runAlert = [this](const QString& message, const QString&, const QStringList&) {
            m_alerts.append(message);
            return m_alertAnswer;
        };
        services.askToSaveChanges = [this](LYRAudioBookProject*) {
            ++m_saveChangesQuestions;
            return m_saveChangesAnswer;
        };
    }
    void TearDown() override
    {
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        for (const auto& document : documents().documents())
            if (LYRAudioBookController::of(document))
                LYRAudioBookController::of(document)->setBuildStateForTesting(false);
        m_saveChangesAnswer = 1;
        documents().closeAllDocuments();
        drainEvents();
        m_controller.reset();
        DocumentTest::TearDown();
    }

    static TAVODocumentController& documents() { return TAVODocumentController::sharedDocumentController(); }
    TAVOWindow* launch() { return m_controller->launchWindow(); }

    QString makePackage(const QString& name)
    {
        const QString package = path(name + QStringLiteral(".lyrproj"));
        writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.mov"), QStringLiteral("b.mov")}),
                               chapter(QStringLiteral("B"), {QStringLiteral("c.mov")})});
        for (const char* file : {"a.mov", "b.mov", "c.mov"})
            addTone(package, QString::fromLatin1(file));
        return package;
    }
    // Opens a project and waits until its window is the active one.
    std::shared_ptr<LYRAudioBookProject> openProject(const QString& name)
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
    void showLaunchWindow()
    {
        m_controller->launchWindow_Open();
        launch()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(launch()));
        drainEvents();
    }

    static QMenuBar* barOf(QWidget* window) { return window->findChild<QMenuBar*>(QStringLiteral("mainMenuBar")); }
    static QList<QMenu*> menusOf(QMenuBar* bar)
    {
        QList<QMenu*> menus;
        for (QAction* action : bar->actions())
            if (action->menu())
                menus.append(action->menu());
        return menus;
    }
    // Every item of the bar's menus, submenus' items included, separators left out.
    static QList<QAction*> itemsOf(QMenuBar* bar)
    {
        QList<QAction*> items;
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
    // An item of the File, Edit or Help menu by its name, as the bar of the window holds it.
    static QAction* item(QWidget* window, const QString& name)
    {
        for (QAction* action : itemsOf(barOf(window)))
            if (action->objectName() == name)
                return action;
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
    // The names of the File, Edit and Help items that are enabled now, without opening a menu.
    static QStringList enabledNames(QWidget* window)
    {
        QStringList names;
        for (QAction* action : itemsOf(barOf(window)))
            if (!action->objectName().isEmpty() && action->isEnabled())
                names.append(action->objectName());
        names.sort();
        return names;
    }
    // The same after the menus have been opened, as a user sees them.
    static QStringList enabledNamesAsShown(QWidget* window)
    {
        for (QMenu* menu : menusOf(barOf(window)))
            emit menu->aboutToShow();
        return enabledNames(window);
    }
    static QAction* audioBookItem(qint64 tag) { return LYRAudioBookMenus::shared()->audioBookItem(tag); }

    std::unique_ptr<TAVOController> m_controller;
    QStringList m_openPanelAnswers;
    QStringList m_alerts;
    int m_alertAnswer = 1;
    int m_saveChangesQuestions = 0;
    FakeDesktop desktop;
    QList<QUrl>& m_opened = desktop.opened;
};
