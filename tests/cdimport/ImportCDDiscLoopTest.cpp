// A set of discs through one run: each disc imported into the next chapter and ejected, the wait for
// the next disc in the same drive, the question for a disc already imported, and the ends of the run.
#include "ImportCDFixtures.h"

#include "platform/apps/AudioCDTrackReader.h"

namespace {

// Plays complete import runs against fake drives and checks the chapters, folders, errors and
// result codes they leave. runImport takes a list of steps, each with a label, a condition and an
// action; startImport, whenWaiting and whenAsked build the recurring ones. An action inserts or
// removes a disc or clicks a button, and that brings about the state the next condition waits for,
// so the order of the steps is the script of the run. The fixture's book already has four
// chapters, which is why names are compared from index 4 and one import makes five.
class ImportCDDiscLoop : public ImportCDTest {
protected:
    // Needs exactly one disc in the drives before the run begins, since the condition waits for a
    // list of one and the action takes row 0.
    Step startImport()
    {
        return {"disc listed", selectionShowsDiscs(1), [this] {
                    cdUi->selectCD_CDs_Table->selectRow(0);
                    click(cdUi->selectCD_OK_Button);
                }};
    }
    // Waits for the wait pane of the `n`th time, then acts.
    Step whenWaiting(int importedSoFar, std::function<void()> act, const char* what = "wait pane")
    {
        return {what,
                [this, importedSoFar] {
                    // The pane looks the same at each wait, so the number of imported discs tells
                    // them apart: 1 after the first disc, 2 after the second. The match is exact,
                    // so a disc imported once too often leaves the step waiting.
                    return cd->shownPane() == cd->waitForNextCD_View() && cd->importedCDs().size() == importedSoFar;
                },
                std::move(act)};
    }
    // The action runs while the question is up and has to bring it to an end, by clicking an
    // answer or by taking the disc out.
    Step whenAsked(std::function<void()> act)
    {
        return {"question", [this] { return cd->askingUserWhetherToImportAgain(); }, std::move(act)};
    }
    // Gives all tracks the same length and title, so disc(2, 75) is two tracks of 75 sectors, one
    // second each. Two calls with the same numbers describe what the window takes for the same
    // disc.
    QList<AudioCDImageTrack> disc(int tracks, int sectors) const { return QList<AudioCDImageTrack>(tracks, {sectors, QStringLiteral("Track")}); }
};

TEST_F(ImportCDDiscLoop, ThreeDiscsInOneDriveBecomeThreeChapters)
{
    // The three discs for this drive share a title but differ in length, 75, 80 and 85 sectors, so
    // none is taken for one already imported and no question interrupts the run.
    fake.insert(QStringLiteral("A"), {{75, QStringLiteral("One")}}, QStringLiteral("Disc"));
    const quint64 result = runImport({
        startImport(),
        whenWaiting(1, [this] { fake.insert(QStringLiteral("A"), {{80, QStringLiteral("Two")}}, QStringLiteral("Disc")); }),
        // A disc in another drive is listed but not taken.
        whenWaiting(2, [this] { fake.insert(QStringLiteral("B"), {{90, QStringLiteral("Other")}}, QStringLiteral("Other")); },
                    "second wait"),
        {"other drive listed", [this] { return cd->availableCDs().size() == 1 && cd->importedCDs().size() == 2; },
         [this] { fake.insert(QStringLiteral("A"), {{85, QStringLiteral("Three")}}, QStringLiteral("Disc")); }},
        whenWaiting(3, [this] { click(cdUi->waitForNextCD_Done_Button); }, "third wait"),
    });
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_EQ(chapterNames().mid(4), QStringList({QStringLiteral("Disc"), QStringLiteral("Disc"), QStringLiteral("Disc")}));
    // Same name, folders made unique with a number.
    for (const QString& folder : {QStringLiteral("Disc"), QStringLiteral("Disc 1"), QStringLiteral("Disc 2")})
        EXPECT_TRUE(QFileInfo::exists(filesFolder() + u'/' + folder + QStringLiteral("/One.mp4")) ||
                    QFileInfo::exists(filesFolder() + u'/' + folder + QStringLiteral("/Two.mp4")) ||
                    QFileInfo::exists(filesFolder() + u'/' + folder + QStringLiteral("/Three.mp4")))
            << qPrintable(folder);
    QStringList firstFiles;
    for (const auto& chapter : project->audioBook()->chapters().mid(4))
        firstFiles.append(chapter->files().value(0)->filePath());
    // The check above accepts any of the three files in any folder; this one ties each disc to its
    // folder and to its place in the book.
    EXPECT_EQ(firstFiles, QStringList({QStringLiteral("Disc/One.mp4"), QStringLiteral("Disc 1/Two.mp4"),
                                       QStringLiteral("Disc 2/Three.mp4")}));
    // One for each disc imported; the disc that was only listed in the other drive adds none.
    EXPECT_EQ(notifications().size(), 3);
    // The other drive's disc was never ejected.
    ASSERT_EQ(drives.volumes().size(), 1);
    // With a single volume left, the discs put into the first drive, the last one included, have
    // all been ejected.
    EXPECT_EQ(drives.volumes()[0].name, QStringLiteral("Other"));
}

TEST_F(ImportCDDiscLoop, TheSameDiscAgainIsAskedAboutNoEjectsItYesImportsItAgain)
{
    fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("Disc"));
    // Raised in both question steps, so 2 at the end shows that a No is not remembered: the same
    // disc is asked about again when it comes back.
    int questions = 0;
    const quint64 result = runImport({
        startImport(),
        whenWaiting(1, [this] { fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("Disc")); }),
        whenAsked([&] {
            ++questions;
            click(cdUi->askUserWhetherToImportAgain_No_Button);
        }),
        // Ejected, and the wait goes on.
        {"waiting again after No", [this] { return cd->shownPane() == cd->waitForNextCD_View() && drives.volumes().isEmpty(); },
         [this] { fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("Disc")); }},
        whenAsked([&] {
            ++questions;
            click(cdUi->askUserWhetherToImportAgain_Yes_Button);
        }),
        whenWaiting(2, [this] { click(cdUi->waitForNextCD_Done_Button); }, "waiting after the second import"),
    });
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_EQ(questions, 2);
    // The disc went in three times but made two chapters, because the answer No added nothing.
    EXPECT_EQ(chapterNames().mid(4), QStringList({QStringLiteral("Disc"), QStringLiteral("Disc")}));
}

TEST_F(ImportCDDiscLoop, DiscsAreToldApartByTheirTrackSizesOnly)
{
    fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("First"));
    bool askedForSameSizes = false;
    const quint64 result = runImport({
        startImport(),
        // Another title, the same track sizes: the same disc.
        whenWaiting(1, [this] { fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("Renamed")); }),
        whenAsked([&] {
            askedForSameSizes = true;
            click(cdUi->askUserWhetherToImportAgain_No_Button);
        }),
        // Other sizes: a new disc, imported without a question.
        {"waiting after No", [this] { return cd->shownPane() == cd->waitForNextCD_View() && drives.volumes().isEmpty(); },
         [this] { fake.insert(QStringLiteral("A"), disc(2, 76), QStringLiteral("Second")); }},
        whenWaiting(2, [this] { click(cdUi->waitForNextCD_Done_Button); }, "second disc imported"),
    });
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_TRUE(askedForSameSizes);
    // "Renamed" left no chapter although its title was new, while one sector more per track, 76
    // against 75, was enough to make "Second" a different disc.
    EXPECT_EQ(chapterNames().mid(4), QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
}

TEST_F(ImportCDDiscLoop, ADiscTakenOutWhileTheQuestionShowsEndsTheQuestion)
{
    fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("Disc"));
    // Set only in the last step, which is reached when the question has gone and the wait pane is
    // back without either answer having been clicked.
    bool waitingAgain = false;
    const quint64 result = runImport({
        startImport(),
        whenWaiting(1, [this] { fake.insert(QStringLiteral("A"), disc(2, 75), QStringLiteral("Disc")); }),
        whenAsked([this] { fake.remove(QStringLiteral("A")); }),
        {"waiting again", [this] { return !cd->askingUserWhetherToImportAgain() && cd->shownPane() == cd->waitForNextCD_View(); },
         [&] {
             waitingAgain = true;
             click(cdUi->waitForNextCD_Done_Button);
         }},
    });
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_TRUE(waitingAgain);
    // Four chapters from the book and one from the first import: the disc that was taken out again
    // added nothing.
    EXPECT_EQ(chapterNames().size(), 5);
}

TEST_F(ImportCDDiscLoop, AbortWhileWaitingEndsTheRunWith100)
{
    fake.insert(QStringLiteral("A"), disc(1, 75), QStringLiteral("Disc"));
    const quint64 result = runImport({startImport(), whenWaiting(1, [this] { cd->abort(); })});
    EXPECT_EQ(result, TAVOImportCDAborted);
    EXPECT_FALSE(cd->isRunning());
    // The disc imported before the abort keeps its chapter; ending the run does not undo it.
    EXPECT_EQ(chapterNames().size(), 5);
}

TEST_F(ImportCDDiscLoop, ADiscThatCannotBeEjectedIsReportedAndStaysListed)
{
    const AudioCDImage image = fake.insert(QStringLiteral("A"), disc(1, 75), QStringLiteral("Busy"));
    // Declared outside the steps because it must live across the clicks; the drive stays held
    // until it is reset.
    std::unique_ptr<platform::AudioCDTrackReader> reader;
    const quint64 result = runImport({
        {"listed", selectionShowsDiscs(1), [&] {
             // A reader holds the drive: ejecting it is refused.
             reader = platform::AudioCDTrackReader::open(image.cuePath, 1);
             ASSERT_TRUE(reader);
             cdUi->selectCD_CDs_Table->selectRow(0);
             click(cdUi->selectCD_Eject_Button);
             // Checked straight after the click, so the failure has to be reported before the
             // click returns.
             EXPECT_EQ(errorNames(), QStringList({QStringLiteral("unableToEjectDisk")}));
             EXPECT_EQ(cd->availableCDs().size(), 1);
             reader.reset();
             // The row is not selected again, so this attempt also relies on the selection having
             // survived the refused one.
             click(cdUi->selectCD_Eject_Button);
         }},
        {"gone after ejecting", selectionShowsDiscs(0), [this] { click(cdUi->selectCD_Cancel_Button); }},
    });
    EXPECT_EQ(result, TAVOImportCDSelectionCanceled);
    // Only the refused attempt is reported; the one after the reader was released adds no error.
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_TRUE(shownErrors[0].second.startsWith(QStringLiteral("Disk:  Busy"))) << qPrintable(shownErrors[0].second);
}

TEST_F(ImportCDDiscLoop, ADriveThatLetsGoDuringTheEjectPauseIsEjectedAtTheSecondAttempt)
{
    cd->setPauses({30, 50});
    const AudioCDImage image = fake.insert(QStringLiteral("A"), disc(1, 75), QStringLiteral("Busy"));
    std::unique_ptr<platform::AudioCDTrackReader> reader;
    bool heldAfterFirstAttempt = false;
    const quint64 result = runImport({
        {"listed", selectionShowsDiscs(1), [&] {
             reader = platform::AudioCDTrackReader::open(image.cuePath, 1);
             ASSERT_TRUE(reader);
             cdUi->selectCD_CDs_Table->selectRow(0);
             // Handled only once the first attempt has failed and the window waits for the second.
             QTimer::singleShot(0, [&] {
                 // Noted before the reader lets go: a volume still present proves that the disc
                 // had not yet been ejected, so the success that follows belongs to a later
                 // attempt.
                 heldAfterFirstAttempt = drives.volumes().size() == 1;
                 reader.reset();
             });
             // The zero timer above is already queued, but it can fire during this click only if
             // the window handles events in its pause. If the pause blocked them, the reader would
             // hold the drive through the second attempt too.
             click(cdUi->selectCD_Eject_Button);
         }},
        {"gone after ejecting", selectionShowsDiscs(0), [this] { click(cdUi->selectCD_Cancel_Button); }},
    });
    EXPECT_EQ(result, TAVOImportCDSelectionCanceled);
    EXPECT_TRUE(heldAfterFirstAttempt);
    EXPECT_FALSE(reader) << "the window handled events while it paused";
    // Unlike the test before, where the drive stayed held throughout the click, a first failure
    // made good by the second attempt is not shown.
    EXPECT_TRUE(shownErrors.isEmpty()) << qPrintable(errorNames().join(u' '));
}

TEST_F(ImportCDDiscLoop, ANewDiscWithGenericNamesIsLookedAtAgainBeforeItIsImported)
{
    // This disc has names of its own, so only the second one, inserted with neither a title nor
    // track names, takes the path for generic names.
    fake.insert(QStringLiteral("A"), disc(1, 75), QStringLiteral("Disc"));
    int looks = 0;
    const quint64 result = runImport({
        startImport(),
        whenWaiting(1, [this] { fake.insert(QStringLiteral("A"), {{75, {}}, {80, {}}}); }),
        {"generic disc arrived", [this] { return cd->availableCDs().size() == 1; }, [&] { looks = 1; }},
        whenWaiting(2, [this] { click(cdUi->waitForNextCD_Done_Button); }, "generic disc imported at last"),
    });
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(chapterNames().mid(4), QStringList({QStringLiteral("Disc"), QStringLiteral("Audio CD")}));
    // Index 1 is the second track; with no title of its own it is named by its number, counted
    // from one, and a general name.
    EXPECT_EQ(project->audioBook()->chapters().last()->files().value(1)->name(), QStringLiteral("2 Audio Track"));
}

} // namespace
