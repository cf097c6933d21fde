// The add run through the real window: nothing but its Cancel takes input while it goes, and closing
// the window during it stops it and closes the project once it has ended.
#include "RunFixtures.h"

QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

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
        LYRAddFilesProgressSheet* progress = sheet();
        if (!progress || probe.result().probed)
            return;
        probe.probe();
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        cancelled = true;
    });
    poll.start();
    const QList<LYRAudioBookChapterPtr> added = controller->addFiles(files);
    poll.stop();

    ASSERT_TRUE(probe.result().probed);
    EXPECT_EQ(probe.result().pageAfterClick, LYRAudioBookController::ChaptersPage) << "the page switch took a click";
    EXPECT_FALSE(probe.result().buildStarted) << "Ctrl+B started a build";
    EXPECT_FALSE(probe.result().panelOpened) << "Add Files opened its panel";
    EXPECT_EQ(probe.result().enabledMenuItems, QList<qint64>());
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(added.isEmpty()) << "Cancel still reached the run";
    EXPECT_EQ(project->audioBook()->chapters().size(), 4);
    // Once the run is over the window takes commands again.
    EXPECT_TRUE(controller->audioBook_Menu()->actions().constFirst()->isEnabled());
}

TEST_F(AddRunTest, ClosingTheWindowStopsTheRunAndClosesTheProjectAfterIt)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    const QStringList before = filesInPackage();
    const QStringList files = sources(4);
    const QPointer<LYRAudioBookController> watched(controller);
    bool closeAsked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closeAsked || !watched || !sheet())
            return;
        closeAsked = true;
        // The window manager's close button.
        window->close();
    });
    poll.start();
    const QList<LYRAudioBookChapterPtr> added = controller->addFiles(files);
    poll.stop();

    ASSERT_TRUE(closeAsked);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_FALSE(project->isClosed()) << "the project closed under the running add";
    ASSERT_TRUE(waitUntil([&] { return project->isClosed(); }, 20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(filesInPackage(), before) << "the cancelled run left files behind";
    controller = nullptr;
    window = nullptr;
    ui = nullptr;
}

} // namespace
