// The one-project rule: New and Open with a project open, packages opened from outside, the deferred
// actions, the launch window and the move of a project.
#include "DocumentFixtures.h"

#include "platform/core/InstanceChannel.h"
#include "projectwindow/LYRAudioBookController.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Runs the document controller with its panels and launch window replaced by scripted ones, so
// that each test sets the user's answers beforehand and then reads what was shown.
class DocumentControllerTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_controller = std::make_unique<TAVODocumentController>();
        m_controller->registerObservers();
        LYRDocumentServices& services = LYRDocumentServices::shared();
        // Counts requests as well as showing the widget, because a test may also show the launch
        // window itself.
        services.launchWindowOpen = [this] { m_launchWindow.show(); ++m_launchOpened; };
        services.launchWindowClose = [this] { m_launchWindow.hide(); };
        services.launchWindow = [this] { return &m_launchWindow; };
        // Answers are used up in order. When none is left the empty string stands for a cancelled
        // panel.
        services.runOpenPanel = [this](const QString&) { return m_openPanelAnswers.isEmpty() ? QString() : m_openPanelAnswers.takeFirst(); };
    }
    void TearDown() override
    {
        // Projects are closed and pending events delivered while the controller still exists,
        // since a close finishes later and may start a stored action on it. The base class is torn
        // down last.
        m_controller->closeAllDocuments();
        drainEvents();
        m_controller.reset();
        DocumentTest::TearDown();
    }

    // Builds a readable project of one chapter whose audio file is really on disk. The name may
    // include a folder, as in "Latin/book".
    QString makePackage(const QString& name, const QString& title)
    {
        const QString package = path(name + QStringLiteral(".lyrproj"));
        writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.mov")})}, {{QStringLiteral("title"), title}});
        // The title is set in the property list itself by reading it back and writing it again, so
        // the rest of what writePackage() wrote is kept.
        QVariantMap dictionary = platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap();
        dictionary.insert(QStringLiteral("title"), title);
        platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), dictionary);
        addTone(package, QStringLiteral("a.mov"));
        return package;
    }

    // Empty when no project is open, so comparing it with a title also checks that there is one.
    QString currentTitle() const
    {
        auto document = m_controller->currentDocument();
        return document ? document->audioBook()->title() : QString();
    }

    // Waits until the close has been announced and its deferred action carried out.
    bool waitForDidClose(NotificationLog& log)
    {
        // The log has to be created before the call that closes the project, or the announcement
        // could be missed.
        return waitFor([&] { return log.entries.contains(TAVODocumentDidCloseNotification); });
    }

    // Held by pointer so that TearDown can destroy it at a set moment and a test can swap in a new
    // one.
    std::unique_ptr<TAVODocumentController> m_controller;
    QWidget m_launchWindow;
    int m_launchOpened = 0;
    QStringList m_openPanelAnswers;
};

TEST_F(DocumentControllerTest, NewWithNoProjectOpenCreatesAndShowsTheSavedProject)
{
    m_launchWindow.show();
    // The answer has no extension; the project's title is taken from this name.
    m_savePanelAnswers = {path(QStringLiteral("Fresh"))};
    m_controller->newDocument();
    ASSERT_TRUE(m_controller->currentDocument());
    EXPECT_EQ(currentTitle(), QStringLiteral("Fresh"));
    EXPECT_FALSE(m_launchWindow.isVisible());
    EXPECT_TRUE(LYRAudioBookController::of(m_controller->currentDocument())->window()->isVisible());
    // The menu item is off while a project is open, although openDocument() still works then, as
    // the test of Open with a project open shows.
    EXPECT_FALSE(m_controller->validateOpenMenuItem());
}

TEST_F(DocumentControllerTest, NewWithAProjectOpenClosesItFirstAndACancelledPanelBringsTheLaunchWindowBack)
{
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    NotificationLog log({TAVODocumentDidCloseNotification});
    m_controller->newDocument();
    EXPECT_FALSE(m_controller->currentDocument());
    // The project is already gone, but the New is only stored, under number 3, and waits until the
    // close has been announced.
    EXPECT_EQ(LYRAudioBookProject::deferredActionInfo()->value(TAVODocumentDeferredActionName).toInt(), 3);
    ASSERT_TRUE(waitForDidClose(log));
    // The New ran after the close; its save panel was cancelled.
    EXPECT_EQ(m_savePanels.size(), 1);
    EXPECT_FALSE(m_controller->currentDocument());
    EXPECT_FALSE(LYRAudioBookProject::deferredActionInfo());
    EXPECT_TRUE(m_launchWindow.isVisible());
}

TEST_F(DocumentControllerTest, OpenWithAProjectOpenShowsThePanelAfterTheClose)
{
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    // Taken by the panel that appears after the close. If the panel did not run, no project would
    // be open at the end.
    m_openPanelAnswers = {makePackage(QStringLiteral("Two"), QStringLiteral("Two"))};
    NotificationLog log({TAVODocumentDidCloseNotification});
    m_controller->openDocument();
    ASSERT_TRUE(waitForDidClose(log));
    EXPECT_EQ(currentTitle(), QStringLiteral("Two"));
    EXPECT_EQ(m_controller->documents().size(), 1);
}

TEST_F(DocumentControllerTest, AStoredActionOfACancelledCloseIsClearedByTheNextCloseRequest)
{
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    // Unsaved changes make the close ask first; without them it would go through and there would
    // be nothing to cancel.
    m_controller->currentDocument()->updateChangeCount(true);
    // This answer cancels the close: the project stays open below.
    m_saveChangesAnswer = 2;
    m_controller->newDocument();
    EXPECT_EQ(currentTitle(), QStringLiteral("One"));
    // The stored New outlives the cancelled close. Only the next request to close clears it.
    EXPECT_TRUE(LYRAudioBookProject::deferredActionInfo());
    m_saveChangesAnswer = 1;
    NotificationLog log({TAVODocumentDidCloseNotification});
    // Closing by the window is a request of its own with no action to follow, so it ends at the
    // launch window and not at the save panel of the earlier New.
    LYRAudioBookController::of(m_controller->currentDocument())->window()->close();
    ASSERT_TRUE(waitForDidClose(log));
    EXPECT_TRUE(m_savePanels.isEmpty()) << "the New stored before was forgotten";
    EXPECT_TRUE(m_launchWindow.isVisible());
}

TEST_F(DocumentControllerTest, CancelledOpenPanelShowsTheLaunchWindow)
{
    m_controller->openDocument();
    EXPECT_EQ(m_launchOpened, 1);
    EXPECT_FALSE(m_controller->currentDocument());
}

TEST_F(DocumentControllerTest, OpeningTheOpenProjectFromOutsideDoesNothing)
{
    const QString package = makePackage(QStringLiteral("One"), QStringLiteral("One"));
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(package, true));
    auto open = m_controller->currentDocument();
    // Upper-casing changes the whole path, and the replacement puts the temporary folder back as
    // it was: /tmp/x/One.lyrproj becomes /tmp/x/ONE.LYRPROJ. Only the package's own name differs
    // in case, and it must still count as the open project.
    EXPECT_FALSE(m_controller->applicationOpenFile(package.toUpper().replace(path(QString()).toUpper(), path(QString()))));
    EXPECT_EQ(m_controller->currentDocument(), open);
    EXPECT_FALSE(open->isClosed());
}

TEST_F(DocumentControllerTest, OpeningFromOutsideHidesTheLaunchWindowOrReplacesTheOpenProject)
{
    m_launchWindow.show();
    ASSERT_TRUE(m_controller->applicationOpenFile(makePackage(QStringLiteral("One"), QStringLiteral("One"))));
    EXPECT_FALSE(m_launchWindow.isVisible());
    NotificationLog log({TAVODocumentDidCloseNotification});
    ASSERT_TRUE(m_controller->applicationOpenFile(makePackage(QStringLiteral("Two"), QStringLiteral("Two"))));
    // The new project is current before the old one's close is announced. The title is checked
    // again afterwards, because the late close must neither take the new project with it nor bring
    // the launch window back.
    EXPECT_EQ(currentTitle(), QStringLiteral("Two"));
    ASSERT_TRUE(waitForDidClose(log));
    EXPECT_EQ(currentTitle(), QStringLiteral("Two"));
    EXPECT_EQ(m_controller->documents().size(), 1);
    EXPECT_FALSE(m_launchWindow.isVisible());
}

TEST_F(DocumentControllerTest, OpeningFromOutsideIsRefusedWhileThePreferencesSheetIsUp)
{
    QDialog preferences;
    // Qt reports a widget as the active modal one only when it is modal and shown, which the
    // assertion below makes sure of before the open is tried.
    preferences.setWindowModality(Qt::ApplicationModal);
    preferences.show();
    LYRDocumentServices::shared().preferencesSheet = [&] { return static_cast<QWidget*>(&preferences); };
    ASSERT_EQ(QApplication::activeModalWidget(), &preferences);
    EXPECT_FALSE(m_controller->applicationOpenFile(makePackage(QStringLiteral("One"), QStringLiteral("One"))));
    EXPECT_FALSE(m_controller->currentDocument());
}

TEST_F(DocumentControllerTest, SeveralFilesWithAProjectOpenAreTriedInTurnAfterTheClose)
{
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    NotificationLog log({TAVODocumentDidCloseNotification});
    // An empty folder with a project's extension: it exists but holds no Audiobook.plist, so
    // reading it fails.
    const QString broken = path(QStringLiteral("Broken.lyrproj"));
    QDir().mkpath(broken);
    m_controller->applicationOpenFiles({broken, makePackage(QStringLiteral("Two"), QStringLiteral("Two")),
                                        makePackage(QStringLiteral("Three"), QStringLiteral("Three"))});
    // Opening several files is stored under its own number, 4, and the list is worked through
    // after the close.
    EXPECT_EQ(LYRAudioBookProject::deferredActionInfo()->value(TAVODocumentDeferredActionName).toInt(), 4);
    ASSERT_TRUE(waitForDidClose(log));
    // The broken one fails, the second opens, and the third is not tried, since one project is
    // open by then. The failure is still reported.
    EXPECT_EQ(currentTitle(), QStringLiteral("Two"));
    EXPECT_EQ(m_controller->documents().size(), 1);
    EXPECT_TRUE(m_shownErrors.contains(QStringLiteral("unableToOpenProjectFile")));
}

// A folder named in Latin-1 decodes to the text of another, "Ordner Caf\uFFFD", that holds a project of
// its own. Handed in by its bytes, with nothing open, the project is refused for its name, told by its
// bytes, and the look-alike is not opened; the launch window comes back. Handed in with others, and with
// a project open, the others are opened as ever.
TEST_F(DocumentControllerTest, APathThatIsNotTextIsRefusedAndItsLookAlikeNotOpened)
{
    const QString lookAlike = makePackage(QStringLiteral("Ordner Caf\uFFFD/book"), QStringLiteral("Look-alike"));
    makePackage(QStringLiteral("Latin/book"), QStringLiteral("Latin"));
    // The byte E9 is é in Latin-1 but is not valid UTF-8 where it stands, so decoding puts U+FFFD
    // in its place and gives exactly the look-alike's name.
    const QByteArray folder = QFile::encodeName(m_dir.path()) + "/Ordner Caf\xE9";
    // Renamed through the C library with raw bytes, because a QString cannot carry this name
    // unchanged.
    ASSERT_EQ(::rename(QFile::encodeName(path(QStringLiteral("Latin"))).constData(), folder.constData()), 0);
    // Under a text name again at the end, for the temporary folder's own clean-up.
    const std::unique_ptr<const char, std::function<void(const char*)>> back(
        folder.constData(), [this](const char* made) { ::rename(made, QFile::encodeName(path(QStringLiteral("Latin"))).constData()); });
    const QByteArray latin = folder + "/book.lyrproj";

    // The path goes in as bytes. Decoded to text on the way, it would point at the look-alike,
    // which exists and can be opened.
    m_controller->applicationOpenPaths({latin});
    EXPECT_FALSE(m_controller->currentDocument()) << "opened: " << currentTitle().toStdString();
    EXPECT_TRUE(m_shownErrors.contains(QStringLiteral("projectPathIsNotText"))) << m_shownErrors.join(u',').toStdString();
    EXPECT_FALSE(m_shownErrors.contains(QStringLiteral("unableToOpenProjectFile")));
    // The details write the bad byte as \xE9, so the user can tell this folder from the one whose
    // name looks the same.
    EXPECT_EQ(m_shownDetails, QStringList{QStringLiteral("File:  ") + m_dir.path() + QStringLiteral("/Ordner Caf\\xE9/book.lyrproj")});
    EXPECT_TRUE(m_shownMessages.value(0).contains(QStringLiteral("the encoding in which Lyrwell reads names")))
        << m_shownMessages.value(0).toStdString();
    EXPECT_EQ(m_launchOpened, 1);

    // Cleared so that the check at the end can only be met by an error from the second hand-over.
    m_shownErrors.clear();
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    NotificationLog log({TAVODocumentDidCloseNotification});
    m_controller->applicationOpenPaths({latin, QFile::encodeName(makePackage(QStringLiteral("Two"), QStringLiteral("Two")))});
    ASSERT_TRUE(waitForDidClose(log));
    // The refused path comes first in the list and does not stop the one after it.
    EXPECT_EQ(currentTitle(), QStringLiteral("Two"));
    EXPECT_TRUE(m_shownErrors.contains(QStringLiteral("projectPathIsNotText")));
    EXPECT_FALSE(m_controller->recentDocumentURLs().contains(lookAlike)) << "the look-alike was opened";
}

TEST_F(DocumentControllerTest, KeepImportingLeavesEverythingAsItWas)
{
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    LYRDocumentServices::shared().importCDIsRunning = [] { return true; };
    // Answering 0 keeps the import going, so the close never starts.
    LYRDocumentServices::shared().confirmCloseImporting = [] { return 0; };
    EXPECT_FALSE(m_controller->applicationOpenFile(makePackage(QStringLiteral("Two"), QStringLiteral("Two"))));
    m_controller->applicationOpenFiles({makePackage(QStringLiteral("Three"), QStringLiteral("Three"))});
    // An open that had been stored for later would run here and change the title checked next.
    drainEvents();
    EXPECT_EQ(currentTitle(), QStringLiteral("One"));
}

TEST_F(DocumentControllerTest, ConfirmingTheCloseDuringABuildStopsItAndStillRunsTheWaitingOpen)
{
    ASSERT_TRUE(m_controller->openDocumentWithContentsOfURL(makePackage(QStringLiteral("One"), QStringLiteral("One")), true));
    LYRAudioBookController* window = LYRAudioBookController::of(m_controller->currentDocument());
    // With a build running, a request to close asks through a sheet instead of closing.
    window->setBuildStateForTesting(true);
    int sheets = 0;
    // Only counts the sheet and gives no answer, which leaves the close and the Open behind it
    // waiting until the OK button's method is called below.
    LYRDocumentServices::shared().confirmCloseOpen = [&](LYRAudioBookProject*) { ++sheets; };
    m_openPanelAnswers = {makePackage(QStringLiteral("Two"), QStringLiteral("Two"))};
    m_controller->openDocument();
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(currentTitle(), QStringLiteral("One"));
    NotificationLog log({TAVODocumentDidCloseNotification});
    // Stands for the user's OK. The build is stopped, the project closes, and only then does the
    // stored Open show its panel and take the answer set above.
    m_controller->confirmClose_OK_Button();
    ASSERT_TRUE(waitForDidClose(log));
    EXPECT_EQ(currentTitle(), QStringLiteral("Two"));
}

TEST_F(DocumentControllerTest, AProjectMadeInTheAppSurvivesQuitAndReopen)
{
    m_savePanelAnswers = {path(QStringLiteral("Kept"))};
    m_controller->newDocument();
    auto document = m_controller->currentDocument();
    ASSERT_TRUE(document);
    addTone(document->fileURL(), QStringLiteral("voice.mov"));
    document->audioBook()->addChapter(LYRAudioBookChapter::initWithFilePaths({QStringLiteral("voice.mov")}, document->fileURL()));
    document->audioBook()->setAuthor(QStringLiteral("Writer"));
    document->updateChangeCount(true);
    // This answer saves on closing: the chapter and the author exist only in memory until then.
    m_saveChangesAnswer = 0;
    ASSERT_TRUE(m_controller->closeAllDocuments());
    drainEvents();
    // A fresh controller plays the part of the next launch: it has no project open, so everything
    // checked below comes from the disk.
    m_controller = std::make_unique<TAVODocumentController>();

    auto reopened = m_controller->openDocumentWithContentsOfURL(path(QStringLiteral("Kept.lyrproj")), true);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->audioBook()->title(), QStringLiteral("Kept"));
    EXPECT_EQ(reopened->audioBook()->author(), QStringLiteral("Writer"));
    ASSERT_EQ(reopened->audioBook()->allFiles().size(), 1);
    // The project naming the file is not enough; the audio must also have survived the close
    // inside the package.
    EXPECT_TRUE(QFileInfo(reopened->audioBook()->allFiles()[0]->absoluteFilePath()).isFile());
}

// --- Restored projects, a deferred save, a close answer through a context ---------------------------------

struct Reopened {
    std::shared_ptr<LYRAudioBookProject> document;
    bool alreadyOpen = false;
    platform::Error error;
    // Lets a test check that the handler ran exactly once, not just that it ran.
    int calls = 0;
};

// The handler writes into the caller's struct by reference, so that struct must outlive it. The
// old count is read before the whole struct is replaced, so a first call turns 0 into 1.
TAVODocumentController::ReopenCompletionHandler recordInto(Reopened& reopened)
{
    return [&reopened](const std::shared_ptr<LYRAudioBookProject>& document, bool alreadyOpen, const platform::Error& error) {
        reopened = {document, alreadyOpen, error, reopened.calls + 1};
    };
}

TEST_F(DocumentControllerTest, ReopeningOpensAndShowsTheProjectOnceAndMarksTheReopening)
{
    const QString package = makePackage(QStringLiteral("One"), QStringLiteral("One"));
    EXPECT_FALSE(m_controller->reopening());
    Reopened first;
    // The handler has run by the time this returns, as the result is read without waiting for
    // events.
    m_controller->reopenDocumentForURL2(package, QString(), true, recordInto(first));
    // The mark stays set after the reopening has finished.
    EXPECT_TRUE(m_controller->reopening());
    ASSERT_EQ(first.calls, 1);
    ASSERT_TRUE(first.document);
    EXPECT_FALSE(first.alreadyOpen);
    EXPECT_TRUE(first.error.isNull());
    EXPECT_EQ(m_controller->currentDocument(), first.document);
    EXPECT_EQ(currentTitle(), QStringLiteral("One"));
    EXPECT_TRUE(LYRAudioBookController::of(first.document)->window()->isVisible());

    Reopened again;
    // The second path may be empty, as above, or equal to the first, as here. The project already
    // open is handed back and no second one is made.
    m_controller->reopenDocumentForURL2(package, package, true, recordInto(again));
    EXPECT_EQ(again.document, first.document);
    EXPECT_TRUE(again.alreadyOpen);
    EXPECT_EQ(m_controller->documents().size(), 1);
}

TEST_F(DocumentControllerTest, ReopeningFromAnotherPackageOpensNothingAndSaysWhy)
{
    const QString package = makePackage(QStringLiteral("One"), QStringLiteral("One"));
    const QString elsewhere = makePackage(QStringLiteral("Two"), QStringLiteral("Two"));
    Reopened reopened;
    // The two paths name different packages, and neither is opened although both can be read.
    m_controller->reopenDocumentForURL2(package, elsewhere, false, recordInto(reopened));
    ASSERT_EQ(reopened.calls, 1);
    EXPECT_FALSE(reopened.document);
    EXPECT_FALSE(reopened.error.isNull());
    // The message names the project that was to be reopened, not the one its contents would have
    // come from.
    EXPECT_TRUE(reopened.error.localizedDescription().contains(QStringLiteral("One.lyrproj")))
        << reopened.error.localizedDescription().toStdString();
    EXPECT_FALSE(m_controller->currentDocument());

    // A package that cannot be read answers the reading's error.
    Reopened missing;
    m_controller->reopenDocumentForURL2(path(QStringLiteral("Missing.lyrproj")), QString(), false, recordInto(missing));
    EXPECT_FALSE(missing.document);
    EXPECT_FALSE(missing.error.isNull());
}

TEST_F(DocumentControllerTest, ADeferredSaveKeepsASavedProjectInFrontAndDropsAnUnsavedOne)
{
    auto saved = std::make_shared<LYRAudioBookProject>();
    saved->makeWindowControllers();
    // One answer for two saves: the first project takes it, so the second finds its panel
    // cancelled.
    m_savePanelAnswers = {path(QStringLiteral("Saved"))};
    m_controller->deferredSaveDocument(saved);
    EXPECT_EQ(saved->fileURL(), path(QStringLiteral("Saved.lyrproj")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Saved.lyrproj/Audiobook.plist"))).isFile());
    EXPECT_FALSE(saved->isClosed());
    ASSERT_TRUE(saved->windowController());
    EXPECT_TRUE(saved->windowController()->window()->isVisible());

    auto dropped = std::make_shared<LYRAudioBookProject>();
    NotificationLog log({TAVODocumentDidCloseNotification});
    m_controller->deferredSaveDocument(dropped);
    // With no place to save to, the project is closed instead of being left open without a file.
    EXPECT_TRUE(dropped->fileURL().isEmpty());
    EXPECT_TRUE(dropped->isClosed());
    EXPECT_TRUE(waitForDidClose(log));
    // Each project asked once; the cancelled panel was not shown a second time.
    EXPECT_EQ(m_savePanels.size(), 2);

    saved->close();
}

TEST_F(DocumentControllerTest, ACloseAnswerReachesOnlyAContextThatAskedForIt)
{
    // This key marks a context that waits for an answer. The answer is written back into the same
    // map under "shouldClose".
    QVariantMap asking{{QStringLiteral("TAVODocumentControllerCalling"), true}};
    m_controller->documentShouldClose(nullptr, true, &asking);
    EXPECT_EQ(asking.value(QStringLiteral("shouldClose")), QVariant(true));
    m_controller->documentShouldClose(nullptr, false, &asking);
    EXPECT_EQ(asking.value(QStringLiteral("shouldClose")), QVariant(false));

    QVariantMap other{{QStringLiteral("caller"), 1}};
    m_controller->documentShouldClose(nullptr, true, &other);
    // A context without the key is left exactly as it was, with no answer added.
    EXPECT_EQ(other, (QVariantMap{{QStringLiteral("caller"), 1}}));
    m_controller->documentShouldClose(nullptr, true, nullptr);
}

// --- Moving a project -------------------------------------------------------------------------------------

TEST_F(DocumentControllerTest, MovingOntoATakenNameKeepsBothOrReplaces)
{
    const QString package = makePackage(QStringLiteral("Book"), QStringLiteral("Book"));
    const QString target = path(QStringLiteral("target"));
    // A package of the same name already waits at the target; old.txt tells it from the moved one
    // later.
    writeFile(target + QStringLiteral("/Book.lyrproj/old.txt"), "old");
    LYRDocumentServices& services = LYRDocumentServices::shared();
    QStringList refusedFolders;
    // Asks the panel's own filter about the folder the project is in, then picks the target
    // whatever the filter said.
    services.runMovePanel = [&](const QString&, const std::function<bool(const QString&)>& enabled) {
        if (!enabled(m_dir.path()))
            refusedFolders.append(m_dir.path());
        return target;
    };
    // Finds the button by its title, so the test does not depend on the order in which the buttons
    // are offered.
    services.runAlert = [](const QString&, const QString&, const QStringList& buttons) {
        return int(buttons.indexOf(QStringLiteral("Keep Both Files")));
    };
    // Keeping both gives the plain name to the project being moved. The package that was there
    // steps aside and becomes "Book 1.lyrproj", with its old.txt inside.
    const QString moved = m_controller->moveDocumentToAppleNativeFilesystem(package);
    EXPECT_EQ(moved, target + QStringLiteral("/Book.lyrproj"));
    EXPECT_EQ(refusedFolders, QStringList{m_dir.path()}) << "the project's own folder cannot be chosen";
    EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/Audiobook.plist")).isFile());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Book 1.lyrproj/old.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(package));

    // The first button replaces: the title read below is that of the second project, under the
    // same path as before.
    services.runAlert = [](const QString&, const QString&, const QStringList&) { return 0; };
    const QString again = makePackage(QStringLiteral("Book"), QStringLiteral("Again"));
    EXPECT_EQ(m_controller->moveDocumentToAppleNativeFilesystem(again), moved);
    EXPECT_EQ(platform::PropertyList::readFile(moved + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")),
              QStringLiteral("Again"));
    // Replacing touches only the package with the plain name; the one set aside by the first move
    // is still there.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Book 1.lyrproj/old.txt")).isFile());
}

// --- A second start hands its arguments over -------------------------------------------------------------

// Paths go by their bytes, a name that is not text as well as one that is.
TEST(InstanceChannelTest, ASecondStartHandsItsPathsToTheRunningInstance)
{
    // The channel's name is a path in a folder of this test's own, so it cannot meet a running
    // instance or another test.
    QTemporaryDir session;
    ASSERT_TRUE(session.isValid());
    const QString name = session.filePath(QStringLiteral("lyrwell-test"));
    platform::InstanceChannel running(name);
    // The short timeout keeps the test quick. Without a listener the hand-off has to report
    // failure, which is how a first start learns that it is alone.
    EXPECT_FALSE(running.handOff({QByteArrayLiteral("/nowhere")}, 200)) << "nobody listens yet";
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &platform::InstanceChannel::pathsReceived);
    const QList<QByteArray> paths{QByteArrayLiteral("/a/Book.lyrproj"), QStringLiteral("/b/Ünïcode “name”.lyrproj").toUtf8(),
                                  QByteArrayLiteral("/c/Ordner Caf\xE9/book.lyrproj")};
    // Written on the second thread. The value -1 would mean that the hand-off never finished.
    std::atomic<int> handedOff{-1};
    // The hand-off needs a thread of its own: the listening side receives only while
    // received.wait() turns this thread's event loop.
    std::thread second([&] {
        // Built inside the thread that uses it, since a QObject belongs to the thread that creates
        // it.
        platform::InstanceChannel starting(name);
        handedOff = starting.handOff(paths) ? 1 : 0;
    });
    EXPECT_TRUE(received.wait(3000));
    second.join();
    EXPECT_EQ(handedOff, 1);
    ASSERT_EQ(received.size(), 1);
    // Compared byte for byte: the third path is not valid UTF-8 and would come back changed if it
    // had passed through text.
    EXPECT_EQ(received.at(0).at(0).value<QList<QByteArray>>(), paths);
}

} // namespace
