/*
 * Gives each test a project on disk with half a second of audio and keeps what a run does in lists
 * that the tests compare. The base SetUp makes the book, project and folders, and the fake host
 * hands these same objects to the build and notes its calls in told. The build fixture joins the
 * two, so it must call the base SetUp before it makes the host, and make the host before the run.
 * Errors take another path, through the presenter of the shared QKErrorController, which TearDown
 * has to reset.
 */
#pragma once
// The runs of the project window driven without one: a saved project of one chapter of tone, its
// folders, and the error window replaced by a recorder of the reports and the windows they sit on.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookDelegate.h"
#include "foundation/QKErrorController.h"
#include "foundation/TAVOPreferences.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "projectwindow/LYRBuildRun.h"
#include "projectwindow/LYRBuildRunHost.h"
#include "shell/LYRAudioBookProject.h"
#include "support/AudioFixtures.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A saved project of one chapter of tone, with nothing of a window.
class RunHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        // The error controller is shared by the tests of a process, so errors left by an earlier
        // one are dropped first.
        QKErrorController::removeAllErrors();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_out.isValid());
        m_package = m_dir.filePath(QStringLiteral("Book.lyrproj"));
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files")));
        AudioFixtures::Tone tone;
        tone.seconds = 0.5;
        ASSERT_TRUE(AudioFixtures::writeToneWav(m_package + QStringLiteral("/Files/one.wav"), tone));
        book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("Host Book"));
        book->setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
        // The chapter gets the name without "Files/", although the tone was written to
        // Files/one.wav in the package, so the file has to exist before this call.
        LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("one.wav")}, m_package);
        ASSERT_TRUE(chapter);
        book->addChapter(chapter);
        // The window is the book's delegate; here one that lets every build go on.
        book->setDelegate(&m_goingOn);
        project = std::make_shared<LYRAudioBookProject>();
        project->setFileURL(m_package);
        project->setAudioBook(book);
        // The functions look up the members when they are called, so a test that replaces the
        // project or the book changes what the folders see. The third gives no object at all.
        folders = std::make_unique<LYRBookFolders>([this] { return project.get(); }, [this] { return book.get(); },
                                                   [] { return nullptr; });

        auto& defaults = platform::UserDefaults::standard();
        defaults.setInteger(QStringLiteral("saveAudiobooksToLocation"), -20);
        // Built files go to a temporary folder, which outputFiles lists and which is removed with
        // the fixture.
        defaults.setObject(QStringLiteral("saveAudiobooksToLocationPath"), m_out.path());
        defaults.setBool(QStringLiteral("addAudiobooksToBooks"), false);
        defaults.setInteger(QStringLiteral("buildCount"), 0);
        defaults.removeObject(QStringLiteral("T"));
        // Each showing adds one entry to both lists, so the same index gives the names and their
        // window. The errors are cleared afterwards, or the next showing would list them again.
        QKErrorController::setErrorWindowPresenter([this](QKErrorController::Instance& errors, QObject* parent) {
            QStringList names;
            for (const QKErrorItemPtr& item : errors.actualErrors())
                names.append(item->name());
            shownErrors.append(names);
            errorParents.append(parent);
            errors.removeAllErrors();
        });
    }
    // The presenter holds a pointer to this fixture and must be taken away before the fixture is
    // destroyed.
    void TearDown() override
    {
        QKErrorController::setErrorWindowPresenter({});
        QKErrorController::removeAllErrors();
    }

    // Hidden files are listed too, so a leftover whose name starts with a dot is also seen.
    QStringList outputFiles() const { return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden); }

    // The book is given this object's address, so it stands before the book and is destroyed after
    // that member.
    LYRAudioBookDelegate m_goingOn;
    QTemporaryDir m_dir;
    QTemporaryDir m_out;
    QString m_package;
    std::shared_ptr<LYRAudioBook> book;
    std::shared_ptr<LYRAudioBookProject> project;
    std::unique_ptr<LYRBookFolders> folders;
    QList<QStringList> shownErrors;
    QList<QObject*> errorParents;
    LogCapture log;
};

// Answers the build from the test's project and writes down what the build tells it, in order.
class FakeBuildHost : public LYRBuildRunHost {
public:
    FakeBuildHost(std::shared_ptr<LYRAudioBook> book, LYRAudioBookProject* project, LYRBookFolders& folders)
        : m_book(std::move(book)), m_project(project), m_folders(folders)
    {
    }

    std::shared_ptr<LYRAudioBook> buildBook() const override { return m_book; }
    LYRAudioBookProject* buildDocument() const override { return m_project; }
    LYRBookFolders& buildFolders() const override { return m_folders; }
    LYRBookDelivery& buildDelivery() const override { return m_delivery; }
    QWidget* buildParentWindow() const override { return parent; }
    bool buildProjectHasClosed() const override { return projectClosed; }
    // The call is noted before the hook runs, so whatever a test does from the hook, such as
    // setting projectClosed, comes later in told.
    void buildWritingBegins(const QString& title) override
    {
        told.append(QStringLiteral("writing begins: ") + title);
        if (onWritingBegins)
            onWritingBegins();
    }
    void buildEnded(bool afterWriting) override
    {
        told.append(afterWriting ? QStringLiteral("ended after writing") : QStringLiteral("ended"));
    }
    void buildComplete() override { told.append(QStringLiteral("complete")); }

    QWidget* parent = nullptr;
    bool projectClosed = false;
    std::function<void()> onWritingBegins;
    QStringList told;

private:
    std::shared_ptr<LYRAudioBook> m_book;
    LYRAudioBookProject* m_project;
    LYRBookFolders& m_folders;
    // Mutable because buildDelivery is const and still hands out a reference through which the
    // delivery can be changed.
    mutable LYRBookDelivery m_delivery;
};

// A build for the host, whose window is shown unless a test takes it away.
class BuildRunHostTest : public RunHostTest {
protected:
    void SetUp() override
    {
        RunHostTest::SetUp();
        window.show();
        host = std::make_unique<FakeBuildHost>(book, project.get(), *folders);
        // Set before the run is made, so the build has a window to ask for from its start; a test
        // may set it back to null.
        host->parent = &window;
        run = std::make_unique<LYRBuildRun>(*host);
    }

    // The order matters at the end: the run is destroyed before the host it was made with, and the
    // host before the window it points to.
    QWidget window;
    std::unique_ptr<FakeBuildHost> host;
    std::unique_ptr<LYRBuildRun> run;
};
