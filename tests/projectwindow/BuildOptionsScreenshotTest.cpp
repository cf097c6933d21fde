// Screenshots of the Build Options window over a project, for a person to judge: each preset (Custom
// Quality included), one part per chapter with its greyed length row, and each pop-up open. Taken only
// when LYRWELL_SCREENSHOT names an output prefix, on a real display (Xvfb).
#include "ProjectWindowFixtures.h"

#include "controls/QKPopUpButton.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "ui_BuildOptions.h"

#include <QAbstractItemView>
#include <QTimer>

namespace {

// The single test opens Build Options with the project window's button. A timer callback set up
// beforehand works the pop-ups and takes the pictures while the window is up, then clicks Cancel,
// so the choices made for the pictures are not accepted.
class BuildOptionsScreenshot : public ProjectWindowTest {};

TEST_F(BuildOptionsScreenshot, EachPresetAndEachPopUpOpen)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();
    // A book whose AAC can pass through, so that the check box shows.
    AudioFixtures::Tone tone;
    tone.seconds = 1.0;
    QString log;
    const QString made = AudioFixtures::makeTone(QStringLiteral("shot.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")}, tone, &log);
    ASSERT_FALSE(made.isEmpty()) << log.toStdString();
    ASSERT_TRUE(AudioFixtures::copyFile(made, m_package + QStringLiteral("/Files/shot.m4a")));
    auto book = std::make_shared<LYRAudioBook>();
    book->setTitle(QStringLiteral("A Book"));
    book->addChapter(LYRAudioBookChapter::initWithFilePaths({QStringLiteral("shot.m4a")}, m_package));
    openWindow(book);

    TAVOBuildProjectOptionsController* options = TAVOBuildProjectOptionsController::sharedController();
    ASSERT_TRUE(options);
    Ui::BuildOptions* w = options->ui();
    // Answers for the Custom Quality window with 96 kbit/s stereo at 48 kHz and true for OK.
    // Without it, choosing the custom preset would open a second window in the middle of the
    // callback and wait for a person.
    TAVOBuildProjectOptionsController::setCustomQualitySheet([](qint64, qint64* channels, qint64* dataRate, qint64* sampleRate) {
        *channels = 2;
        *dataRate = 96000;
        *sampleRate = 48000;
        return true;
    });
    // QComboBox sends activated for a person's choice but not for setCurrentIndex, so the signal
    // is emitted by hand to make the window act on the new item.
    auto choose = [](QKPopUpButton* button, qint64 tag) {
        button->setCurrentIndex(button->indexOfItemWithTag(tag));
        emit button->activated(button->currentIndex());
    };
    // Needed beside the visibility check in the wait below: before the timer fires the window is
    // hidden too, and the wait could end before a picture was taken.
    bool done = false;
    QTimer::singleShot(100, [&] {
        const struct {
            qint64 preset;
            const char* name;
        } presets[] = {{0, "high"}, {10, "normal"}, {20, "low"}, {-10, "custom"}};
        for (const auto& p : presets) {
            choose(w->audio_Button, p.preset);
            captureScreen(prefix + QStringLiteral("-buildoptions-%1.png").arg(QLatin1String(p.name)));
        }
        // The loop above ended on the custom preset, so the HE-AAC picture starts from that
        // quality and not from a named one.
        choose(w->audioEncoder_Button, 10);
        choose(w->partsStyle_Button, 20);
        captureScreen(prefix + QStringLiteral("-buildoptions-heaac-perchapter.png"));
        for (QKPopUpButton* button : {w->audio_Button, w->audioEncoder_Button, w->audioFormat_Button, w->partsStyle_Button}) {
            button->showPopup();
            captureScreen(prefix + QStringLiteral("-buildoptions-open-%1.png").arg(button->objectName()));
            button->hidePopup();
        }
        done = true;
        QTest::mouseClick(w->buildOptions_Cancel_Button, Qt::LeftButton);
    });
    QTest::mouseClick(ui->window_BuildOptions_Button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done && !options->window()->isVisible(); }, 60000));
    // The controller is shared by the whole process, so the replaced sheet and the pointer to this
    // test's project are taken out of it before the test ends.
    TAVOBuildProjectOptionsController::setCustomQualitySheet({});
    options->setDocument(nullptr);
}

} // namespace
