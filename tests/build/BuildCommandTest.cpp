// The Build command through the real project window: output locations, the finished parts as an
// independent reader sees them, cancelling, name clashes, folders that refuse, full disks, the hand-off.
#include "BuildFixtures.h"
#include "support/FaultFixtures.h"
#include "support/RecordingOpener.h"
#include "support/StandInMimeApplications.h"

#include "foundation/QKKitText.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "platform/apps/MusicApplication.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "platform/system/Volumes.h"
#include "shell/TAVOApplication.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTextDocument>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

// The tests below ask TAVOApplication::shared() about modal sessions, so the application object
// has to be that class and not a plain QApplication. argc is taken by reference because
// QApplication goes on using it for as long as it lives.
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

// A file that cannot be read gives an empty array, which never equals a SHA-256 digest of 32
// bytes. A file that was there before a build and is gone after it therefore fails the comparison.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The three parts of the mixed book, one per chapter, named after the chapters.
void useOnePartPerChapter(LYRAudioBook& book)
{
    // This setting belongs to the book, the next one to the shared user defaults. The tests call
    // this before they open the Build page, so that both are in place when the build starts.
    book.setPartsStyle(20);
    platform::UserDefaults::standard().setInteger(QStringLiteral("perChapterPartNameStyle"), 1);
}

// Takes the right to write into the folder away, or gives it back: the permissions, and for the
// super-user (whom permissions do not stop) the immutable flag.
bool setWritable(const QString& folder, bool writable)
{
    // Reading and entering the folder stay allowed in both cases, so that a test can still list
    // what is in it; only the owner's right to write comes and goes.
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                 | (writable ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The flags are read first and only the immutable bit is changed, since FS_IOC_SETFLAGS
    // replaces the whole set and would otherwise clear the folder's other flags.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    // The effect is checked too, not only the calls: access() must give 0 after granting and -1
    // after taking away. Where the file system knows no such flag, the ioctl fails and the result
    // is false, on which the calling test skips itself.
    return done && ::access(QFile::encodeName(folder).constData(), W_OK) == (writable ? 0 : -1);
}

} // namespace

// --- Where the parts go ----------------------------------------------------------------------------------

struct LocationCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // ASCII letters and digits.
    const char* name;
    LYROutputLocationMode mode;
};

// Runs one build for each way of choosing the output folder. The mode decides only where the part
// is expected and whether the folder question must appear; the checks of the part and of the
// window afterwards are the same.
class BuildLocations : public BuildTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(BuildLocations, PartsReachTheOutputFolderWithChaptersTitlesAndTags)
{
    const LocationCase& c = GetParam();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger(QStringLiteral("saveAudiobooksToLocation"), LYROutputLocationModeStored(c.mode));
    QString expectedFolder = output;
    if (c.mode == LYROutputLocationMode::MediaFolder) {
        // This test makes only the music folder itself; the Lyrwell folder inside it is not made
        // here, yet the part is expected there.
        expectedFolder = QString::fromLocal8Bit(qgetenv("XDG_MUSIC_DIR")) + QStringLiteral("/Lyrwell");
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(qgetenv("XDG_MUSIC_DIR"))));
    }
    openBuildPage(makeMixedBook());

    Run run;
    // The folder is given only in the mode that asks. In the other two the question must not come
    // up at all, which the check of answeredQuestion after the build holds them to.
    if (c.mode == LYROutputLocationMode::AskEachTime)
        run.answerFolder = output;
    build(run);

    EXPECT_EQ(run.answeredQuestion, c.mode == LYROutputLocationMode::AskEachTime);
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.value(0).join(u',').toStdString();
    const QString part = expectedFolder + QStringLiteral("/A Book.m4b");
    ASSERT_EQ(controller->processedFilePaths(), QStringList{part});
    // Nothing else is left in the folder: no temporary folder, no hidden part.
    EXPECT_EQ(entries(expectedFolder).filter(QStringLiteral(".Lyrwell-Temp")), QStringList());
    // filter() matches anywhere in a name, so this finds a leftover whatever stands before or
    // after ".part".
    EXPECT_EQ(entries(expectedFolder).filter(QStringLiteral(".part")), QStringList());

    QString probeLog;
    const QJsonObject probe = Ffprobe::probe(part, {}, &probeLog);
    ASSERT_FALSE(probe.isEmpty()) << probeLog.toStdString();
    const QJsonArray chapters = Ffprobe::chapters(probe);
    ASSERT_EQ(chapters.size(), 3);
    const QStringList names{QStringLiteral("Opening"), QStringLiteral("Middle: A/B"), QStringLiteral("End")};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject chapter = chapters.at(i).toObject();
        EXPECT_EQ(chapter.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(), names.at(i));
        const double start = chapter.value(QStringLiteral("start_time")).toString().toDouble();
        const double end = chapter.value(QStringLiteral("end_time")).toString().toDouble();
        // The sources of makeMixedBook() are 2 s long unless a test says otherwise, so the three
        // chapters make the 6 s expected of the whole file below. The tolerance leaves room for
        // the rounding of encoded audio to whole frames.
        EXPECT_NEAR(end - start, 2.0, 0.1) << "chapter " << i;
    }
    const QJsonObject tags = Ffprobe::formatTags(probe);
    EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("A Book"));
    EXPECT_EQ(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Ann Author"));
    EXPECT_EQ(tags.value(QStringLiteral("genre")).toString(), QStringLiteral("Fiction"));
    EXPECT_NEAR(Ffprobe::formatDuration(probe), 6.0, 0.15);
    EXPECT_EQ(Ffprobe::firstStream(probe).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));

    // The completion: a notification, the alert with the output folder's texts, the build counted.
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications.first().title, QStringLiteral("Build Complete"));
    // It says where the part is: its folder and its name.
    EXPECT_EQ(notifications.first().informativeText,
              QStringLiteral("Your completed Audiobook is now in your preferred output location.\n\n"
                             "The part file \u201cA Book.m4b\u201d is in the folder %1.").arg(expectedFolder));
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Show in Folder")));
    // A completed build raises the count from 0 to 1. A cancelled build, and one whose hand-off
    // fails, must leave it at 0, as later tests check.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("buildCount")), 1);
    EXPECT_FALSE(controller->isProcessing());
    EXPECT_TRUE(ui->window_Build_Confirm_View->isVisible());
    EXPECT_FALSE(ui->window_Build_Process_View->isVisible());
    EXPECT_TRUE(ui->window_Navigation_Segmented->isEnabled());
    // The build runs with a modal session; one left open here would keep the rest of the
    // application blocked after the build.
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
    EXPECT_TRUE(platform::DockTile::currentIconImage().isNull());
    EXPECT_TRUE(controller->folders().tempFolderPath().isEmpty());
    // The project's sources are as they were.
    EXPECT_EQ(entries(m_package + QStringLiteral("/Files")), (QStringList{QStringLiteral("one.wav"), QStringLiteral("three.m4a"), QStringLiteral("two.mp3")}));
}

// The last argument names the tests after their cases; without it they would be numbered 0 to 2
// and a failure would not say which mode it was.
INSTANTIATE_TEST_SUITE_P(Modes, BuildLocations,
                         ::testing::Values(LocationCase{"FixedFolder", LYROutputLocationMode::FixedFolder},
                                           LocationCase{"MediaFolder", LYROutputLocationMode::MediaFolder},
                                           LocationCase{"AskEachTime", LYROutputLocationMode::AskEachTime}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BuildTest, OnePartPerChapterGetsSafeNamesAndTheShowButtonRevealsTheFirst)
{
    auto book = makeMixedBook();
    useOnePartPerChapter(*book);
    openBuildPage(book);
    EXPECT_EQ(ui->window_Build_AudioBook_Parts_Field->text(), QStringLiteral("3"));

    Run run;
    // Presses the alert's second button, counted from 0, which here opens the output folder.
    run.alertButton = 1;
    build(run);

    // The colon and the slash of "Middle: A/B" each become a hyphen, giving "Middle- A-B.m4b";
    // left in, the slash would be read as a folder separator.
    EXPECT_EQ(controller->processedFilePaths(),
              (QStringList{output + QStringLiteral("/Opening.m4b"), output + QStringLiteral("/Middle- A-B.m4b"), output + QStringLiteral("/End.m4b")}));
    for (const QString& part : controller->processedFilePaths())
        EXPECT_EQ(Ffprobe::chapters(Ffprobe::probe(part)).size(), 1) << part.toStdString();
    // Three parts were built, yet only one folder is opened, not one for each part.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(output));
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_TRUE(notifications.first().informativeText.endsWith(
        QStringLiteral("\n\nThe 3 part files are in the folder %1: \u201cOpening.m4b\u201d, \u201cMiddle- A-B.m4b\u201d and \u201cEnd.m4b\u201d.").arg(output)))
        << notifications.first().informativeText.toStdString();
}

// Part names made into file names: characters that control the direction of text, or DEL, are left
// out, so that no name shows another extension; a leading full stop, which would hide the file from
// file managers and listings, is written "_". Inside the files the names stand.
struct PartNamesCase {
    const char* name;
    // Runs parallel to files: entry i is the name given to chapter i, and files[i] is the file
    // name expected for its part. Both need three entries, since the mixed book has three
    // chapters.
    QStringList chapters;
    QStringList files;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failure would print the struct's raw bytes.
void PrintTo(const PartNamesCase& c, std::ostream* os)
{
    *os << c.name;
}

class PartFileNames : public BuildTest, public ::testing::WithParamInterface<PartNamesCase> {};

TEST_P(PartFileNames, ShowWhatTheyAreAndAreNotHidden)
{
    auto book = makeMixedBook(1.0);
    const QStringList& names = GetParam().chapters;
    for (int i = 0; i < 3; ++i)
        book->chapters()[i]->setName(names[i]);
    // Comes after the renaming and before the page opens, so the build sees the new chapter names
    // and takes its part names from them.
    useOnePartPerChapter(*book);
    openBuildPage(book);

    Run run;
    build(run);

    QStringList expected;
    for (const QString& file : GetParam().files)
        expected.append(output + u'/' + file);
    EXPECT_EQ(controller->processedFilePaths(), expected);
    // QDir::Hidden is needed: without it entryList() leaves out names with a leading full stop,
    // and the check could never fail.
    for (const QString& file : QDir(output).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(file.startsWith(u'.')) << file.toStdString();
    for (int i = 0; i < controller->processedFilePaths().size(); ++i) {
        const QJsonObject probe = Ffprobe::probe(controller->processedFilePaths()[i]);
        const QJsonArray chapters = Ffprobe::chapters(probe);
        ASSERT_EQ(chapters.size(), 1);
        EXPECT_EQ(chapters.first().toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
                  names[i]);
        // With one part per chapter the file's own title is the chapter's name, not the book's,
        // and it keeps the characters that the file name had to give up.
        EXPECT_EQ(Ffprobe::formatTags(probe).value(QStringLiteral("title")).toString(), names[i]);
    }
}

// In the first case U+202E turns the text after it round, so "Read" and "b4m.exe" would be shown
// as "Readexe.m4b"; without the control it reads "Readb4m.exe.m4b". In the second only the first
// full stop changes: "..." becomes "_..", and with the extension "_...m4b". A slash becomes a
// hyphen, as in "_hack--Sign.m4b".
INSTANTIATE_TEST_SUITE_P(
    Names, PartFileNames,
    ::testing::Values(
        PartNamesCase{"BidirectionalControlsAndDelete",
                      {QStringLiteral("Read\u202Eb4m.exe"), QStringLiteral("\u2066Isolated\u2067 \u2068A\u2069"),
                       QStringLiteral("Marked\u200E\u200F\x7F")},
                      {QStringLiteral("Readb4m.exe.m4b"), QStringLiteral("Isolated A.m4b"), QStringLiteral("Marked.m4b")}},
        PartNamesCase{"LeadingFullStops",
                      {QStringLiteral("...And Then There Were None"), QStringLiteral(".hack//Sign"), QStringLiteral("...")},
                      {QStringLiteral("_..And Then There Were None.m4b"), QStringLiteral("_hack--Sign.m4b"), QStringLiteral("_...m4b")}},
        // Left out first, the controls cannot hide a full stop behind them.
        PartNamesCase{"AFullStopBehindAControl",
                      {QStringLiteral("\u200E.Marked"), QStringLiteral("Two"), QStringLiteral("Three")},
                      {QStringLiteral("_Marked.m4b"), QStringLiteral("Two.m4b"), QStringLiteral("Three.m4b")}}),
    [](const ::testing::TestParamInfo<PartNamesCase>& p) { return std::string(p.param.name); });

// The hand-off to the audiobook player: an open the desktop refuses is reported, and the completion
// then says the book is in the output folder, never that it is in the player.
TEST_F(BuildTest, TheAudiobookPlayerGetsThePartsOrTheFailureIsShown)
{
    // Records the paths it is asked to open and answers with its accepts flag, so no real player
    // is started.
    RecordingOpener opener;
    LYRBookDelivery::setBooksOpener(&opener);
    // A desktop with a player for audiobooks, whatever this machine has.
    StandInMimeApplications player({{QStringLiteral("audio/x-m4b"), QStringLiteral("org.example.Player.desktop")}});
    platform::UserDefaults::standard().setBool(QStringLiteral("addAudiobooksToBooks"), true);
    openBuildPage(makeMixedBook());
    // Both rounds build into the same folder and the first part stays there, so the second round's
    // part gets another name. That is why the expected texts take the name from the part's path
    // instead of spelling it out.
    for (const bool accepts : {false, true}) {
        SCOPED_TRACE(accepts ? "opened" : "refused");
        opener.accepts = accepts;
        // The recorders are shared by the two rounds; emptied here, they let the counts below
        // speak of one build only.
        opener.opened.clear();
        notifications.clear();
        shownErrors.clear();
        Run run;
        run.alertButton = 1;
        build(run);
        ASSERT_EQ(controller->processedFilePaths().size(), 1);
        const QString part = controller->processedFilePaths().first();
        EXPECT_TRUE(QFileInfo::exists(part)) << "the part stays in the output folder";
        if (!accepts) {
            // The single entry is the hand-off itself, which was refused. The alert's button then
            // opens the output folder and does not try the player a second time.
            EXPECT_EQ(opener.opened, QStringList{part}) << "Show asks the player nothing";
            ASSERT_EQ(shownErrors.size(), 1);
            EXPECT_EQ(shownErrors.first(), QStringList{QStringLiteral("unableToAddToBooks")});
            ASSERT_EQ(notifications.size(), 1);
            EXPECT_EQ(notifications.first().informativeText,
                      QStringLiteral("Your completed Audiobook is now in your preferred output location.\n\n"
                                     "The part file \u201c%1\u201d is in the folder %2.").arg(QFileInfo(part).fileName(), output));
            EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Show in Folder")));
            EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(output)});
        } else {
            EXPECT_TRUE(shownErrors.isEmpty());
            ASSERT_EQ(notifications.size(), 1);
            EXPECT_EQ(notifications.first().informativeText,
                      QStringLiteral("Your completed Audiobook has been opened in your audiobook player.\n\n"
                                     "The part file \u201c%1\u201d is in the folder %2.").arg(QFileInfo(part).fileName(), output));
            EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Go to %1").arg(TAVOController::booksApplicationName())));
            // Go to: the player comes forward with the book.
            EXPECT_EQ(opener.opened, (QStringList{part, part}));
        }
    }
    // The opener is a local object, so the delivery must let go of its address before the test
    // returns.
    LYRBookDelivery::setBooksOpener(nullptr);
}

// --- Nothing is lost ---------------------------------------------------------------------------------------

TEST_F(BuildTest, AnExistingFileIsKeptAndTheNewPartTakesTheNextFreeName)
{
    // The contents do not matter, only that the two names are taken. With "A Book" and "A Book 1"
    // in use, the build has to go on to "A Book 2".
    ASSERT_TRUE(AudioFixtures::writeToneWav(output + QStringLiteral("/A Book.m4b")));
    ASSERT_TRUE(AudioFixtures::writeToneWav(output + QStringLiteral("/A Book 1.m4b")));
    const QByteArray before = digest(output + QStringLiteral("/A Book.m4b"));
    const QByteArray before1 = digest(output + QStringLiteral("/A Book 1.m4b"));
    openBuildPage(makeMixedBook());

    Run run;
    build(run);

    EXPECT_EQ(digest(output + QStringLiteral("/A Book.m4b")), before);
    EXPECT_EQ(digest(output + QStringLiteral("/A Book 1.m4b")), before1);
    ASSERT_EQ(controller->processedFilePaths(), QStringList{output + QStringLiteral("/A Book 2.m4b")});
    EXPECT_EQ(Ffprobe::chapters(Ffprobe::probe(controller->processedFilePaths().first())).size(), 3);
}

// Should the process end while the build writes, the next launch finds the build folder by this note.
TEST_F(BuildTest, TheBuildFolderIsNotedInTheRunsTemporaryFolder)
{
    // Long enough for the build to give the window turns while it writes.
    openBuildPage(makeMixedBook(40.0));
    Run run;
    QString buildFolder;
    QStringList noted;
    // Serves as a probe here: it is asked while the build runs, notes the folder and the record,
    // and returns false so that nothing is cancelled. Both must be read at that time, since
    // tempFolderPath() is empty again once a build is over.
    run.cancelWhen = [&] {
        buildFolder = controller->folders().tempFolderPath();
        QFile record(QKTemporaryDirectory() + u'/' + TAVOControllerFolders::buildFoldersRecordName());
        if (record.open(QIODevice::ReadOnly))
            noted = QString::fromLocal8Bit(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return false;
    };
    build(run);
    ASSERT_TRUE(run.sawProcessView);
    ASSERT_FALSE(buildFolder.isEmpty());
    // The build folder lies inside the output folder under a name with a leading full stop, which
    // keeps it out of ordinary listings while the parts are written.
    EXPECT_TRUE(buildFolder.startsWith(output + QStringLiteral("/.Lyrwell-Temp-"))) << buildFolder.toStdString();
    EXPECT_TRUE(noted.contains(buildFolder)) << noted.join(u',').toStdString();
}

TEST_F(BuildTest, CancelDuringProgressLeavesNoPartAndNoTemporaryFolder)
{
    auto book = makeMixedBook(40.0);
    // With a part per chapter there is more than one file to clean up, so the empty output folder
    // below speaks for the whole set.
    useOnePartPerChapter(*book);
    openBuildPage(book);

    Run run;
    // At the first turn the build gives the window: the parts are being written then.
    run.cancelWhen = [] { return true; };
    build(run);

    EXPECT_TRUE(run.sawProcessView);
    EXPECT_TRUE(run.navigationWasDisabled);
    EXPECT_TRUE(run.cancelClicked);
    EXPECT_TRUE(log.contains(QStringLiteral("Build canceled")));
    EXPECT_TRUE(controller->userCanceled());
    EXPECT_FALSE(controller->isProcessing());
    EXPECT_EQ(entries(output), QStringList());
    EXPECT_TRUE(controller->processedFilePaths().isEmpty());
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_TRUE(notifications.isEmpty());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 0);
    EXPECT_TRUE(ui->window_Build_Confirm_View->isVisible());
    // Back as it was before the build.
    EXPECT_TRUE(ui->window_BuildOptions_Button->isEnabled());
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
    // The bar stopped short of its end, which shows that the cancel came during the work and not
    // after it.
    EXPECT_LT(run.progressBarMaximum, ui->window_Build_ProgressIndicator->maximum());

    // The next build starts afresh and finishes.
    Run again;
    // Runs on the same controller, so the cancelled flag must be reset and the process view must
    // work a second time; three parts show that this build ran to its end.
    build(again);
    EXPECT_FALSE(controller->userCanceled());
    EXPECT_EQ(controller->processedFilePaths().size(), 3);
}

TEST_F(BuildTest, CancellingTheFolderQuestionEndsTheBuildSilently)
{
    platform::UserDefaults::standard().setInteger(QStringLiteral("saveAudiobooksToLocation"),
                                                  LYROutputLocationModeStored(LYROutputLocationMode::AskEachTime));
    openBuildPage(makeMixedBook());

    Run run;
    run.cancelQuestion = true;
    build(run);

    EXPECT_TRUE(run.answeredQuestion);
    EXPECT_TRUE(log.contains(QStringLiteral("Build canceled")));
    // The folder question comes before the build proper. Cancelling it therefore logs the cancel
    // but no end of a build, and the process view never appears.
    EXPECT_FALSE(log.contains(QStringLiteral("Ended building")));
    EXPECT_TRUE(controller->userCanceled());
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_FALSE(run.sawProcessView);
    EXPECT_EQ(entries(output), QStringList());
}

TEST_F(BuildTest, AnOutputFolderThatIsNotWritableIsReportedAndNothingIsWritten)
{
    // Some file systems and containers allow neither way of locking a folder; the test would then
    // fail for a reason outside the build, so it is skipped.
    if (!setWritable(output, false))
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    openBuildPage(makeMixedBook());

    Run run;
    build(run);
    // Given back before the first check, because a failed ASSERT returns at once and would leave a
    // locked folder that cannot be cleaned up.
    setWritable(output, true);

    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first(), QStringList{QStringLiteral("saveToLocationNotWritable")});
    EXPECT_EQ(errorParents.first(), window);
    EXPECT_FALSE(run.sawProcessView);
    EXPECT_EQ(entries(output), QStringList());
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(BuildTest, AFullOutputVolumeIsCaughtBeforeAnythingIsWritten)
{
    platform::FileSystemStatistics full;
    full.typeName = QStringLiteral("ext4");
    full.mountPoint = output;
    full.device = QStringLiteral("/dev/full-test");
    full.totalBytes = 1 << 20;
    // Only 4096 of 1,048,576 bytes are free, less than the book needs, so the check made before
    // writing must refuse. No real disk has to be filled for this.
    full.availableBytes = 4096;
    const platform::ScopedVolume volume(full);
    openBuildPage(makeMixedBook());

    Run run;
    build(run);

    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first(), QStringList{QStringLiteral("notEnoughDiskSpace")});
    // The details must name the volume, whose mount point was set to the output folder above.
    EXPECT_TRUE(QKErrorController::errorControllerForMainThread()->actualErrors().first()->details().contains(output));
    EXPECT_FALSE(run.sawProcessView);
    EXPECT_EQ(entries(output), QStringList());
}

TEST_F(BuildTest, ADiskThatFillsDuringTheBuildFailsItWithAnErrorAndLeavesNoPart)
{
    // Files may not grow past 64 KB while the book writes: the part writer meets a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The book and its sources are made before the limit is set, since the limit would hold for
    // writing them as well.
    openBuildPage(makeMixedBook(20.0));
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so a process without special rights
    // can raise the soft one again after the build. With SIGXFSZ ignored, a write past 64 KiB
    // fails with an error instead of ending the process.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    Run run;
    // The old limit returns directly after this call, before any check can leave the test, so
    // later tests write without it.
    build(run);
    ::setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_TRUE(run.sawProcessView);
    ASSERT_EQ(shownErrors.size(), 1);
    // Asks only that the error is among those shown, so others may stand beside it.
    EXPECT_TRUE(shownErrors.first().contains(QStringLiteral("unableToWritePartFile"))) << shownErrors.first().join(u',').toStdString();
    EXPECT_EQ(entries(output), QStringList());
    EXPECT_TRUE(notifications.isEmpty());
    EXPECT_TRUE(ui->window_Build_Confirm_View->isVisible());
}

// The output disk fills up while a part is written (the free-space check before passed): the error
// window tells the user that the disk is full, which disk, and the room the book needs, under the
// build's own headings, and names none of the part's hidden files nor the source being read.
TEST_F(BuildTest, ADiskThatFillsDuringTheBuildIsSaidToBeFullWithTheRoomTheBookNeeds)
{
    platform::FileSystemStatistics books;
    books.typeName = QStringLiteral("ext4");
    books.mountPoint = output;
    books.device = QStringLiteral("/dev/books");
    // 4 GiB in all and 2 GiB free, ample for 20 s sources, so the check before the build passes.
    // The cast comes first because shifting a 32-bit int by 32 places is undefined.
    books.totalBytes = quint64(1) << 32;
    books.availableBytes = quint64(1) << 31;
    const platform::ScopedVolume volume(books);
    const std::shared_ptr<LYRAudioBook> book = makeMixedBook(20.0);
    openBuildPage(book);

    Run run;
    {
        // From here the disk refuses writes after 64 KiB, until the block ends. The count of
        // refusals is read inside the block, while the object still lives, and proves that the
        // error came from this disk and not from something else.
        const DiskFullAfter disk(64 * 1024);
        build(run);
        EXPECT_GT(disk.refused(), 0) << "the disk never filled up";
    }

    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first().join(u',').toStdString(), "unableToWritePartFile");
    const auto errors = QKErrorController::errorControllerForMainThread();
    // Formed from the book's own figure, so this test fixes the wording and which number is shown,
    // not how much space a book is reckoned to need.
    const QString needed = QKStringFromByteCount(book->recommendedBuildSpace());
    EXPECT_EQ(errors->actualErrors().first()->details().toStdString(),
              QStringLiteral("Disk:  %1\nRecommended Space:  %2\n\nThe disk “%1” is full.  Building this audiobook needs "
                             "about %2 of free space on it.  Make room on the disk, or choose another output location, "
                             "and build again.")
                  .arg(output, needed)
                  .toStdString());
    // The errors are nested, and this report holds the headings of the outer ones as well as the
    // innermost, as the loop below expects.
    const QString report = errors->errorsAsAttributedString()->toPlainText();
    for (const char* heading : {"While building the audiobook", "While writing the audiobook",
                                "While writing a part of the audiobook", "Unable to write the part file"})
        EXPECT_TRUE(report.contains(QLatin1String(heading))) << heading << " in\n" << report.toStdString();
    for (const char* inner : {".part", ".media", "Source:", "couldn’t be completed"})
        EXPECT_FALSE(report.contains(QString::fromUtf8(inner))) << inner << " in\n" << report.toStdString();
    EXPECT_EQ(entries(output), QStringList());
    EXPECT_TRUE(notifications.isEmpty());
}

// --- The hand-off ------------------------------------------------------------------------------------------

namespace {

// A music application whose library refuses every file.
class RefusingMusic : public platform::MusicApplication {
public:
    bool isRunning() override { return true; }
    std::optional<bool> selectionIsAllFileTracks(platform::Error*) override { return true; }
    std::optional<qint64> selectionCount(platform::Error*) override { return 0; }
    std::optional<QList<platform::MusicTrack>> selectionItems(qint64, qint64, platform::Error*) override { return QList<platform::MusicTrack>(); }
    // Gives the delivery a playlist to add to, so the hand-off gets as far as
    // addFilesToPlaylist(), where it is refused.
    QString lyrwellPlaylist(platform::Error*) override { return playlist; }
    bool addFilesToPlaylist(const QStringList& paths, const QString&, platform::Error* error) override
    {
        // Noted before refusing, so the test can see which files were offered although none was
        // taken.
        offered += paths;
        // The caller may pass no error object, so it is filled only when there is one.
        if (error)
            *error = platform::Error::fromErrno(EACCES, playlist);
        return false;
    }
    bool showPlaylist(const QString&) override { return false; }
    QString playlist;
    QStringList offered;
};

} // namespace

TEST_F(BuildTest, AFailedHandOffLeavesThePartsShowsTheErrorWindowAndStillCompletes)
{
    RefusingMusic music;
    music.playlist = m_out.filePath(QStringLiteral("Lyrwell.m3u8"));
    LYRBookDelivery::setMusicApplication(&music);
    auto& defaults = platform::UserDefaults::standard();
    // Music files have location settings of their own, apart from those for audiobooks, so the
    // folder and its mode are set again under these keys.
    defaults.setInteger(QStringLiteral("saveMusicToLocation"),
                        LYROutputLocationModeStored(LYROutputLocationMode::FixedFolder));
    defaults.setObject(QStringLiteral("saveMusicToLocationPath"), output);
    defaults.setBool(QStringLiteral("addMusicToMusic"), true);
    auto book = makeMixedBook();
    // This choice gives the part the extension m4a and sends it to the music application instead
    // of the audiobook player.
    book->setAudioFormat(LYRAudioBook::AudioFormat::MusicFile);
    openBuildPage(book);

    Run run;
    build(run);
    // Taken back before the first check: music is a local object, and neither it nor the setting
    // below may carry over into other tests.
    LYRBookDelivery::setMusicApplication(nullptr);
    defaults.setBool(QStringLiteral("addMusicToMusic"), false);

    const QString part = output + QStringLiteral("/A Book.m4a");
    EXPECT_EQ(controller->processedFilePaths(), QStringList{part});
    EXPECT_EQ(music.offered, QStringList{part});
    EXPECT_EQ(Ffprobe::chapters(Ffprobe::probe(part)).size(), 3);
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first(), QStringList{QStringLiteral("unableToAddToMusic")});
    // The build itself is good: it completes, with the parts where the output folder has them.
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_TRUE(notifications.first().informativeText.startsWith(
        QStringLiteral("Your completed Audiobook is now in your preferred output location.")));
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("buildCount")), 0) << "only a handed-over build counts";
    // The failed hand-off does not count as a cancel: the build still logs its regular end and
    // clears its temporary folder.
    EXPECT_TRUE(log.contains(QStringLiteral("Ended building")));
    EXPECT_EQ(entries(output).filter(QStringLiteral(".Lyrwell-Temp")), QStringList());
}

TEST_F(BuildTest, ClosingTheProjectDuringTheBuildCancelsItFirst)
{
    openBuildPage(makeMixedBook(40.0));
    int confirmations = 0;
    // Takes the place of the question about closing. It only counts, and the timer below then does
    // what a user's yes would do.
    LYRDocumentServices::shared().confirmCloseOpen = [&](LYRAudioBookProject*) { ++confirmations; };
    // Becomes null by itself when the controller is deleted, which the raw pointers of the fixture
    // do not.
    const QPointer<LYRAudioBookController> watched(controller);
    bool closed = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Should the build complete after all, its alert is answered rather than waited on for ever.
        if (TAVOWindow* sheet = watched ? window->attachedSheet() : nullptr) {
            for (QKAlertButton* button : sheet->findChildren<QKAlertButton*>())
                if (button->isVisible() && button->text() == QStringLiteral("OK"))
                    QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        // Acts once, at the first tick that finds the build running. The flag is set before
        // close() is called, so that a tick arriving during the closing does not start it again.
        if (closed || !watched || !watched->isProcessing())
            return;
        closed = true;
        // The window's close button: the project asks first, and the user confirms.
        window->close();
        if (confirmations == 1) {
            // The order matters: the build is told to stop first, then the project closes while
            // the build is still inside its own event processing.
            watched->window_Build_Process_Cancel();
            project->performClose();
        }
    });
    // Started before the click, because the build runs inside the click's handler and the timer
    // gets its turns only from within it.
    poll.start();
    QTest::mouseClick(ui->window_Process_Button, Qt::LeftButton);
    // Waits for the log line and not for the controller, which may be gone by then; 20 s is the
    // limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("Build canceled")); }, 20000))
        << log.messages().join(u'\n').toStdString();
    poll.stop();

    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(project->isClosed());
    EXPECT_EQ(entries(output), QStringList());
    // The controller outlived the build that was running inside it, and goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deletion put off with deleteLater() waits for an event loop, so those events were sent by
    // hand above. Only now can the pointer be expected to be null.
    EXPECT_TRUE(watched.isNull());
    // These objects are deleted; with null in the fixture's pointers its cleanup cannot reach
    // them.
    controller = nullptr;
    window = nullptr;
    ui = nullptr;
}

TEST_F(BuildTest, AFailedFolderCheckStopsTheBuildWithThatFoldersError)
{
    // Something other than a folder where the application's Temp folder belongs.
    const QString temp = QDir::cleanPath(m_delegate->folders()->tempFolder());
    QDir(temp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(temp).absolutePath()));
    QFile blocker(temp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openBuildPage(makeMixedBook());

    Run run;
    build(run);
    // Removed before the checks, so that the blocking file is gone even if an ASSERT ends the test
    // early.
    QFile::remove(temp);

    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first(), QStringList{QStringLiteral("unableToCreateTempFolder")});
    EXPECT_FALSE(run.sawProcessView);
    EXPECT_EQ(entries(output), QStringList());
}

// A project whose MP3, kept as it is, has a header that counts 2^32 - 1 frames: the build sets that count
// aside and builds what the file plays, its chapter as long as ffmpeg decodes it, without asking for
// hundreds of gigabytes of disk.
TEST_F(BuildTest, AnMp3WhoseHeaderStatesALengthItCannotHoldIsBuiltAtTheLengthItPlays)
{
    makeSource(QStringLiteral("one.wav"), 2.0);
    makeSource(QStringLiteral("two.mp3"), 2.0);
    const QString two = m_package + QStringLiteral("/Files/two.mp3");
    // At 1152 samples a frame and 44,100 Hz, this count would mean about 112 million seconds, more
    // than three years, for a file of 2 s.
    ASSERT_TRUE(AudioFixtures::setMp3FrameCount(two, 0xFFFFFFFFu));
    const qint64 played = Ffprobe::decodedSampleCount(two);
    // More than one of the 2 s must come out, or ffmpeg itself was misled by the header and its
    // count would be no measure for the book.
    ASSERT_GT(played, 44100);
    const auto entry = [](const QString& name, const QString& file) {
        return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("files"), QVariantList{file}}};
    };
    const std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(
        QVariantMap{{QStringLiteral("chapters"),
                     QVariantList{entry(QStringLiteral("Opening"), QStringLiteral("one.wav")), entry(QStringLiteral("Middle"), QStringLiteral("two.mp3"))}}},
        m_package);
    ASSERT_TRUE(book);
    // Compared exactly, in samples: the length is already right when the book is loaded, before
    // any build.
    EXPECT_EQ(book->allFiles().at(1)->duration(), platform::MediaTime(played, 44100));
    // Drops what was recorded while the book was loaded, so it is not mixed with the errors of the
    // build.
    QKErrorController::removeAllErrors();
    openBuildPage(book);

    Run run;
    build(run);

    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.value(0).join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(controller->processedFilePaths().size(), 1);
    const QJsonObject probe = Ffprobe::probe(controller->processedFilePaths().first(), {QStringLiteral("-show_chapters")});
    const QJsonArray chapters = Ffprobe::chapters(probe);
    ASSERT_EQ(chapters.size(), 2);
    const QJsonObject middle = chapters.at(1).toObject();
    // A millisecond is about 44 samples, far less than one MP3 frame of 1152, so a chapter wrong
    // by a single frame would fail.
    EXPECT_NEAR(middle.value(QStringLiteral("end_time")).toString().toDouble() - middle.value(QStringLiteral("start_time")).toString().toDouble(),
                double(played) / 44100, 0.001);
}
