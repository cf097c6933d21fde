#pragma once
// The runs of the project window (adding files, the build, the CD import) through the real window,
// offscreen, under the program's own application object. A probe acts from inside a run's turns the
// way a user would: clicks on the window's controls and its shortcuts, each of which must be refused
// while the run goes, and then the run's Cancel.
#include "projectwindow/ProjectWindowFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/WindowManagerStandIn.h"

#include "projectwindow/LYRAddFilesPanel.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRBookAdding.h"
#include "shell/TAVOApplication.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// What reached the window while a run went.
struct RunProbeResult {
    bool probed = false;
    qint64 pageAfterClick = -1;
    bool buildStarted = false;
    bool panelOpened = false;
    QList<qint64> enabledMenuItems;
};

// Tries every way into the window that a run must refuse. Dialogs that open all the same are closed
// again (and recorded), so that a fault fails the test instead of hanging it.
class RunProbe {
public:
    RunProbe(LYRAudioBookController* controller, TAVOWindow* window, Ui::AudioBookController* ui, LogCapture& log)
        : m_controller(controller), m_window(window), m_ui(ui), m_log(log)
    {
        m_dialogs.setInterval(50);
        QObject::connect(&m_dialogs, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_result.panelOpened = true;
                dialog->reject();
            }
        });
        m_dialogs.start();
    }

    const RunProbeResult& result() const { return m_result; }

    // Clicks the Cover page's segment and Add Files, presses the Build command's shortcut in the
    // project window and reads the menu items' enabling.
    void probe()
    {
        m_result.probed = true;
        m_log.clear();
        LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
        const qint64 before = m_controller->currentView();
        const qint64 target = before == LYRAudioBookController::CoverPage ? LYRAudioBookController::ChaptersPage
                                                                         : LYRAudioBookController::CoverPage;
        if (QWidget* segment = pages->childAt(pages->tabRect(int(target)).center()))
            QTest::mouseClick(segment, Qt::LeftButton);
        QCoreApplication::processEvents();
        m_result.pageAfterClick = m_controller->currentView();
        if (m_ui->window_AddFile_Button->isVisible())
            QTest::mouseClick(m_ui->window_AddFile_Button, Qt::LeftButton);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == m_window ? focus : static_cast<QWidget*>(m_window), Qt::Key_B,
                        Qt::ControlModifier);
        QCoreApplication::processEvents();
        m_result.buildStarted = m_log.contains(QStringLiteral("Began building"));
        for (QAction* item : m_controller->audioBookMenu()->actions())
            if (!item->isSeparator() && item->isEnabled())
                m_result.enabledMenuItems.append(LYRAudioBookMenus::tagOf(item));
    }

private:
    LYRAudioBookController* m_controller;
    TAVOWindow* m_window;
    Ui::AudioBookController* m_ui;
    LogCapture& m_log;
    RunProbeResult m_result;
    QTimer m_dialogs;
};

// A project window on its Chapters page and source files to add, each a few seconds of tone, so that
// an add run lasts long enough to be acted on.
class AddRunTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ASSERT_TRUE(m_sources.isValid());
        QKErrorController::setErrorWindowPresenter([](QKErrorController::Instance&, QObject*) {
            QKErrorController::removeAllErrors();
        });
    }
    void TearDown() override
    {
        QKErrorController::setErrorWindowPresenter({});
        ProjectWindowTest::TearDown();
    }
    QStringList sources(int count, double seconds = 2.0)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = m_sources.filePath(QStringLiteral("source %1.wav").arg(i + 1));
            AudioFixtures::Tone tone;
            tone.seconds = seconds;
            EXPECT_TRUE(AudioFixtures::writeToneWav(path, tone));
            paths.append(path);
        }
        return paths;
    }
    LYRAddFilesProgressSheet* sheet() const { return window ? window->findChild<LYRAddFilesProgressSheet*>() : nullptr; }
    QStringList filesInPackage() const
    {
        return QDir(m_package + QStringLiteral("/Files")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_sources;
    LogCapture log;
};
