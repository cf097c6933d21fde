// The launch window and the close confirmations, driven through their buttons with the shell's services
// installed, so that the document controller reaches them the way the application does.
#include "MenuBarFixtures.h"

#include "platform/apps/Workspace.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBuildPage.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVODocumentController.h"
#include "support/LogCapture.h"
#include "support/ModalRun.h"
#include "support/ScopedBundleValue.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class LaunchWindowTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        // The function reads the member each time it is asked, so a test can start or end the
        // pretended import at any point by setting m_importing.
        LYRDocumentServices::shared().importCDIsRunning = [this] { return m_importing; };
    }

    // A control of the form by name, from whichever of its windows holds it.
    template <typename T = QPushButton>
    T* find(const char* name)
    {
        // The windows are searched in this order and the first match is returned. A name found in
        // none of them fails the test and gives null.
        for (TAVOWindow* window : {m_controller->launchWindow(), m_controller->confirmCloseWindow(),
                                   m_controller->confirmCloseImportingWindow()})
            if (T* found = window->findChild<T*>(QLatin1String(name)))
                return found;
        ADD_FAILURE() << "no control " << name;
        return nullptr;
    }
    static void click(QPushButton* button)
    {
        // A simulated click on a hidden or disabled button would simply have no effect, so this is
        // checked first and names the button. A failed assertion leaves only this function; the
        // calling test goes on, though marked as failed.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QString makePackage(const QString& name)
    {
        const QString package = path(name + QStringLiteral(".lyrproj"));
        writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.mov")})});
        // The chapter refers to a.mov, so the file itself is put into the package as well.
        addTone(package, QStringLiteral("a.mov"));
        return package;
    }

    // Opens a project and marks its build as running.
    TAVOWindow* openBuildingProject(const QString& name)
    {
        auto document = documents().openDocumentWithContentsOfURL(makePackage(name), true);
        if (!document)
            return nullptr;
        // Only the state is set and no build is started, so it stays "running" for as long as a
        // test needs it. If the project can't be opened the answer is null, which callers check.
        LYRAudioBookController::of(document)->buildPage().setBuildStateForTesting(true);
        return LYRAudioBookController::of(document)->window();
    }

    bool m_importing = false;
};

TEST_F(LaunchWindowTest, NewProjectOpensTheSavedProjectAndItsCloseBringsTheLaunchWindowBack)
{
    m_controller->launchWindow_Open();
    ASSERT_TRUE(launch()->isVisible());
    // The answer is laid down before the click, since the save panel may ask for it while the
    // click is still being handled. It has no extension; the project is expected to be saved with
    // .lyrproj added.
    m_savePanelAnswers = {path(QStringLiteral("Fresh"))};
    click(find("launchWindow_NewProject_Button"));
    ASSERT_TRUE(waitFor([&] { return documents().currentDocument() != nullptr; }));
    auto document = documents().currentDocument();
    EXPECT_EQ(document->fileURL(), path(QStringLiteral("Fresh.lyrproj")));
    EXPECT_TRUE(LYRAudioBookController::of(document)->window()->isVisible());
    EXPECT_FALSE(launch()->isVisible());

    ASSERT_TRUE(document->performClose());
    // With no project left the launch window returns, but perhaps only on a later turn of the
    // event loop, hence the wait.
    EXPECT_TRUE(waitFor([&] { return launch()->isVisible(); }));
    EXPECT_FALSE(documents().currentDocument());
}

TEST_F(LaunchWindowTest, CancelledPanelsBringTheLaunchWindowBack)
{
    for (QPushButton* button : {find("launchWindow_NewProject_Button"), find("launchWindow_OpenProject_Button")}) {
        SCOPED_TRACE(button->objectName().toStdString());
        m_controller->launchWindow_Open();
        NotificationLog log({TAVODocumentNewCanceledNotification, TAVODocumentOpenCanceledNotification});
        // The launch window is hidden only while the panel is up and is back by the time the click
        // has been dealt with. So its state has to be noted from inside the panel's replacement.
        bool hiddenForThePanel = false;
        m_openPanelAnswers.clear();
        // Both panels are replaced in each round, because the loop presses the New button first
        // and the Open button second.
        LYRDocumentServices::shared().runOpenPanel = [&](const QString&) {
            hiddenForThePanel = !launch()->isVisible();
            return QString();
        };
        LYRDocumentServices::shared().runSavePanel = [&](const LYRSavePanelOptions&) {
            hiddenForThePanel = !launch()->isVisible();
            return QString();
        };
        click(button);
        ASSERT_TRUE(waitFor([&] { return !log.entries.isEmpty(); }));
        EXPECT_TRUE(hiddenForThePanel);
        EXPECT_TRUE(launch()->isVisible());
        EXPECT_FALSE(documents().currentDocument());
    }
}

TEST_F(LaunchWindowTest, OpenProjectOpensTheChosenPackage)
{
    m_controller->launchWindow_Open();
    m_openPanelAnswers = {makePackage(QStringLiteral("Chosen"))};
    click(find("launchWindow_OpenProject_Button"));
    ASSERT_TRUE(waitFor([&] { return documents().currentDocument() != nullptr; }));
    EXPECT_EQ(documents().currentDocument()->fileURL(), path(QStringLiteral("Chosen.lyrproj")));
    EXPECT_FALSE(launch()->isVisible());
}

TEST_F(LaunchWindowTest, OpenRecentListsProjectsThatStillExistAndOpensTheChosenOne)
{
    const QString gone = makePackage(QStringLiteral("Gone"));
    const QString older = makePackage(QStringLiteral("Older"));
    const QString newer = makePackage(QStringLiteral("Newer"));
    // Opening and closing each project puts it on the recent list, oldest first. The events are
    // run after each close so that it is finished before the next project opens.
    for (const QString& package : {gone, older, newer}) {
        ASSERT_TRUE(documents().openDocumentWithContentsOfURL(package, true));
        ASSERT_TRUE(documents().currentDocument()->performClose());
        drainEvents();
    }
    // Only the package is deleted and its entry stays on the recent list, so leaving it out is up
    // to the menu. The launch window is opened after this, and the newest project then comes
    // first.
    QDir(gone).removeRecursively();
    m_controller->launchWindow_Open();
    QPushButton* button = find("launchWindow_OpenRecent_Button");
    ASSERT_TRUE(button->isEnabled());
    QStringList titles;
    for (QAction* item : button->menu()->actions())
        titles.append(item->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));

    // Down twice and Return in the menu the button pops up.
    QTimer::singleShot(0, button, [button] {
        // The keys are queued before the click, because the popped-up menu runs an event loop of
        // its own and the click doesn't return until it closes. The first Down reaches "Newer",
        // the second "Older", which Return opens.
        QTest::keyClick(button->menu(), Qt::Key_Down);
        QTest::keyClick(button->menu(), Qt::Key_Down);
        QTest::keyClick(button->menu(), Qt::Key_Return);
    });
    click(button);
    ASSERT_TRUE(waitFor([&] { return documents().currentDocument() != nullptr; }));
    EXPECT_EQ(documents().currentDocument()->fileURL(), older);
    EXPECT_FALSE(launch()->isVisible());
}

TEST_F(LaunchWindowTest, AProjectFromOutsideHidesTheLaunchWindow)
{
    m_controller->launchWindow_Open();
    EXPECT_TRUE(m_controller->applicationOpenFile(makePackage(QStringLiteral("Outside"))));
    EXPECT_FALSE(launch()->isVisible());
    // This path differs from the open project's only in the case of its letters, and it is refused
    // instead of being opened a second time.
    EXPECT_FALSE(m_controller->applicationOpenFile(path(QStringLiteral("OUTSIDE.lyrproj")))) << "already open";
}

TEST_F(LaunchWindowTest, URLsFromTheDesktopOpenTheirLocalFilesAndLeaveOthersOut)
{
    const QString package = makePackage(QStringLiteral("Outside"));
    m_controller->launchWindow_Open();
    m_controller->application2OpenURLs({QUrl(QStringLiteral("https://example.org/Remote.lyrproj"))});
    EXPECT_FALSE(documents().currentDocument());
    EXPECT_TRUE(launch()->isVisible()) << "nothing to open";

    // The capture starts after the first call, so it holds only what the mixed list causes. There
    // the web address is passed over and the local file after it still opens.
    LogCapture log;
    m_controller->application2OpenURLs({QUrl(QStringLiteral("https://example.org/Remote.lyrproj")), QUrl::fromLocalFile(package)});
    ASSERT_TRUE(documents().currentDocument());
    EXPECT_EQ(documents().currentDocument()->fileURL(), package);
    EXPECT_FALSE(launch()->isVisible());
    // The first path tried is the local file's: the web address never became one.
    EXPECT_TRUE(log.contains(QStringLiteral("Opening %1 from outside").arg(package))) << log.messages().join(u'\n').toStdString();
}

TEST_F(LaunchWindowTest, AYesToTheCloseCheckClosesTheProjectAndANoKeepsIt)
{
    // The test holds its own reference, so the project can still be asked whether it is closed
    // after the document controller has let go of it.
    std::shared_ptr<LYRAudioBookProject> document = openProject(QStringLiteral("One"));
    ASSERT_TRUE(document);
    m_controller->documentShouldClose(document.get(), false);
    // Running the events gives a close that was only scheduled the chance to show itself before
    // the checks.
    drainEvents();
    EXPECT_FALSE(document->isClosed());
    EXPECT_EQ(documents().currentDocument(), document);

    m_controller->documentShouldClose(document.get(), true);
    EXPECT_TRUE(document->isClosed());
    EXPECT_TRUE(waitFor([&] { return !documents().currentDocument() && launch()->isVisible(); }));
}

TEST_F(LaunchWindowTest, GetHelpOpensTheHelpAndKeepsTheLaunchWindow)
{
    {
        // The address is a packager's setting: without it there is no help to get.
        const ScopedBundleValue unset(QStringLiteral("QKHelpURL"), QVariant());
        // The button's state is settled when the window opens. That is why the window is opened
        // inside this block, while the setting is absent, and once more below, after it has been
        // set.
        m_controller->launchWindow_Open();
        EXPECT_FALSE(find("launchWindow_GetHelp_Button")->isEnabled());
    }
    const ScopedBundleValue help(QStringLiteral("QKHelpURL"), QStringLiteral("help.example.org/lyrwell"));
    m_controller->launchWindow_Open();
    click(find("launchWindow_GetHelp_Button"));
    ASSERT_TRUE(waitFor([&] { return !m_opened.isEmpty(); }));
    // The setting was given without a scheme, and the address that is opened has https put in
    // front.
    EXPECT_EQ(m_opened.constFirst(), QUrl(QStringLiteral("https://help.example.org/lyrwell")));
    EXPECT_TRUE(launch()->isVisible());
}

TEST_F(LaunchWindowTest, QuitAndClosingTheLaunchWindowTerminate)
{
    for (const bool byTitleBar : {false, true}) {
        SCOPED_TRACE(byTitleBar ? "title bar" : "Quit button");
        m_controller->launchWindow_Open();
        // A new log is made in each round, before the window is closed, so the second way of
        // quitting can't pass on the notification of the first. The notification stands for the
        // end, as the test process itself goes on.
        NotificationLog log({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});
        if (byTitleBar)
            launch()->close();
        else
            click(find("launchWindow_Quit_Button"));
        ASSERT_TRUE(waitFor([&] { return !log.entries.isEmpty(); }));
        EXPECT_FALSE(launch()->isVisible());
    }
}

TEST_F(LaunchWindowTest, QuitWithAProjectOpenClosesItAndARefusedCloseKeepsRunning)
{
    auto document = documents().openDocumentWithContentsOfURL(makePackage(QStringLiteral("Edited")), true);
    ASSERT_TRUE(document);
    // Only an edited project makes quitting ask about saving, so the change is marked by hand.
    document->updateChangeCount(true);
    NotificationLog log({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});
    m_saveChangesAnswer = 2;  // Cancel
    m_controller->terminate();
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(documents().currentDocument(), document);

    m_saveChangesAnswer = 1;  // Don't Save
    m_controller->terminate();
    // The log spans both attempts, so a count of one also shows that the refused attempt announced
    // nothing.
    EXPECT_EQ(log.entries.size(), 1);
    EXPECT_FALSE(documents().currentDocument());
}

TEST_F(LaunchWindowTest, AppearanceHidesTheBottomBarImageInTheDark)
{
    // The palette belongs to the whole application, so the original is kept and put back below.
    // That return also shows that the image reappears.
    const QPalette light = QApplication::palette();
    m_controller->launchWindow_Open();
    QLabel* bar = find<QLabel>("launchWindow_BottomBar_Image_View");
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    // Widgets learn of the new palette through events, which have to run before the image can have
    // changed. isHidden() is asked because it tells whether the image itself was hidden, whatever
    // its window does.
    drainEvents();
    EXPECT_TRUE(bar->isHidden());
    QApplication::setPalette(light);
    drainEvents();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(find("launchWindow_Quit_Button")->isVisible()) << "the buttons stay in both appearances";
}

// --- Closing while a build runs ------------------------------------------------------------------------------

TEST_F(LaunchWindowTest, CancelOnTheConfirmCloseSheetLetsTheBuildGoOn)
{
    TAVOWindow* window = openBuildingProject(QStringLiteral("Building"));
    ASSERT_TRUE(window);
    auto document = documents().currentDocument();
    // False means "not yet": the project stays open and the question hangs on its window as a
    // sheet. Only the button pressed there decides.
    EXPECT_FALSE(document->performClose());
    TAVOWindow* sheet = m_controller->confirmCloseWindow();
    ASSERT_EQ(window->attachedSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());

    click(find("confirmClose_Cancel_Button"));
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(sheet->isVisible());
    // Cancelling must touch neither side: the build still counts as running and the project is
    // still the current one.
    EXPECT_TRUE(LYRAudioBookController::of(document)->isProcessing());
    EXPECT_EQ(documents().currentDocument(), document);
}

TEST_F(LaunchWindowTest, OKOnTheConfirmCloseSheetStopsTheBuildAndCloses)
{
    TAVOWindow* window = openBuildingProject(QStringLiteral("Building"));
    ASSERT_TRUE(window);
    EXPECT_FALSE(documents().currentDocument()->performClose());
    ASSERT_TRUE(window->attachedSheet());
    EXPECT_FALSE(m_controller->confirmCloseWindow()->sheetParent() == nullptr);

    click(find("confirmClose_OK_Button"));
    // The project is gone as soon as the click returns, while the launch window may need further
    // events. The project's window pointer is not used after the click, since closing may have
    // destroyed it.
    EXPECT_FALSE(documents().currentDocument());
    EXPECT_TRUE(waitFor([&] { return launch()->isVisible(); }));
    EXPECT_FALSE(m_controller->confirmCloseWindow()->isVisible());
}

TEST_F(LaunchWindowTest, ConfirmingTheCloseKeepsAWaitingNewProject)
{
    ASSERT_TRUE(openBuildingProject(QStringLiteral("Building")));
    // Asking for a new project first has to close the building one, so the question appears and
    // the new project waits behind it.
    documents().newDocument();
    ASSERT_TRUE(m_controller->confirmCloseWindow()->isVisible());
    m_savePanelAnswers = {path(QStringLiteral("Next"))};
    click(find("confirmClose_OK_Button"));
    // Waiting for just any current document would not do, as the old one is current until it
    // closes. Between the two there may be none, which the first half of the condition covers.
    ASSERT_TRUE(waitFor([&] {
        auto current = documents().currentDocument();
        return current && current->fileURL() == path(QStringLiteral("Next.lyrproj"));
    }));
    // Unlike a plain close, this one is followed by another project, so the launch window must
    // stay away.
    EXPECT_FALSE(launch()->isVisible());
}

// --- Closing while a CD imports --------------------------------------------------------------------------------

TEST_F(LaunchWindowTest, TheImportQuestionKeepsImportingOrClosesAndOpens)
{
    ASSERT_TRUE(documents().openDocumentWithContentsOfURL(makePackage(QStringLiteral("First")), true));
    const QString second = makePackage(QStringLiteral("Second"));
    // The import begins only after the first project is open and then lasts to the end of the
    // test. So each of the three attempts below meets the question, and only the answer differs.
    m_importing = true;

    // The question is modal and applicationOpenFile() doesn't return before it is answered, so
    // each answer is arranged ahead of the call. Keeping the import gives false and leaves the
    // first project open.
    whileModalRuns([&] { click(find("confirmCloseImporting_KeepImporting_Button")); });
    EXPECT_FALSE(m_controller->applicationOpenFile(second));
    EXPECT_FALSE(m_controller->confirmCloseImportingWindow()->isVisible());
    EXPECT_EQ(documents().currentDocument()->fileURL(), path(QStringLiteral("First.lyrproj")));

    whileModalRuns([&] { m_controller->confirmCloseImportingWindow()->close(); });
    EXPECT_FALSE(m_controller->applicationOpenFile(second)) << "closing the question keeps importing";

    // Only this answer lets the second project in: the first is closed although the import still
    // counts as running, and the call answers true.
    whileModalRuns([&] { click(find("confirmCloseImporting_CloseProject_Button")); });
    EXPECT_TRUE(m_controller->applicationOpenFile(second));
    EXPECT_EQ(documents().currentDocument()->fileURL(), second);
}

} // namespace
