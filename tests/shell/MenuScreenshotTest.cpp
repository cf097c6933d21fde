// Screenshots for a person to judge (see support/Screenshot.h): the menu bar of the launch window and
// of the project window with each menu open, the Help menu's hidden group, the About window, the Open
// Project panel, and the menus and the Quit question while files are added. Taken only when
// LYRWELL_SCREENSHOT names an output prefix, on a real display.
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "shell/LYRProjectPanels.h"
#include "shell/QKAlert.h"
#include "shell/TAVOAboutWindow.h"
#include "support/AudioFixtures.h"
#include "support/Screenshot.h"
#include "support/VisibleAlert.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>

namespace {

// Drives the application's windows with key clicks, mouse clicks and direct calls, and writes each
// capture to a file named from m_prefix. One test goes from the launch window through an open
// project and the About window to the Open Project panel, hiding menus between captures. The other
// has to act while addFiles() is still running, so it queues its steps on timers before making
// that call.
class MenuScreenshots : public MenuBarTest {
protected:
    void openEachMenu(QWidget* window, const QString& name)
    {
        QMenuBar* bar = barOf(window);
        for (QMenu* menu : menusOf(bar)) {
            bar->setActiveAction(menu->menuAction());
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
            // With the prefix "/tmp/s", the name "launch" and the title "&File" this writes
            // /tmp/s-launch-file.png. title() returns a copy, so dropping the ampersand leaves the
            // menu's own title alone.
            captureScreen(m_prefix + u'-' + name + u'-' + menu->title().remove(u'&').toLower() + QStringLiteral(".png"));
            menu->hide();
            bar->setActiveAction(nullptr);
        }
    }
    QString m_prefix = screenshotPrefix();
};

TEST_F(MenuScreenshots, MenusAboutAndOpenProject)
{
    if (m_prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyWholeScreenshotPalette();
    const ScopedBundleValue maker(QStringLiteral("QKMakerWebAddress"), QStringLiteral("www.example.org"));
    const ScopedBundleValue help(QStringLiteral("QKHelpURL"), QStringLiteral("https://www.example.org/help"));
    const ScopedBundleValue support(QStringLiteral("QKSupportPageURL"), QStringLiteral("https://www.example.org/support"));
    const ScopedBundleValue mail(QStringLiteral("QKSupportMailAddress"), QStringLiteral("support@example.org"));
    const QString older = makePackage(QStringLiteral("Winter Stories"));
    ASSERT_TRUE(documents().openDocumentWithContentsOfURL(older, true));
    ASSERT_TRUE(documents().currentDocument()->performClose());
    drainEvents();

    showLaunchWindow();
    openEachMenu(launch(), QStringLiteral("launch"));
    // Emitted by hand so that the slots connected to it have run before the submenu is placed.
    // popup() below emits it again, so those slots must bear running twice.
    emit m_controller->openRecent_Menu()->aboutToShow();
    QMenuBar* bar = barOf(launch());
    bar->setActiveAction(m_controller->file_Menu()->menuAction());
    m_controller->file_Menu()->setActiveAction(m_controller->openRecent_Menu()->menuAction());
    // popup() wants a screen position, which geometry() already gives for a top-level menu.
    m_controller->openRecent_Menu()->popup(m_controller->file_Menu()->geometry().topRight());
    captureScreen(m_prefix + QStringLiteral("-launch-openrecent.png"));
    m_controller->openRecent_Menu()->hide();
    m_controller->file_Menu()->hide();

    // The hidden group, with Alt held down on the display.
    if (const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool")); !xdotool.isEmpty()) {
        // A key event from QTest would not change the display's own modifier state, so the key
        // goes through xdotool. execute() returns once xdotool has finished, so Alt is down before
        // the menu opens.
        QProcess::execute(xdotool, {QStringLiteral("keydown"), QStringLiteral("Alt_L")});
        bar->setActiveAction(m_controller->helpMenu()->menuAction());
        waitFor([&] { return m_controller->helpMenuGroupShown(); });
        captureScreen(m_prefix + QStringLiteral("-launch-help-alt.png"));
        // The key stays held after the first xdotool process ends; without this, Alt would remain
        // down on the display.
        QProcess::execute(xdotool, {QStringLiteral("keyup"), QStringLiteral("Alt_L")});
        m_controller->helpMenu()->hide();
    }

    auto document = openProject(QStringLiteral("A Long Book"));
    ASSERT_TRUE(document);
    document->updateChangeCount(true);
    QCoreApplication::processEvents();
    openEachMenu(LYRAudioBookController::of(document)->window(), QStringLiteral("project"));
    QTest::keyClick(LYRAudioBookController::of(document)->window(), Qt::Key_2, Qt::ControlModifier);
    waitFor([&] { return LYRAudioBookController::of(document)->currentView() == LYRAudioBookController::ChaptersPage; });
    LYRAudioBookController::of(document)->ui()->window_AudioBook_Outline->expandAll();
    LYRAudioBookController::of(document)->ui()->window_AudioBook_Outline->selectRows({0});
    QMenu* audioBook = m_controller->audioBook_Menu();
    barOf(LYRAudioBookController::of(document)->window())->setActiveAction(audioBook->menuAction());
    captureScreen(m_prefix + QStringLiteral("-project-audiobook-chapters.png"));
    audioBook->hide();
    // Set before the close, because performClose() must find the answer ready and return true for
    // the test to go on.
    m_saveChangesAnswer = 1;
    ASSERT_TRUE(document->performClose());
    drainEvents();

    TAVOAboutWindow::sharedAboutWindow()->Show();
    captureScreen(m_prefix + QStringLiteral("-about.png"));
    TAVOAboutWindow::sharedAboutWindow()->aboutWindow()->orderOut();

    LYRProjectOpenPanel panel(m_dir.path());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* tree = panel.findChild<QTreeView*>(QStringLiteral("treeView"));
    // Waits for at least three rows to be listed. If no tree was found the condition stays false
    // and the wait runs out instead of crashing.
    waitFor([&] { return tree && tree->model()->rowCount(tree->rootIndex()) >= 3; });
    captureScreen(m_prefix + QStringLiteral("-openproject.png"));
    panel.reject();
}

// While files are added: the File and Help menus opened by a click on the menu bar above the add's
// sheet, then the question that Ctrl+Q asks (answered Keep Adding).
TEST_F(MenuScreenshots, MenusAndTheQuitQuestionDuringAnAdd)
{
    if (m_prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyWholeScreenshotPalette();
    auto document = openProject(QStringLiteral("A Long Book"));
    ASSERT_TRUE(document);
    LYRAudioBookController* controller = LYRAudioBookController::of(document);
    TAVOWindow* window = controller->window();
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return controller->currentView() == LYRAudioBookController::ChaptersPage; }));
    QStringList sources;
    for (int i = 1; i <= 8; ++i) {
        sources.append(path(QStringLiteral("Track %1.wav").arg(i)));
        AudioFixtures::Tone tone;
        tone.seconds = 2;
        ASSERT_TRUE(AudioFixtures::writeToneWav(sources.last(), tone));
    }
    bool asked = false;
    // Queued before addFiles() because that call returns only when the add is over: the steps run
    // from the event loop that turns meanwhile. Capturing by reference works since the test's
    // locals outlive the call.
    QTimer::singleShot(0, window, [&] {
        QMenuBar* bar = barOf(window);
        for (QMenu* menu : {m_controller->file_Menu(), m_controller->helpMenu()}) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
            EXPECT_TRUE(waitFor([menu] { return menu->isVisible(); }));
            captureScreen(m_prefix + QStringLiteral("-adding-") + menu->title().remove(u'&').toLower() + QStringLiteral("-menu.png"));
            menu->hide();
        }
        auto* watch = new QTimer(window);
        watch->setInterval(20);
        // Watches from a timer because the key click below may not return until the question is
        // answered. The pointer is copied, as it is a local of the outer lambda, which may have
        // ended when a later tick comes.
        QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
            QKAlertWindow* alert = visibleAlert();
            if (!alert)
                return;
            // Stopped before the capture and the click, so that a tick arriving during either
            // cannot answer the question twice.
            watch->stop();
            watch->deleteLater();
            asked = true;
            captureScreen(m_prefix + QStringLiteral("-adding-quit-question.png"));
            for (QAbstractButton* button : alert->findChildren<QAbstractButton*>())
                if (button->text() == QStringLiteral("Keep Adding"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        watch->start();
        // Sent where real typing would go, or to the window when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q, Qt::ControlModifier);
    });
    EXPECT_EQ(controller->adding().addFiles(sources).size(), sources.size());
    // All eight files would also be added if the question never appeared, so its appearance is
    // checked separately.
    EXPECT_TRUE(asked);
    m_saveChangesAnswer = 1;
    ASSERT_TRUE(document->performClose());
    drainEvents();
}

} // namespace
