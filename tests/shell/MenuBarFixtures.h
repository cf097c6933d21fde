#pragma once
// The application delegate with its menu bar and the shell's services, as the application runs them:
// the launch window and project windows carry the menu bar, and items are found in a window's own bar.
// The project window's controller is only declared here: a test that calls it includes its header.
#include "document/DocumentFixtures.h"

#include "support/FakeDesktop.h"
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

class LYRAudioBookController;

// The book's title as the package on disk holds it.
QString titleOnDisk(const QString& package);

class MenuBarTest : public DocumentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static TAVODocumentController& documents() { return TAVODocumentController::sharedDocumentController(); }
    TAVOWindow* launch() { return m_controller->launchWindow(); }

    QString makePackage(const QString& name);
    // Opens a project and waits until its window is the active one.
    std::shared_ptr<LYRAudioBookProject> openProject(const QString& name);
    void showLaunchWindow();
    // The program's own questions (the alerts, the save question) in place of the recorders.
    static void useTheProgramsQuestions();

    static QMenuBar* barOf(QWidget* window) { return window->findChild<QMenuBar*>(QStringLiteral("mainMenuBar")); }
    static QList<QMenu*> menusOf(QMenuBar* bar);
    // Every item of the bar's menus, submenus' items included, separators left out.
    static QList<QAction*> itemsOf(QMenuBar* bar);
    // An item of the File, Edit or Help menu by its name, as the bar of the window holds it.
    static QAction* item(QWidget* window, const QString& name);
    // The names of the File, Edit and Help items that are enabled now, without opening a menu.
    static QStringList enabledNames(QWidget* window);
    // The same after the menus have been opened, as a user sees them.
    static QStringList enabledNamesAsShown(QWidget* window);
    static QAction* audioBookItem(qint64 tag) { return LYRAudioBookMenus::shared()->audioBookItem(tag); }

    std::unique_ptr<TAVOController> m_controller;
    QStringList m_openPanelAnswers;
    QStringList m_alerts;
    int m_alertAnswer = 1;
    int m_saveChangesQuestions = 0;
    FakeDesktop desktop;
    QList<QUrl>& m_opened = desktop.opened;
};
