// The CD import through the real window: while it runs the project window takes no input, closing
// the project asks whether to stop it, and a whole disc dropped on the outline is imported as a disc.
#include "RunFixtures.h"
#include "cdimport/ImportCDFixtures.h"

#include "support/DropFiles.h"

namespace {

class ImportRunTest : public ImportCDTest {
protected:
    LogCapture log;
};

TEST_F(ImportRunTest, OnlyTheImportWindowTakesInputWhileItRuns)
{
    // From the Chapters page the probe clicks the Cover segment, so a click that got through would
    // show as a changed page.
    clickPage(LYRAudioBookController::ChaptersPage);
    fake.insert(QStringLiteral("A"), {{75, {}}});
    RunProbe probe(controller, window, ui, log);
    runImportCommand({{"selection pane", selectionShowsDiscs(1), [&] {
                           // The user brings the project window forward and tries it.
                           window->activateWindow();
                           // The probe has to run inside this step, while the import is open; the
                           // Cancel after it ends the import so that the command can return.
                           probe.probe();
                           click(cdUi->selectCD_Cancel_Button);
                       }}});

    // A probe that never ran would leave its flags false and its list empty, and most of the
    // checks below would pass without anything having been tried.
    ASSERT_TRUE(probe.result().probed);
    EXPECT_EQ(probe.result().pageAfterClick, LYRAudioBookController::ChaptersPage) << "the page switch took a click";
    EXPECT_FALSE(probe.result().buildStarted);
    EXPECT_FALSE(probe.result().panelOpened) << "Add Files opened its panel";
    EXPECT_EQ(probe.result().enabledMenuItems, QList<qint64>());
    EXPECT_FALSE(cd->isRunning());
    EXPECT_EQ(chapterNames().size(), 4);
}

struct CloseCase {
    const char* name;
    int answer; // of the question whether to stop importing: 0 Keep Importing, 1 Close Project
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ImportRunClose : public ImportRunTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ImportRunClose, ClosingTheWindowAsksAndStopsTheImportBeforeTheProjectCloses)
{
    const bool closes = GetParam().answer == 1;
    fake.insert(QStringLiteral("A"), {{75, {}}});
    int asked = 0;
    // Answers in place of the question to the user and counts how often it is asked.
    LYRDocumentServices::shared().confirmCloseImporting = [&] {
        ++asked;
        return GetParam().answer;
    };
    // A QPointer turns null when its object is deleted, so it can show that the controller is gone
    // without touching it.
    const QPointer<LYRAudioBookController> watched(controller);
    QList<Step> steps{{"selection pane", selectionShowsDiscs(1), [&] { window->close(); }}};
    // When the import is kept, a second step must find its pane still open and then cancel it, or
    // the run would not end.
    if (!closes)
        steps.append({"still importing", selectionShowsDiscs(1), [&] { click(cdUi->selectCD_Cancel_Button); }});
    runImportCommand(steps);

    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(cd->isRunning());
    if (!closes) {
        // Gives a close that was only queued the chance to happen before the project is checked to
        // be open.
        QCoreApplication::processEvents();
        EXPECT_FALSE(project->isClosed());
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return project->isClosed(); }, 20000));
    // Objects given to deleteLater wait for a deferred delete event, which is delivered here at
    // once so that the check below does not depend on the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    // These fixture pointers led to the closed project's window and controller, so they are
    // cleared before any later code can use them.
    controller = nullptr;
    window = nullptr;
    ui = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Answers, ImportRunClose,
                         ::testing::Values(CloseCase{"KeepImporting", 0}, CloseCase{"CloseProject", 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ImportRunTest, AWholeDiscDroppedOnTheOutlineOpensTheImport)
{
    clickPage(LYRAudioBookController::ChaptersPage);
    fake.insert(QStringLiteral("A"), {{75, {}}, {50, {}}});
    // The fake drive's tray opens and closes first.
    drives.poll();
    drives.poll();
    ASSERT_EQ(drives.volumes().size(), 1);
    bool importShown = false;
    // Started before the drop, so that the script is already waiting when the import window opens.
    script.start({{"import window", selectionShowsDiscs(1), [&] {
                       importShown = true;
                       click(cdUi->selectCD_Cancel_Button);
                   }}},
                 cd);
    QWidget* viewport = ui->window_AudioBook_Outline->viewport();
    ASSERT_TRUE(dropFiles(viewport, viewport->rect().center(), {drives.volumes().first().path}));

    EXPECT_TRUE(waitUntil([&] { return importShown && !cd->isRunning(); }, 10000));
    script.stop();
    // The progress sheet belongs to adding files; a disc must not be taken for a folder of files
    // to add.
    EXPECT_FALSE(window->findChild<LYRAddFilesProgressSheet*>());
    EXPECT_EQ(chapterNames().size(), 4);
}

} // namespace
