// The add run through the real window: nothing but its Cancel takes input while it goes, and closing
// the window during it stops it and closes the project once it has ended.
#include "RunFixtures.h"

#include <QAbstractButton>
#include <QFileInfo>

// Allocated with new and returned, so the caller owns it. Qt keeps a reference to argc, so argc
// and argv must outlive the application, which is why argc is passed on by reference rather than
// copied.
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

// addFiles() returns only when the run is over, so the test gets in through a timer that fires
// from the event processing inside that call. The first tick that finds the sheet does the whole
// attempt.
TEST_F(AddRunTest, OnlyCancelReachesTheWindowWhileFilesAreAdded)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    const QStringList files = sources(4);
    RunProbe probe(controller, window, ui, log);
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks before the sheet is up do nothing, and once the probe has run later ticks stop
        // here, so it is made once.
        LYRAddFilesProgressSheet* progress = sheet();
        if (!progress || probe.result().probed)
            return;
        probe.probe();
        // Cancel comes after the probe, so the probe meets a run still going.
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        cancelled = true;
    });
    poll.start();
    const QList<LYRAudioBookChapterPtr> added = controller->adding().addFiles(files);
    poll.stop();

    ASSERT_TRUE(probe.result().probed);
    EXPECT_EQ(probe.result().pageAfterClick, LYRAudioBookController::ChaptersPage) << "the page switch took a click";
    EXPECT_FALSE(probe.result().buildStarted) << "Ctrl+B started a build";
    EXPECT_FALSE(probe.result().panelOpened) << "Add Files opened its panel";
    EXPECT_EQ(probe.result().enabledMenuItems, QList<qint64>());
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(added.isEmpty()) << "Cancel still reached the run";
    // These are the book's own four chapters: a cancelled run leaves none of the sources behind in
    // the book.
    EXPECT_EQ(project->audioBook()->chapters().size(), 4);
    // Once the run is over the window takes commands again.
    EXPECT_TRUE(controller->audioBookMenu()->actions().constFirst()->isEnabled());
}

TEST_F(AddRunTest, ClosingTheWindowStopsTheRunAndClosesTheProjectAfterIt)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    const QStringList before = filesInPackage();
    const QStringList files = sources(4);
    // Closing ends in the controller being deleted. This pointer turns null by itself when that
    // happens, where the plain one would dangle.
    const QPointer<LYRAudioBookController> watched(controller);
    bool closeAsked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closeAsked || !watched || !sheet())
            return;
        // Set before close(), so a tick that arrives while close() is still working does not ask a
        // second time.
        closeAsked = true;
        // The window manager's close button.
        window->close();
    });
    poll.start();
    const QList<LYRAudioBookChapterPtr> added = controller->adding().addFiles(files);
    poll.stop();

    ASSERT_TRUE(closeAsked);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_FALSE(project->isClosed()) << "the project closed under the running add";
    // The close asked for during the run is carried out only after addFiles() has returned, so it
    // is waited for, up to 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return project->isClosed(); }, 20000));
    // Objects given to deleteLater() may still be waiting here; this delivers their deletion now,
    // so the check that follows sees the controller gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(filesInPackage(), before) << "the cancelled run left files behind";
    // The fixture's pointers outlive the controller, so they are cleared rather than left pointing
    // at what has been deleted.
    controller = nullptr;
    window = nullptr;
    ui = nullptr;
}

// The Add Files panel, cancelled or answered with a file that is then added under the progress sheet,
// hands the keys back to the outline: Delete brings up its question at once.
TEST_F(AddRunTest, AfterTheAddFilesPanelTheOutlineHasTheKeys)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    TAVOOutlineView* outline = ui->window_AudioBook_Outline;
    const QString added = sources(1, 0.3).constFirst();
    // Cancelled comes first because the rounds share one project: the count stays at 4, then
    // becomes 5. The question Delete raises is answered with Cancel, so neither round loses a
    // chapter.
    for (const bool add : {false, true}) {
        SCOPED_TRACE(add ? "added" : "cancelled");
        outline->selectRows({0});
        outline->setFocus();
        // Queued before the shortcut is sent, because the panel runs its own event loop inside
        // keyClick(). The timer fires in that loop, when the panel is the active modal widget.
        QTimer::singleShot(0, [add, added] {
            auto* panel = qobject_cast<LYRAddFilesPanel*>(QApplication::activeModalWidget());
            ASSERT_TRUE(panel);
            if (!add) {
                panel->reject();
                return;
            }
            panel->setDirectory(QFileInfo(added).absolutePath());
            panel->selectFile(QFileInfo(added).fileName());
            // Called through QDialog, where done() is public. It is virtual, so an override in the
            // panel's own class still runs.
            static_cast<QDialog*>(panel)->done(QDialog::Accepted);
        });
        QTest::keyClick(outline, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([this] { return !window->attachedSheet() && !QApplication::activeModalWidget(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(project->audioBook()->chapters().size(), add ? 5 : 4);
        EXPECT_EQ(QApplication::activeWindow(), window);
        EXPECT_EQ(QApplication::focusWidget(), outline);
        bool asked = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Only a visible sheet counts as the question. Its Cancel is clicked on each tick
            // until the sheet has gone.
            if (TAVOWindow* sheet = window->attachedSheet(); sheet && sheet->isVisible()) {
                asked = true;
                for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
                    if (button->text() == QStringLiteral("Cancel"))
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        watch.start();
        // keyClick() needs a widget, so without a focused one the key goes to the window.
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(window);
        QTest::keyClick(keys, Qt::Key_Delete);
        EXPECT_TRUE(waitUntil([&] { return asked && !window->attachedSheet(); }, 3000)) << "Delete did not reach the outline";
        watch.stop();
    }
}

} // namespace
