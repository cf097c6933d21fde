// Another program writes the open project (a second instance, a synced or shared folder): the save asks
// before it goes over that version (Save Anyway, Revert, Cancel), and the clean-up at close never
// deletes what that program added. The same when the whole package folder was swapped for another.
#include "DocumentFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "support/QtPrinters.h"
#include "support/Screenshot.h"
#include "support/VisibleAlert.h"
#include "views/TAVOWindow.h"

#include <QLabel>
#include <QTextEdit>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Saves an open, edited project after another writer has changed its package, then compares the
// stored list, the model in memory and the files left on disk. openChanged must come first in a
// test, as it sets the package path that the other helpers read; otherWriterReplacesTheList then
// plays the other program. The fixture swaps the question service for a recorder that returns a
// prepared answer, one of these enum values, so no dialog shows. The later tests put the program's
// own question back and answer it with real key events.
enum Answer { SaveAnyway = 0, Revert = 1, Cancel = 2 };

// The program's own question, not a test's recorder.
std::function<int(LYRAudioBookProject*)> programsQuestion()
{
    // The whole set is kept by value, because the reset drops every replacement the test has made,
    // not just the one wanted here.
    const LYRDocumentServices kept = LYRDocumentServices::shared();
    LYRDocumentServices::reset();
    // auto makes a copy of the function, so it outlives the next line, which overwrites the shared
    // field with the test's recorder again.
    auto ask = LYRDocumentServices::shared().askAboutChangedProject;
    LYRDocumentServices::shared() = kept;
    return ask;
}

// The members are public because openInItsWindow, a free function, calls them on the fixture.
class OtherWriterTest : public DocumentTest {
public:
    // The base goes first so that the recorder is laid over whatever it sets up. The recorder
    // reads m_answer and m_duringQuestion when it is called, so a test may set them any time
    // before the save.
    void SetUp() override
    {
        DocumentTest::SetUp();
        LYRDocumentServices::shared().askAboutChangedProject = [this](LYRAudioBookProject* project) {
            m_asked.append(project->displayName());
            // Runs after the question is counted and before it is answered, so a save started in
            // here meets a question that is still open.
            if (m_duringQuestion)
                m_duringQuestion();
            return m_answer;
        };
    }

    // Book.lyrproj with one.mov (and the leftovers of earlier sessions that no list names), opened and
    // changed in memory.
    std::shared_ptr<LYRAudioBookProject> openChanged(const QStringList& leftovers = {})
    {
        m_package = path(QStringLiteral("Book.lyrproj"));
        writePackage(m_package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(m_package, QStringLiteral("one.mov"));
        for (const QString& leftover : leftovers)
            writeFile(m_package + QLatin1Char('/') + leftover, "left by an earlier session");
        // The leftovers are in place before the project reads the package. That is what sets them
        // apart from the files the other program adds later.
        if (!leftovers.isEmpty())
            leaveAsAnEndedCopy(m_package, leftovers);
        auto project = std::make_shared<LYRAudioBookProject>();
        EXPECT_TRUE(project->readFromURL(m_package));
        project->setFileURL(m_package);
        // "Mine" is the title the checks look for to tell this project's list from the other
        // program's "Theirs".
        project->audioBook()->setTitle(QStringLiteral("Mine"));
        project->updateChangeCount(true);
        return project;
    }

    // The other program puts its audio in the package and then its list, naming it, in place of ours.
    void otherWriterReplacesTheList()
    {
        // Audio first and the list second, so the list never names a file that is not there yet.
        addTone(m_package, QStringLiteral("theirs.mov"));
        // No list names this file, ours or theirs, so a clean-up that went by names alone would
        // delete it.
        writeFile(m_package + QStringLiteral("/Files/theirs loose.mov"), "added, not named yet");
        // Keeps the chapter with one.mov and adds a second one, so a reverted project can be told
        // by its two chapters.
        const QVariantMap theirs{{QStringLiteral("title"), QStringLiteral("Theirs")},
                                 {QStringLiteral("chapters"), QVariantList{chapter(QStringLiteral("One"), {QStringLiteral("one.mov")}),
                                                                           chapter(QStringLiteral("Theirs"), {QStringLiteral("theirs.mov")})}}};
        ASSERT_TRUE(platform::PropertyList::writeFile(m_package + QStringLiteral("/Audiobook.plist"), theirs));
    }

    // Reads the package and not the project in memory, so it shows whose list is on disk at that
    // moment.
    QString storedTitle() const
    {
        return platform::PropertyList::readFile(m_package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")).toString();
    }

    QString m_package;
    QStringList m_asked;
    // Cancel is the starting value, so a question nobody expected makes the save return false and
    // fails the test.
    int m_answer = Cancel;
    std::function<void()> m_duringQuestion;
};

TEST_F(OtherWriterTest, OwnSavesAndAListRewrittenWithTheSameContentAskNothing)
{
    auto project = openChanged();
    ASSERT_TRUE(project->saveDocument());
    project->audioBook()->setTitle(QStringLiteral("Mine again"));
    project->updateChangeCount(true);
    // The list on disk is now the one the save before wrote; the project has to know its own write
    // and not take it for another program's.
    ASSERT_TRUE(project->saveDocument());
    // The same bytes written anew (a copy tool, a sync that restores what it had).
    const QString plist = m_package + QStringLiteral("/Audiobook.plist");
    QFile list(plist);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray bytes = list.readAll();
    list.close();
    // Removing the list first makes the next write create a new file instead of overwriting the
    // old one, with the content unchanged.
    ASSERT_TRUE(QFile::remove(plist));
    writeFile(plist, bytes);
    project->audioBook()->setTitle(QStringLiteral("Mine at last"));
    project->updateChangeCount(true);
    ASSERT_TRUE(project->saveDocument());
    EXPECT_TRUE(m_asked.isEmpty()) << m_asked.join(u',').toStdString();
    EXPECT_EQ(storedTitle(), QStringLiteral("Mine at last"));
}

// Another program rewrites the list in place, keeping its size, and sets its times back to the
// nanosecond (as `touch -d "$(stat -c %y F)" F` does): only other bytes count as a change.
struct InPlaceCase {
    const char* name;
    // Chooses both the edit and the outcome: true writes another title of the same length and
    // expects the question, false writes the same bytes back and expects silence.
    bool otherBytes;
};

class InPlaceRewrite : public OtherWriterTest, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceRewrite, IsAskedAboutOnlyWhenTheBytesDiffer)
{
    auto project = openChanged();
    ASSERT_TRUE(project->saveDocument());
    const QString plist = m_package + QStringLiteral("/Audiobook.plist");
    // Taken after the project's own save, so these are the size and times the list had when the
    // project last wrote it.
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(plist).constData(), &before), 0);
    QFile list(plist);
    // ReadWrite does not truncate or replace the file, so the list stays the same inode.
    ASSERT_TRUE(list.open(QIODevice::ReadWrite));
    QByteArray bytes = list.readAll();
    if (GetParam().otherBytes) {
        const qsizetype at = bytes.indexOf("<string>Mine</string>");
        ASSERT_GE(at, 0);
        // Both strings are 21 bytes long (8 for the opening tag, 4 for the title, 9 for the
        // closing tag), so the size of the file does not change.
        bytes.replace(at, 21, "<string>Ours</string>");
    }
    ASSERT_TRUE(list.seek(0));
    ASSERT_EQ(list.write(bytes), bytes.size());
    list.close();
    // utimensat takes the access time first and the modification time second. It has to follow the
    // close above, since flushing the buffered bytes would set a new modification time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(plist).constData(), times, 0), 0);
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(plist).constData(), &after), 0);
    // These three checks prove the disguise worked: same inode, same size, same nanoseconds.
    // Without them the case with other bytes could pass just because the times differed.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    project->audioBook()->setTitle(QStringLiteral("Mine again"));
    project->updateChangeCount(true);
    m_answer = Cancel;
    // With other bytes the question comes, Cancel makes the save return false and "Ours" stays
    // stored. With the same bytes nothing is asked and "Mine again" is written.
    EXPECT_EQ(project->saveDocument(), !GetParam().otherBytes);
    EXPECT_EQ(m_asked.size(), GetParam().otherBytes ? 1 : 0);
    EXPECT_EQ(storedTitle(), GetParam().otherBytes ? QStringLiteral("Ours") : QStringLiteral("Mine again"));
}

// The case name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rewrites, InPlaceRewrite,
                         ::testing::Values(InPlaceCase{"OtherBytesOfTheSameSize", true}, InPlaceCase{"TheSameBytes", false}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& p) { return std::string(p.param.name); });

struct AnswerCase {
    const char* name;
    int answer;
    // What saveDocument returns. It is false for Revert too, because the project's own version was
    // not written.
    bool saved;
    const char* storedTitle;
    const char* titleInMemory;
    // Only Cancel leaves the edit pending: Save Anyway has stored it and Revert has dropped it.
    bool editedAfterwards;
};

class OtherWriterAnswer : public OtherWriterTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(OtherWriterAnswer, TheSaveAsksAndDoesWhatTheAnswerSaysAndTheCloseKeepsTheirAudio)
{
    const AnswerCase& c = GetParam();
    auto project = openChanged();
    otherWriterReplacesTheList();
    m_answer = c.answer;
    EXPECT_EQ(project->saveDocument(), c.saved);
    // Comparing the whole list checks the count as well: one question, naming the project without
    // its extension.
    EXPECT_EQ(m_asked, QStringList{QStringLiteral("Book")});
    EXPECT_EQ(storedTitle(), QString::fromLatin1(c.storedTitle));
    EXPECT_EQ(project->audioBook()->title(), QString::fromLatin1(c.titleInMemory));
    EXPECT_EQ(project->isDocumentEdited(), c.editedAfterwards);
    if (c.answer == Revert) {
        EXPECT_EQ(project->audioBook()->chapters().size(), 2) << "the other version is the one open now";
    }

    // Needed for the Cancel row, where the project is still edited and the close asks about it.
    m_saveChangesAnswer = 1; // Don't Save
    ASSERT_TRUE(project->performClose());
    // Save Anyway is the hard row: the stored list then names one.mov alone, yet both files of the
    // other program must outlive the close.
    for (const char* kept : {"one.mov", "theirs.mov", "theirs loose.mov"})
        EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/") + QString::fromLatin1(kept))) << kept;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OtherWriterAnswer,
    ::testing::Values(AnswerCase{"SaveAnyway", SaveAnyway, true, "Mine", "Mine", false},
                      AnswerCase{"Revert", Revert, false, "Theirs", "Theirs", false},
                      AnswerCase{"Cancel", Cancel, false, "Theirs", "Mine", true}),
    [](const ::testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.name); });

// After Save Anyway the project's own leftovers still go at close; only what the other program added stays.
TEST_F(OtherWriterTest, AfterSaveAnywayTheProjectsOwnLeftoversStillGo)
{
    auto project = openChanged({QStringLiteral("Files/old leftover.mov"), QStringLiteral("Images/old.tiff")});
    otherWriterReplacesTheList();
    m_answer = SaveAnyway;
    ASSERT_TRUE(project->saveDocument());
    // The stored list now names only one.mov, which leaves four unnamed files. The two that were
    // there before the project opened go; the two that came while it was open stay.
    project->cleanUpOrphanedProjectFiles();
    EXPECT_FALSE(QFileInfo::exists(m_package + QStringLiteral("/Files/old leftover.mov")));
    EXPECT_FALSE(QFileInfo::exists(m_package + QStringLiteral("/Images/old.tiff")));
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/theirs loose.mov")));
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/theirs.mov")));
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/one.mov")));
}

TEST_F(OtherWriterTest, AWholePackageSwappedForAnotherProjectIsAskedAboutAndKeptWhole)
{
    auto project = openChanged();
    // Moves the opened package aside, so the same path now leads to a different folder and not to
    // an edited one.
    ASSERT_TRUE(QFile::rename(m_package, path(QStringLiteral("Moved away.lyrproj"))));
    writePackage(m_package, {chapter(QStringLiteral("Other"), {QStringLiteral("other.mov")})},
                 {{QStringLiteral("title"), QStringLiteral("Another project")}});
    addTone(m_package, QStringLiteral("other.mov"));
    writeFile(m_package + QStringLiteral("/Files/not named.mov"), "the other project's own business");
    writeFile(m_package + QStringLiteral("/Images/cover.tiff"), "the other project's image");
    // Taken after the last file is put in, so any later difference comes from the save or the
    // close.
    const auto before = treeState(m_package);

    m_answer = Cancel;
    EXPECT_FALSE(project->saveDocument());
    EXPECT_EQ(m_asked.size(), 1);
    m_saveChangesAnswer = 1;
    ASSERT_TRUE(project->performClose());
    // Covers the whole tree: the list was not overwritten, and the two files it does not name were
    // not cleaned up.
    EXPECT_EQ(treeState(m_package), before);
}

TEST_F(OtherWriterTest, AnAutosaveWhileTheQuestionIsUpWaitsForTheAnswer)
{
    auto project = openChanged();
    otherWriterReplacesTheList();
    // Starts as true so that the test fails if the hook never runs.
    bool nestedSaved = true;
    // The inner save has to return false without asking. If it asked, the recorder would run this
    // hook again and the saves would nest without end.
    m_duringQuestion = [&] { nestedSaved = project->saveDocument(); };
    m_answer = Cancel;
    EXPECT_FALSE(project->saveDocument());
    EXPECT_FALSE(nestedSaved);
    EXPECT_EQ(m_asked.size(), 1);
    EXPECT_EQ(storedTitle(), QStringLiteral("Theirs"));
}

// --- The question as the program asks it ------------------------------------------------------------------

struct KeyCase {
    const char* name;
    Qt::Key key;
    // Shows which answer the key gave: "Mine" means the save went over the other list, "Theirs"
    // that it was left alone.
    const char* storedTitle;
};

class ChangedProjectQuestion : public OtherWriterTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override
    {
        OtherWriterTest::SetUp();
        // Must follow the base SetUp, which installs the recorder. From here on m_answer and
        // m_asked play no part.
        LYRDocumentServices::shared().askAboutChangedProject = programsQuestion();
    }
};


// The project open in its window, changed, and its list replaced by another program meanwhile.
std::shared_ptr<LYRAudioBookProject> openInItsWindow(OtherWriterTest& test)
{
    auto project = test.openChanged();
    project->makeWindowControllers();
    TAVOWindow* window = LYRAudioBookController::of(project)->window();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // The list is replaced only after the project has been read and its window is on screen, so
    // the next save is the first to meet the change.
    test.otherWriterReplacesTheList();
    return project;
}

// Saves, calling `act` on the question once it shows; false when it did not end the question (the
// question is then stopped after a while instead of hanging the test).
bool saveAnswering(LYRAudioBookProject& project, const std::function<void(QKAlertWindow*)>& act)
{
    // saveDocument does not return while the question is up, so the answer has to come from timers
    // that fire inside the question's own event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QKAlertWindow* alert = visibleAlert()) {
            // Stopped before acting, so act runs once even if it lets more events through.
            poll.stop();
            act(alert);
        }
    });
    poll.start(10);
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] {
        // -99 is none of the Answer values, so ending the question this way cannot pass for a
        // button.
        if (TAVOApplication* app = TAVOApplication::shared())
            app->stopModalWithCode(-99);
    });
    failSafe.start(5000);
    project.saveDocument();
    // A single-shot timer is inactive once it has fired, so true means the save came back within 5
    // seconds. That also holds if no question showed, which the key test notices by the empty text
    // it gathered.
    return failSafe.isActive();
}

// On the project window, with the focus moved to Revert: Return saves anyway, Escape cancels.
TEST_P(ChangedProjectQuestion, ReturnSavesAnywayAndEscapeCancels)
{
    const KeyCase& c = GetParam();
    auto project = openInItsWindow(*this);
    QString statement;
    QString message;
    QStringList buttons;
    EXPECT_TRUE(saveAnswering(*project, [&](QKAlertWindow* alert) {
        for (QLabel* label : alert->findChildren<QLabel*>())
            statement += label->text();
        message = alert->findChild<QTextEdit*>() ? alert->findChild<QTextEdit*>()->toPlainText() : QString();
        for (QKAlertButton* button : alert->findChildren<QKAlertButton*>())
            if (button->isVisible())
                buttons.append(button->text());
        // Focus on Revert makes the Return case strict: the key must still choose Save Anyway and
        // not press the focused button.
        for (QKAlertButton* button : alert->findChildren<QKAlertButton*>())
            if (button->text() == QStringLiteral("Revert"))
                button->setFocus(Qt::TabFocusReason);
        // Sent to the focused widget, as a real key press would be, so a button that took the key
        // for itself would be found out.
        QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : alert, c.key);
    })) << "the key did not end the question";
    EXPECT_TRUE(statement.contains(QStringLiteral("Book")) && statement.contains(QStringLiteral("changed by another program")))
        << statement.toStdString();
    EXPECT_FALSE(message.isEmpty());
    // Sorted because the order in which findChildren returns the buttons is not under test.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Revert"), QStringLiteral("Save Anyway")}));
    EXPECT_EQ(storedTitle(), QString::fromLatin1(c.storedTitle));
    EXPECT_FALSE(visibleAlert());
    m_saveChangesAnswer = 1;
    project->performClose();
}

INSTANTIATE_TEST_SUITE_P(Keys, ChangedProjectQuestion,
                         ::testing::Values(KeyCase{"Return", Qt::Key_Return, "Mine"}, KeyCase{"Escape", Qt::Key_Escape, "Theirs"}),
                         [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// For a person to judge (see support/Screenshot.h): the question as a sheet on the project window.
TEST_F(OtherWriterTest, Screenshot)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    LYRDocumentServices::shared().askAboutChangedProject = programsQuestion();
    auto project = openInItsWindow(*this);
    // The picture is taken inside the callback, while the sheet is still up; Escape then ends the
    // question and leaves the other list in place.
    EXPECT_TRUE(saveAnswering(*project, [](QKAlertWindow* alert) {
        captureScreen(screenshotPrefix() + QStringLiteral("-changedproject.png"));
        QTest::keyClick(alert, Qt::Key_Escape);
    }));
    m_saveChangesAnswer = 1;
    project->performClose();
}

} // namespace
