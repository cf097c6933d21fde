// The import window: discs found by polling the drives, their tracks, the controls' enabling, the
// quality and encoder settings, the run's results and the kept pane height.
#include "ImportCDFixtures.h"

#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRStringByRemovingLeadingTrackNumber.h"
#include "controls/QKPopUpButton.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "projectwindow/TAVOImportAudioOptionsController.h"
#include "shell/TAVOApplication.h"
#include "ui_AudioOptions.h"
#include "ui_BuildOptions.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QRadioButton>

// Tests run on the program's own application class rather than a plain QApplication. QApplication
// keeps a reference to argc, which is why argc comes in by reference and both arguments must
// outlive the returned object.
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

TEST(LYRStringByRemovingLeadingTrackNumber, StripsOnlyALeadingWordThatStartsWithADigit)
{
    // Each pair is an input and the expected answer. The leading word goes together with exactly
    // one space, so "01  Two  Spaces" keeps the second space in front of "Two". A lone "1" has no
    // title after it and stays whole. In " 1 Leading" the text before the first space is empty, so
    // there is no digit to find and nothing is removed.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("12 My Title"), QStringLiteral("My Title")},
        {QStringLiteral("3rd Movement Finale"), QStringLiteral("Movement Finale")},
        {QStringLiteral("Intro 1"), QStringLiteral("Intro 1")},
        {QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("1 Audio Track"), QStringLiteral("Audio Track")},
        {QStringLiteral("01  Two  Spaces"), QStringLiteral(" Two  Spaces")},
        {QStringLiteral(" 1 Leading"), QStringLiteral(" 1 Leading")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LYRStringByRemovingLeadingTrackNumber(in), out) << qPrintable(in);
}

class ImportCDWindow : public ImportCDTest {
protected:
    // Reads the display text of column 0 from the model in its own row order, so the answer
    // doesn't depend on which rows are painted or scrolled into view.
    QStringList rows(TAVOTableView* table) const
    {
        QStringList names;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            names.append(table->model()->index(r, 0).data().toString());
        return names;
    }
    // The answer is a snapshot in a fixed order: OK, Eject, Each Track, quality, description,
    // encoder. Callers compare it with a list of six equal values, so a control added here means
    // raising that 6 in both tests.
    QList<bool> controlsEnabled() const
    {
        return {cdUi->selectCD_OK_Button->isEnabled(), cdUi->selectCD_Eject_Button->isEnabled(),
                cdUi->selectCD_ImportAs_EachTrack->isEnabled(), cdUi->selectCD_Audio_Button->isEnabled(),
                cdUi->selectCD_AudioDescription_Field->isEnabled(), cdUi->selectCD_AudioEncoder_Button->isEnabled()};
    }
};

// A null window is answered at once, without any steps to drive a selection, and the import window
// must not have been shown on the way.
TEST_F(ImportCDWindow, WithoutAWindowTheRunAnswersMinusOneAndShowsNothing)
{
    EXPECT_EQ(TAVOImportCDController::sharedRunForWindow(nullptr), TAVOImportCDUnavailable);
    EXPECT_FALSE(cd->mainWindow()->isVisible());
}

TEST_F(ImportCDWindow, WithoutADiscTheListAsksForOneAndEverythingIsDisabled)
{
    // The states are copied while the pane is up and compared after the run, because the ended run
    // says nothing about how the controls looked during the selection.
    QList<bool> enabled;
    // A step is a label, a condition to wait for and an action to take. The last action has to end
    // the selection, here with Cancel, or the run would not return its result.
    const quint64 result = runImport({
        {"selection pane", paneIs(cd->selectCD_View()), [&] {
             enabled = controlsEnabled();
             EXPECT_TRUE(cd->isRunning());
             EXPECT_EQ(cdUi->selectCD_CDs_Table->emptyString(), QStringLiteral("Insert an audio CD"));
             click(cdUi->selectCD_Cancel_Button);
         }},
    });
    EXPECT_EQ(result, TAVOImportCDSelectionCanceled);
    EXPECT_EQ(enabled, QList<bool>(6, false));
    EXPECT_FALSE(cd->isRunning());
    // The project's four chapters are still there, neither more nor fewer: a canceled selection
    // leaves the project as it was.
    EXPECT_EQ(chapterNames().size(), 4);
}

TEST_F(ImportCDWindow, DiscsArriveAndLeaveWhileTheSelectionShows)
{
    // Disc A has two tracks of 75 and 50 sectors, both titled, and an album title. At 75 sectors a
    // second the first one lasts one second.
    fake.insert(QStringLiteral("A"), {{75, QStringLiteral("01 Prologue")}, {50, QStringLiteral("Chapter One")}},
                QStringLiteral("My Book"));
    QStringList discs, titledTracks, genericTracks, single;
    QList<bool> enabled;
    const quint64 result = runImport({
        {"first disc listed", selectionShowsDiscs(1), [&] {
             // Discs and tracks then come and go under both lists' models.
             for (TAVOTableView* table : {cdUi->selectCD_CDs_Table, cdUi->selectCD_Tracks_Table})
                 new QAbstractItemModelTester(table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                              table);
             // Read before disc B goes in and without selecting a row, so this also shows that the
             // first disc's tracks are listed by themselves.
             titledTracks = rows(cdUi->selectCD_Tracks_Table);
             enabled = controlsEnabled();
             // None of B's three tracks has a title and the disc has no album name, which gives
             // the names "1 Audio Track" to "3 Audio Track" and the disc name "Audio CD".
             fake.insert(QStringLiteral("B"), {{40, {}}, {60, {}}, {30, {}}});
         }},
        {"second disc arrived", selectionShowsDiscs(2), [&] {
             discs = rows(cdUi->selectCD_CDs_Table);
             // The track list follows the selected disc, so row 1 must be chosen before the list
             // is read again; until then it would still hold A's tracks.
             cdUi->selectCD_CDs_Table->selectRow(1);
             genericTracks = rows(cdUi->selectCD_Tracks_Table);
             EXPECT_TRUE(cd->availableCDs()[1]->genericTrackNames);
             EXPECT_FALSE(cd->availableCDs()[0]->genericTrackNames);
             // Inserting under the name B again puts a one-track disc in place of the three-track
             // one. The number of discs stays at 2 throughout, so the next step waits for the file
             // count to become 1 instead.
             fake.insert(QStringLiteral("B"), {{40, {}}});
         }},
        {"a single-track disc in its place",
         [&] { return cd->availableCDs().size() == 2 && cd->availableCDs()[1]->files.size() == 1; },
         [&] {
             // A single untitled track does not count as generic naming, although the three
             // untitled tracks before it did.
             EXPECT_FALSE(cd->availableCDs()[1]->genericTrackNames);
             fake.remove(QStringLiteral("A"));
         }},
        {"first disc removed", selectionShowsDiscs(1), [&] {
             // With A gone, the one remaining row must be the replaced B. A stale row would still
             // read "My Book".
             single = rows(cdUi->selectCD_CDs_Table);
             click(cdUi->selectCD_Cancel_Button);
         }},
    });
    EXPECT_EQ(result, TAVOImportCDSelectionCanceled);
    EXPECT_EQ(discs, QStringList({QStringLiteral("My Book"), QStringLiteral("Audio CD")}));
    EXPECT_EQ(titledTracks, QStringList({QStringLiteral("01 Prologue"), QStringLiteral("Chapter One")}));
    EXPECT_EQ(genericTracks, QStringList({QStringLiteral("1 Audio Track"), QStringLiteral("2 Audio Track"),
                                          QStringLiteral("3 Audio Track")}));
    EXPECT_EQ(single, QStringList({QStringLiteral("Audio CD")}));
    EXPECT_EQ(enabled, QList<bool>(6, true));
}

TEST_F(ImportCDWindow, ADiscRecordHoldsItsDriveTrackFilesAndSizes)
{
    // The returned image is kept because its cue path is what the disc record must report as its
    // device.
    const AudioCDImage image = fake.insert(QStringLiteral("A"), {{75, {}}, {30, QStringLiteral("Two")}});
    runImport({{"listed", selectionShowsDiscs(1), [&] {
                    const TAVOImportCDDiscPtr disc = cd->availableCDs().first();
                    EXPECT_EQ(disc->BSDDevice, image.cuePath);
                    EXPECT_EQ(disc->name, QStringLiteral("Audio CD"));
                    EXPECT_EQ(disc->path, volumes.path() + QStringLiteral("/Audio CD"));
                    // Each size is 54 bytes plus 2352 for every sector: 54 + 75 * 2352 = 176454
                    // and 54 + 30 * 2352 = 70614. The order is that of the tracks.
                    EXPECT_EQ(disc->fileSizes, QList<quint64>({54 + 75 * 2352, 54 + 30 * 2352}));
                    ASSERT_EQ(disc->files.size(), 2);
                    // The file name is the track number, a space and the title.
                    EXPECT_TRUE(disc->files[1].endsWith(QStringLiteral("/2 Two.aiff")));
                    // One title among the two tracks is enough to make the naming not generic,
                    // even though the first track has none.
                    EXPECT_FALSE(disc->genericTrackNames);
                    click(cdUi->selectCD_Cancel_Button);
                }}});
}

TEST_F(ImportCDWindow, PresetsAndEncodersSetTheAudioSettings)
{
    fake.insert(QStringLiteral("A"), {{75, {}}});
    // The two indexes are positions in the pop-up buttons, not the values stored with the items.
    // The other three numbers are what the options must hold once both have been chosen.
    struct Case {
        int encoderIndex;
        int presetIndex;
        qint64 channels, dataRate, sampleRate;
    };
    // The second encoder keeps the channels and sample rate of a preset and takes five eighths of
    // its data rate: 128000 becomes 80000, 64000 becomes 40000 and 32000 becomes 20000.
    const QList<Case> cases{{0, 0, 2, 128000, 44100}, {0, 1, 1, 64000, 32000}, {0, 2, 1, 32000, 22050},
                            {1, 0, 2, 80000, 44100},  {1, 1, 1, 40000, 32000}, {1, 2, 1, 20000, 22050}};
    QList<QVariantMap> seen;
    QString description;
    runImport({{"listed", selectionShowsDiscs(1), [&] {
                    for (const Case& c : cases) {
                        // setCurrentIndex doesn't emit activated, which Qt keeps for a choice by
                        // the user. The signal is therefore emitted by hand, after the index is
                        // set, so that a handler reading the button finds the new item.
                        cdUi->selectCD_AudioEncoder_Button->setCurrentIndex(c.encoderIndex);
                        emit cdUi->selectCD_AudioEncoder_Button->activated(c.encoderIndex);
                        cdUi->selectCD_Audio_Button->setCurrentIndex(c.presetIndex);
                        emit cdUi->selectCD_Audio_Button->activated(c.presetIndex);
                        seen.append(cd->options());
                    }
                    // Taken after the loop, so it belongs to the last case: one channel, 22050 Hz
                    // and 20000 bits a second on the second encoder.
                    description = cdUi->selectCD_AudioDescription_Field->text();
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    // The sizes are asserted first because the loop below indexes both lists with the same i.
    ASSERT_EQ(seen.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i].value(QStringLiteral("importingAudioChannels")).toLongLong(), cases[i].channels) << i;
        EXPECT_EQ(seen[i].value(QStringLiteral("importingAudioDataRate")).toLongLong(), cases[i].dataRate) << i;
        EXPECT_EQ(seen[i].value(QStringLiteral("importingAudioSampleRate")).toLongLong(), cases[i].sampleRate) << i;
    }
    EXPECT_EQ(description, LYRAudioSettingsDescription(1, 22050, 20000, false));
}

// One setting has one name: each quality item reads as the Build Options item of the same preset.
TEST_F(ImportCDWindow, TheQualityItemsAreNamedAsInBuildOptions)
{
    fake.insert(QStringLiteral("A"), {{75, {}}});
    // Both maps are keyed by the preset's number, so items are matched by meaning and their order
    // in either button doesn't matter.
    QMap<qint64, QString> offered;
    runImport({{"listed", selectionShowsDiscs(1), [&] {
                    for (int i = 0; i < cdUi->selectCD_Audio_Button->count(); ++i)
                        offered.insert(cdUi->selectCD_Audio_Button->itemData(i).toLongLong(), cdUi->selectCD_Audio_Button->itemText(i));
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    TAVOBuildProjectOptionsController* build = TAVOBuildProjectOptionsController::sharedController();
    ASSERT_TRUE(build);
    const QKPopUpButton* presets = build->ui()->audio_Button;
    QMap<qint64, QString> named;
    // Items without text are left out, so a separator can't take the place of a named preset that
    // has the same tag.
    for (int i = 0; i < presets->count(); ++i)
        if (!presets->itemText(i).isEmpty())
            named.insert(presets->tagOfItem(i), presets->itemText(i));
    // QMap gives its keys in ascending order, whatever the order of the items. This check also
    // keeps the loop below from passing on an empty map; a preset missing from the build options
    // compares with an empty name and fails.
    ASSERT_EQ(offered.keys(), QList<qint64>({-10, 0, 10, 20}));
    for (auto it = offered.cbegin(); it != offered.cend(); ++it)
        EXPECT_EQ(it.value().toStdString(), named.value(it.key()).toStdString()) << "preset " << it.key();
}

TEST_F(ImportCDWindow, SwitchingToHeAacKeepsThePresetAndChangesTheBitRate)
{
    fake.insert(QStringLiteral("A"), {{75, {}}});
    QVariantMap before, after;
    runImport({{"listed", selectionShowsDiscs(1), [&] {
                    // Taken before any control is touched, so these are the values a run starts
                    // with: 64000 bits a second. Changing only the encoder then gives 40000, with
                    // the preset's single channel and 32000 Hz unchanged.
                    before = cd->options();
                    cdUi->selectCD_AudioEncoder_Button->setCurrentIndex(1);
                    emit cdUi->selectCD_AudioEncoder_Button->activated(1);
                    after = cd->options();
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    EXPECT_EQ(before.value(QStringLiteral("importingAudioDataRate")).toLongLong(), 64000);
    EXPECT_EQ(after.value(QStringLiteral("importingAudioDataRate")).toLongLong(), 40000);
    EXPECT_EQ(after.value(QStringLiteral("importingAudioChannels")).toLongLong(), 1);
    EXPECT_EQ(after.value(QStringLiteral("importingAudioSampleRate")).toLongLong(), 32000);
    // The option holds the encoder's own number, 10, and not its index in the button, 1.
    EXPECT_EQ(after.value(QStringLiteral("importingAudioEncoder")).toLongLong(), 10);
}

TEST_F(ImportCDWindow, CustomQualityTakesTheSheetsValuesOrRestoresThePreviousItem)
{
    fake.insert(QStringLiteral("A"), {{75, {}}});
    // The sheet below captures this by reference, so the same sheet declines the first time and
    // accepts after the flag is changed.
    bool answer = false;
    QList<qint64> given;
    // The sheet writes its values through the pointers even when it answers false. That is
    // deliberate: the controller has to work from the answer and drop what was written when the
    // sheet is canceled.
    TAVOImportCDController::setCustomQualitySheet([&](qint64 encoder, qint64* channels, qint64* dataRate, qint64* sampleRate) {
        // Recorded before the pointers are overwritten, and again on the second call. The check
        // after the run thus sees what the second call was given: still 64000 and 32000, so
        // nothing from the canceled call was kept.
        given = {encoder, *channels, *dataRate, *sampleRate};
        *channels = 2;
        *dataRate = 96000;
        *sampleRate = 44100;
        return answer;
    });
    QVariantMap canceled, accepted;
    QString itemAfterCancel;
    runImport({{"listed", selectionShowsDiscs(1), [&] {
                    // Index 3 is the custom item, whose preset number is -10.
                    cdUi->selectCD_Audio_Button->setCurrentIndex(3);
                    emit cdUi->selectCD_Audio_Button->activated(3);
                    canceled = cd->options();
                    // The button itself moved to the custom item above, so it must have been set
                    // back to "Normal" for the display to agree with the restored preset 10.
                    itemAfterCancel = cdUi->selectCD_Audio_Button->currentText();
                    answer = true;
                    cdUi->selectCD_Audio_Button->setCurrentIndex(3);
                    emit cdUi->selectCD_Audio_Button->activated(3);
                    accepted = cd->options();
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    EXPECT_EQ(given, QList<qint64>({0, 1, 64000, 32000}));
    EXPECT_EQ(canceled.value(QStringLiteral("importingAudioPreset")).toLongLong(), 10);
    EXPECT_EQ(canceled.value(QStringLiteral("importingAudioDataRate")).toLongLong(), 64000);
    EXPECT_EQ(itemAfterCancel, QStringLiteral("Normal"));
    EXPECT_EQ(accepted.value(QStringLiteral("importingAudioPreset")).toLongLong(), -10);
    EXPECT_EQ(accepted.value(QStringLiteral("importingAudioDataRate")).toLongLong(), 96000);
    EXPECT_EQ(accepted.value(QStringLiteral("importingAudioChannels")).toLongLong(), 2);
}

TEST_F(ImportCDWindow, CustomQualityRunsTheImportAudioOptionsWindow)
{
    fake.insert(QStringLiteral("A"), {{75, {}}});
    TAVOImportAudioOptionsController* options = TAVOImportAudioOptionsController::sharedController();
    ASSERT_TRUE(options);
    QString title;
    QVariantMap afterCancel, afterOK;
    // Emitting activated runs the options window and returns only when that window has been
    // closed, so the options can be read on the very next line.
    const auto chooseCustom = [this] {
        cdUi->selectCD_Audio_Button->setCurrentIndex(3);
        emit cdUi->selectCD_Audio_Button->activated(3);
    };
    runImport({{"listed", selectionShowsDiscs(1), [&] {
                    // The timer has to be set before the custom item is chosen, since the choice
                    // blocks. It fires inside the event loop of the options window and closes it
                    // from there.
                    QTimer::singleShot(50, [&] {
                        title = options->window()->windowTitle();
                        click(options->ui()->audioOptions_Cancel_Button);
                    });
                    chooseCustom();
                    afterCancel = cd->options();
                    QTimer::singleShot(50, [&] { click(options->ui()->audioOptions_OK_Button); });
                    chooseCustom();
                    afterOK = cd->options();
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    EXPECT_EQ(title, QStringLiteral("Custom Quality"));
    EXPECT_EQ(afterCancel.value(QStringLiteral("importingAudioPreset")).toLongLong(), 10);
    // Accepting without a change still marks the quality as custom, -10, although the numbers are
    // those of the Normal preset.
    EXPECT_EQ(afterOK.value(QStringLiteral("importingAudioPreset")).toLongLong(), -10);
    // OK keeps the values the window was given.
    EXPECT_EQ(afterOK.value(QStringLiteral("importingAudioDataRate")).toLongLong(), 64000);
    EXPECT_EQ(afterOK.value(QStringLiteral("importingAudioSampleRate")).toLongLong(), 32000);
}

TEST_F(ImportCDWindow, AbortInTheSelectionEndsTheRunWith100)
{
    fake.insert(QStringLiteral("A"), {{75, {}}});
    // No button is clicked here: abort alone has to end the waiting run, and with a result
    // different from that of Cancel.
    const quint64 result = runImport({{"listed", selectionShowsDiscs(1), [&] { cd->abort(); }}});
    EXPECT_EQ(result, TAVOImportCDAborted);
    EXPECT_FALSE(cd->isRunning());
}

TEST_F(ImportCDWindow, TheSelectionPaneKeepsTheHeightTheUserGaveIt)
{
    // The minimum depends on fonts and style, so it is measured in the first run and the expected
    // heights of both runs are stated relative to it.
    int minimum = 0;
    runImport({{"selection pane", paneIs(cd->selectCD_View()), [&] {
                    minimum = cd->mainWindow()->minimumHeight();
                    cd->mainWindow()->resize(cd->mainWindow()->width(), minimum + 120);
                    // Lets the resize reach the window before Cancel closes the pane, so that the
                    // new height is the one being saved.
                    QCoreApplication::processEvents();
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("selectCDViewHeight")), minimum + 120);
    int heightNextRun = 0;
    runImport({{"selection pane again", paneIs(cd->selectCD_View()), [&] {
                    heightNextRun = cd->mainWindow()->height();
                    // Asks for less than the minimum. The window must stop at the minimum instead
                    // of shrinking by the full amount.
                    cd->mainWindow()->resize(cd->mainWindow()->width(), minimum - 50);
                    QCoreApplication::processEvents();
                    EXPECT_GE(cd->mainWindow()->height(), minimum);
                    click(cdUi->selectCD_Cancel_Button);
                }}});
    EXPECT_EQ(heightNextRun, minimum + 120);
}

} // namespace
