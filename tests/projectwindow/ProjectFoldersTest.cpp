// The project window's folder check, output-location settings and folder question, the completion
// sounds, and the hand-offs of finished parts to the music playlist and the audiobook application.
#include "audiobook/LYRAudioBook.h"
#include "foundation/LYROutputLocationMode.h"
#include "foundation/QKErrorController.h"
#include "shell/QKSoundPlay.h"
#include "platform/apps/DesktopOpener.h"
#include "platform/apps/MusicPlaylist.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "projectwindow/LYRDontAskAccessoryView.h"
#include "shell/LYRAudioBookProject.h"
#include "foundation/TAVOPreferences.h"
#include "support/LogCapture.h"
#include "support/RecordingOpener.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Controller = LYRAudioBookController;
// The tests and the controller read and write the same store, so a value set here changes what the
// controller does next, and stays until its key is removed.
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Removed before and after each test of the fixture. A test that writes a further key must add it
// here, or its value reaches the tests that follow.
const QStringList kOutputKeys{
    QStringLiteral("saveToLocation"), QStringLiteral("saveToLocationPath"), QStringLiteral("saveToLocationBookmark"),
    QStringLiteral("saveMusicToLocation"), QStringLiteral("saveMusicToLocationPath"),
    QStringLiteral("saveMusicToLocationBookmark"), QStringLiteral("saveAudiobooksToLocation"),
    QStringLiteral("saveAudiobooksToLocationPath"), QStringLiteral("saveAudiobooksToLocationBookmark"),
    QStringLiteral("processCompleteSound"), QStringLiteral("processCompleteSoundPath"),
    QStringLiteral("actionCompleteSound"), QStringLiteral("actionCompleteSoundPath"),
    QStringLiteral("musicMediaFolderPath")};

// A project package without its Files folder, the user's data and music folders inside the test's own
// folder, and the window controller over an empty book.
class ProjectFoldersTest : public ::testing::Test {
public:
    // Builds the state in an order that matters: environment, preferences, package, then the
    // controller over them. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The variable belongs to the whole process, so its value is kept for TearDown. It is
        // redirected before the preferences are loaded and the controller is built, so that
        // folders derived from it lie inside the test's own folder.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        ASSERT_TRUE(QDir().mkpath(path("data")));
        TAVOPreferences::load();
        // Removing a key does not leave it without a value: reads fall back to the registered
        // default, which some tests below rely on.
        for (const QString& key : kOutputKeys)
            defaults().removeObject(key);
        // Only the path is stored. The Music folder itself is not made, so a test that needs it
        // has to create it.
        defaults().setObject(QStringLiteral("musicMediaFolderPath"), path("Music"));
        QKErrorController::removeAllErrors();

        ASSERT_TRUE(QDir().mkpath(path("Book.lyrproj")));
        project = std::make_shared<LYRAudioBookProject>();
        // The package must have its place on disk before the folder check runs, since the Files
        // folder is expected inside it.
        project->setFileURL(path("Book.lyrproj"));
        controller = std::make_unique<Controller>(QStringLiteral("AudioBookController"));
        // The controller gets a plain pointer, while the fixture's shared pointer keeps the
        // project alive. The project therefore has to outlive the controller.
        controller->setDocument(project.get());
        controller->setAudioBook(project->audioBook());
    }
    void TearDown() override
    {
        // The controller goes first, while the project, the redirected data home and the test's
        // settings are still in place.
        controller.reset();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        for (const QString& key : kOutputKeys)
            defaults().removeObject(key);
        QKErrorController::removeAllErrors();
    }

    // Gives an absolute path inside the temporary folder and creates nothing: "data" becomes
    // <temporary folder>/data.
    QString path(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }
    QString filesFolder() const { return path("Book.lyrproj/Files"); }
    QString supportFolder() const { return path("data/Lyrwell"); }
    QString tempFolder() const { return path("data/Lyrwell/Temp"); }
    QString productFolder() const { return path("Music/Lyrwell"); }
    QString markerFile() const { return productFolder() + QLatin1Char('/') + LYRBookFolders::kMarkerFileName; }
    void setFormat(LYRAudioBook::AudioFormat format) { project->audioBook()->setAudioFormat(format); }
    // Back to a package without a Files folder, an empty data folder and no media folder.
    void resetFolders()
    {
        // Folders that are already missing do no harm here, as removeRecursively() counts them as
        // removed. It cannot empty a folder without write permission, so permissions must be
        // restored before this is called.
        for (const char* folder : {"Book.lyrproj", "data", "Music"})
            QDir(path(folder)).removeRecursively();
        QDir().mkpath(path("Book.lyrproj"));
        QDir().mkpath(path("data"));
    }
    // The parent folder must exist, since opening a file does not make one. The ASSERT leaves only
    // this helper, and the calling test goes on with the failure recorded. A file made under a
    // folder's name is what blocks that folder in the tests below.
    static void makeFile(const QString& filePath)
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // Declared before the project and the controller so that it is destroyed after them, and the
    // files on disk outlast both.
    QTemporaryDir dir;
    std::shared_ptr<LYRAudioBookProject> project;
    std::unique_ptr<Controller> controller;

private:
    QByteArray m_savedDataHome;
};

// --- The folder check ---------------------------------------------------------------------------------

TEST_F(ProjectFoldersTest, MakesEveryMissingFolderAndUsesThemAgain)
{
    setFormat(LYRAudioBook::AudioFormat::Audiobook);
    // Ask mode is set outright, because with the media folder mode the missing Music folder would
    // end the check with a code of its own.
    defaults().setInteger(QStringLiteral("saveAudiobooksToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::AskEachTime));
    EXPECT_EQ(controller->folders().importedFilesFolder(), filesFolder());
    EXPECT_EQ(controller->constructNecessaryFileStructure(), Controller::FileStructureReady);
    for (const QString& folder : {filesFolder(), supportFolder(), tempFolder()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

    // A Files folder deleted since comes back; the others are found as they are.
    ASSERT_TRUE(QDir(filesFolder()).removeRecursively());
    // A file inside the temp folder shows whether the second check keeps the folder: it would be
    // lost if the folder were emptied or made anew.
    makeFile(tempFolder() + QStringLiteral("/left.txt"));
    EXPECT_EQ(controller->constructNecessaryFileStructure(), Controller::FileStructureReady);
    EXPECT_TRUE(QFileInfo(filesFolder()).isDir());
    EXPECT_TRUE(QFileInfo::exists(tempFolder() + QStringLiteral("/left.txt")));
    // Neither fixed-folder nor ask mode looks at the media folder, missing as it is.
    EXPECT_FALSE(QFileInfo::exists(path("Music")));
    // No folder has been stored for the fixed mode, and the check still passes: it does not ask
    // for an output path.
    defaults().setInteger(QStringLiteral("saveAudiobooksToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::FixedFolder));
    EXPECT_EQ(controller->constructNecessaryFileStructure(), Controller::FileStructureReady);
    EXPECT_FALSE(QFileInfo::exists(path("Music")));
}

// The support folder holds the journal of saves under way, which names the user's projects: under the
// usual umask it is still made for its owner alone.
TEST_F(ProjectFoldersTest, MakesTheSupportFolderForItsOwnerAloneWhateverTheUmask)
{
    // With 022 a plain mkdir gives 0777 & ~022 = 0755, which group and others can read and enter.
    // The test can therefore pass only if the folder's permissions are narrowed on purpose. The
    // mask holds for the whole process, so it is put back before the ASSERT, which could leave the
    // test early.
    const mode_t previous = ::umask(022);
    const int code = controller->constructNecessaryFileStructure();
    ::umask(previous);
    ASSERT_EQ(code, Controller::FileStructureReady);
    // Masks out the owner's bits and wants none of the six others: read, write and enter for group
    // and for everyone else.
    EXPECT_EQ(QFileInfo(supportFolder()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                          | QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Items that are not folders where folders belong, and a missing media folder.
TEST_F(ProjectFoldersTest, AnswersTheCodeOfTheFirstFolderThatCannotBeUsed)
{
    // One broken layout: arrange() spoils the fresh folders, and code is what the check must
    // answer for them.
    struct Case {
        const char* name;
        std::function<void(ProjectFoldersTest&)> arrange;
        int code;
    };
    // Listed in the order the folders are checked: Files, support, temp, media, product. Music is
    // also missing in the first four cases, yet their own codes are expected, which shows that the
    // media folder is judged after those three.
    const QList<Case> cases{
        {"FilesIsAFile", [](ProjectFoldersTest& t) { makeFile(t.filesFolder()); }, Controller::UnableToCreateFilesFolder},
        {"PackageGone", [](ProjectFoldersTest& t) { QDir(t.path("Book.lyrproj")).removeRecursively(); },
         Controller::UnableToCreateFilesFolder},
        {"SupportIsAFile", [](ProjectFoldersTest& t) { makeFile(t.supportFolder()); },
         Controller::UnableToCreateApplicationSupportFolder},
        {"TempIsAFile",
         [](ProjectFoldersTest& t) {
             // The temp folder lies inside the support folder, so that one has to exist before a
             // file can take the temp folder's name.
             QDir().mkpath(t.supportFolder());
             makeFile(t.tempFolder());
         },
         Controller::UnableToCreateTempFolder},
        {"NoMediaFolder", [](ProjectFoldersTest&) {}, Controller::UnableToLocateMusicMediaFolder},
        {"ProductFolderIsAFile",
         [](ProjectFoldersTest& t) {
             // The media folder must be there, or the check would stop at it and never reach the
             // product folder.
             QDir().mkpath(t.path("Music"));
             makeFile(t.productFolder());
         },
         Controller::UnableToCreateMusicLyrwellFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh folders, as the check itself creates some that would hide
        // the next case's fault. The reset has to come before arrange(), which works on the new
        // package.
        resetFolders();
        setFormat(LYRAudioBook::AudioFormat::MusicFile);
        // Media folder mode is needed for the last two codes, since the other modes leave Music
        // out of the check.
        defaults().setInteger(QStringLiteral("saveMusicToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::MediaFolder));
        c.arrange(*this);
        EXPECT_EQ(controller->constructNecessaryFileStructure(), c.code);
    }
}

TEST_F(ProjectFoldersTest, MediaFolderModeKeepsTheProductFolderWithItsMarker)
{
    setFormat(LYRAudioBook::AudioFormat::MusicFile);
    defaults().setInteger(QStringLiteral("saveMusicToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::MediaFolder));
    ASSERT_TRUE(QDir().mkpath(path("Music")));
    {
        // The capture ends with this block. The second check gets its own, so the message logged
        // here cannot be mistaken for a new one.
        LogCapture log;
        EXPECT_EQ(controller->constructNecessaryFileStructure(), Controller::FileStructureReady);
        EXPECT_TRUE(log.contains(QStringLiteral("Creating Lyrwell folder at ") + productFolder()));
    }
    EXPECT_TRUE(QFileInfo(productFolder()).isDir());
    QFile marker(markerFile());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    // Checks the length alone, counted in UTF-16 units after decoding: the marker holds 30 of
    // them, whatever they say.
    EXPECT_EQ(QString::fromUtf8(marker.readAll()).size(), 30);
    marker.close();

    // The marker is written anew on every check; the folder, once there, is not made again.
    ASSERT_TRUE(QFile::remove(markerFile()));
    // Removing the marker but not the folder separates the two: the file must return while the log
    // says nothing of creating the folder.
    LogCapture log;
    EXPECT_EQ(controller->constructNecessaryFileStructure(), Controller::FileStructureReady);
    EXPECT_TRUE(QFileInfo::exists(markerFile()));
    EXPECT_FALSE(log.contains(QStringLiteral("Creating Lyrwell folder")));
}

// Permissions do not bind the superuser: as root the cases run in a child process of this program
// under the unprivileged "nobody".
TEST_F(ProjectFoldersTest, ReadOnlyFoldersGiveTheirCodes)
{
    if (::geteuid() == 0) {
        // Set only for the child started below. Still being root with it set means the user was
        // not changed, and skipping here keeps the child from starting another child without end.
        if (qEnvironmentVariableIsSet("LYRWELL_UNPRIVILEGED_CHILD"))
            GTEST_SKIP() << "could not leave the superuser";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LYRWELL_UNPRIVILEGED_CHILD"), QStringLiteral("1"));
        // The child makes its own temporary folder, and an inherited TMPDIR could point to a place
        // the unprivileged user cannot write to.
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        child.setProcessEnvironment(environment);
        // Error output joins the normal output, so the text printed on failure holds both.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // setpriv changes user and group, drops the extra groups and then runs this same program.
        // The filter limits the child to this one test and has to follow any renaming of the test
        // or its fixture.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=ProjectFoldersTest.ReadOnlyFoldersGiveTheirCodes")});
        if (!child.waitForStarted())
            GTEST_SKIP() << "setpriv is not available";
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code is not enough: a child that skipped the test, or whose filter matched
        // none, also ends with 0. It would then report 0 tests passed, not 1.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        // The child has done the work. The cases below would fail as root, who can write to the
        // folders in spite of their permissions.
        return;
    }

    // Makes the folder with its parents first, while they can still be written to, then takes the
    // write permission away. Read and enter stay, so the folder can still be found and listed.
    const auto readOnly = [](const QString& folder) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    };
    struct Case {
        const char* name;
        std::function<void(ProjectFoldersTest&)> arrange;
        int code;
    };
    // A read-only parent and a read-only folder give different codes. With Book.lyrproj locked,
    // Files cannot be created. With Files itself locked, it exists but cannot be written to. The
    // data and support folders form the same kind of pair.
    const QList<Case> cases{
        {"PackageReadOnly", [&](ProjectFoldersTest& t) { readOnly(t.path("Book.lyrproj")); },
         Controller::UnableToCreateFilesFolder},
        {"FilesReadOnly", [&](ProjectFoldersTest& t) { readOnly(t.filesFolder()); }, Controller::FilesFolderNotWritable},
        {"DataFolderReadOnly", [&](ProjectFoldersTest& t) { readOnly(t.path("data")); },
         Controller::UnableToCreateApplicationSupportFolder},
        {"SupportReadOnly", [&](ProjectFoldersTest& t) { readOnly(t.supportFolder()); },
         Controller::ApplicationSupportFolderNotWritable},
        {"TempReadOnly", [&](ProjectFoldersTest& t) { readOnly(t.tempFolder()); }, Controller::TempFolderNotWritable},
    };
    // Goes through all folders below the root, hidden ones too, and gives the owner full access
    // again. Files are left out, because deleting a file depends on the permissions of the folder
    // that holds it.
    const auto writableAgain = [](const QString& root) {
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        EXPECT_EQ(controller->constructNecessaryFileStructure(), c.code);
        // The support folder is made by the same check in other cases, so its absence shows that
        // the check stopped at the first failure.
        if (c.code == Controller::FilesFolderNotWritable) {
            EXPECT_FALSE(QFileInfo::exists(supportFolder())) << "nothing after the Files folder is looked at";
        }
        // Has to come before resetFolders(), which cannot delete what lies inside a read-only
        // folder. Music is not listed because no case here locks it.
        for (const char* root : {"Book.lyrproj", "data"})
            writableAgain(path(root));
        resetFolders();
    }
}

// --- Save-to settings -----------------------------------------------------------------------------------

TEST_F(ProjectFoldersTest, SaveToSettingsFollowTheBookFormatAndTheSystem)
{
    // The names stand in the same order as the list read back below, so the two can be compared
    // whole.
    struct Case {
        platform::OSVersion system;
        LYRAudioBook::AudioFormat format;
        QStringList names; // location, path, bookmark, switch, operation
    };
    // Before 10.15 music and audiobooks share this one family of keys. From 10.15 on each has its
    // own, and only audiobooks go to Books.
    const QStringList older{"saveToLocation", "saveToLocationPath", "saveToLocationBookmark", "addToiTunes",
                            "addFilesToMusic:"};
    const QStringList music{"saveMusicToLocation", "saveMusicToLocationPath", "saveMusicToLocationBookmark",
                            "addMusicToMusic", "addFilesToMusic:"};
    const QStringList books{"saveAudiobooksToLocation", "saveAudiobooksToLocationPath",
                            "saveAudiobooksToLocationBookmark", "addAudiobooksToBooks", "addFilesToBooks:"};
    using Format = LYRAudioBook::AudioFormat;
    // 10.14.6 and 10.15.0 stand on either side of the change. The Movie case shows that a movie on
    // a newer system uses the audiobook family and does not get one of its own.
    for (const Case& c : {Case{{10, 14, 6}, Format::MusicFile, older}, Case{{10, 14, 6}, Format::Audiobook, older},
                          Case{{10, 15, 0}, Format::MusicFile, music}, Case{{14, 0, 0}, Format::Audiobook, books},
                          Case{{14, 0, 0}, Format::Movie, books}}) {
        SCOPED_TRACE(qToUnderlying(c.format));
        // Must be in place before the settings are built, since the version decides which family
        // of keys they name.
        platform::ScopedSystemVersion system(c.system);
        setFormat(c.format);
        const QVariantMap settings = controller->folders().constructSaveToSettings();
        const QStringList got{settings.value(LYRBookFolders::kSaveToLocation).toString(),
                              settings.value(LYRBookFolders::kSaveToLocationPath).toString(),
                              settings.value(LYRBookFolders::kSaveToLocationBookmark).toString(),
                              settings.value(LYRBookFolders::kAddFilesTo).toString(),
                              settings.value(LYRBookFolders::kAddFilesToSelectorName).toString()};
        EXPECT_EQ(got, c.names);
        // Together with the five names compared above, this shows that the map holds no further
        // entries.
        EXPECT_EQ(settings.size(), 5);
        // The map just built is also the one kept, so later readers get the family of the current
        // format.
        EXPECT_EQ(controller->folders().saveToSettings(), settings);
    }
    // The registered modes: the media folder for music, asking for audiobooks.
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("saveMusicToLocation")), LYROutputLocationModeStored(LYROutputLocationMode::MediaFolder));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("saveAudiobooksToLocation")), LYROutputLocationModeStored(LYROutputLocationMode::AskEachTime));
}

// --- The folder question --------------------------------------------------------------------------------

// Answers the folder question through its widgets once it is shown: types the folder, sets the check
// box by clicking it, and presses Choose (or Cancel when `folder` is empty).
void answerFolderQuestion(const QString& folder, bool dontAskAgain, bool* sawBoxOff)
{
    // Call this before asking the question. Asking blocks in the dialog's own event loop, and it
    // is there that the zero timer fires. The arguments are copied into the lambda, but sawBoxOff
    // points at the caller's variable, which must live until the question returns. An ASSERT in
    // here leaves only the lambda, not the test.
    QTimer::singleShot(0, [=] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choose an Output Location"));
        auto* box = panel->findChild<QCheckBox*>(QStringLiteral("dontAskAgainButton"));
        auto* buttons = panel->findChild<QDialogButtonBox*>();
        // Rejects the panel at once, so that the blocked question returns and the test can report
        // the failure.
        if (!box || !buttons) {
            ADD_FAILURE() << "accessory or buttons missing";
            panel->reject();
            return;
        }
        *sawBoxOff = !box->isChecked() && box->isVisible();
        // Aims at the box near the left edge. The middle of the widget may lie to the right of its
        // label, where a click does not count.
        if (dontAskAgain)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // Comes after the tick, so a question can be cancelled with the box on, which must store
        // nothing.
        if (folder.isEmpty()) {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            return;
        }
        // This is the name Qt's own file dialog gives its text field, so the search works only
        // with that dialog, not with a native one.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // Into the parent folder, then the folder's name, as a person picks it.
        panel->setDirectory(QFileInfo(folder).absolutePath());
        // Only the last part of the path is typed, as the dialog already stands in the parent: for
        // <temporary folder>/Out that is "Out".
        name->clear();
        QTest::keyClicks(name, QFileInfo(folder).fileName());
        // Typing can open the list of suggestions, and an open popup would take the next click in
        // place of the Choose button.
        if (name->completer() && name->completer()->popup())
            name->completer()->popup()->hide();
        // The accepting button is filed under Open or Save depending on the dialog's mode,
        // whatever its label says, so both are tried.
        QPushButton* choose = buttons->button(QDialogButtonBox::Open);
        if (!choose)
            choose = buttons->button(QDialogButtonBox::Save);
        ASSERT_TRUE(choose);
        EXPECT_EQ(choose->text(), QStringLiteral("Choose"));
        QTest::mouseClick(choose, Qt::LeftButton);
    });
    // Never hang on a question that was not answered.
    QTimer::singleShot(8000, [] {
        // Does nothing when no file dialog is open by then, which is the normal case after an
        // answer.
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            panel->reject();
    });
}

TEST_F(ProjectFoldersTest, FolderQuestionStoresTheFolderOnlyWhenTheBoxIsTicked)
{
    QWidget parent;
    controller->folders().setOutputLocationParentWindow(&parent);
    setFormat(LYRAudioBook::AudioFormat::Audiobook);
    const QString chosen = path("Out");
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Belongs to no chosen folder. It has to be gone once a folder is chosen for good, or path and
    // bookmark would name different places.
    defaults().setObject(QStringLiteral("saveAudiobooksToLocationBookmark"), QByteArray("stale"));
    controller->folders().constructSaveToSettings();
    // Read before any question is asked, to compare with the value after all four.
    const qint64 musicMode = defaults().integerForKey(QStringLiteral("saveMusicToLocation"));

    struct Case {
        const char* name;
        QString folder;
        bool tick;
        QString answer;
        LYROutputLocationMode mode;
    };
    // The cases build on one another, as the stored settings are not reset between them. The first
    // ticks the box but cancels, so the mode stays at asking. The third switches it to the fixed
    // folder. The fourth leaves the box off, which does not switch it back, and finds the box off
    // although the mode is already fixed.
    for (const Case& c : {Case{"Cancelled", QString(), true, QString(), LYROutputLocationMode::AskEachTime},
                          Case{"ChosenOnce", chosen, false, chosen, LYROutputLocationMode::AskEachTime},
                          Case{"ChosenForGood", chosen, true, chosen, LYROutputLocationMode::FixedFolder},
                          Case{"BoxStartsOffAgain", chosen, false, chosen, LYROutputLocationMode::FixedFolder}}) {
        SCOPED_TRACE(c.name);
        // Starts as false, so a question that never appeared fails the check below as well.
        bool sawBoxOff = false;
        answerFolderQuestion(c.folder, c.tick, &sawBoxOff);
        EXPECT_EQ(controller->folders().askUserForOutputLocation(), c.answer);
        EXPECT_TRUE(sawBoxOff);
        EXPECT_EQ(defaults().integerForKey(QStringLiteral("saveAudiobooksToLocation")), LYROutputLocationModeStored(c.mode));
    }
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("saveAudiobooksToLocationPath")), chosen);
    EXPECT_FALSE(defaults().objectForKey(QStringLiteral("saveAudiobooksToLocationBookmark")).isValid());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("saveMusicToLocation")), musicMode) << "other families keep theirs";
}

// The question opens in the folder the last build of the book's kind went to (the build stores it),
// not in the home folder; a stored folder that has gone is passed over.
TEST_F(ProjectFoldersTest, FolderQuestionOpensInTheLastOutputFolder)
{
    QWidget parent;
    controller->folders().setOutputLocationParentWindow(&parent);
    setFormat(LYRAudioBook::AudioFormat::Audiobook);
    const QString last = path("Books/Last");
    ASSERT_TRUE(QDir().mkpath(last));
    // An empty expected value stands for a stored folder that does not exist and so must not be
    // the one shown.
    for (const auto& [stored, expected] : {std::pair{last, last}, std::pair{path("Gone"), QString()}}) {
        SCOPED_TRACE(stored.toStdString());
        defaults().setObject(QStringLiteral("saveAudiobooksToLocationPath"), stored);
        QString shown;
        // Runs inside the blocked question and writes to shown before that call returns, so the
        // value is ready for the checks after it.
        QTimer::singleShot(0, [&shown] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(panel);
            // Links are resolved on both sides, as the temporary folder may be reached through
            // one. The missing folder is compared by its absolute path instead, because its
            // canonical path would be empty and the check would then prove nothing.
            shown = QDir(panel->directory()).canonicalPath();
            panel->reject();
        });
        EXPECT_TRUE(controller->folders().askUserForOutputLocation().isEmpty());
        if (expected.isEmpty())
            EXPECT_NE(shown, QDir(stored).absolutePath());
        else
            EXPECT_EQ(shown, QDir(expected).canonicalPath());
    }
}

TEST(DontAskAccessoryView, LoadsItsFormWithTheBoxOff)
{
    // The maker hands over the view without an owner, so the pointer takes it and deletes it at
    // the end.
    std::unique_ptr<LYRDontAskAccessoryView> view(LYRDontAskAccessoryView::dontAskAccessoryView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->dontAskAgainButton);
    EXPECT_FALSE(view->dontAskAgain());
    // Tried in both directions: the setter must reach the button, and a click on the button must
    // reach the getter.
    view->setDontAskAgain(true);
    EXPECT_TRUE(view->dontAskAgainButton->isChecked());
    view->dontAskAgainButton->click();
    EXPECT_FALSE(view->dontAskAgain());
}

// For a person to look at: the folder question over a window, pictured into the PNG named by
// LYRWELL_PANEL_SHOT (run under Xvfb; LYRWELL_DARK for the dark palette).
TEST_F(ProjectFoldersTest, FolderQuestionScreenshot)
{
    const QString shot = qEnvironmentVariable("LYRWELL_PANEL_SHOT");
    // An ordinary run stops here, since the picture is only made on request.
    if (shot.isEmpty())
        GTEST_SKIP() << "set LYRWELL_PANEL_SHOT to a PNG path";
    if (qEnvironmentVariableIsSet("LYRWELL_DARK")) {
        // Button and window colours first, so that the frame shades follow from them.
        QPalette dark(QColor(60, 60, 60), QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(dark);
    }
    QDir().mkpath(path("Music/Audiobooks"));
    // The delay gives the dialog time to be drawn. The import program then takes the whole screen
    // while the panel is still open, and only afterwards is the panel rejected, which lets the
    // blocked question return.
    QTimer::singleShot(1500, [shot] {
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            panel->reject();
    });
    // Hands over the folder to start in. The answer is empty because the timer rejects the panel.
    EXPECT_TRUE(controller->folders().askUserForOutputLocation(path("Music")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(shot));
}

// --- Completion sounds ----------------------------------------------------------------------------------

TEST_F(ProjectFoldersTest, SoundPathsFollowTheirModes)
{
    struct Case {
        bool process; // the completion sound, else the action sound
        qint64 mode;
        QString expected;
    };
    const QString own = path("mine.wav");
    // Mode -30 gives the user's own file for both sounds. The bundled sounds have a number each:
    // -20 works only for the completion sound and -21 only for the action sound. Swapped, or with
    // another number such as 0 or 5, the path is empty.
    const QList<Case> cases{
        {true, -30, own}, {true, -20, QStringLiteral(":/lyrwell.wav")}, {true, -21, QString()}, {true, 0, QString()},
        {false, -30, own}, {false, -21, QStringLiteral(":/actioncomplete.wav")}, {false, -20, QString()},
        {false, 5, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.process) + " " + std::to_string(c.mode));
        // The keys are put together from this: "processComplete" gives processCompleteSound for
        // the mode and processCompleteSoundPath for the file.
        const QString kind = c.process ? QStringLiteral("processComplete") : QStringLiteral("actionComplete");
        defaults().setInteger(kind + QStringLiteral("Sound"), c.mode);
        // Stored in every case, so an empty answer comes from the mode and not from a missing
        // path. The file itself is never made: the path is returned without it.
        defaults().setObject(kind + QStringLiteral("SoundPath"), own);
        EXPECT_EQ(c.process ? controller->folders().processCompleteSoundPath() : controller->actionCompleteSoundPath(), c.expected);
    }
    // The registered modes give the bundle's sounds, and the player takes them from the bundle.
    for (const char* key : {"processCompleteSound", "actionCompleteSound"})
        defaults().removeObject(QString::fromLatin1(key));
    EXPECT_EQ(controller->folders().processCompleteSoundPath(), QStringLiteral(":/lyrwell.wav"));
    EXPECT_EQ(controller->actionCompleteSoundPath(), QStringLiteral(":/actioncomplete.wav"));
    ASSERT_TRUE(QKSoundPlay(controller->folders().processCompleteSoundPath()));
    // The same bundled file in two spellings: ":/" is its path for Qt's file classes, "qrc:/" its
    // URL for the player.
    EXPECT_EQ(QKSoundPlayThePlayer()->source(), QUrl(QStringLiteral("qrc:/lyrwell.wav")));
    // Loading goes on in the background. Waiting for an error as well as for success ends the wait
    // early when the sound cannot be loaded, and the next check then prints the reason.
    QTRY_VERIFY_WITH_TIMEOUT(QKSoundPlayThePlayer()->mediaStatus() == QMediaPlayer::LoadedMedia ||
                                 QKSoundPlayThePlayer()->error() != QMediaPlayer::NoError, 5000);
    EXPECT_EQ(QKSoundPlayThePlayer()->error(), QMediaPlayer::NoError) << QKSoundPlayThePlayer()->errorString().toStdString();
    // The player is shared, so without this the sound would run on into later tests.
    QKSoundPlayThePlayer()->stop();
}

// --- Delivery -------------------------------------------------------------------------------------------

TEST_F(ProjectFoldersTest, BooksGetsEveryPartInOrderAndAFailedOpenIsAnError)
{
    RecordingOpener opener;
    // The opener is set for the whole class, not for this controller, and it is a local variable
    // here. It has to be taken out again before the test returns, so only EXPECT checks stand in
    // between: an ASSERT could leave early.
    LYRBookDelivery::setBooksOpener(&opener);
    const QStringList parts{path("Part 1.m4b"), path("Part 2.m4b"), path("Part 3.m4b")};
    for (bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "opened" : "refused");
        QKErrorController::removeAllErrors();
        // Emptied for each pass, or the second would find six parts in place of three.
        opener.opened.clear();
        opener.accepts = accepts;
        EXPECT_EQ(controller->delivery().addFilesWithSelectorName(QStringLiteral("addFilesToBooks:"), parts), accepts);
        // Holds for the refused pass too: the opener is given the full list in order, even though
        // it accepts nothing.
        EXPECT_EQ(opener.opened, parts);
        EXPECT_EQ(QKErrorController::containsErrorNamed(QStringLiteral("unableToAddToBooks")), !accepts);
    }
    QKErrorController::removeAllErrors();
    // Still true although the latest pass was refused.
    EXPECT_TRUE(controller->delivery().booksHasBeenOpened());
    // A selector name that is not known adds nothing and answers false.
    EXPECT_FALSE(controller->delivery().addFilesWithSelectorName(QStringLiteral("addFilesToNowhere:"), parts));
    LYRBookDelivery::setBooksOpener(nullptr);
}

TEST_F(ProjectFoldersTest, MusicPlaylistKeepsEarlierEntriesAcrossBuilds)
{
    ASSERT_TRUE(QDir().mkpath(path("Music/Lyrwell")));
    QStringList first, second;
    // The parts have to exist on disk, as a missing file makes the hand-off fail.
    for (const char* name : {"Music/Lyrwell/A 1.m4a", "Music/Lyrwell/A 2.m4a"}) {
        makeFile(path(name));
        first.append(path(name));
    }
    makeFile(path("Music/Lyrwell/B.m4a"));
    second.append(path("Music/Lyrwell/B.m4a"));

    // A playlist the user already has, with an entry of their own.
    const QString users = QStringLiteral("/home/reader/Earlier Book.m4b");
    {
        // Must be written before the first hand-off, so that the playlist is found with content
        // and has to be extended, not created.
        QFile existing(path("Music/") + platform::MusicPlaylist::fileName());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("#EXTM3U\n" + users.toUtf8() + "\n");
    }
    // This answers the path of the playlist file, while libraryPlaylist() answers the media folder
    // that holds it.
    const QString playlist = controller->delivery().lyrwellPlaylist();
    EXPECT_EQ(playlist, path("Music/") + platform::MusicPlaylist::fileName());
    EXPECT_EQ(controller->delivery().libraryPlaylist(), path("Music"));
    // The two builds come in by different ways, first by selector name and then by a direct call,
    // and both have to add to the same file.
    EXPECT_TRUE(controller->delivery().addFilesWithSelectorName(QStringLiteral("addFilesToMusic:"), first));
    EXPECT_TRUE(controller->delivery().addFilesToMusic(second));
    EXPECT_FALSE(QKErrorController::hasActualErrors());

    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList entries;
    // Lines that start with # are the playlist's header and notes, not files, so only paths are
    // compared.
    for (const QString& line : lines)
        if (!line.startsWith(QLatin1Char('#')))
            entries.append(line);
    // Four entries in order: the user's own, then A 1, A 2 and B. An overwritten playlist would
    // lose the earlier ones, and a repeated hand-over of the first build would show as extra
    // lines.
    EXPECT_EQ(entries, QStringList{users} + first + second);
}

TEST_F(ProjectFoldersTest, MusicHandOffFailureIsOneErrorUnlessThePlayerImportsByItself)
{
    ASSERT_TRUE(QDir().mkpath(path("Music")));
    const QString missing = path("Music/Gone.m4a");
    {
        LogCapture log;
        EXPECT_FALSE(controller->delivery().addFilesToMusic({missing}));
        EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToAddToMusic")));
    }
    QKErrorController::removeAllErrors();
    // An empty list is a failure with the same error, not a success with nothing to do.
    EXPECT_FALSE(controller->delivery().addFilesToMusic({}));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToAddToMusic")));

    // Parts saved into the player's own import folder count as added even when the playlist refuses them.
    QKErrorController::removeAllErrors();
    // Neither this folder nor the file is ever made, so the playlist refuses it like the missing
    // part above. The path alone turns the refusal into a success.
    const QString autoImport = path("Music/Automatically Add to Player/Gone.m4a");
    LogCapture log;
    EXPECT_TRUE(controller->delivery().addFilesToMusic({autoImport}));
    EXPECT_FALSE(QKErrorController::hasActualErrors());
    EXPECT_TRUE(log.contains(QStringLiteral("Automatically add to")));

    // No media folder: no playlist, so nothing is added.
    QKErrorController::removeAllErrors();
    ASSERT_TRUE(QDir(path("Music")).removeRecursively());
    // The same path that counted as added a moment ago now fails: the import folder does not make
    // up for a missing media folder.
    EXPECT_FALSE(controller->delivery().addFilesToMusic({autoImport}));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToAddToMusic")));
}

} // namespace
