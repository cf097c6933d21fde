// One disc into one chapter: the files encoded (checked with ffprobe), their folder and names, the
// chapter, the settings kept, and the failures that leave the book as it was.
#include "ImportCDFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "support/FilesUnder.h"

#include <QRadioButton>

#include <cmath>

namespace {

// Tests insert a disc into the fake drive, hand runImport() a list of steps and check the book and
// its files once the modal run has returned. The step builders read panes from `cd`, so they can
// be called only after SetUp() has set it.
class ImportCDImport : public ImportCDTest {
protected:
    // Selects the first disc, the mode and the encoder, and starts the import.
    Step startImport(int mode = 0, int encoderIndex = 0)
    {
        // The condition wants exactly one listed disc; a test with two inserted discs needs a step
        // of its own.
        return {"disc listed", selectionShowsDiscs(1), [this, mode, encoderIndex] {
                    cdUi->selectCD_CDs_Table->selectRow(0);
                    (mode == 0 ? cdUi->selectCD_ImportAs_EachTrack : cdUi->selectCD_ImportAs_Joined)->setChecked(true);
                    // Setting the index from code does not emit activated(), which Qt sends only
                    // for a user's choice, so the signal is emitted by hand to let the window
                    // react as it would to a person.
                    cdUi->selectCD_AudioEncoder_Button->setCurrentIndex(encoderIndex);
                    emit cdUi->selectCD_AudioEncoder_Button->activated(encoderIndex);
                    // Script::tick() returns at once while this click is being handled, so the
                    // next step cannot start before the click comes back.
                    click(cdUi->selectCD_OK_Button);
                }};
    }
    // Closes the run from the pane that asks for another disc. A finished import needs this step,
    // as the window would otherwise go on waiting until the script's time limit aborts it.
    Step doneWhenWaiting()
    {
        return {"wait pane", paneIs(cd->waitForNextCD_View()), [this] { click(cdUi->waitForNextCD_Done_Button); }};
    }
    // The AAC stream of `path` as ffprobe reads it.
    void expectAac(const QString& path, const QString& profile, int sampleRate, int channels, double seconds)
    {
        const QJsonObject probe = Ffprobe::probe(path);
        const QJsonObject stream = Ffprobe::firstStream(probe);
        EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac")) << qPrintable(path);
        EXPECT_EQ(stream.value(QStringLiteral("profile")).toString(), profile) << qPrintable(path);
        EXPECT_EQ(Ffprobe::intField(stream, QStringLiteral("sample_rate")), sampleRate) << qPrintable(path);
        EXPECT_EQ(Ffprobe::intField(stream, QStringLiteral("channels")), channels) << qPrintable(path);
        // Within one AAC frame (2048 samples for HE-AAC at the output rate, 1024 for AAC-LC).
        const double frame = (profile == QLatin1String("LC") ? 1024.0 : 2048.0) / sampleRate;
        // The tolerance follows from the stream: 1024 / 32000 = 0.032 s for AAC-LC at 32 kHz, 2048
        // / 44100 = about 0.046 s for HE-AAC at 44.1 kHz.
        EXPECT_NEAR(Ffprobe::streamDuration(stream), seconds, frame) << qPrintable(path);
        Ffprobe::expectMovieCoversAudio(probe, 3 * frame);
    }
};

TEST_F(ImportCDImport, EachTrackBecomesAnAacFileOfTheDiscsChapter)
{
    // Track lengths are in CD sectors, 75 to the second: 150 sectors are 2 s, 113 about 1.507 s
    // and 75 exactly 1 s. The slash and the colon in the titles cannot stay in the file names and
    // are expected as hyphens.
    fake.insert(QStringLiteral("A"),
                {{150, QStringLiteral("Prologue")}, {113, QStringLiteral("Part/Two")}, {75, QStringLiteral("Part: Three")}},
                QStringLiteral("My Book"));
    const quint64 result = runImport({startImport(), doneWhenWaiting()});
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_TRUE(shownErrors.isEmpty()) << qPrintable(errorNames().join(u','));

    const QString folder = filesFolder() + QStringLiteral("/My Book");
    // Expected in name order, not track order: the space in "Part- Three" sorts before the T in
    // "Part-Two". The order of the tracks is checked on the chapter below.
    EXPECT_EQ(filesUnder(folder), QStringList({QStringLiteral("Part- Three.mp4"), QStringLiteral("Part-Two.mp4"),
                                                QStringLiteral("Prologue.mp4")}));
    expectAac(folder + QStringLiteral("/Prologue.mp4"), QStringLiteral("LC"), 32000, 1, 2.0);
    expectAac(folder + QStringLiteral("/Part-Two.mp4"), QStringLiteral("LC"), 32000, 1, 113.0 / 75);
    expectAac(folder + QStringLiteral("/Part- Three.mp4"), QStringLiteral("LC"), 32000, 1, 1.0);

    // One chapter at the end, named after the disc, its files named after their file names; selected.
    ASSERT_EQ(chapterNames().size(), 5);
    // The book starts with four chapters, so the fifth and last is the disc's.
    const LYRAudioBookChapterPtr chapter = project->audioBook()->chapters().last();
    EXPECT_EQ(chapter->name(), QStringLiteral("My Book"));
    QStringList files, paths;
    for (const LYRAudioBookFilePtr& file : chapter->files()) {
        files.append(file->name());
        paths.append(file->filePath());
    }
    EXPECT_EQ(files, QStringList({QStringLiteral("Prologue"), QStringLiteral("Part-Two"), QStringLiteral("Part- Three")}));
    EXPECT_EQ(paths, QStringList({QStringLiteral("My Book/Prologue.mp4"), QStringLiteral("My Book/Part-Two.mp4"),
                                  QStringLiteral("My Book/Part- Three.mp4")}));
    // The new chapter alone is selected. Reading it with value(0) makes an empty selection fail
    // the comparison instead of reading past the end.
    EXPECT_EQ(controller->window_ActualSelection().size(), 1);
    EXPECT_EQ(controller->window_ActualSelection().value(0).chapter, chapter.get());
    EXPECT_TRUE(project->isDocumentEdited());

    // The disc was ejected and the settings were kept with the book and as defaults.
    EXPECT_TRUE(drives.volumes().isEmpty());
    EXPECT_EQ(project->audioBook()->importingAudioDataRate(), 64000);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("importingAudioDataRate")), 64000);
    EXPECT_EQ(notifications(), QStringList({QStringLiteral("Please insert the next CD...")}));
}

TEST_F(ImportCDImport, JoinedHeAacDiscIsOneFileNamedAfterTheDisc)
{
    fake.insert(QStringLiteral("A"), {{150, {}}, {113, {}}, {75, {}}}, QStringLiteral("Book 1"));
    Step start = startImport(1, 1);
    // The original action is copied before start.act is replaced, because the new action ends by
    // calling it. The quality must be chosen first: the copied action clicks OK as its last act.
    // Within this test the local name hides the fixture's click().
    const auto click = start.act;
    start.act = [this, click] {
        cdUi->selectCD_Audio_Button->setCurrentIndex(0); // high quality: stereo at 44.1 kHz
        emit cdUi->selectCD_Audio_Button->activated(0);
        click();
    };
    const quint64 result = runImport({start, doneWhenWaiting()});
    EXPECT_EQ(result, TAVOImportCDDone);
    const QString folder = filesFolder() + QStringLiteral("/Book 1");
    EXPECT_EQ(filesUnder(folder), QStringList({QStringLiteral("Book 1.mp4")}));
    // All three tracks in one stream: 150 + 113 + 75 = 338 sectors, about 4.507 s.
    expectAac(folder + QStringLiteral("/Book 1.mp4"), QStringLiteral("HE-AAC"), 44100, 2, 338.0 / 75);
    ASSERT_EQ(chapterNames().size(), 5);
    EXPECT_EQ(chapterNames().last(), QStringLiteral("Book 1"));
    EXPECT_EQ(project->audioBook()->chapters().last()->files().size(), 1);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("importCDImportAs")), 1);
    // The stored value is the encoder's own number, 10, and not its position in the list, which is
    // 1.
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("importingAudioEncoder")), 10);
}

TEST_F(ImportCDImport, GenericTrackNamesKeepTheirNumbersAndEqualTitlesAreNumbered)
{
    fake.insert(QStringLiteral("A"), {{75, QStringLiteral("Intro")}, {75, QStringLiteral("Intro")}, {75, QStringLiteral("Outro")}});
    runImport({startImport(), doneWhenWaiting()});
    // A disc without a title gets the folder "Audio CD". The second "Intro" becomes "Intro 1",
    // which is listed first because a space sorts before a dot.
    EXPECT_EQ(filesUnder(filesFolder() + QStringLiteral("/Audio CD")),
              QStringList({QStringLiteral("Intro 1.mp4"), QStringLiteral("Intro.mp4"), QStringLiteral("Outro.mp4")}));
    // Tracks that differ only by their numbers keep them.
    fake.insert(QStringLiteral("A"), {{75, {}}, {75, {}}});
    // The folder of the first run still exists, so the second untitled disc has to go into "Audio
    // CD 1".
    runImport({startImport(), doneWhenWaiting()});
    EXPECT_EQ(filesUnder(filesFolder() + QStringLiteral("/Audio CD 1")),
              QStringList({QStringLiteral("1 Audio Track.mp4"), QStringLiteral("2 Audio Track.mp4")}));
}

// A folder the project names files in is not given to a disc, though the files are missing: the
// chapter that names them must not play the disc's tracks.
TEST_F(ImportCDImport, ADiscTakesNoFolderThatTheProjectNamesFilesIn)
{
    // Only the stored path exists; no such file was written, which the assertion confirms before
    // the test relies on it.
    const LYRAudioBookFilePtr missing = LYRAudioBookFile::fileWithStoredPath(QStringLiteral("My Book/Prologue.mp4"), m_package);
    ASSERT_TRUE(missing && missing->isMissing());
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    chapter->setResourcePath(m_package);
    chapter->addFile(missing);
    chapter->setName(QStringLiteral("Old"));
    // Inserted at the front, so that the last chapter is still the imported one when the result is
    // checked.
    controller->insertChapters({chapter}, 0);
    fake.insert(QStringLiteral("A"), {{75, QStringLiteral("Prologue")}}, QStringLiteral("My Book"));
    EXPECT_EQ(runImport({startImport(), doneWhenWaiting()}), TAVOImportCDDone);
    EXPECT_FALSE(QFileInfo::exists(filesFolder() + QStringLiteral("/My Book")));
    EXPECT_EQ(project->audioBook()->chapters().last()->files().first()->filePath().toStdString(), "My Book 1/Prologue.mp4");
    // Had the disc been given "My Book", its Prologue.mp4 would now lie at this very path and the
    // old chapter would find it.
    EXPECT_TRUE(missing->isMissing());
}

TEST_F(ImportCDImport, CancelWhileWritingLeavesNothingAndKeepsTheDisc)
{
    // Long enough that the encoder reports progress (every 50 buffers) inside the second track.
    fake.insert(QStringLiteral("A"), {{2000, {}}, {2000, {}}, {2000, {}}}, QStringLiteral("Long"));
    // The three tracks make 6000 sectors, so 0.4 of the disc is sector 2400, 400 sectors into
    // track 2. TearDown() drops this connection; it must not outlive the test object that the
    // lambda captures.
    QObject::connect(cd, &TAVOImportCDController::importProgressed, [this](double fraction) {
        if (fraction > 0.4)
            cd->importProgress_Cancel_Button();
    });
    // No step follows the start: after the cancel the run has to return without another click, and
    // it reports Done rather than a canceled selection.
    const quint64 result = runImport({startImport()});
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_FALSE(QFileInfo::exists(filesFolder() + QStringLiteral("/Long")));
    EXPECT_EQ(chapterNames().size(), 4);
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_EQ(drives.volumes().size(), 1); // not ejected
}

TEST_F(ImportCDImport, AnUnreadableSectorIsReportedAsAScratchedDiscAndChangesNothing)
{
    // The damage lies in the middle of track 2; the drive is being read when it appears, so the drive
    // service does not see the disc change until the import has stopped.
    const AudioCDImage image = fake.insert(QStringLiteral("A"), {{300, {}}, {2000, {}}, {75, {}}}, QStringLiteral("Scratched"));
    bool damaged = false;
    QObject::connect(cd, &TAVOImportCDController::importProgressed, [&](double) {
        // The index counts from zero, so 1 is the second track. The flag keeps later progress
        // signals from cutting the image again.
        if (!damaged && cd->importCD() && cd->importCD()->currentFileIndex == 1) {
            damaged = true;
            // A raw audio sector has 2352 bytes. Track 2 covers sectors 300 to 2299, and the cut
            // at sector 1800 leaves 1500 of its 2000 sectors readable.
            ASSERT_TRUE(QFile::resize(image.binPath, qint64(300 + 1500) * 2352));
        }
    });
    // The selection pane was also showing before the import, so the second step waits for the
    // recorded error as well; otherwise it could click Cancel too early.
    const quint64 result = runImport({
        startImport(),
        {"selection again after the failure", [this] { return shownErrors.size() == 1 && cd->shownPane() == cd->selectCD_View(); },
         [this] { click(cdUi->selectCD_Cancel_Button); }},
    });
    EXPECT_TRUE(damaged);
    // This result comes from the Cancel click in the second step, not from the failed import.
    EXPECT_EQ(result, TAVOImportCDSelectionCanceled);
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors[0].first, QStringLiteral("unableToImport"));
    EXPECT_TRUE(shownErrors[0].second.contains(QStringLiteral("dirty, scratched or partially unreadable")))
        << qPrintable(shownErrors[0].second);
    EXPECT_TRUE(shownErrors[0].second.contains(QStringLiteral("2 Audio Track.aiff"))) << qPrintable(shownErrors[0].second);
    EXPECT_FALSE(QFileInfo::exists(filesFolder() + QStringLiteral("/Scratched")));
    EXPECT_EQ(chapterNames().size(), 4);
}

TEST_F(ImportCDImport, ADiscPulledOutDuringTheImportEndsItCleanly)
{
    // Pulled out: the drive no longer names the disc and reading fails from that sector on.
    const AudioCDImage image = fake.insert(QStringLiteral("A"), {{300, {}}, {2000, {}}}, QStringLiteral("Pulled"));
    bool pulled = false;
    QObject::connect(cd, &TAVOImportCDController::importProgressed, [&](double) {
        if (!pulled && cd->importCD() && cd->importCD()->currentFileIndex == 1) {
            pulled = true;
            // The drive stops naming the disc before the image is cut at sector 1300, which is
            // 1000 sectors into track 2.
            fake.remove(QStringLiteral("A"));
            ASSERT_TRUE(QFile::resize(image.binPath, qint64(300 + 1000) * 2352));
        }
    });
    // Unlike after a scratched disc, the list must be empty here. selectionShowsDiscs(0) only
    // builds the condition; the second pair of parentheses evaluates it.
    const quint64 result = runImport({
        startImport(),
        {"selection without the disc", [this] { return !shownErrors.isEmpty() && selectionShowsDiscs(0)(); },
         [this] { click(cdUi->selectCD_Cancel_Button); }},
    });
    EXPECT_TRUE(pulled);
    EXPECT_EQ(result, TAVOImportCDSelectionCanceled);
    EXPECT_EQ(errorNames(), QStringList({QStringLiteral("unableToImport")}));
    EXPECT_FALSE(QFileInfo::exists(filesFolder() + QStringLiteral("/Pulled")));
    EXPECT_EQ(chapterNames().size(), 4);
}

TEST_F(ImportCDImport, TheImportCdCommandRunsTheWindowAndSavesWhenAsked)
{
    // SetUp() turns this setting off, so it has to be turned on here, before the command runs.
    platform::UserDefaults::standard().setBool(QStringLiteral("autosaveAfterImporting"), true);
    fake.insert(QStringLiteral("A"), {{75, {}}}, QStringLiteral("Saved"));
    runImportCommand({startImport(), doneWhenWaiting()});
    EXPECT_EQ(chapterNames().value(4), QStringLiteral("Saved"));
    // Saving clears the edited mark, which stays set after an import without autosave.
    EXPECT_FALSE(project->isDocumentEdited());
    // runImport() clears the controller itself; on this path the command has to have done it.
    EXPECT_EQ(cd->controller(), nullptr);
}

TEST_F(ImportCDImport, ReturnInTheDiscListStartsTheImport)
{
    fake.insert(QStringLiteral("A"), {{75, {}}}, QStringLiteral("Keyed"));
    // The key press takes the place of the OK click. Mode and encoder are left untouched, so the
    // import runs with what the window offers once SetUp() has removed the stored defaults.
    const quint64 result = runImport({
        {"disc listed", selectionShowsDiscs(1), [this] {
             cdUi->selectCD_CDs_Table->selectRow(0);
             cdUi->selectCD_CDs_Table->setFocus();
             QTest::keyClick(cdUi->selectCD_CDs_Table, Qt::Key_Return);
         }},
        doneWhenWaiting(),
    });
    EXPECT_EQ(result, TAVOImportCDDone);
    EXPECT_EQ(chapterNames().value(4), QStringLiteral("Keyed"));
}

} // namespace
