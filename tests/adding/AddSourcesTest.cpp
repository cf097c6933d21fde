// Folders, links and archives among the sources; bad sources each give an error naming the file while
// the rest of the drop is still added; a cancel leaves book and package as they were.
#include "AddingFixtures.h"
#include "support/FifoWatchdog.h"
#include "support/ZipFixtures.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAudioBookController.h"

#include <QApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/system/Volumes.h"
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <csignal>

namespace {

using namespace ZipFixtures;

// Fixture for the tests of this file. They make their sources under in/ in the test's folder, hand
// them to the controller, and compare chapter names, shown errors and files in the package with
// what they expect.
class AddSourcesTest : public AddingTest {
public:
    QString mp3(const QString& name)
    {
        // One second at 32 kbit/s keeps the sources small. The answer is the path of the new file,
        // so a call can stand directly in a list of sources or inside bytes().
        return tone(name, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("32k")}, 1.0);
    }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        // A file that can't be opened gives an empty array and no failure here, so a mistyped path
        // would go unnoticed into a zip as an entry without content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Everything in the test folder outside the package and the sources.
    QStringList outside() const
    {
        // Paths are compared relative to the test's folder, so "in/a.mp3" and
        // "Book.lyrproj/Files/a.mov" are dropped while a stray "evil.mp3" beside them is kept.
        // Hidden files are listed too, or a stray dot file would be missed.
        QStringList out;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = QDir(dir.path()).relativeFilePath(it.next());
            if (!p.startsWith(QLatin1String("Book.lyrproj/")) && !p.startsWith(QLatin1String("in/")))
                out.append(p);
        }
        return out;
    }
};

TEST_F(AddSourcesTest, FoldersExpandInFinderOrderWithoutDotFilesAndLinksStandForTheirTargets)
{
    // The names tell two orders apart: compared letter by letter "Track 10" comes before "Track
    // 2", while the expected order reads the digits as numbers. The .DS_Store made below is a copy
    // of a real MP3, so only its name can be what keeps it out.
    const QString a = mp3(QStringLiteral("folder/Track 10.mp3"));
    mp3(QStringLiteral("folder/Track 2.mp3"));
    mp3(QStringLiteral("folder/inner/deeper/Track 1.mp3"));
    QFile::copy(a, source(QStringLiteral("folder/.DS_Store")));
    ASSERT_TRUE(QFile::link(a, source(QStringLiteral("link.mp3"))));

    EXPECT_EQ(LYRBookAdding::recursiveFilePathsForFilePaths({source(QStringLiteral("folder"))}),
              QStringList({source(QStringLiteral("folder/inner/deeper/Track 1.mp3")), source(QStringLiteral("folder/Track 2.mp3")),
                           source(QStringLiteral("folder/Track 10.mp3"))}));
    // Counts the chapters handed over for selection after the drop: three from the folder and one
    // from the link, so 4. The hook writes to this local by reference and must not be called after
    // the test ends.
    int selected = 0;
    controller->adding().setSelectChaptersHook([&](const QList<LYRAudioBookChapterPtr>& c) { selected = int(c.size()); });
    controller->openDraggedFiles({source(QStringLiteral("link.mp3")), source(QStringLiteral("folder"))}, -1);
    // The link is first in the drop, yet its chapter is expected at the end beside the other
    // "Track 10", and it bears the name of the target, not "link".
    EXPECT_EQ(chapterNames(), QStringList({QStringLiteral("Track 1"), QStringLiteral("Track 2"), QStringLiteral("Track 10"),
                                           QStringLiteral("Track 10")}));
    EXPECT_EQ(selected, 4);
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char(',')).toStdString();
}

TEST_F(AddSourcesTest, ALinkToAFolderIsExpandedWhereNamedAndLeftOutInsideAFolder)
{
    mp3(QStringLiteral("folder/Track.mp3"));
    // A link inside the folder back to itself: followed, it would never end.
    ASSERT_TRUE(QFile::link(source(QStringLiteral("folder")), source(QStringLiteral("folder/back"))));
    // The same folder is reached in two ways: "named" is given by the caller and is expanded,
    // while "back" is found during the walk and is left out. The paths found through "named" keep
    // that prefix and are not rewritten to the target's.
    ASSERT_TRUE(QFile::link(source(QStringLiteral("folder")), source(QStringLiteral("named"))));

    EXPECT_EQ(LYRBookAdding::recursiveFilePathsForFilePaths({source(QStringLiteral("named"))}),
              QStringList({source(QStringLiteral("named/Track.mp3"))}));
    EXPECT_EQ(LYRBookAdding::recursiveFilePathsForFilePaths({source(QStringLiteral("folder"))}),
              QStringList({source(QStringLiteral("folder/Track.mp3"))}));
}

TEST_F(AddSourcesTest, AZipOfAFolderOfMP3sAddsEachFileAndDeletesTheUnpackedCopies)
{
    const QString zip = source(QStringLiteral("book.zip"));
    // The entries are stored with 02 before 01, so the expected chapter order can't come from the
    // order in the archive. The MP3s are made under x/, which is not among the sources, and reach
    // the book only through the zip.
    makeZip(zip, {{QStringLiteral("Book/"), {}, kFolder},
                  {QStringLiteral("Book/02 Two.mp3"), bytes(mp3(QStringLiteral("x/02 Two.mp3")))},
                  {QStringLiteral("Book/01 One.mp3"), bytes(mp3(QStringLiteral("x/01 One.mp3")))}});
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({zip}, {}, {}, {}, -1);
    EXPECT_EQ(chapterNames(), QStringList({QStringLiteral("01 One"), QStringLiteral("02 Two")}));
    EXPECT_EQ(chapters.size(), 2);
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char(',')).toStdString();
}

TEST_F(AddSourcesTest, FilesOnANetworkVolumeAreReadFromAdvanceCopiesThatGoAfterTheRun)
{
    const QString a = mp3(QStringLiteral("share/a.mp3"));
    const QString b = mp3(QStringLiteral("share/b.mp3"));
    const platform::ScopedVolume volume(networkShare(QStringLiteral("share")));
    // Checks the setup: if the share still counted as local, the files could be read in place and
    // the rest of the test would prove nothing about copies. The volume is held by a local, so it
    // lasts through both runs below.
    ASSERT_FALSE(TAVOFileManager_Category::volumeOfItemAtPathIsLocal(a));

    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({a, b});
    EXPECT_EQ(chapters.size(), 2) << errorNames().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char('|')).toStdString();
    // Without a title of their own, the chapters take the sources' names, not the copies'.
    EXPECT_EQ(chapterNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The copies go on a thread of their own after the run, which goes no later than its window.
    const auto copies = [] {
        QStringList out;
        // Searches the whole temporary folder, hidden files and subfolders included, so the check
        // doesn't depend on where in it the copies are put.
        QDirIterator it(QKTemporaryDirectory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().endsWith(QLatin1String(".mp3")))
                out.append(it.filePath());
        return out;
    };
    // Removal happens on another thread, so this polls for up to ten seconds instead of looking
    // once. The second run below is checked without waiting: destroying the controller must itself
    // have seen the copies removed before it returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return copies().isEmpty(); }, 10000)) << copies().join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(controller->adding().addFiles({a}).size(), 1);
    controller.reset();
    EXPECT_EQ(copies(), QStringList());
}

TEST_F(AddSourcesTest, FilesOfOtherTypesAreSkippedWithoutAnError)
{
    const QString text = source(QStringLiteral("notes.txt"));
    // QFile creates no folders, and no tone has been made yet in this test, so the sources folder
    // is made first.
    ASSERT_TRUE(QDir().mkpath(source(QString())));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain words\n");
    f.close();
    EXPECT_FALSE(LYRBookAdding::fileTypeCanBeOpened(text));
    // The path is the sources folder itself. It counts as something that can be opened although
    // this test has so far put nothing but a text file there.
    EXPECT_TRUE(LYRBookAdding::fileTypeCanBeOpened(source(QStringLiteral("."))));
    EXPECT_FALSE(controller->containsFileTypesThatCanBeOpened({text}));
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({text, mp3(QStringLiteral("kept.mp3"))});
    EXPECT_EQ(chapterNames(), QStringList(QStringLiteral("kept")));
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char('|')).toStdString();
}

// A named pipe among the dropped files is no audio file: it is skipped, and nothing reading ahead of
// the run waits on it, so the window closes at once. Should anything open the pipe and wait for a
// writer, a watchdog gives it one after a while, and the test fails.
class FifoTest : public AddSourcesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FifoTest, AFifoInADroppedFolderIsSkippedAndTheWindowClosesWithoutWaitingOnIt)
{
    const bool onNetworkVolume = GetParam();
    mp3(QStringLiteral("share/folder/a.mp3"));
    const QString pipe = source(QStringLiteral("share/folder/pipe.mp3"));
    // The folder must exist before the pipe can be made in it, which is why a.mp3 is made first.
    // The pipe's name ends in .mp3, so its extension alone doesn't keep it out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // An optional lets the volume be made in one of the two variants only and still last to the
    // end of the test, past the controller's destruction.
    std::optional<platform::ScopedVolume> volume;
    if (onNetworkVolume) {
        // Files there are copied ahead of the run, which opens each one.
        volume.emplace(networkShare(QStringLiteral("share")));
    }

    // The watchdog is armed before the drop and finished only after the controller is gone, so a
    // wait while adding and a wait while closing are both caught. The chapter names have to be
    // read before the reset, since they come from the controller.
    FifoWatchdog watchdog(pipe);
    controller->openDraggedFiles({source(QStringLiteral("share/folder"))}, -1);
    const QStringList names = chapterNames();
    controller.reset();
    watchdog.finish();
    EXPECT_FALSE(watchdog.rescued()) << "something waited on the pipe";
    EXPECT_EQ(names, QStringList(QStringLiteral("a")));
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Volumes, FifoTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "NetworkVolume" : "LocalVolume"; });

// The project's Files folder stops an add when it cannot be used; the application's own folders do not.
TEST_F(AddSourcesTest, OnlyTheFilesFolderOfTheFolderCheckStopsAnAdd)
{
    const QString kept = mp3(QStringLiteral("kept.mp3"));
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lyrwell");
    // An ordinary file is put where the application's folder belongs, so that folder can't be
    // created. removeRecursively also succeeds when there is no such folder, and the parent is
    // made next because the blocking file needs it.
    ASSERT_TRUE(QDir(support).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(support).absolutePath()));
    QFile blocker(support);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(controller->adding().addFiles({kept}).size(), 1);
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char('|')).toStdString();
    // The blocker lies outside the test's own folder, so it is taken away here; left in place it
    // would also get in the way of whatever runs next.
    ASSERT_TRUE(QFile::remove(support));

    const QString files = package + QStringLiteral("/Files");
    // Same trick for the project's own Files folder, which by now holds the sound from the first
    // add. The second add must give no chapters, and the book keeps the single "kept" from before.
    ASSERT_TRUE(QDir(files).removeRecursively());
    QFile notAFolder(files);
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_TRUE(controller->adding().addFiles({kept}).isEmpty());
    EXPECT_EQ(chapterNames(), QStringList(QStringLiteral("kept")));
    EXPECT_TRUE(errorNames(QStringLiteral("unableToCreateFilesFolder"), files)) << errorNames().join(QLatin1Char('|')).toStdString();
}

TEST_F(AddSourcesTest, IndexZeroInsertsBeforeTheFirstChapterInSourceOrder)
{
    controller->adding().addFiles({mp3(QStringLiteral("c.mp3"))});
    // The last argument is the position to insert at. Putting both files one after the other at 0
    // would give b, a, c; the expected a, b, c needs the position to move on with each file added.
    controller->adding().addFiles({mp3(QStringLiteral("a.mp3")), mp3(QStringLiteral("b.mp3"))}, {}, {}, {}, 0);
    EXPECT_EQ(chapterNames(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// One row of the table below. The name becomes part of the test's name, so it may hold only
// letters and digits. The bad file is made when the test runs, not when the table is built,
// because it needs the fixture's folder.
struct BadCase {
    const char* name;
    const char* error;
    // Makes the bad source in the test's folder and answers its path.
    std::function<QString(AddSourcesTest&)> make;
    // Said in the error's details besides the file, when given.
    const char* reason = nullptr;
};

// Found by GoogleTest through the argument's type, so it has to stay in the namespace of BadCase.
// It makes a failure show the case's name instead of the bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

// An AAC tone whose timing is then made impossible; refused as a movie that cannot be loaded, with the reason.
BadCase impossibleTiming(const char* name, AudioFixtures::ImpossibleTiming timing, const char* reason)
{
    // The name serves twice, as the test's name and as the name of the .m4a. The lambda keeps only
    // the pointer, so callers must pass a string that outlives the table, as a literal does.
    return BadCase{name, "unableToLoadMovie",
                   [name, timing](AddSourcesTest& fixture) {
                       const QString p = fixture.tone(QString::fromLatin1(name) + QStringLiteral(".m4a"),
                                                      {QStringLiteral("-c:a"), QStringLiteral("aac")});
                       EXPECT_TRUE(AudioFixtures::makeTimingImpossible(p, timing));
                       return p;
                   },
                   reason};
}

class BadSourceCaseTest : public AddSourcesTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSourceCaseTest, GivesAnErrorNamingTheFileAndTheOthersAreStillAdded)
{
    const BadCase& c = GetParam();
    // The good file goes second in the call below, so it is added only if the run carries on after
    // the bad one has failed.
    const QString good = mp3(QStringLiteral("good.mp3"));
    const QString bad = c.make(*this);
    const auto temporaryItems = [] {
        return QDir(QKTemporaryDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Taken after the bad source is made, so only what the add itself leaves behind can make a
    // difference.
    const QStringList temporaryBefore = temporaryItems();
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({bad, good});
    ASSERT_EQ(chapters.size(), 1) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(chapterNames(), QStringList(QStringLiteral("good")));
    EXPECT_TRUE(errorNames(QString::fromLatin1(c.error), bad)) << errorNames().join(QLatin1Char('|')).toStdString();
    if (c.reason) {
        // One error for the whole archive, with the reason.
        ASSERT_EQ(shownErrors.size(), 1) << errorNames().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shownErrors.first().second.contains(QString::fromUtf8(c.reason))) << shownErrors.first().second.toStdString();
    }
    EXPECT_EQ(temporaryItems(), temporaryBefore) << "unpacked archives leave nothing behind";
    // The list must match exactly. For archives that hold real audio beside the offending item,
    // this shows that nothing taken from them stays in the package either.
    EXPECT_EQ(filesInPackage().filter(QStringLiteral("Files/")), QStringList(QStringLiteral("Files/good.mov")));
    EXPECT_TRUE(outside().isEmpty()) << outside().join(QLatin1Char(',')).toStdString();
    // The target of the "zipAbsolute" case. It lies outside the test's folder, where outside()
    // can't see it, so it is looked for by its full path.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/lyrwell-evil.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BadSourceCaseTest,
    ::testing::Values(
        BadCase{"notAudio", "unableToLoadMovie",
                [](AddSourcesTest& fixture) {
                    // Plain text under an audio name: unlike notes.txt in the test above it is not
                    // skipped for its type, and it fails when it is loaded.
                    const QString p = fixture.source(QStringLiteral("notes.mp3"));
                    QFile f(p);
                    f.open(QIODevice::WriteOnly);
                    f.write(QByteArray(4000, 'x'));
                    return p;
                }},
        BadCase{"truncated", "unableToLoadMovie",
                [](AddSourcesTest& fixture) {
                    const QString p = fixture.tone(QStringLiteral("cut.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
                    AudioFixtures::truncateFile(p, 600);
                    return p;
                }},
        // Timing boxes that the demuxer takes as they stand and then reads as a little audio or none.
        BadCase{"m4aEditBeforeTheMedia", "unableToLoadMovie",
                [](AddSourcesTest& fixture) {
                    // Moves the start of the edit back by 268435456 ticks. At 48000 ticks a
                    // second, for example, that is over an hour and a half before the sound
                    // begins.
                    const QString p = fixture.tone(QStringLiteral("edit.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
                    EXPECT_TRUE(AudioFixtures::shiftEditListMediaTime(p, -(qint64(1) << 28)));
                    return p;
                },
                "starts before the beginning of the media"},
        BadCase{"m4aEditFarPastTheMedia", "unableToLoadMovie",
                [](AddSourcesTest& fixture) {
                    // The same distance as in the case above but forward, so the edit starts long
                    // after the short tone has ended.
                    const QString p = fixture.tone(QStringLiteral("past.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
                    EXPECT_TRUE(AudioFixtures::shiftEditListMediaTime(p, qint64(1) << 28));
                    return p;
                },
                "past the end of its media"},
        BadCase{"m4aMovieFarLongerThanItsTracks", "unableToLoadMovie",
                [](AddSourcesTest& fixture) {
                    // The offset 16 counts from the end of the box header: 4 bytes of version and
                    // flags, 4 and 4 for the two times, 4 for the timescale. The value written is
                    // 2147483647 ticks, which at 1000 ticks a second is almost 25 days.
                    const QString p = fixture.tone(QStringLiteral("long.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
                    // ISO/IEC 14496-12 8.2.2, version 0: the duration follows two times and the timescale.
                    EXPECT_TRUE(AudioFixtures::patchBoxField(p, "mvhd", 16, 0x7FFFFFFF));
                    return p;
                },
                "far longer than any of its tracks"},
        BadCase{"m4aMaximalSampleTimeCount", "unableToLoadMovie",
                [](AddSourcesTest& fixture) {
                    // Offset 8 skips 4 bytes of version and flags and the 4 of the entry count.
                    // The first entry then claims 4294967295 samples, which the file's other
                    // sample tables contradict.
                    const QString p = fixture.tone(QStringLiteral("times.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
                    // 8.6.1.2: the first entry's sample count follows the entry count.
                    EXPECT_TRUE(AudioFixtures::patchBoxField(p, "stts", 8, 0xFFFFFFFF));
                    return p;
                },
                "disagree on the number of samples"},
        // Timescales and sample times that make the sound play for a few milliseconds or not at all.
        impossibleTiming("m4aAbsurdMovieTimescale", AudioFixtures::ImpossibleTiming::MovieTimescale, "less than one of its samples"),
        impossibleTiming("m4aAbsurdMediaTimescale", AudioFixtures::ImpossibleTiming::MediaTimescale,
                         "timescale of 268435456 ticks a second"),
        impossibleTiming("m4aMaximalSampleDelta", AudioFixtures::ImpossibleTiming::SampleDelta, "which no sample of sound has"),
        BadCase{"vanished", "fileDoesNotExist", [](AddSourcesTest& fixture) { return fixture.source(QStringLiteral("gone.mp3")); }},
        BadCase{"emptyZip", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // Opening for writing creates the file, and nothing is written, so the archive
                    // is zero bytes long.
                    const QString p = fixture.source(QStringLiteral("empty.zip"));
                    QFile f(p);
                    f.open(QIODevice::WriteOnly);
                    return p;
                },
                // What happened, then what the user can do.
                "zipinfo -t returned status code 9.\n\nIt is empty: it holds no list of contents, as every zip archive does.\n\n"
                "Get a complete copy of the archive"},
        BadCase{"zipWithoutAudio", "noAudioInFileCollection",
                [](AddSourcesTest& fixture) {
                    // A sound archive without a single audio file has an error of its own,
                    // different from that of an archive that can't be unpacked.
                    const QString p = fixture.source(QStringLiteral("text.zip"));
                    makeZip(p, {{QStringLiteral("readme.txt"), "hello"}});
                    return p;
                }},
        BadCase{"zipClimbingOut", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    const QString p = fixture.source(QStringLiteral("climb.zip"));
                    makeZip(p, {{QStringLiteral("../../evil.mp3"), "x"}});
                    return p;
                },
                "The item “../../evil.mp3” would be placed outside the folder the archive is unpacked into.\n\n"
                "Nothing of it was added. If you trust the archive"},
        BadCase{"zipAbsolute", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // The only item is a text file, yet the expected error is not the one for an
                    // archive without audio: the absolute path must be refused before the contents
                    // are judged by type.
                    const QString p = fixture.source(QStringLiteral("absolute.zip"));
                    makeZip(p, {{QStringLiteral("/tmp/lyrwell-evil.txt"), "x"}});
                    return p;
                }},
        BadCase{"zipLinkOut", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // The order of the entries matters: the link comes first, so an unpacker that
                    // creates it and then writes "up/evil.mp3" would follow it three folders up.
                    const QString p = fixture.source(QStringLiteral("link.zip"));
                    makeZip(p, {{QStringLiteral("up"), "../../..", kLink}, {QStringLiteral("up/evil.mp3"), "x", kFile}});
                    return p;
                }},
        BadCase{"zipBomb", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // 80 << 20 is 83886080 zero bytes, which compress to a tiny fraction of that.
                    // The item's name is that of an audio file, so it can't be passed over for its
                    // type.
                    const QString p = fixture.source(QStringLiteral("bomb.zip"));
                    makeZip(p, {{QStringLiteral("zeros.mp3"), QByteArray(80 << 20, '\0')}});
                    return p;
                },
                "unpacking stopped at the item “zeros.mp3”.\n\nNothing of it was added."},
        // Twenty archives inside each other, beside audio that is added before the nest is found too deep.
        BadCase{"zipNestedTooDeep", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // Each round wraps the archive before it, so at the end "inner" is level 19.
                    // Inside deep.zip, b.zip is that archive at depth 1, level 18 lies at depth 2
                    // and level n at depth 20 - n. Level 4 is thus at 16, the last depth allowed,
                    // and level 3 at 17 is the one the message names.
                    QString inner = fixture.source(QStringLiteral("level 0.zip"));
                    makeZip(inner, {{QStringLiteral("a.txt"), "a"}});
                    for (int level = 1; level < 20; ++level) {
                        const QString outer = fixture.source(QStringLiteral("level %1.zip").arg(level));
                        makeZip(outer, {{QFileInfo(inner).fileName(), AddSourcesTest::bytes(inner)}});
                        inner = outer;
                    }
                    const QString p = fixture.source(QStringLiteral("deep.zip"));
                    // The audio comes before the nest, so when the error arises there is a chapter
                    // to take back. The test's count of one chapter, the good file's, would fail
                    // if it stayed.
                    makeZip(p, {{QStringLiteral("a.mp3"), AddSourcesTest::bytes(fixture.mp3(QStringLiteral("x/a.mp3")))},
                                {QStringLiteral("b.zip"), AddSourcesTest::bytes(inner)}});
                    return p;
                },
                "It holds archives nested more than 16 levels deep: the archive “level 3.zip” lies deeper."},
        // Five archives of 16 MB of zeros each: each alone could be unpacked, together they are far
        // more than the few kilobytes of the outer archive may unpack to.
        BadCase{"zipOfZips", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // Each inner archive holds 16777216 zero bytes, so the five come to 83886080,
                    // as much as the single item of the "zipBomb" case. Only a total kept across
                    // all the nested archives can find that.
                    const QString inner = fixture.source(QStringLiteral("inner.zip"));
                    makeZip(inner, {{QStringLiteral("zeros.bin"), QByteArray(16 << 20, '\0')}});
                    QList<ZipEntry> entries{{QStringLiteral("a.mp3"), AddSourcesTest::bytes(fixture.mp3(QStringLiteral("x/a.mp3")))}};
                    for (int i = 0; i < 5; ++i)
                        entries.append({QStringLiteral("inner %1.zip").arg(i), AddSourcesTest::bytes(inner)});
                    const QString p = fixture.source(QStringLiteral("zips.zip"));
                    makeZip(p, entries);
                    return p;
                },
                "Together with the archives inside it, the archive unpacks to far more"},
        BadCase{"zipEncrypted", "unableToAdd",
                [](AddSourcesTest& fixture) {
                    // The item is a playable MP3 and differs from a good one only in its password,
                    // so the encryption alone can be the cause of the refusal.
                    ZipEntry secret{QStringLiteral("a.mp3"), AddSourcesTest::bytes(fixture.mp3(QStringLiteral("x/a.mp3")))};
                    secret.password = "secret";
                    const QString p = fixture.source(QStringLiteral("locked.zip"));
                    makeZip(p, {secret});
                    return p;
                },
                "The archive is encrypted: the item “a.mp3” can't be unpacked without its password."}),
    [](const ::testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

TEST_F(AddSourcesTest, CancelLeavesBookAndPackageAsTheyWere)
{
    // Gives the book a chapter and the package a file before the cancelled run, so the test also
    // shows that a cancel takes back its own files only and leaves earlier ones.
    controller->adding().addFiles({mp3(QStringLiteral("first.mp3"))});
    const QStringList before = filesInPackage();
    controller->window()->show();
    const QStringList sources = {mp3(QStringLiteral("1.mp3")), mp3(QStringLiteral("2.mp3")), mp3(QStringLiteral("3.mp3")),
                                 mp3(QStringLiteral("4.mp3")), mp3(QStringLiteral("5.mp3"))};
    // Cancel is pressed through the sheet once the third file is under way.
    QTimer poll;
    // addFiles doesn't return until the run is over, so the timer can fire only while the run
    // handles events on this thread. With an interval of 0 it does so whenever no other events are
    // waiting.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The sheet's own button: the window's form holds widgets of the same names for a later sheet.
        auto* sheet = controller->window()->findChild<LYRAddFilesProgressSheet*>();
        // The button is pressed at a progress of 0.4, which is 2 of 5 files done. The book must
        // still hold just "first" at that moment, so the click comes before any chapter of this
        // run has entered it. Without a sheet the pointer is null and this round does nothing.
        auto* cancel = sheet ? sheet->findChild<QPushButton*>(QStringLiteral("addFiles_Cancel_Button")) : nullptr;
        if (cancel && chapterNames().size() == 1 && controller->adding().progressValue() >= 0.4f)
            QTest::mouseClick(cancel, Qt::LeftButton);
    });
    poll.start();
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles(sources);
    poll.stop();
    EXPECT_TRUE(chapters.isEmpty());
    EXPECT_EQ(chapterNames(), QStringList(QStringLiteral("first")));
    EXPECT_EQ(filesInPackage(), before);
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_FALSE(controller->adding().isAddingFiles());
}

// Runs in a child process of its own (the test below starts it): a limit on file size stands for a
// full disk there, and nowhere else.
TEST_F(AddSourcesTest, FullDiskChild)
{
    // In an ordinary run of the suite the variable is not set and the test is skipped, so the
    // limit below doesn't reach the other tests.
    if (!qEnvironmentVariableIsSet("LYRWELL_FULL_DISK_CHILD"))
        GTEST_SKIP() << "runs only as the child of AFullDiskGivesAnErrorNamingTheFileAndLeavesNoPartialFile";
    // The source must be made before the limit is set, or it would be cut short itself. Three
    // seconds of 16-bit sound at 44100 frames a second, for example, are at least 264600 bytes,
    // well over the limit.
    const QString big = tone(QStringLiteral("big.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 3.0);
    ::signal(SIGXFSZ, SIG_IGN);
    // A write past the limit raises SIGXFSZ, which by default ends the process; with the signal
    // ignored the write fails with an error instead, much as on a full disk. The hard limit is
    // lowered too, so an ordinary process can't raise it again.
    const rlimit limit{100000, 100000};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({big});
    EXPECT_TRUE(chapters.isEmpty());
    EXPECT_TRUE(errorNames(QStringLiteral("unableToLoadMovie"), big)) << errorNames().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(filesInPackage().filter(QStringLiteral("Files/")).isEmpty()) << filesInPackage().join(QLatin1Char(',')).toStdString();
}

TEST_F(AddSourcesTest, AFullDiskGivesAnErrorNamingTheFileAndLeavesNoPartialFile)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LYRWELL_FULL_DISK_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // The filter must spell the child test's full name. If that test is renamed, this string has
    // to change with it, as does the message of the skip if this one is.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AddSourcesTest.FullDiskChild")});
    // Two minutes replace QProcess's default of 30 seconds. The wait also fails when the program
    // could not be started, so the output below is read only from a child that has ended.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code isn't enough: GoogleTest also ends with 0 when the test was skipped or the
    // filter matched nothing. In both cases it reports 0 passed tests, which this line doesn't
    // accept.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace

#include "projectwindow/LYRAddFilesProgressSheet.h"

namespace {

// For a person to look at: shows the progress sheet on the project window and writes a picture of
// the screen to the path in LYRWELL_SHEET_SHOT (run under Xvfb).
TEST_F(AddSourcesTest, SheetScreenshot)
{
    // The variable both switches the test on and gives the path of the picture. Without it an
    // ordinary run skips the test.
    const QString shot = qEnvironmentVariable("LYRWELL_SHEET_SHOT");
    if (shot.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SHEET_SHOT to a PNG path";
    // The palette belongs to the whole application and is set before the sheet is built, so window
    // and sheet both appear in the dark colours.
    if (qEnvironmentVariableIsSet("LYRWELL_DARK")) {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Button, QColor(60, 60, 60));
        dark.setColor(QPalette::ButtonText, Qt::white);
        QApplication::setPalette(dark);
    }
    QWidget* window = controller->window();
    window->resize(640, 420);
    window->show();
    // The sheet lives on the stack although the window is its parent. It is destroyed first, at
    // the end of the test, and Qt then takes it off the window's list of children, so it isn't
    // deleted twice.
    LYRAddFilesProgressSheet sheet(window);
    sheet.setStep(QStringLiteral("Adding \u201c/home/reader/Audiobooks/A Very Long Folder Name/Part 3/Chapter 12 - The Return.mp3\u201d"));
    sheet.setProgress(0.4375);
    // Being exposed means only that the window has reached the screen. The further 300 ms handle
    // events, which gives the sheet time to be laid out and painted before the picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);
    // ImageMagick's import takes the X11 root window, so the picture shows the whole screen and
    // not just the sheet. The call waits until the program ends; its exit code is not looked at,
    // and the check for the file below stands in for it.
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    EXPECT_TRUE(QFileInfo::exists(shot));
}

} // namespace
