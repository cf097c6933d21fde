// Both Audio Options windows: only the encoder's bit rates listed, only the channel counts and sample
// rates the bit rate allows enabled, choices snapped to a valid setting, OK answering the shown values
// and Cancel answering no; neither window writes the user defaults.
#include "audiobook/LYRAudioFormats.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioOptionsController.h"
#include "projectwindow/TAVOImportAudioOptionsController.h"
#include "foundation/TAVOPreferences.h"
#include "support/ModalRun.h"
#include "ui_AudioOptions.h"
#include "views/TAVOWindow.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The test parameter: each test of the suite runs once per window, through the base class both
// controllers share.
enum class Which { Book, Import };

// Both controllers are shared objects that outlive a test, so values left by one test are still
// there in the next. Tests therefore set all four values before they look at the window.
LYRAudioOptionsController* controllerFor(Which which)
{
    return which == Which::Book ? LYRAudioOptionsController::sharedController()
                                : static_cast<LYRAudioOptionsController*>(TAVOImportAudioOptionsController::sharedController());
}

// Lists the values behind the items, not their texts. Whether an item is enabled is known only to
// the standard item model; with any other model the enabled list would come out empty and the
// comparison would fail.
QList<qint64> tags(const QComboBox* button, bool enabledOnly)
{
    QList<qint64> out;
    const auto* model = qobject_cast<const QStandardItemModel*>(button->model());
    for (int i = 0; i < button->count(); ++i)
        if (!enabledOnly || (model && model->item(i)->isEnabled()))
            out.append(button->itemData(i).toLongLong());
    return out;
}

// The button ids are the channel counts. They are sorted because the group returns its buttons in
// its own order, while the expected lists ascend.
QList<qint64> enabledChannels(const QButtonGroup* cells)
{
    QList<qint64> out;
    for (QAbstractButton* cell : cells->buttons())
        if (cell->isEnabled())
            out.append(cells->id(cell));
    std::sort(out.begin(), out.end());
    return out;
}

// Chooses the item as a user does: opens the pop-up and clicks the item.
void choose(QComboBox* button, qint64 tag)
{
    // A value that is not in the list ends the helper with a failure. GoogleTest's ASSERT macros
    // return without a value, so the function has to be void.
    const int index = button->findData(tag);
    ASSERT_GE(index, 0) << tag;
    button->showPopup();
    QAbstractItemView* view = button->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // A disabled item leaves the pop-up open.
    button->hidePopup();
}

// Holds the window under test and the helpers to show it, run it and compare it. Neither pointer
// is owned: the controller is shared and the form is obtained from it.
class AudioOptionsTest : public ::testing::TestWithParam<Which> {
protected:
    void SetUp() override
    {
        // The preferences are loaded before the controller is first asked for.
        TAVOPreferences::load();
        options = controllerFor(GetParam());
        ASSERT_TRUE(options);
        ui = options->ui();
    }
    // Sets the values as both callers do and shows them without running the loop.
    void show(qint64 encoder, qint64 dataRate, qint64 channels, qint64 sampleRate)
    {
        options->setAudioEncoder(encoder);
        options->setChannels(channels);
        options->setDataRate(dataRate);
        options->setSampleRate(sampleRate);
        options->populate();
        options->window()->show();
    }
    // GoogleTest calls this even after a fatal failure in SetUp(), when the pointer may still be
    // null. The window is closed because the shared controller would otherwise carry it open into
    // the next test.
    void TearDown() override
    {
        if (options)
            options->audioOptions_Close();
    }
    // Runs the window; `act` runs inside its modal loop and must end it.
    bool run(const std::function<void()>& act)
    {
        return runWithActionInside(options, options->window(), [this] { return options->run(); }, act,
                                   [this] { options->audioOptions_Cancel_Button(); });
    }
    // Compares the widgets and the controller's own values separately, so a window that shows one
    // setting while it would answer another is caught.
    void expectShown(qint64 dataRate, qint64 channels, qint64 sampleRate)
    {
        EXPECT_EQ(ui->audioDataRate_Button->currentData().toLongLong(), dataRate);
        EXPECT_EQ(options->channelCells()->checkedId(), channels);
        EXPECT_EQ(ui->audioSampleRate_Button->currentData().toLongLong(), sampleRate);
        EXPECT_EQ(options->dataRate(), dataRate);
        EXPECT_EQ(options->channels(), channels);
        EXPECT_EQ(options->sampleRate(), sampleRate);
    }

    LYRAudioOptionsController* options = nullptr;
    Ui::AudioOptions* ui = nullptr;
};

// The first four numbers are what is asked for, the next three what the window must show instead,
// and the lists what may still be chosen. Data rates are in bit/s and sample rates in Hz.
struct ShownCase {
    const char* name;
    qint64 encoder, dataRate, channels, sampleRate;
    qint64 shownDataRate, shownChannels, shownSampleRate;
    QList<qint64> enabledChannels;
    QList<qint64> enabledSampleRates;
};

// An example is AacEightKbitMonoOnly: 8000 bit/s allows mono only, so 2 channels become 1, and
// 44100 drops to 11025, the largest rate still enabled. AacTopRateStereoOnly goes the other way:
// 8000 Hz is below both enabled rates, so the lower one, 44100, is taken.
const ShownCase kShownCases[] = {
    {"AacHighStereo", 0, 128000, 2, 44100, 128000, 2, 44100, {1, 2}, {22050, 24000, 32000, 44100, 48000}},
    {"AacEightKbitMonoOnly", 0, 8000, 2, 44100, 8000, 1, 11025, {1}, {8000, 11025}},
    {"AacTopRateStereoOnly", 0, 320000, 1, 8000, 320000, 2, 44100, {2}, {44100, 48000}},
    {"HeAacFortyEightKbitStereoOnly", 10, 48000, 1, 32000, 48000, 2, 32000, {2}, {16000, 22050, 24000, 32000, 44100, 48000}},
    {"HeAacLowestRateMono", 10, 10000, 1, 44100, 10000, 1, 22050, {1}, {16000, 22050}},
    {"BetweenRatesTakesTheLowerOne", 0, 100000, 2, 44100, 96000, 2, 44100, {1, 2}, {16000, 22050, 24000, 32000, 44100, 48000}},
    {"AboveTheTableTakesTheLast", 10, 500000, 2, 96000, 80000, 2, 48000, {2}, {32000, 44100, 48000}},
};

class AudioOptionsShown : public AudioOptionsTest {};

TEST_P(AudioOptionsShown, OnlyTheEncodersChoicesAreOfferedAndTheValuesAreValid)
{
    for (const ShownCase& c : kShownCases) {
        SCOPED_TRACE(c.name);
        // The cases run on one window in turn, with encoder 0 (AAC) and 10 (HE-AAC) mixed, so the
        // list of bit rates has to be rebuilt when the encoder changes.
        show(c.encoder, c.dataRate, c.channels, c.sampleRate);
        expectShown(c.shownDataRate, c.shownChannels, c.shownSampleRate);
        const QList<qint64> rates = c.encoder == 0 ? LYRAACDataRates() : LYRHEAACDataRates();
        EXPECT_EQ(tags(ui->audioDataRate_Button, false), rates);
        // The texts are in kbit/s while the values behind them are in bit/s: 8000 is shown as "8".
        EXPECT_EQ(ui->audioDataRate_Button->itemText(0), QString::number(rates.first() / 1000));
        EXPECT_EQ(ui->audioDataRate_Button->itemText(ui->audioDataRate_Button->count() - 1),
                  QString::number(rates.last() / 1000));
        EXPECT_EQ(enabledChannels(options->channelCells()), c.enabledChannels);
        EXPECT_EQ(tags(ui->audioSampleRate_Button, true), c.enabledSampleRates);
        EXPECT_TRUE(LYRIsValidEncoderSetting(c.encoder, options->dataRate(), options->channels(), options->sampleRate()));
    }
    // The AAC list as the window titles it.
    show(0, 128000, 2, 44100);
    EXPECT_EQ(ui->audioDataRate_Button->count(), 19);
    EXPECT_EQ(ui->audioDataRate_Button->itemText(0), QStringLiteral("8"));
    EXPECT_EQ(ui->audioDataRate_Button->itemText(18), QStringLiteral("320"));
    EXPECT_EQ(tags(ui->audioSampleRate_Button, false),
              (QList<qint64>{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}));
}

TEST_P(AudioOptionsShown, ChoosingABitRateMovesTheOtherChoicesToValidOnes)
{
    struct Step {
        const char* name;
        qint64 encoder, dataRate, channels, sampleRate, chosenRate;
        qint64 channelsAfter, sampleRateAfter;
    } steps[] = {
        // Every allowed rate is above: the lowest allowed one.
        {"MonoUpToHigh", 0, 64000, 1, 22050, 128000, 1, 44100},
        // The largest allowed rate not above the shown one.
        {"StereoDownToLow", 0, 32000, 2, 24000, 16000, 2, 11025},
        {"StereoToHighestRate", 0, 128000, 2, 48000, 320000, 2, 48000},
        // Mono is not offered at 48 kbit/s HE-AAC: stereo, same sample rate.
        {"HeAacMonoToStereoOnlyRate", 10, 32000, 1, 32000, 48000, 2, 32000},
    };
    // Every step starts afresh with show(), so none depends on the one before. In StereoDownToLow
    // the channels stay at 2 and the shown 24000 Hz is no longer allowed, which leaves 11025 as
    // the nearest allowed rate below it.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        show(s.encoder, s.dataRate, s.channels, s.sampleRate);
        choose(ui->audioDataRate_Button, s.chosenRate);
        expectShown(s.chosenRate, s.channelsAfter, s.sampleRateAfter);
    }
}

TEST_P(AudioOptionsShown, ChannelCellsAndSampleRatesFollowTheClicks)
{
    // The clicks that follow build on each other: the sample rate chosen under mono is the one
    // that must survive the return to stereo.
    show(0, 64000, 2, 44100);
    // Mono at 64 kbit/s allows 22050 to 48000 Hz.
    QTest::mouseClick(ui->audioChannels_Mono, Qt::LeftButton);
    expectShown(64000, 1, 44100);
    EXPECT_EQ(tags(ui->audioSampleRate_Button, true), (QList<qint64>{22050, 24000, 32000, 44100, 48000}));
    choose(ui->audioSampleRate_Button, 22050);
    expectShown(64000, 1, 22050);
    // A greyed-out rate cannot be chosen.
    choose(ui->audioSampleRate_Button, 8000);
    expectShown(64000, 1, 22050);
    // Stereo at 64 kbit/s allows 11025 to 48000: 22050 stays.
    QTest::mouseClick(ui->audioChannels_Stereo, Qt::LeftButton);
    expectShown(64000, 2, 22050);
    // A disabled cell does nothing.
    show(0, 8000, 1, 8000);
    // At 8000 bit/s only mono is allowed, so the click on the stereo cell must change neither the
    // cells nor the controller's values.
    QTest::mouseClick(ui->audioChannels_Stereo, Qt::LeftButton);
    expectShown(8000, 1, 8000);
}

TEST_P(AudioOptionsShown, OKAnswersTheChosenValuesAndCancelAnswersNo)
{
    auto& defaults = platform::UserDefaults::standard();
    // Noted before anything is chosen, to be compared at the end with what the defaults hold after
    // several runs of the window.
    const QVariantMap projectOptions = defaults.objectForKey(platform::UserDefaultKeys::projectOptions).toMap();
    const qint64 importRate = defaults.integerForKey(platform::UserDefaultKeys::importingAudioDataRate);

    options->setTitle(QStringLiteral("Custom Quality"));
    show(0, 64000, 1, 32000);
    const bool ok = run([this] {
        choose(ui->audioDataRate_Button, 128000);
        QTest::mouseClick(ui->audioChannels_Stereo, Qt::LeftButton);
        QTest::mouseClick(ui->audioOptions_OK_Button, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(options->window()->windowTitle(), QStringLiteral("Custom Quality"));
    EXPECT_EQ(options->dataRate(), 128000);
    EXPECT_EQ(options->channels(), 2);
    // The start was 32000 Hz. Choosing 128000 bit/s while still mono lifts it to 44100, the lowest
    // rate allowed there, and the click on stereo afterwards leaves it alone because 44100 is
    // allowed for stereo too.
    EXPECT_EQ(options->sampleRate(), 44100);

    show(0, 64000, 1, 32000);
    // A choice is made before Cancel, so the answer must be no even though the window's values
    // have changed.
    EXPECT_FALSE(run([this] {
        choose(ui->audioDataRate_Button, 32000);
        QTest::mouseClick(ui->audioOptions_Cancel_Button, Qt::LeftButton);
    }));
    // Escape and the title bar's close count as Cancel; Return as OK.
    EXPECT_FALSE(run([this] { QTest::keyClick(ui->audioDataRate_Button, Qt::Key_Escape); }));
    EXPECT_FALSE(run([this] { options->window()->close(); }));
    // The key goes to a radio button, not to the OK button, so Return has to be handled for the
    // window as a whole.
    EXPECT_TRUE(run([this] { QTest::keyClick(ui->audioChannels_Mono, Qt::Key_Return); }));

    // The window itself stores nothing.
    EXPECT_EQ(defaults.objectForKey(platform::UserDefaultKeys::projectOptions).toMap(), projectOptions);
    EXPECT_EQ(defaults.integerForKey(platform::UserDefaultKeys::importingAudioDataRate), importRate);
}

TEST_P(AudioOptionsShown, EachRunShowsTheValuesItWasGiven)
{
    // A first run with HE-AAC fills the window with that encoder's lists. The second run sets new
    // values without calling populate(), so run() itself has to bring the widgets up to date.
    show(10, 48000, 2, 48000);
    EXPECT_TRUE(run([this] { QTest::mouseClick(ui->audioOptions_OK_Button, Qt::LeftButton); }));
    options->setAudioEncoder(0);
    options->setChannels(2);
    options->setDataRate(128000);
    options->setSampleRate(44100);
    EXPECT_TRUE(run([this] {
        expectShown(128000, 2, 44100);
        // The AAC list has 19 bit rates, so this count shows that the HE-AAC list of the first run
        // is gone.
        EXPECT_EQ(ui->audioDataRate_Button->count(), 19);
        QTest::mouseClick(ui->audioOptions_OK_Button, Qt::LeftButton);
    }));
    expectShown(128000, 2, 44100);
}

// Names the two instances, so a failure tells which window it concerns instead of giving an index.
INSTANTIATE_TEST_SUITE_P(BothWindows, AudioOptionsShown, ::testing::Values(Which::Book, Which::Import),
                         [](const auto& p) { return p.param == Which::Book ? "Book" : "Import"; });

TEST(AudioOptionsWindows, TwoSeparateWindowsEachStartingFromItsOwnDefaults)
{
    TAVOPreferences::load();
    auto& defaults = platform::UserDefaults::standard();
    LYRAudioOptionsController* book = LYRAudioOptionsController::sharedController();
    TAVOImportAudioOptionsController* import = TAVOImportAudioOptionsController::sharedController();
    ASSERT_TRUE(book && import);
    EXPECT_NE(static_cast<LYRAudioOptionsController*>(import), book);
    EXPECT_NE(import->window(), book->window());
    // Asking again must return the same object, since the windows keep their values between calls.
    EXPECT_EQ(LYRAudioOptionsController::sharedController(), book);
    EXPECT_EQ(TAVOImportAudioOptionsController::sharedController(), import);

    defaults.setObject(platform::UserDefaultKeys::projectOptions,
                       QVariantMap{{QStringLiteral("audioEncoder"), 10}, {QStringLiteral("audioDataRate"), 40000},
                                   {QStringLiteral("audioChannels"), 1}, {QStringLiteral("audioSampleRate"), 32000}});
    // The import values differ from the book's in rate, channels and sample rate, so a controller
    // reading the other's defaults would show. The stored import encoder, 10, also differs from
    // the 0 set on the controller just below.
    defaults.setObject(platform::UserDefaultKeys::importingAudioDataRate, 96000);
    defaults.setObject(platform::UserDefaultKeys::importingAudioChannels, 2);
    defaults.setObject(platform::UserDefaultKeys::importingAudioSampleRate, 48000);
    defaults.setObject(platform::UserDefaultKeys::importingAudioEncoder, 10);
    import->setAudioEncoder(0);
    // Reads the stored values into the controllers without showing a window. The book's bit rate
    // list must follow the encoder at once, which its item count checks.
    book->syncFromPreferences();
    import->syncFromPreferences();
    EXPECT_EQ(book->audioEncoder(), 10);
    EXPECT_EQ(book->dataRate(), 40000);
    EXPECT_EQ(book->channels(), 1);
    EXPECT_EQ(book->sampleRate(), 32000);
    EXPECT_EQ(book->ui()->audioDataRate_Button->count(), LYRHEAACDataRates().size());
    // The import's encoder is the caller's, not a user default.
    EXPECT_EQ(import->audioEncoder(), 0);
    EXPECT_EQ(import->dataRate(), 96000);
    EXPECT_EQ(import->channels(), 2);
    EXPECT_EQ(import->sampleRate(), 48000);
    // The standard defaults are shared by the whole test program, so the keys set here are removed
    // to keep later tests from starting with them.
    for (const QString& key : {platform::UserDefaultKeys::projectOptions, platform::UserDefaultKeys::importingAudioDataRate,
                               platform::UserDefaultKeys::importingAudioChannels, platform::UserDefaultKeys::importingAudioSampleRate,
                               platform::UserDefaultKeys::importingAudioEncoder})
        defaults.removeObject(key);
}

} // namespace
