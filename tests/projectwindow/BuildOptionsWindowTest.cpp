// The Build Options window through its real widgets over an open project: what each preset and encoder
// set and offer, which controls are enabled and shown, Custom Quality through the Audio Options window,
// the part length from the slider and the field, type-to-select, and what OK, Cancel and Escape leave in
// the book and in the user default. The window is opened by the project window's button and menu items.
#include "ProjectWindowFixtures.h"

#include "audiobook/LYRAudioFormats.h"
#include "controls/QKPopUpButton.h"
#include "platform/core/UserDefaultKeys.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioOptionsController.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "support/FakeClock.h"
#include "support/ModalRun.h"
#include "support/WaitUntil.h"
#include "ui_AudioOptions.h"
#include "ui_BuildOptions.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTimer>

namespace {

using Options = TAVOBuildProjectOptionsController;

// Clicks the check box on its box, as a person does: the box stretches across its column, and what lies
// past its label takes no click (how far the label reaches depends on the font).
void clickBox(QCheckBox* box)
{
    // The option carries the widget's rectangle, state and direction, from which the style works
    // out where it draws the indicator. Clicking the centre of that rectangle works with any style
    // and font.
    QStyleOptionButton option;
    option.initFrom(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Lists the tags in the order shown. An item with tag -1 and no text, such as a separator, is left
// out; one with tag -1 and a text is kept, so that an untagged choice shows up in a comparison.
QList<qint64> offeredTags(const QKPopUpButton* button)
{
    QList<qint64> tags;
    for (int i = 0; i < button->count(); ++i)
        if (button->tagOfItem(i) != -1 || button->itemText(i).size())
            tags.append(button->tagOfItem(i));
    return tags;
}

// Chooses the item with that tag as a person does: opens the list and picks it with the keyboard.
void choose(QKPopUpButton* button, qint64 tag)
{
    // A failed ASSERT here leaves this helper but not the calling test, which goes on with the old
    // choice; the tag in the message tells which choice was missing.
    const int index = button->indexOfItemWithTag(tag);
    ASSERT_GE(index, 0) << tag;
    ASSERT_TRUE(button->isEnabled());
    button->showPopup();
    QAbstractItemView* view = button->view();
    ASSERT_TRUE(view->isVisible());
    // This just moves the highlight in the open list. The Return key below makes the choice, so
    // the pop-up sends its own signals and none has to be emitted by hand.
    view->setCurrentIndex(button->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// A missing default gives an empty map, so isEmpty() on the result tells whether anything has been
// stored.
QVariantMap storedOptions()
{
    return platform::UserDefaults::standard().objectForKey(platform::UserDefaultKeys::projectOptions).toMap();
}

// Works on the one shared options controller, so what a test changes there would reach the next
// test unless SetUp and TearDown put it back. Tests either show the window with showFor and work
// its widgets directly, or run it modally with runWith when the answer of the run matters.
class BuildOptionsWindow : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // New books and the window both start from this default, and some tests store one.
        // Removing it lets each test begin without a stored choice.
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::projectOptions);
        options = Options::sharedController();
        ASSERT_TRUE(options);
        w = options->ui();
        // An empty function stands for no replacement: choosing Custom Quality then opens the real
        // Audio Options window, which one of the tests relies on.
        Options::setCustomQualitySheet({});
    }
    void TearDown() override
    {
        Options::setCustomQualitySheet({});
        // Both pointers are checked because TearDown also runs after a failed ASSERT in SetUp,
        // when they may still be null.
        if (w) {
            // The shared window outlives the test's clock.
            w->audioEncoder_Button->setClock(QKClock::steady());
            w->audio_Button->setClock(QKClock::steady());
        }
        if (options) {
            // The window is closed and its document taken away before the base fixture tears down,
            // so the shared controller does not go on holding this test's project.
            options->buildOptions_Close();
            options->setDocument(nullptr);
        }
        ProjectWindowTest::TearDown();
    }

    // Opens the project window over the book and shows the options of its project without a modal run.
    void showFor(std::shared_ptr<LYRAudioBook> book = nullptr)
    {
        openWindow(std::move(book));
        // The project exists only once openWindow has run, so the order matters. The controller
        // gets a plain pointer here, which TearDown clears again.
        options->setDocument(project.get());
        options->window()->show();
        options->window()->activateWindow();
        // Focus and key presses depend on an active window, so the tests do not go on until the
        // window system has made it active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(options->window()));
    }

    // Runs the window as the command does; `act` runs inside its modal loop and must end it.
    bool runWith(const std::function<void()>& act)
    {
        // Passes on the answer of the run: true when the window ended with OK, false when it was
        // cancelled or closed. The last function gives the helper a way to cancel the run.
        return runWithActionInside(options, options->window(), [this] { return options->run(window); }, act,
                                   [this] { options->buildOptions_Cancel_Button(); });
    }

    // A key that is missing reads as 0, which is also the tag of the High preset and of the AAC
    // encoder. An expectation of 0 therefore does not prove that the key is there.
    qint64 option(const char* key) const { return options->options().value(QLatin1String(key)).toLongLong(); }
    double partLength() const { return options->options().value(QStringLiteral("partLength")).toDouble(); }

    // Compares the three stored values and also the description line built from them, so a change
    // that reaches the options but not the text on screen fails as well.
    void expectAudio(qint64 dataRate, qint64 channels, qint64 sampleRate)
    {
        EXPECT_EQ(option("audioDataRate"), dataRate);
        EXPECT_EQ(option("audioChannels"), channels);
        EXPECT_EQ(option("audioSampleRate"), sampleRate);
        EXPECT_EQ(w->audioDescription_Field->text(), LYRAudioSettingsDescription(channels, sampleRate, dataRate, false));
    }

    // A book of one chapter holding a 48 kHz AAC-LC source, which can pass through with the AAC encoder.
    std::shared_ptr<LYRAudioBook> makeAACBook()
    {
        AudioFixtures::Tone tone;
        tone.seconds = 1.0;
        tone.sampleRate = 48000;
        QString log;
        const QString made = AudioFixtures::makeTone(QStringLiteral("options-aac48.m4a"),
                                                     {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k")},
                                                     tone, &log);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a book.
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        EXPECT_TRUE(AudioFixtures::copyFile(made, m_package + QStringLiteral("/Files/aac48.m4a")));
        auto book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("AAC Book"));
        LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("aac48.m4a")}, m_package);
        EXPECT_TRUE(chapter);
        if (chapter)
            book->addChapter(chapter);
        // Set explicitly, since a new book takes its start values from the user default. Normal
        // encodes at 32 kHz, which differs from the source's 48 kHz, so the pass-through test can
        // tell by the maximum length which rate was used.
        book->setAudioEncoder(0);
        book->setAudioPreset(10);
        return book;
    }

    // The window system gives the project window back its activation once a modal window goes; the
    // offscreen platform leaves that to the test.
    void backToTheProjectWindow()
    {
        // The menu items were switched off while the modal window was up. They are validated again
        // by hand once the project window is active, so that the next command finds them enabled.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        controller->validateMenus();
    }

    Options* options = nullptr;
    Ui::BuildOptions* w = nullptr;
    // Lent to the pop-ups by the typing test. It goes away with the fixture while the pop-ups live
    // on, which is why TearDown gives them the steady clock back.
    FakeClock clock;
};

// --- Presets and encoders ---------------------------------------------------------------------------------

struct PresetCase {
    const char* name;
    // Encoder 0 is AAC and 10 is HE-AAC; preset 0 is High, 10 Normal and 20 Low. The data rate is
    // in bits per second and the sample rate in hertz.
    qint64 encoder, preset, dataRate, channels, sampleRate;
};

// Each HE-AAC row keeps the channels and sample rate of the AAC row with the same preset and has
// five eighths of its data rate: 128000 becomes 80000, 64000 becomes 40000 and 32000 becomes
// 20000.
const PresetCase kPresetCases[] = {
    {"AacHigh", 0, 0, 128000, 2, 44100},  {"AacNormal", 0, 10, 64000, 1, 32000},   {"AacLow", 0, 20, 32000, 1, 22050},
    {"HeAacHigh", 10, 0, 80000, 2, 44100}, {"HeAacNormal", 10, 10, 40000, 1, 32000}, {"HeAacLow", 10, 20, 20000, 1, 22050},
};

// The encoder is chosen before the preset, so the first HE-AAC row also switches encoders while
// Low is still set from the AAC rows. The lists of choices are read once before the loop; inside
// it the pop-ups are checked to stay enabled.
TEST_F(BuildOptionsWindow, EveryPresetAndEncoderSetsItsQualityAndOffersTheSameChoices)
{
    showFor();
    EXPECT_EQ(offeredTags(w->audio_Button), (QList<qint64>{0, 10, 20, -10}));
    EXPECT_EQ(offeredTags(w->audioFormat_Button), (QList<qint64>{10, 11, 0, 20}));
    EXPECT_EQ(offeredTags(w->audioEncoder_Button), (QList<qint64>{0, 10}));
    EXPECT_EQ(offeredTags(w->partsStyle_Button), (QList<qint64>{0, 5, 10, 20}));
    for (const PresetCase& c : kPresetCases) {
        SCOPED_TRACE(c.name);
        choose(w->audioEncoder_Button, c.encoder);
        choose(w->audio_Button, c.preset);
        EXPECT_EQ(option("audioEncoder"), c.encoder);
        EXPECT_EQ(option("preset"), c.preset);
        expectAudio(c.dataRate, c.channels, c.sampleRate);
        EXPECT_TRUE(LYRIsValidEncoderSetting(c.encoder, c.dataRate, c.channels, c.sampleRate));
        for (QWidget* control : {static_cast<QWidget*>(w->audio_Button), static_cast<QWidget*>(w->audioEncoder_Button),
                                 static_cast<QWidget*>(w->audioFormat_Button), static_cast<QWidget*>(w->partsStyle_Button)})
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        // A book of WAV files never passes through: no check box.
        EXPECT_FALSE(w->audioPassthrough_Button->isVisible());
        EXPECT_FALSE(w->audioPassthroughLabel_Field->isVisible());
    }
}

TEST_F(BuildOptionsWindow, ChangingTheEncoderAppliesTheNamedPresetOrSnapsACustomQuality)
{
    showFor();
    choose(w->audioEncoder_Button, 0);
    choose(w->audio_Button, 10);
    // The preset stays Normal and its values are looked up again for the new encoder: 64 kbit/s
    // with AAC turns into 40 kbit/s with HE-AAC, both mono at 32 kHz.
    choose(w->audioEncoder_Button, 10);
    expectAudio(40000, 1, 32000);

    // Custom Quality of 128 kbit/s stereo 44.1 kHz: HE-AAC's nearest is 80 kbit/s.
    choose(w->audioEncoder_Button, 0);
    // Stands in for the Audio Options window: it is told the current encoder, fills in the three
    // values and returns true as OK would. False would mean Cancel.
    Options::setCustomQualitySheet([](qint64 encoder, qint64* channels, qint64* dataRate, qint64* sampleRate) {
        EXPECT_EQ(encoder, 0);
        *channels = 2;
        *dataRate = 128000;
        *sampleRate = 44100;
        return true;
    });
    choose(w->audio_Button, -10);
    EXPECT_EQ(option("preset"), -10);
    EXPECT_EQ(w->audio_Button->selectedTag(), -10);
    expectAudio(128000, 2, 44100);
    // With a custom quality there is no preset to look up, so the values themselves are fitted to
    // the new encoder. The channels and the sample rate can stay, and just the data rate drops.
    choose(w->audioEncoder_Button, 10);
    expectAudio(80000, 2, 44100);
    EXPECT_TRUE(LYRIsValidEncoderSetting(10, option("audioDataRate"), option("audioChannels"), option("audioSampleRate")));
}

TEST_F(BuildOptionsWindow, CustomQualityGoesThroughTheAudioOptionsWindow)
{
    showFor();
    choose(w->audio_Button, 0);
    LYRAudioOptionsController* quality = LYRAudioOptionsController::sharedController();
    ASSERT_TRUE(quality);

    // Cancel there: the preset pop-up goes back to High and nothing changes.
    bool sawWindow = false;
    // Choosing Custom Quality below does not return until the Audio Options window is ended. The
    // timer is therefore set first, and its callback runs inside that window's event loop and
    // clicks the button that ends it.
    QTimer::singleShot(0, [&] {
        sawWindow = quality->window()->isVisible();
        EXPECT_EQ(quality->title(), QStringLiteral("Custom Quality"));
        // The window opens with the quality in use, here the 128 kbit/s of High, and not with
        // values of its own.
        EXPECT_EQ(quality->ui()->audioDataRate_Button->currentData().toLongLong(), 128000);
        QTest::mouseClick(quality->ui()->audioOptions_Cancel_Button, Qt::LeftButton);
    });
    choose(w->audio_Button, -10);
    // Shows that the callback found the window open; without this check, a window that never came
    // up would look just like a cancelled one.
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(w->audio_Button->selectedTag(), 0);
    EXPECT_EQ(option("preset"), 0);
    expectAudio(128000, 2, 44100);

    // OK there after choosing 96 kbit/s mono: the custom values, shown at once.
    QTimer::singleShot(0, [&] {
        Ui::AudioOptions* q = quality->ui();
        // The item is found by its data, which is stored as a 64-bit integer, and not by its text.
        // As setCurrentIndex does not count as a person's choice, activated is emitted by hand
        // afterwards.
        const int index = q->audioDataRate_Button->findData(qint64(96000));
        ASSERT_GE(index, 0);
        q->audioDataRate_Button->setCurrentIndex(index);
        emit q->audioDataRate_Button->activated(index);
        QTest::mouseClick(q->audioChannels_Mono, Qt::LeftButton);
        QTest::mouseClick(q->audioOptions_OK_Button, Qt::LeftButton);
    });
    choose(w->audio_Button, -10);
    EXPECT_EQ(option("preset"), -10);
    // The sample rate was not touched in the window, so it is still the 44.1 kHz that High had
    // set.
    expectAudio(96000, 1, 44100);
}

TEST_F(BuildOptionsWindow, TypingSelectsInThePopUps)
{
    showFor();
    // With the test's own clock, the time the pop-ups see between key presses changes just where
    // the test adds to it. How fast the machine runs then has no say in whether letters belong to
    // one word.
    w->audioEncoder_Button->setClock(clock);
    w->audio_Button->setClock(clock);
    choose(w->audioEncoder_Button, 0);
    choose(w->audio_Button, 10);
    w->audioEncoder_Button->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w->audioEncoder_Button, QStringLiteral("he"));
    // Typing alone does not select at once, so the option is polled for up to five seconds. The
    // Tab key further down is checked without a wait.
    ASSERT_TRUE(waitUntil([&] { return option("audioEncoder") == 10; }, 5000));
    EXPECT_EQ(w->audioEncoder_Button->currentText(), QStringLiteral("HE-AAC"));
    // The preset was Normal before typing and still is, so an encoder chosen by typing brings the
    // same values as one chosen from the list.
    expectAudio(40000, 1, 32000);

    // Tab selects at once and moves on.
    clock.seconds += 5;
    w->audio_Button->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w->audio_Button, QStringLiteral("lo"));
    QTest::keyClick(w->audio_Button, Qt::Key_Tab);
    EXPECT_EQ(option("preset"), 20);
    expectAudio(20000, 1, 22050);
    // Tab must do both: take the item that was typed and still move the focus on, not be swallowed
    // by the selection.
    EXPECT_FALSE(w->audio_Button->hasFocus());
}

// --- Parts ----------------------------------------------------------------------------------------------

TEST_F(BuildOptionsWindow, TheSliderMovesInQuarterHoursAndTheFieldInMinutes)
{
    showFor();
    choose(w->audio_Button, 0); // 44.1 kHz: at most 13 hours
    EXPECT_EQ(w->partsStyle_PartMaxLength_Field->text(), QStringLiteral("13 hours"));
    QSlider* slider = w->partsStyle_PartLength_Slider;
    // The slider counts hundredths of an hour, so 13 hours are 1300 and a quarter hour is 25.
    EXPECT_EQ(slider->maximum(), 1300);
    // The step turns between 136 and 137: 1.36 hours go down to 1.25 and 1.37 go up to 1.5. The
    // last row checks that the maximum itself can be reached.
    const struct {
        int hundredths;
        double hours;
        const char* field;
    } slides[] = {{136, 1.25, "1:15"}, {137, 1.5, "1:30"}, {299, 3.0, "3:00"}, {1300, 13.0, "13:00"}};
    for (const auto& s : slides) {
        slider->setValue(s.hundredths);
        EXPECT_DOUBLE_EQ(partLength(), s.hours) << s.hundredths;
        // The handle moves to the rounded place as well: after setValue(136) the slider reads 125.
        // Quarter hours times 100 are exact, so the cast to int loses nothing.
        EXPECT_EQ(slider->value(), int(s.hours * 100));
        EXPECT_EQ(w->partsStyle_PartLength_Field->text(), QString::fromLatin1(s.field));
    }
    // The keyboard moves a quarter hour.
    slider->setValue(300);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(partLength(), 3.25);

    // The field: hours and minutes, unrounded, and brought into 1 hour to the maximum.
    const struct {
        // Values below one hour, 0 and text that is no time all end at 1 hour, while 40:00 ends at
        // the maximum of 13. The corrected value is also written back into the field.
        const char* typed;
        double hours;
        const char* shown;
    } typings[] = {{"2:10", 2.0 + 10.0 / 60.0, "2:10"}, {"0:20", 1.0, "1:00"}, {"0", 1.0, "1:00"}, {"40:00", 13.0, "13:00"},
                   {"nonsense", 1.0, "1:00"}};
    for (const auto& t : typings) {
        QLineEdit* field = w->partsStyle_PartLength_Field;
        field->setFocus();
        // Selecting the old text makes the typed text replace it, and Tab then ends the editing,
        // which is when the value is taken over.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(t.typed));
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_DOUBLE_EQ(partLength(), t.hours) << t.typed;
        EXPECT_EQ(field->text(), QString::fromLatin1(t.shown)) << t.typed;
        // 2:10 is 216.67 hundredths, so the slider stands at 217. The length was checked just
        // before and is still 2:10: placing the slider from the field must not round the length to
        // a quarter hour.
        EXPECT_EQ(slider->value(), int(std::lround(t.hours * 100)));
    }
}

TEST_F(BuildOptionsWindow, OnePartPerChapterGreysOutTheWholeLengthRow)
{
    showFor();
    const QList<QWidget*> row{w->partsStyle_PartLengthLabel_Field, w->partsStyle_PartLength_Field, w->partsStyle_PartMinLength_Field,
                              w->partsStyle_PartMaxLength_Field, w->partsStyle_PartLength_Slider};
    // Style 0 comes again after 20 to check that the row is enabled once more, not just greyed
    // out.
    for (qint64 style : {0, 5, 10, 20, 0}) {
        choose(w->partsStyle_Button, style);
        EXPECT_EQ(option("partsStyle"), style);
        for (QWidget* control : row)
            EXPECT_EQ(control->isEnabled(), style != 20) << style << " " << control->objectName().toStdString();
    }
}

TEST_F(BuildOptionsWindow, TheMaximumFollowsTheSampleRateThePartsWillHave)
{
    // A custom 48 kHz quality with a part length of 12.5 hours: at most 12.
    auto book = makeBook();
    // The custom preset makes the book's own three values count. A named preset would bring its
    // own sample rate, and with it another maximum.
    book->setAudioPreset(-10);
    book->setAudioDataRate(128000);
    book->setAudioChannels(2);
    book->setAudioSampleRate(48000);
    book->setPartLength(12.5);
    showFor(book);
    EXPECT_EQ(w->partsStyle_PartMaxLength_Field->text(), QStringLiteral("12 hours"));
    EXPECT_EQ(w->partsStyle_PartLength_Field->text(), QStringLiteral("12:00"));
    // The length is brought down to the maximum as soon as the book is shown, before anything is
    // touched, in the options as well as in the field.
    EXPECT_DOUBLE_EQ(partLength(), 12.0);
    choose(w->audio_Button, 20); // 22.05 kHz
    EXPECT_EQ(w->partsStyle_PartMaxLength_Field->text(), QStringLiteral("27 hours"));
    // A higher maximum does not bring back the 12.5 hours the book came with; the shortened length
    // stays until someone changes it.
    EXPECT_DOUBLE_EQ(partLength(), 12.0);
    // The text has a singular form for one hour, which none of the encoder settings in these tests
    // reaches.
    EXPECT_EQ(Options::maximumPartLengthText(1), QStringLiteral("1 hour"));
    EXPECT_EQ(Options::maximumPartLengthText(2), QStringLiteral("2 hours"));
}

TEST_F(BuildOptionsWindow, PassThroughIsOfferedOnlyWhenTheBookCanAndFollowsTheSourceRate)
{
    showFor(makeAACBook());
    EXPECT_TRUE(project->audioBook()->canPassthroughAAC());
    EXPECT_TRUE(w->audioPassthrough_Button->isVisible());
    EXPECT_TRUE(w->audioPassthroughLabel_Field->isVisible());
    EXPECT_TRUE(w->audioPassthrough_Button->isChecked());
    // Passing through keeps the source's 48 kHz: 12 hours; encoding at Normal's 32 kHz: 18.
    EXPECT_EQ(w->partsStyle_PartMaxLength_Field->text(), QStringLiteral("12 hours"));
    // Unchecking must change the option and also the maximum length, since the parts will now have
    // the encoder's sample rate and not the source's.
    clickBox(w->audioPassthrough_Button);
    EXPECT_FALSE(options->options().value(QStringLiteral("audioPassthrough")).toBool());
    EXPECT_EQ(w->partsStyle_PartMaxLength_Field->text(), QStringLiteral("18 hours"));
    // Checked again on purpose: the end of the test expects pass-through to be written as true
    // although its check box is hidden by then.
    clickBox(w->audioPassthrough_Button);

    // HE-AAC cannot take AAC-LC unchanged: the check box goes, its state stays and is written on OK.
    const std::shared_ptr<LYRAudioBook> book = project->audioBook();
    const qint32 rateBefore = book->audioDataRate();
    choose(w->audioEncoder_Button, 10);
    EXPECT_FALSE(w->audioPassthrough_Button->isVisible());
    EXPECT_FALSE(options->options().value(QStringLiteral("canPassthrough")).toBool());
    // Asking left the book as it was.
    EXPECT_EQ(book->audioEncoder(), 0);
    // Whether pass-through is possible depends on the encoder chosen in the window, not on the one
    // in the book, so the book's encoder and data rate must be untouched until OK.
    EXPECT_EQ(book->audioDataRate(), rateBefore);
    QTest::mouseClick(w->buildOptions_OK_Button, Qt::LeftButton);
    EXPECT_TRUE(book->audioPassthrough());
    EXPECT_EQ(book->audioEncoder(), 10);
    EXPECT_TRUE(storedOptions().value(QStringLiteral("audioPassthrough")).toBool());
    // The two keys are separate: audioPassthrough is the wish, which is kept, and canPassthrough
    // says whether the present encoder allows it.
    EXPECT_FALSE(storedOptions().value(QStringLiteral("canPassthrough")).toBool());
}

// --- OK, Cancel, Escape ------------------------------------------------------------------------------------

TEST_F(BuildOptionsWindow, OkWritesTheBookAndTheUserDefault)
{
    showFor();
    const std::shared_ptr<LYRAudioBook> book = project->audioBook();
    choose(w->audioEncoder_Button, 10);
    choose(w->audio_Button, 0);
    choose(w->audioFormat_Button, 11);
    choose(w->partsStyle_Button, 5);
    // 250 hundredths are 2.5 hours, already a whole number of quarters, so the length expected
    // below is exactly what is set here.
    w->partsStyle_PartLength_Slider->setValue(250);
    // The choices were made before the run starts, so the values expected below also require that
    // running the window does not load the book's old options over them.
    ASSERT_TRUE(runWith([this] { QTest::mouseClick(w->buildOptions_OK_Button, Qt::LeftButton); }));
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_EQ(book->audioEncoder(), 10);
    EXPECT_EQ(book->audioPreset(), 0);
    EXPECT_EQ(book->audioDataRate(), 80000);
    EXPECT_EQ(book->audioChannels(), 2);
    EXPECT_EQ(book->audioSampleRate(), 44100);
    EXPECT_EQ(book->audioFormat(), LYRAudioBook::AudioFormat::Podcast);
    EXPECT_EQ(book->partsStyle(), 5);
    EXPECT_DOUBLE_EQ(book->partLength(), 2.5);
    const QVariantMap stored = storedOptions();
    // The type is checked beside the value because toLongLong would also accept a number stored as
    // text or as a smaller integer.
    for (const char* key : {"audioDataRate", "audioChannels", "audioSampleRate", "preset", "audioFormat", "audioEncoder", "partsStyle"}) {
        EXPECT_EQ(stored.value(QLatin1String(key)).toLongLong(), option(key)) << key;
        EXPECT_EQ(stored.value(QLatin1String(key)).typeId(), QMetaType::LongLong) << key;
    }
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("partLength")).toDouble(), 2.5);
    // A new book starts from what was chosen.
    LYRAudioBook fresh;
    EXPECT_EQ(fresh.audioEncoder(), 10);
    EXPECT_EQ(fresh.audioDataRate(), 80000);
    EXPECT_DOUBLE_EQ(fresh.partLength(), 2.5);
}

TEST_F(BuildOptionsWindow, OkWithoutChangesMarksNothingButStillWritesTheUserDefault)
{
    showFor();
    ASSERT_TRUE(runWith([this] { QTest::mouseClick(w->buildOptions_OK_Button, Qt::LeftButton); }));
    EXPECT_FALSE(project->isDocumentEdited());
    // SetUp removed the default, so a map that is not empty can only come from this OK.
    EXPECT_FALSE(storedOptions().isEmpty());
    EXPECT_EQ(storedOptions().value(QStringLiteral("preset")).toLongLong(), project->audioBook()->audioPreset());
}

struct EndCase {
    const char* name;
    // How the window is ended, from inside its run.
    void (*end)(Ui::BuildOptions*);
    // What the run must return; it also decides whether the test expects the choices in the book
    // or everything as it was.
    bool answer;
};

// Lets GoogleTest print the name of the case; it would otherwise show the bytes of the struct,
// pointers included.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class BuildOptionsEnd : public BuildOptionsWindow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BuildOptionsEnd, OnlyOkKeepsWhatWasChosen)
{
    showFor(makeAACBook());
    const std::shared_ptr<LYRAudioBook> book = project->audioBook();
    const QVariantMap bookBefore = book->asDictionary();
    // A known default is stored first, so that a cancelled run is compared with real content and
    // not with an empty map. The document is then set again so that the window starts from the
    // book and not from choices left over.
    platform::UserDefaults::standard().setObject(platform::UserDefaultKeys::projectOptions, Options::defaultOptions());
    const QVariantMap storedBefore = storedOptions();
    options->setDocument(project.get());
    const bool answer = runWith([this] {
        choose(w->audioEncoder_Button, 10);
        choose(w->audio_Button, 20);
        choose(w->partsStyle_Button, 20);
        clickBox(w->audioPassthrough_Button);
        // The ending comes last in the action, after the choices, because runWith needs the action
        // to end the modal loop itself.
        GetParam().end(w);
    });
    EXPECT_EQ(answer, GetParam().answer);
    if (answer) {
        EXPECT_EQ(book->audioEncoder(), 10);
        EXPECT_EQ(book->partsStyle(), 20);
        EXPECT_TRUE(project->isDocumentEdited());
        // 20000 is HE-AAC's Low, so both the encoder and the preset chosen in the run have reached
        // the default.
        EXPECT_EQ(storedOptions().value(QStringLiteral("audioDataRate")).toLongLong(), 20000);
        return;
    }
    // Nothing of it reached the book or the user default, the pass-through flag included.
    EXPECT_EQ(book->asDictionary(), bookBefore);
    EXPECT_TRUE(book->audioPassthrough());
    EXPECT_EQ(book->audioEncoder(), 0);
    EXPECT_FALSE(project->isDocumentEdited());
    EXPECT_EQ(storedOptions(), storedBefore);
}

// Return and Escape are sent to a pop-up button and not to the window, so they also check that a
// closed pop-up lets these keys end the window. The lambdas capture nothing, as a plain function
// pointer requires.
INSTANTIATE_TEST_SUITE_P(
    Ends, BuildOptionsEnd,
    ::testing::Values(EndCase{"OkButton", [](Ui::BuildOptions* w) { QTest::mouseClick(w->buildOptions_OK_Button, Qt::LeftButton); }, true},
                      EndCase{"Return", [](Ui::BuildOptions* w) { QTest::keyClick(w->partsStyle_Button, Qt::Key_Return); }, true},
                      EndCase{"CancelButton", [](Ui::BuildOptions* w) { QTest::mouseClick(w->buildOptions_Cancel_Button, Qt::LeftButton); }, false},
                      EndCase{"Escape", [](Ui::BuildOptions* w) { QTest::keyClick(w->audio_Button, Qt::Key_Escape); }, false},
                      EndCase{"CloseBox", [](Ui::BuildOptions* w) { w->audio_Button->window()->close(); }, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BuildOptionsWindow, ValuesTheEncoderRefusesOrAZeroLengthAreNeverStored)
{
    // A user default holding a custom quality HE-AAC does not offer and a part length of zero.
    platform::UserDefaults::standard().setObject(
        platform::UserDefaultKeys::projectOptions,
        QVariantMap{{QStringLiteral("preset"), qint64(-10)}, {QStringLiteral("audioEncoder"), qint64(10)},
                    {QStringLiteral("audioDataRate"), qint64(256000)}, {QStringLiteral("audioChannels"), qint64(1)},
                    {QStringLiteral("audioSampleRate"), qint64(8000)}, {QStringLiteral("partLength"), 0.0},
                    {QStringLiteral("audioFormat"), qint64(7)}});
    options->syncFromPreferences();
    // The test asks for a setting the encoder accepts and not for particular numbers, so the way
    // the nearest one is picked may change without breaking it.
    EXPECT_TRUE(LYRIsValidEncoderSetting(10, option("audioDataRate"), option("audioChannels"), option("audioSampleRate")))
        << option("audioDataRate") << " " << option("audioChannels") << " " << option("audioSampleRate");
    EXPECT_DOUBLE_EQ(partLength(), 1.0);
    // A kind the window does not offer keeps the one it had.
    EXPECT_NE(option("audioFormat"), 7);
    // An index of -1 would leave the pop-up blank, so the unknown kind must not clear the
    // selection.
    EXPECT_GE(w->audioFormat_Button->currentIndex(), 0);
    // Writing back is checked separately from reading: the default still held the refused values
    // until now, and the corrected ones must replace them.
    options->syncToPreferences();
    const QVariantMap stored = storedOptions();
    EXPECT_TRUE(LYRIsValidEncoderSetting(10, stored.value(QStringLiteral("audioDataRate")).toLongLong(),
                                         stored.value(QStringLiteral("audioChannels")).toLongLong(),
                                         stored.value(QStringLiteral("audioSampleRate")).toLongLong()));
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("partLength")).toDouble(), 1.0);
}

// --- The command ------------------------------------------------------------------------------------------

TEST_F(BuildOptionsWindow, TheButtonTheMenuAndTheOutlinesMenuOpenItAndOkRefreshesTheBuildPage)
{
    openWindow();
    clickPage(LYRAudioBookController::BuildPage);
    // The starting point for the counts below: the book makes one part until the style is changed
    // to one per chapter, which gives 4.
    ASSERT_EQ(ui->window_Build_AudioBook_Parts_Field->text(), QStringLiteral("1"));
    QAction* item = menuItem(LYRAudioBookMenus::BuildOptions);
    ASSERT_TRUE(item);
    for (qint64 page : {LYRAudioBookController::CoverPage, LYRAudioBookController::ChaptersPage, LYRAudioBookController::BuildPage}) {
        clickPage(page);
        EXPECT_TRUE(enabledTags().contains(LYRAudioBookMenus::BuildOptions)) << page;
    }

    // The button: one part per chapter, Low.
    bool opened = false;
    // Set before the click because the window is modal: the callback has to run while it is up and
    // is what ends it.
    QTimer::singleShot(50, [&] {
        opened = options->window()->isVisible() && QApplication::activeModalWidget() == options->window();
        // While it is up the project's menu is closed to commands.
        EXPECT_FALSE(enabledTags().contains(LYRAudioBookMenus::BuildOptions));
        choose(w->partsStyle_Button, 20);
        choose(w->audio_Button, 20);
        QTest::mouseClick(w->buildOptions_OK_Button, Qt::LeftButton);
    });
    QTest::mouseClick(ui->window_BuildOptions_Button, Qt::LeftButton);
    // Both halves are needed, as the window is also hidden before it has opened.
    ASSERT_TRUE(waitUntil([&] { return opened && !options->window()->isVisible(); }));
    // The Build page is read without leaving it, so OK itself must have refreshed the count and
    // the name of the preset.
    EXPECT_EQ(ui->window_Build_AudioBook_Parts_Field->text(), QStringLiteral("4"));
    EXPECT_EQ(ui->window_Build_AudioBook_Audio_Field->text(), QStringLiteral("Low"));
    backToTheProjectWindow();

    // The menu item: Cancel leaves the page as it is.
    opened = false;
    QTimer::singleShot(0, [&] {
        opened = options->window()->isVisible();
        // A different style is chosen before Escape, so that the unchanged 4 below shows that the
        // choice was dropped and not just that nothing was chosen.
        choose(w->partsStyle_Button, 0);
        QTest::keyClick(w->audio_Button, Qt::Key_Escape);
    });
    item->trigger();
    // No wait is needed here: trigger returns after the modal run has ended, so the callback has
    // already run.
    EXPECT_TRUE(opened);
    EXPECT_EQ(ui->window_Build_AudioBook_Parts_Field->text(), QStringLiteral("4"));
    EXPECT_EQ(project->audioBook()->partsStyle(), 20);
    backToTheProjectWindow();

    // The outline's contextual menu is the same menu: its item opens the window on the Chapters page.
    clickPage(LYRAudioBookController::ChaptersPage);
    QMenu* contextMenu = controller->audioBookMenu();
    opened = false;
    // Two timers, one inside the other: the first runs in the menu's event loop and picks the
    // item, the second is queued before Return is pressed and runs in the loop of the options
    // window that this opens.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // Return on a disabled item would not close the menu, and exec below would never come
        // back. The failure is recorded and the menu closed by hand instead.
        if (!item->isEnabled()) {
            ADD_FAILURE() << "Build Options is disabled in the outline's menu";
            menu->close();
            return;
        }
        menu->setActiveAction(item);
        QTimer::singleShot(0, [&] {
            opened = options->window()->isVisible();
            QTest::mouseClick(w->buildOptions_Cancel_Button, Qt::LeftButton);
        });
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Blocks until the menu is closed, so the timer has to be set before it. The wait afterwards
    // covers an options window that is still up when exec returns.
    contextMenu->exec(ui->window_AudioBook_Outline->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(waitUntil([&] { return opened && !options->window()->isVisible(); }));
}

} // namespace
