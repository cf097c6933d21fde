// Nothing is lost when a save or an open is interrupted: a full volume, a kill at each step that changes
// files (the next open must find the project whole and clean up what the kill left), and packages
// made to do harm.
#include "DocumentFixtures.h"

#include "shell/LYRProjectPackage.h"
#include "support/FaultFixtures.h"
#include "support/LogCapture.h"
#include "support/PropertyListFixtures.h"
#include "support/QtPrinters.h"

#include <sys/stat.h>

namespace {

// What the folder holds, but for the notes of the copies that have its project open.
QStringList entriesOf(const QString& folder)
{
    // The Hidden and System flags make dot files, dangling links and FIFOs show up too, so an
    // exact comparison with an expected list also catches a leftover journal or staged package.
    // Sorting by name lets the tests compare with plain literal lists.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    entries.removeAll(LYRProjectCopyNote::kFolderName);
    return entries;
}

// A file that cannot be opened reads as "<missing>", so a list that vanished does not compare
// equal to one that was there before, nor to an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The "files" entries of every chapter of the stored list, in order.
QStringList storedEntries(const QString& package)
{
    // Repeats are kept: a file named by two chapters gives two entries, which is how the tests see
    // that both were updated.
    QStringList entries;
    const QVariantMap stored = platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap();
    for (const QVariant& chapter : stored.value(QStringLiteral("chapters")).toList())
        for (const QVariant& file : chapter.toMap().value(QStringLiteral("files")).toList())
            entries.append(file.toString());
    return entries;
}

// Holds what the recovery tests share: a builder for a project whose files the open must rename,
// and the check run after each interruption. The check works on the disk alone, through a new
// project object, so nothing the interrupted one held in memory can hide damage.
class ProjectRecoveryTest : public DocumentTest {
protected:
    // An old project: entries without a movie extension, one of them named by two chapters.
    QString makeOldProject(const QString& name, const QVariantMap& extra = {})
    {
        // The list has four entries but the folder three files, since both chapters name a.m4a. A
        // rename therefore has to update each entry naming the file, while the file itself can
        // move just once.
        const QString package = path(name);
        writePackage(package,
                     {chapter(QStringLiteral("One"), {QStringLiteral("a.m4a"), QStringLiteral("b.aif")}),
                      chapter(QStringLiteral("Two"), {QStringLiteral("a.m4a"), QStringLiteral("c.mov")})},
                     extra);
        for (const char* file : {"a.m4a", "b.aif", "c.mov"})
            addTone(package, QString::fromLatin1(file));
        return package;
    }

    // Opens the package afresh and checks that every chapter file opens; then the clean-up at close
    // must leave every file the project names.
    void expectWholeAfterReopen(const QString& package, const QStringList& files, const std::string& when)
    {
        m_shownErrors.clear();
        auto reopened = std::make_shared<LYRAudioBookProject>();
        // An ASSERT here ends this helper and not the calling test, so a loop over kill steps goes
        // on and `when` has to tell which step failed.
        ASSERT_TRUE(reopened->readFromURL(package)) << when;
        // The clean-up takes no path, so the document must have its URL before it is called.
        reopened->setFileURL(package);
        // allFiles() gives one item per entry and not per file on disk, so `files` must list
        // repeats: the old project has four, though three files exist.
        ASSERT_EQ(reopened->audioBook()->allFiles().size(), files.size()) << when;
        for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
            EXPECT_FALSE(file->isMissing()) << when << ": " << file->filePath().toStdString();
        reopened->cleanUpOrphanedProjectFiles();
        // On disk a shared file appears once and in name order. The four entries a.m4a.mov,
        // b.aif.mov, a.m4a.mov, c.mov thus become three names. The equality fails both when the
        // clean-up deleted a named file and when it left an orphan behind.
        QStringList expected = files;
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(entriesOf(package + QStringLiteral("/Files")), expected) << when;
        EXPECT_FALSE(QFileInfo::exists(package + QLatin1Char('/') + LYRProjectPackage::kRenameJournalName)) << when;
    }
};

// Entries in chapter order, as storedEntries() returns them. The movie extension is added to the
// old name and does not replace it, so a.m4a becomes a.m4a.mov, while c.mov already has it and
// stays as it is.
const QStringList kRenamedFiles{QStringLiteral("a.m4a.mov"), QStringLiteral("b.aif.mov"), QStringLiteral("a.m4a.mov"),
                                QStringLiteral("c.mov")};

// --- Old projects -------------------------------------------------------------------------------------------

TEST_F(ProjectRecoveryTest, EveryEntryNamingAnOldFileFollowsItsRename)
{
    const QString package = makeOldProject(QStringLiteral("Old.lyrproj"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    // No save has been called here: the open itself must have rewritten the stored list to match
    // the renamed files.
    EXPECT_EQ(storedEntries(package), kRenamedFiles);
    for (const LYRAudioBookFilePtr& file : project->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
    expectWholeAfterReopen(package, kRenamedFiles, "after the open");
}

TEST_F(ProjectRecoveryTest, AnOldProjectOpenedAtAnyStepOfAKillIsWholeOnTheNextOpen)
{
    // Runs the open again and again, killed one step later each time, until a run gets to its end.
    // There is no fixed number of steps, so a step added to the open is covered without a change
    // here.
    QStringList reached;
    int steps = 0;
    for (int step = 1;; ++step) {
        // Each round gets a package of its own name, so it starts from an untouched old project
        // and not from what the previous kill left.
        const QString package = makeOldProject(QStringLiteral("Old %1.lyrproj").arg(step));
        reached.clear();
        const int killed = KillAtStep::run(step, [&] { std::make_shared<LYRAudioBookProject>()->readFromURL(package); }, &reached);
        ASSERT_GE(killed, 0);
        // Steps count from 1 and the list from 0: a kill at step 3 is named by reached[2]. value()
        // gives an empty string for an index past the end where operator[] would not be allowed.
        const std::string when = killed ? "killed at " + reached.value(step - 1).toStdString() : "not killed";
        expectWholeAfterReopen(package, kRenamedFiles, when);
        // The helper looks at the project as loaded; this looks at the list on disk, which the
        // recovery must have brought to the new names as well.
        EXPECT_EQ(storedEntries(package), kRenamedFiles) << when;
        // Leaving the loop comes after the checks, so the uninterrupted open is held to the same
        // result. It is not counted: if run 7 is the first to finish, `steps` is 6.
        if (killed == KillAtStep::kFinished)
            break;
        ++steps;
    }
    // The journal, the list, three renames and the journal's removal are each a step.
    EXPECT_GE(steps, 6);
}

// The parameter is the limit handed to FullVolume. Each value makes a different write fail, and
// both must end in the same untouched package.
class FullVolumeOldProject : public ProjectRecoveryTest, public ::testing::WithParamInterface<int> {};

// Whichever write the volume refuses, nothing has moved and the stored list is as it was.
TEST_P(FullVolumeOldProject, OpensWithItsFilesWhereTheyWere)
{
    // A long description makes the list much larger than the journal.
    const QString package = makeOldProject(QStringLiteral("Full.lyrproj"), {{QStringLiteral("description"), QString(8000, u'd')}});
    const QByteArray before = bytesOf(package + QStringLiteral("/Audiobook.plist"));
    auto project = std::make_shared<LYRAudioBookProject>();
    {
        // The limit must end with this block: the comparisons below and the final reopen need to
        // run with room again. The open still has to succeed, since being unable to rename is no
        // reason to refuse the project.
        FullVolume full{rlim_t(GetParam())};
        ASSERT_TRUE(project->readFromURL(package));
    }
    EXPECT_EQ(bytesOf(package + QStringLiteral("/Audiobook.plist")), before);
    EXPECT_EQ(entriesOf(package + QStringLiteral("/Files")),
              (QStringList{QStringLiteral("a.m4a"), QStringLiteral("b.aif"), QStringLiteral("c.mov")}));
    // entriesOf() shows hidden names, so this also proves that neither a journal nor a
    // half-written list stayed in the package.
    EXPECT_EQ(entriesOf(package), (QStringList{QStringLiteral("Audiobook.plist"), QStringLiteral("Files"), QStringLiteral("Images")}));
    project->setFileURL(package);
    // If the open had gone on with the new names in memory although nothing moved, the old files
    // would look like orphans here and be deleted. All three must survive.
    project->cleanUpOrphanedProjectFiles();
    EXPECT_EQ(entriesOf(package + QStringLiteral("/Files")).size(), 3);
    // With room again the renaming happens.
    expectWholeAfterReopen(package, kRenamedFiles, "with room again");
}

// Too little room for the journal; room for the journal but not for the list.
INSTANTIATE_TEST_SUITE_P(Limits, FullVolumeOldProject, ::testing::Values(64, 2048));

// --- Saving -------------------------------------------------------------------------------------------------

TEST_F(ProjectRecoveryTest, ASaveOnAFullVolumeFailsAndKeepsTheStoredProject)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);
    // Taken after the open and just before the save, so the comparison below judges the save
    // alone.
    const QByteArray before = bytesOf(package + QStringLiteral("/Audiobook.plist"));
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    // Marks the document as edited. A failed save must leave that mark in place, or the change
    // could be lost on close without a question.
    project->updateChangeCount(true);
    platform::Error error;
    bool saved = true;
    {
        // The limit covers the save alone; `saved` and `error` live outside the block so that they
        // can be checked once it is lifted.
        FullVolume full(256);
        saved = project->saveToURL(package, LYRAudioBookProject::NSSaveOperation, &error);
    }
    EXPECT_FALSE(saved) << "a save that did not reach the disk reported success";
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_EQ(bytesOf(package + QStringLiteral("/Audiobook.plist")), before);
    // The error handed back must name the file that could not be written, and the failure must
    // also have been shown to the user, not merely returned.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Audiobook.plist"))) << error.localizedDescription().toStdString();
    EXPECT_FALSE(m_shownErrors.isEmpty());
    EXPECT_EQ(entriesOf(package), (QStringList{QStringLiteral("Audiobook.plist"), QStringLiteral("Files"), QStringLiteral("Images")}));
    expectWholeAfterReopen(package, {QStringLiteral("one.mov")}, "after the failed save");
}

// `name` becomes the suffix of the test's name through the generator given at the instantiation,
// so it may hold just letters, digits and underscores and must be unique in the suite.
struct SaveCase {
    const char* name;
    bool overExisting; // Save As over another package, else a plain save in place
};

// Runs one kill loop for both kinds of save. In place, the package being replaced is the project's
// own; over another package, two projects are at stake, and the source must come out unchanged.
class KilledSave : public ProjectRecoveryTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(KilledSave, TheNextOpenOfEitherNameFindsTheProjectAndNothingIsLeftOver)
{
    QStringList reached;
    int steps = 0;
    for (int step = 1;; ++step) {
        // A folder for each round keeps the rounds apart and lets the listing at the end show
        // whatever a kill left beside the packages.
        const QString folder = path(QStringLiteral("run %1").arg(step));
        const QString original = folder + QStringLiteral("/Book.lyrproj");
        const QString target = GetParam().overExisting ? folder + QStringLiteral("/Taken.lyrproj") : original;
        writePackage(original, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(original, QStringLiteral("one.mov"));
        if (GetParam().overExisting) {
            // The package to be replaced has its own title and audio, so the title found later
            // tells which project is there: "Taken" for the old one, "New" for the saved one. A
            // package written without a title is "Stored".
            writePackage(target, {chapter(QStringLiteral("Old"), {QStringLiteral("old.mov")})},
                         {{QStringLiteral("title"), QStringLiteral("Taken")}});
            addTone(target, QStringLiteral("old.mov"));
        }
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(original));
        project->setFileURL(original);
        project->audioBook()->setTitle(QStringLiteral("New"));
        project->updateChangeCount(true);

        // Emptied so that the index step - 1 below refers to the steps of this round.
        reached.clear();
        const int killed = KillAtStep::run(step, [&] {
            project->saveToURL(target, GetParam().overExisting ? LYRAudioBookProject::NSSaveAsOperation
                                                               : LYRAudioBookProject::NSSaveOperation);
        }, &reached);
        ASSERT_GE(killed, 0);
        const std::string when = killed ? "killed at " + reached.value(step - 1).toStdString() : "not killed";

        // Opening the target is all that is done to recover: no recovery function is called, as a
        // user would simply open the project again.
        auto reopened = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(reopened->readFromURL(target)) << when;
        const QString title = reopened->audioBook()->title();
        // A kill may fall before or after the new content takes its place, so an old title is as
        // good as the new one. What is not accepted is a project that fails to open or has lost
        // audio.
        EXPECT_TRUE(title == QStringLiteral("New") || title == QStringLiteral("Stored") || title == QStringLiteral("Taken"))
            << when << ": " << title.toStdString();
        for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
            EXPECT_FALSE(file->isMissing()) << when << ": " << file->filePath().toStdString();
        // Without a kill there is no choice left: the save must have arrived.
        if (killed == KillAtStep::kFinished) {
            EXPECT_EQ(title, QStringLiteral("New"));
        }
        // Save As writes elsewhere, so the source on disk keeps its old title even though the
        // document in memory was already changed to "New".
        if (GetParam().overExisting) {
            auto first = std::make_shared<LYRAudioBookProject>();
            ASSERT_TRUE(first->readFromURL(original)) << when;
            EXPECT_EQ(first->audioBook()->title(), QStringLiteral("Stored")) << when;
        }
        // Checked after the opens, which are what cleans up. A staged or set-aside package still
        // in the folder would be an extra name here, hidden or not.
        QStringList expected{QStringLiteral("Book.lyrproj")};
        if (GetParam().overExisting)
            expected.append(QStringLiteral("Taken.lyrproj"));
        EXPECT_EQ(entriesOf(folder), expected) << when;
        EXPECT_EQ(entriesOf(target), (QStringList{QStringLiteral("Audiobook.plist"), QStringLiteral("Files"), QStringLiteral("Images")}))
            << when;
        if (killed == KillAtStep::kFinished)
            break;
        ++steps;
    }
    // Guards the loop itself: if no kill took effect, the first round would finish with `steps` at
    // 0 and the checks above would have proved nothing about interruption.
    EXPECT_GE(steps, GetParam().overExisting ? 6 : 2);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSave,
                         ::testing::Values(SaveCase{"SaveAsOverAnotherPackage", true}, SaveCase{"SaveInPlace", false}),
                         [](const ::testing::TestParamInfo<SaveCase>& p) { return std::string(p.param.name); });

// What happens first after the kill: the source project is opened again, or the program starts and
// settles pending saves without opening a project.
enum class Settle { ReopenTheSource, Launch };

// The parameter picks the event that follows the kill; the state of the destination folder must
// come out the same way for both.
class KilledSaveAsElsewhere : public ProjectRecoveryTest, public ::testing::WithParamInterface<Settle> {};

// A Save As into another folder, killed at any step: the next launch, or opening only the source,
// leaves the destination folder holding nothing or the whole new package, never a hidden one.
TEST_P(KilledSaveAsElsewhere, IsSettledWhateverIsOpenedNext)
{
    QStringList reached;
    bool killedPuttingInPlace = false;
    for (int step = 1;; ++step) {
        // Source and destination lie in different folders, so opening the source does not by
        // itself lead to what was left in the destination. The recovery depends on the note of the
        // pending save.
        const QString source = path(QStringLiteral("run %1/source/Book.lyrproj").arg(step));
        const QString elsewhere = path(QStringLiteral("run %1/elsewhere").arg(step));
        const QString target = elsewhere + QStringLiteral("/Dst.lyrproj");
        writePackage(source, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(source, QStringLiteral("one.mov"));
        // The folder exists and is empty before the save, so whatever is found in it later came
        // from the save.
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(source));
        project->setFileURL(source);
        project->audioBook()->setTitle(QStringLiteral("New"));
        project->updateChangeCount(true);

        reached.clear();
        const int killed = KillAtStep::run(step, [&] { project->saveToURL(target, LYRAudioBookProject::NSSaveAsOperation); }, &reached);
        ASSERT_GE(killed, 0);
        const QString at = reached.value(step - 1);
        const std::string when = killed ? "killed at " + at.toStdString() : "not killed";

        // Launch calls the recovery directly, while the other case relies on readFromURL() to set
        // it off. That open must also find the source with its old title.
        if (GetParam() == Settle::Launch) {
            LYRProjectPackage::recoverPendingSaves();
        } else {
            auto reopened = std::make_shared<LYRAudioBookProject>();
            ASSERT_TRUE(reopened->readFromURL(source)) << when;
            EXPECT_EQ(reopened->audioBook()->title(), QStringLiteral("Stored")) << when;
        }
        // Listed before the target is opened below. The other way round, that open could do the
        // recovery itself and hide that the launch or the source's reopening had not.
        const QStringList left = entriesOf(elsewhere);
        EXPECT_TRUE(left.isEmpty() || left == QStringList{QStringLiteral("Dst.lyrproj")}) << when << ": " << left.join(u' ').toStdString();
        // Nothing stood here before, so a package that is present can only be the new one: it must
        // be titled "New" and have its audio. An empty folder means the save was undone, which is
        // allowed for an early kill.
        if (!left.isEmpty()) {
            auto saved = std::make_shared<LYRAudioBookProject>();
            ASSERT_TRUE(saved->readFromURL(target)) << when;
            EXPECT_EQ(saved->audioBook()->title(), QStringLiteral("New")) << when;
            for (const LYRAudioBookFilePtr& file : saved->audioBook()->allFiles())
                EXPECT_FALSE(file->isMissing()) << when << ": " << file->filePath().toStdString();
        }
        // At this step the staged package is already complete, so undoing it would throw away a
        // finished save. Here the empty folder is not accepted: recovery has to put the package in
        // its place. In the uninterrupted round `at` is empty and does not match.
        if (at == QLatin1String("putStagedPackageInPlace: put in place")) {
            killedPuttingInPlace = true;
            EXPECT_EQ(left, QStringList{QStringLiteral("Dst.lyrproj")}) << "the newest complete save stays hidden";
        }
        // Holds for each round, the uninterrupted one too: a note left behind would make later
        // launches look at a save that is already settled.
        EXPECT_FALSE(QFileInfo::exists(LYRProjectPackage::pendingSavesJournalPath())) << when << ": a note is left";
        if (killed == KillAtStep::kFinished)
            break;
    }
    // The stricter check above hangs on the exact text of a step's name. If that text changes, the
    // check would be skipped silently, and this line makes the test fail instead.
    EXPECT_TRUE(killedPuttingInPlace);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSaveAsElsewhere, ::testing::Values(Settle::ReopenTheSource, Settle::Launch),
                         [](const ::testing::TestParamInfo<Settle>& p) {
                             return std::string(p.param == Settle::Launch ? "AtTheNextLaunch" : "WhenOnlyTheSourceIsReopened");
                         });

TEST_F(ProjectRecoveryTest, ASaveToAPlaceAnotherRunningInstanceIsSavingToIsLeftToIt)
{
    // Sets up a save under way without running one: a staged package and a note, but no package at
    // the target. To the recovery it looks like a killed save, except that the process that made
    // the note is alive.
    const QString target = path(QStringLiteral("elsewhere/Dst.lyrproj"));
    writePackage(LYRProjectPackage::stagingPath(target), {chapter(QStringLiteral("One"), {})});
    LYRProjectPackage::notePendingSave(target); // this process: still running
    LYRProjectPackage::recoverPendingSaves();
    EXPECT_TRUE(QFileInfo::exists(LYRProjectPackage::stagingPath(target))) << "a save under way was undone";
    // Ends the pretended save by hand. Clearing the last note must also remove the journal file,
    // not leave an empty one.
    QDir(LYRProjectPackage::stagingPath(target)).removeRecursively();
    LYRProjectPackage::clearPendingSave(target);
    EXPECT_FALSE(QFileInfo::exists(LYRProjectPackage::pendingSavesJournalPath()));
}

TEST_F(ProjectRecoveryTest, TemporaryListsOfEarlierInterruptedWritesAreRemovedOnOpen)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    for (const char* name : {".Audiobook.plist.writing-0123456789ab", "Audiobook.plist.Ab12Cd", "..Lyrwell-Renaming.plist.writing-0a"})
        writeFile(package + QLatin1Char('/') + QString::fromLatin1(name), "partial");
    // Begins with the list's name just like one of the leftovers, Audiobook.plist.Ab12Cd, so a
    // clean-up that went by the beginning of the name alone would delete it. It must still be
    // there after the open.
    writeFile(package + QStringLiteral("/Audiobook.plist.notes"), "the user's own");
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    EXPECT_EQ(entriesOf(package), (QStringList{QStringLiteral("Audiobook.plist"), QStringLiteral("Audiobook.plist.notes"),
                                               QStringLiteral("Files"), QStringLiteral("Images")}));
}

// --- Packages made to do harm -------------------------------------------------------------------------------

TEST_F(ProjectRecoveryTest, AChapterItCannotReadKeepsItsAudioThroughSaveAndClose)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    // "files" holds a string where a list belongs, so the chapter cannot be read, yet its entry
    // still names odd.mov.
    const QVariantMap unreadable{{QStringLiteral("name"), QStringLiteral("Odd")}, {QStringLiteral("files"), QStringLiteral("odd.mov")}};
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")}), unreadable});
    addTone(package, QStringLiteral("one.mov"));
    addTone(package, QStringLiteral("odd.mov"));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);
    EXPECT_EQ(project->audioBook()->chapters().size(), 1);
    EXPECT_FALSE(m_shownErrors.isEmpty()) << "the unreadable entry is reported";
    // The loaded project knows one chapter and so only one.mov. The clean-up must also heed the
    // entry it could not read, or odd.mov would count as an orphan.
    project->cleanUpOrphanedProjectFiles();
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Files/odd.mov"))) << "deleted at close though the list names it";

    project->audioBook()->setTitle(QStringLiteral("Saved"));
    project->updateChangeCount(true);
    ASSERT_TRUE(project->saveDocument());
    const QVariantList stored =
        platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("chapters")).toList();
    // The save must write the unreadable entry back unchanged and in its old position, although no
    // chapter in memory stands for it.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1), QVariant(unreadable));
    // Repeated because the list has been rewritten since the first clean-up; the audio must be
    // kept on the strength of the new list too.
    project->cleanUpOrphanedProjectFiles();
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Files/odd.mov"))) << "deleted at close after the save";
}

TEST_F(ProjectRecoveryTest, AFilesFolderLinkedOutOfThePackageIsNeverRenamedIn)
{
    const QString outside = path(QStringLiteral("outside"));
    // Both names lack the movie extension, so an open that followed the links would want to rename
    // these files. That is what gives the comparison of `outside` its force.
    writeFile(outside + QStringLiteral("/folder/x.m4a"), "someone else's");
    writeFile(outside + QStringLiteral("/all/y.m4a"), "someone else's too");
    const auto before = treeState(outside);

    // A subfolder of "Files" that leads out, and a whole "Files" that does.
    const QString linkedSub = path(QStringLiteral("Sub.lyrproj"));
    writePackage(linkedSub, {chapter(QStringLiteral("A"), {QStringLiteral("sub/x.m4a")})});
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/folder"), linkedSub + QStringLiteral("/Files/sub")));
    const QString linkedFiles = path(QStringLiteral("Files.lyrproj"));
    writePackage(linkedFiles, {chapter(QStringLiteral("A"), {QStringLiteral("y.m4a")})});
    // A link cannot be made where a folder already stands, so the package's own "Files" has to go
    // first.
    QDir(linkedFiles + QStringLiteral("/Files")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/all"), linkedFiles + QStringLiteral("/Files")));

    // The log is captured anew for each package, so the message for the first cannot satisfy the
    // check for the second. Whether the open succeeds is left open; what counts is that the
    // outside stays untouched and the reason is logged.
    for (const QString& package : {linkedSub, linkedFiles}) {
        LogCapture log;
        auto project = std::make_shared<LYRAudioBookProject>();
        project->readFromURL(package);
        project->setFileURL(package);
        project->cleanUpOrphanedProjectFiles();
        EXPECT_TRUE(log.contains(QStringLiteral("leads outside the project package"))) << package.toStdString();
    }
    EXPECT_EQ(treeState(outside), before);
}

// Some keep the audio on another disk and link "Files" to it: saving keeps the link leading there.
TEST_F(ProjectRecoveryTest, AProjectWhoseFilesFolderIsALinkIsSavedAndItsLinkStays)
{
    const QString audio = path(QStringLiteral("disk/Audio"));
    const QString package = path(QStringLiteral("projects/Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    // The tone is added while "Files" is still a real folder and moves to the other place with it.
    addTone(package, QStringLiteral("one.mov"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("disk"))));
    ASSERT_TRUE(QFile::rename(package + QStringLiteral("/Files"), audio));
    // Relative, as a link made beside the project usually is.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../disk/Audio"), package + QStringLiteral("/Files")));
    // The link just made is resolved from the folder it lies in: two levels up from
    // projects/Book.lyrproj, then disk/Audio.
    const auto before = treeState(audio);

    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    project->updateChangeCount(true);
    platform::Error error;
    ASSERT_TRUE(project->saveToURL(package, LYRAudioBookProject::NSSaveOperation, &error))
        << (error.localizedDescription() + u' ' + error.localizedFailureReason()).toStdString();
    // symLinkTarget() gives an absolute path even for a relative link, so it can be compared with
    // `audio` directly.
    EXPECT_EQ(QFileInfo(package + QStringLiteral("/Files")).symLinkTarget(), audio);
    EXPECT_EQ(platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")),
              QStringLiteral("Changed"));

    // Saved as another project in another folder, its link still leads to the same audio.
    const QString copy = path(QStringLiteral("elsewhere/deeper/Copy.lyrproj"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
    ASSERT_TRUE(project->saveToURL(copy, LYRAudioBookProject::NSSaveAsOperation, &error))
        << (error.localizedDescription() + u' ' + error.localizedFailureReason()).toStdString();
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/Files")).isSymLink());
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/Files")).symLinkTarget(), audio);
    // The chapters keep their entries (opening does not read audio behind a link that leads out).
    EXPECT_EQ(storedEntries(copy), QStringList{QStringLiteral("one.mov")});
    // Neither save may move, rename or delete anything behind the link.
    EXPECT_EQ(treeState(audio), before);
}

// Both kinds leave the name "Files" taken by something that cannot serve as a folder.
struct BrokenSubfolderCase {
    const char* name;
    bool link; // else a file of that name
};

class BrokenFilesFolder : public ProjectRecoveryTest, public ::testing::WithParamInterface<BrokenSubfolderCase> {};

// A "Files" that is no folder: the save fails saying what is wrong and what to do, and writes nothing.
TEST_P(BrokenFilesFolder, TheMessageSaysWhatIsWrongAndWhatToDo)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    QDir(package + QStringLiteral("/Files")).removeRecursively();
    // The link's target is never created, so it dangles, as it would when the disk it leads to is
    // not connected.
    if (GetParam().link)
        ASSERT_TRUE(QFile::link(path(QStringLiteral("unplugged/Audio")), package + QStringLiteral("/Files")));
    else
        writeFile(package + QStringLiteral("/Files"), "not a folder");
    const QByteArray before = bytesOf(package + QStringLiteral("/Audiobook.plist"));
    auto project = std::make_shared<LYRAudioBookProject>();
    // The open has to succeed in this state; it is the save that refuses.
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    project->updateChangeCount(true);
    platform::Error error;
    EXPECT_FALSE(project->saveToURL(package, LYRAudioBookProject::NSSaveOperation, &error));
    // The wording may be divided between description and reason, so both are joined before the
    // search.
    const QString text = error.localizedDescription() + u' ' + error.localizedFailureReason();
    EXPECT_TRUE(text.contains(QStringLiteral("“Files”")) && text.contains(QStringLiteral("then save again"))) << text.toStdString();
    // For a link the message must also give the place it leads to, since that is what the user has
    // to bring back.
    if (GetParam().link) {
        EXPECT_TRUE(text.contains(path(QStringLiteral("unplugged/Audio")))) << text.toStdString();
    }
    EXPECT_EQ(bytesOf(package + QStringLiteral("/Audiobook.plist")), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BrokenFilesFolder,
                         ::testing::Values(BrokenSubfolderCase{"ALinkThatLeadsNowhere", true}, BrokenSubfolderCase{"AFile", false}),
                         [](const ::testing::TestParamInfo<BrokenSubfolderCase>& p) { return std::string(p.param.name); });

TEST_F(ProjectRecoveryTest, APropertyListLinkedOutOfThePackageIsNotWrittenThrough)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    const QString outside = path(QStringLiteral("precious.plist"));
    // The real list is moved out and linked back, so the open still finds a valid project and the
    // test gets as far as the save.
    ASSERT_TRUE(QFile::rename(package + QStringLiteral("/Audiobook.plist"), outside));
    ASSERT_TRUE(QFile::link(outside, package + QStringLiteral("/Audiobook.plist")));
    const QByteArray before = bytesOf(outside);

    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->setFileURL(package);
    project->audioBook()->setTitle(QStringLiteral("Changed"));
    project->updateChangeCount(true);
    platform::Error error;
    EXPECT_FALSE(project->saveToURL(package, LYRAudioBookProject::NSSaveOperation, &error));
    EXPECT_EQ(bytesOf(outside), before);
    // The user needs both ends of the link to sort this out, so the message must name the list and
    // the file it leads to.
    const QString text = error.localizedDescription() + u' ' + error.localizedFailureReason();
    EXPECT_TRUE(text.contains(QStringLiteral("Audiobook.plist")) && text.contains(outside)) << text.toStdString();
}

TEST_F(ProjectRecoveryTest, APropertyListNestedTooDeeplyIsRefusedWithoutCrashing)
{
    const QString package = path(QStringLiteral("Deep.lyrproj"));
    QDir().mkpath(package + QStringLiteral("/Files"));
    // With 100000 levels, a reader that calls itself for each level would run out of stack. The
    // depth must be noticed and refused while reading.
    writeFile(package + QStringLiteral("/Audiobook.plist"), PropertyListFixtures::nestedBinary(100000));
    auto project = std::make_shared<LYRAudioBookProject>();
    EXPECT_FALSE(project->readFromURL(package));
    EXPECT_TRUE(m_shownErrors.contains(QStringLiteral("unableToOpenProjectFile")));
    // The details must tell which file was refused and why, not just that the open failed.
    const QString details = m_shownDetails.join(u'\n');
    EXPECT_TRUE(details.contains(package + QStringLiteral("/Audiobook.plist")) && details.contains(QStringLiteral("nested")))
        << details.toStdString();
}

TEST_F(ProjectRecoveryTest, AFifoInThePackageNeverBlocksTheOpenOrTheClose)
{
    const QString package = path(QStringLiteral("Fifo.lyrproj"));
    QVariantMap first = chapter(QStringLiteral("One"), {QStringLiteral("one.mov"), QStringLiteral("fifo.mov")});
    first.insert(QStringLiteral("imagePath"), QStringLiteral("fifo.tiff"));
    writePackage(package, {first});
    addTone(package, QStringLiteral("one.mov"));
    const QStringList fifos{package + QStringLiteral("/Files/fifo.mov"), package + QStringLiteral("/Images/fifo.tiff")};
    // Opening a FIFO for reading normally waits until someone opens it for writing, which here
    // would hang the program. The names end like ordinary audio and image files, so only a look at
    // the file type tells them apart.
    for (const QString& fifo : fifos)
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        // The watchdogs are set before the open, and finish() reports whether something waited on
        // the FIFO.
        FifoWatchdog audio(fifos[0]);
        FifoWatchdog image(fifos[1]);
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(package));
        EXPECT_FALSE(audio.finish()) << "the open waited on the audio FIFO";
        EXPECT_FALSE(image.finish()) << "the open waited on the image FIFO";
        ASSERT_EQ(project->audioBook()->allFiles().size(), 2);
        // The entry is kept and counted but treated as missing, so the chapter does not lose it.
        EXPECT_TRUE(project->audioBook()->allFiles().at(1)->isMissing());
    }

    // "Audiobook.plist" itself a FIFO: refused, also by the clean-up at close.
    const QString plist = package + QStringLiteral("/Audiobook.plist");
    // mkfifo() fails on a name that is taken, so the real list is removed first.
    QFile::remove(plist);
    ASSERT_EQ(::mkfifo(QFile::encodeName(plist).constData(), 0600), 0);
    FifoWatchdog watchdog(plist);
    auto refused = std::make_shared<LYRAudioBookProject>();
    EXPECT_FALSE(refused->readFromURL(package));
    EXPECT_TRUE(m_shownDetails.join(u'\n').contains(QStringLiteral("not a regular file"))) << m_shownDetails.join(u'\n').toStdString();
    // The URL is set although the open was refused, so that the clean-up has a package to work on.
    refused->setFileURL(package);
    refused->cleanUpOrphanedProjectFiles();
    EXPECT_FALSE(watchdog.finish()) << "the open or the clean-up waited on the list FIFO";
    // With the list unreadable, nothing says which files are orphans, so the clean-up must delete
    // none.
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Files/one.mov")));
}

} // namespace
