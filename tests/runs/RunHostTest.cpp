// The build and the add run driven without a window: a host of the test's own answers what they ask,
// and records what they tell it.
#include "RunHostFixtures.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookDelegate.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "foundation/TAVOPreferences.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAddFilesRun.h"
#include "projectwindow/LYRAddFilesRunHost.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "projectwindow/LYRBuildRun.h"
#include "projectwindow/LYRBuildRunHost.h"
#include "shell/LYRAudioBookProject.h"
#include "support/AudioFixtures.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// --- The build ---------------------------------------------------------------------------------------------

// Stops the book at its first report, as the window's Cancel does.
class CancellingDelegate : public LYRAudioBookDelegate {
public:
    // Keeps a reference to the run, so the run must outlive the delegate.
    explicit CancellingDelegate(LYRBuildRun& run) : m_run(run) {}
    bool audiobookShouldContinueWithPhase(LYRAudioBook*, qint64, const QString&, double) override
    {
        // The run is cancelled before the book gets its answer, so by the time the book acts on
        // the refusal the run already counts as cancelled by the user.
        m_run.cancel();
        return false;
    }

private:
    LYRBuildRun& m_run;
};

// Runs the good case through to the end; the tests after it change one condition apiece and check
// which of these steps then drop out.
TEST_F(BuildRunHostTest, ABuildThatWritesItsPartsTellsTheHostOnceOfEachStep)
{
    EXPECT_TRUE(run->run());

    // The whole list is compared, so a step told twice, left out or told in another order fails
    // here.
    EXPECT_EQ(host->told, (QStringList{QStringLiteral("writing begins: Host Book"), QStringLiteral("ended after writing"),
                                       QStringLiteral("complete")}));
    EXPECT_EQ(outputFiles(), QStringList{QStringLiteral("Host Book.m4b")});
    EXPECT_EQ(run->processedFilePaths(), QStringList{QDir(m_out.path()).filePath(QStringLiteral("Host Book.m4b"))});
    EXPECT_FALSE(run->processing());
    EXPECT_TRUE(shownErrors.isEmpty());
    // A count of exactly 1 also relies on the setting being unset or zero when the test begins.
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 1);
    EXPECT_TRUE(folders->tempFolderPath().isEmpty()) << "the temporary folder outlived the build";
}

TEST_F(BuildRunHostTest, WithoutAShownWindowNothingIsToldOfTheCompletionNorCounted)
{
    // Taken away before the run starts, so the run finds no window to report to. The build itself
    // still succeeds; what falls away is the third entry, "complete", and the count.
    host->parent = nullptr;

    EXPECT_TRUE(run->run());

    EXPECT_EQ(host->told, (QStringList{QStringLiteral("writing begins: Host Book"), QStringLiteral("ended after writing")}));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 0);
}

TEST_F(BuildRunHostTest, AFailedFolderCheckEndsTheBuildBeforeAnythingIsWritten)
{
    // Where the project's Files folder should be, a file: the check cannot make the folder.
    ASSERT_TRUE(QDir(m_package + QStringLiteral("/Files")).removeRecursively());
    // An empty file is enough to hold the name: a folder of the same name cannot be made beside
    // it.
    QFile blocker(m_package + QStringLiteral("/Files"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(run->run());

    // The plain "ended" differs from "ended after writing", so the host can tell a build that
    // stopped at its checks from one that had begun to write.
    EXPECT_EQ(host->told, QStringList{QStringLiteral("ended")}) << "writing began after a failed folder check";
    // The outer list has one entry per report shown and the inner one the error names in it: one
    // report with a single error.
    EXPECT_EQ(shownErrors, QList<QStringList>{QStringList{QStringLiteral("unableToCreateFilesFolder")}});
    EXPECT_EQ(errorParents, QList<QObject*>{&window});
    EXPECT_EQ(outputFiles(), QStringList());
    // A failure is kept apart from a cancel. Both make run() return false, so userCanceled() is
    // what separates them.
    EXPECT_FALSE(run->userCanceled());
}

TEST_F(BuildRunHostTest, AProjectThatClosedDuringTheQuestionsIsNeverWritten)
{
    // The closed project is treated as a cancel and not as an error: the run ends with
    // userCanceled() set and no report, the reverse of the failed folder check.
    host->projectClosed = true;

    EXPECT_FALSE(run->run());

    EXPECT_EQ(host->told, QStringList{QStringLiteral("ended")});
    EXPECT_TRUE(run->userCanceled());
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_EQ(outputFiles(), QStringList());
}

TEST_F(BuildRunHostTest, ACancelWhileTheBookWritesEndsTheBuildOnceWithoutAReport)
{
    CancellingDelegate cancelling(*run);
    // Replaces the delegate that lets the book go on, so the cancel arrives from inside run(), at
    // the book's first progress report.
    book->setDelegate(&cancelling);

    EXPECT_FALSE(run->run());
    // The book belongs to the fixture and lives longer than this local delegate, so the fixture's
    // own delegate is put back before `cancelling` goes out of scope.
    book->setDelegate(&m_goingOn);

    // The cancel came after writing began, hence "ended after writing"; "complete" is missing
    // although the host still has its window.
    EXPECT_EQ(host->told, (QStringList{QStringLiteral("writing begins: Host Book"), QStringLiteral("ended after writing")}));
    EXPECT_TRUE(run->userCanceled());
    EXPECT_TRUE(shownErrors.isEmpty()) << "a cancelled build showed a report";
    EXPECT_TRUE(log.contains(QStringLiteral("Build canceled")));
    // Nothing half-written may be left in the output folder.
    EXPECT_EQ(outputFiles(), QStringList());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 0);
}

// --- The add run -------------------------------------------------------------------------------------------

// Answers the add run from the test's project and writes down what the run tells it, in order.
class FakeAddHost : public LYRAddFilesRunHost {
public:
    // The host shares ownership of the book but merely borrows the project, the folders and the
    // parent window, which must outlive it.
    FakeAddHost(std::shared_ptr<LYRAudioBook> book, LYRAudioBookProject* project, LYRBookFolders& folders, QWidget* parent)
        : m_book(std::move(book)), m_project(project), m_folders(folders), m_parent(parent)
    {
    }

    std::shared_ptr<LYRAudioBook> addFilesBook() const override { return m_book; }
    LYRAudioBookProject* addFilesDocument() const override { return m_project; }
    LYRBookFolders& addFilesFolders() const override { return m_folders; }
    QWidget* addFilesParentWindow() override { return m_parent; }
    // The hook runs inside this call, after the entry is written, so a test can act on the sheet
    // before the run gets control back. A sheet of another class would reach the hook as null.
    void addFilesSheetOpened(QWidget* sheet) override
    {
        told.append(QStringLiteral("sheet opened"));
        // The parent is noted now because the sheet may be gone by the time the test looks.
        sheetParent = sheet->parentWidget();
        if (onSheet)
            onSheet(qobject_cast<LYRAddFilesProgressSheet*>(sheet));
    }
    void addFilesSheetClosed() override { told.append(QStringLiteral("sheet closed")); }
    void addFilesInsertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index) override
    {
        // Records the request and leaves the book as it was: "insert 1 at 1" means one chapter at
        // index 1.
        told.append(QStringLiteral("insert %1 at %2").arg(chapters.size()).arg(index));
    }

    std::function<void(LYRAddFilesProgressSheet*)> onSheet;
    QWidget* sheetParent = nullptr;
    QStringList told;

private:
    std::shared_ptr<LYRAudioBook> m_book;
    LYRAudioBookProject* m_project;
    LYRBookFolders& m_folders;
    QWidget* m_parent;
};

class AddFilesRunHostTest : public RunHostTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the host is built from its book, project and
        // folders.
        RunHostTest::SetUp();
        ASSERT_TRUE(m_sources.isValid());
        parent.show();
        host = std::make_unique<FakeAddHost>(book, project.get(), *folders, &parent);
        run = std::make_unique<LYRAddFilesRun>(*host);
    }
    // Writes a half-second tone under that name and returns its path. It uses EXPECT because
    // ASSERT can only stand in a function that returns void.
    QString source(const QString& name)
    {
        const QString path = m_sources.filePath(name);
        AudioFixtures::Tone tone;
        tone.seconds = 0.5;
        EXPECT_TRUE(AudioFixtures::writeToneWav(path, tone));
        return path;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // run goes before the host it was given, and the host before its parent window.
    QTemporaryDir m_sources;
    QWidget parent;
    std::unique_ptr<FakeAddHost> host;
    std::unique_ptr<LYRAddFilesRun> run;
};

TEST_F(AddFilesRunHostTest, AnAddAsksOnceToPutItsChaptersWhereTheyWereAsked)
{
    // The -1 passed here reaches the host as index 1, so the run settles the place itself before
    // it asks for the insertion.
    const QList<LYRAudioBookChapterPtr> chapters = run->run({source(QStringLiteral("new.wav"))}, {}, {}, {}, -1);

    ASSERT_EQ(chapters.size(), 1);
    EXPECT_EQ(host->told,
              (QStringList{QStringLiteral("sheet opened"), QStringLiteral("insert 1 at 1"), QStringLiteral("sheet closed")}));
    EXPECT_EQ(host->sheetParent, &parent);
    // The fake host does not touch the project, so the edited mark is not its doing.
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_TRUE(QFileInfo::exists(chapters.first()->files().first()->absoluteFilePath()));
    // The chapter refers to a file inside the project package and not to the source in the
    // temporary folder.
    EXPECT_TRUE(chapters.first()->files().first()->absoluteFilePath().startsWith(m_package + QStringLiteral("/Files/")));
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_FALSE(run->showsProgress()) << "the sheet outlived its run";
}

TEST_F(AddFilesRunHostTest, ACancelOnTheSheetPutsNothingIntoTheBook)
{
    // The click lands while the run is still telling the host that the sheet has opened, before
    // any chapter has been handed over.
    host->onSheet = [](LYRAddFilesProgressSheet* sheet) { sheet->cancelButton()->click(); };

    const QList<LYRAudioBookChapterPtr> chapters =
        run->run({source(QStringLiteral("a.wav")), source(QStringLiteral("b.wav"))}, {}, {}, {}, 0);

    EXPECT_TRUE(chapters.isEmpty());
    // A cancelled add skips the insertion altogether, whereas an add whose files all fail still
    // asks for an insertion of 0 chapters.
    EXPECT_EQ(host->told, (QStringList{QStringLiteral("sheet opened"), QStringLiteral("sheet closed")}));
    EXPECT_TRUE(log.contains(QStringLiteral("CANCELED")));
    EXPECT_FALSE(project->isDocumentEdited());
    EXPECT_TRUE(shownErrors.isEmpty());
}

TEST_F(AddFilesRunHostTest, ASourceThatCannotBeReadIsReportedOnTheHostsWindow)
{
    const QString broken = m_sources.filePath(QStringLiteral("broken.wav"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain text under a .wav name: the file exists and opens, but holds no sound header to read.
    file.write("not a sound");
    // Closed before the run, so that the bytes are on disk when the run reads them.
    file.close();

    EXPECT_TRUE(run->run({broken}, {}, {}, {}, -1).isEmpty());

    // The insertion is still requested with an empty list, so a host has to cope with 0 chapters.
    EXPECT_EQ(host->told,
              (QStringList{QStringLiteral("sheet opened"), QStringLiteral("insert 0 at 1"), QStringLiteral("sheet closed")}));
    // Asserted rather than expected, because first() on an empty list is not allowed.
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_FALSE(shownErrors.first().isEmpty());
    EXPECT_EQ(errorParents, QList<QObject*>{&parent});
    // An insertion of 0 chapters leaves the project unedited.
    EXPECT_FALSE(project->isDocumentEdited());
}

} // namespace
