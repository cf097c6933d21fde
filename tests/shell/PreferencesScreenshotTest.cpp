// Screenshots of the preferences sheet, the what's-new window, a question panel and the kit's small
// windows, for a person to judge (see support/Screenshot.h).
#include "PreferencesSheetFixtures.h"

#include "shell/LYRDocumentServices.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/QKDateRangePanel.h"
#include "shell/QKFloatingProgressController.h"
#include "shell/QKSingleServingQuestionAndAnswerPanel.h"
#include "shell/QKWhatsNewController.h"
#include "support/ModalRun.h"
#include "support/Screenshot.h"

namespace {

// Reuses the sheet fixture but runs solely when a screenshot prefix is set, so an ordinary run
// reports these tests as skipped.
class PreferencesScreenshot : public PreferencesSheetTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, before the base SetUp. TearDown still runs after a
        // skip, which is why the base class checks m_controller for null.
        if (screenshotPrefix().isEmpty())
            GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
        // Set before the base SetUp, so that the widgets built there start out with this palette.
        applyScreenshotPalette();
        PreferencesSheetTest::SetUp();
    }
    // With the prefix "/tmp/run" and the name "whatsnew" this gives "/tmp/run-whatsnew.png".
    static QString shot(const char* name) { return screenshotPrefix() + QLatin1Char('-') + QString::fromLatin1(name) + QStringLiteral(".png"); }
};

TEST_F(PreferencesScreenshot, EachTabOverTheLaunchWindowAndOverAProject)
{
    const QList<std::pair<const char*, QString>> tabs{
        {"general", QStringLiteral("preferencesSheet_GeneralTab_ProcessCompleteSound_Button")},
        {"books", QStringLiteral("preferencesSheet_GeneralTab_SaveAudiobooksTo_Button")},
        {"projects", QStringLiteral("preferencesSheet_GeneralTab_Autosave_Button")},
    };
    openSheet();
    for (const auto& [name, control] : tabs) {
        // Called for its side effect: find() brings the tab that holds the control to the front,
        // and the result is not needed.
        find<QWidget>(control);
        captureScreen(shot((QByteArray("preferences-launch-") + name).constData()));
    }
    find<QWidget>(tabs.first().second);
    // Queued before the click so that it can run while the menu is open, even if the click does
    // not return until the menu closes.
    QTimer::singleShot(300, [] {
        captureScreen(shot("preferences-soundmenu"));
        // The menu has to be closed from here, or the click below could wait on it for good.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menu->close();
    });
    QTest::mouseClick(soundPopUp(QStringLiteral("preferencesSheet_GeneralTab_ProcessCompleteSound_Button")), Qt::LeftButton);
    pressCancel();

    auto document = openProject(QStringLiteral("Screenshot Book"));
    ASSERT_TRUE(document);
    openSheet();
    for (const auto& [name, control] : tabs) {
        find<QWidget>(control);
        captureScreen(shot((QByteArray("preferences-project-") + name).constData()));
    }
    QTest::mouseClick(find<ColorWell>(QStringLiteral("preferencesSheet_GeneralTab_ChapterImageBackgroundColor_Well")), Qt::LeftButton);
    captureScreen(shot("preferences-colorpanel"));
    pressCancel();
}

TEST_F(PreferencesScreenshot, WhatsNewQuestionAndKitWindows)
{
    QKWhatsNewController::sharedWhatsNewController()->showWhatsNew();
    captureScreen(shot("whatsnew"));
    QKWhatsNewController::sharedWhatsNewController()->window()->hide();

    auto question = QKSingleServingTextQuestionAndAnswerPanel::singleServingTextQuestionAndAnswerPanel();
    // Registered before run(), which blocks: the callback takes the picture and then closes the
    // panel, and that lets run() return.
    whileModalRuns([&] {
        captureScreen(shot("question"));
        question->window()->close();
    });
    question->runWithValueLabel(QStringLiteral("Delay Before Adding to Books:"), QStringLiteral("4"), QStringLiteral("Use Default"));

    QKDateRangePanel range(QPoint(0, 0), QDateTime(), QDateTime());
    whileModalRuns([&] {
        captureScreen(shot("daterange"));
        range.close();
    });
    range.run();

    TAVOWindow* launch = m_controller->launchWindow();
    m_controller->launchWindow_Open();
    auto badge = QKFloatingProgressController::startWithMessage(QStringLiteral("Preparing"), launch);
    captureScreen(shot("floatingprogress"));
    badge->stop();
}

TEST_F(PreferencesScreenshot, TheProgressWindowOfAnOpenWithItsCancelButton)
{
    // SetUp cleared makeOpenProgress after its own install(). Installing again puts the factory
    // back, which the next line calls.
    LYRShellDocumentServices::install();
    auto progress = LYRDocumentServices::shared().makeOpenProgress();
    progress->open(QStringLiteral("Opening A Book With Seven Hundred Thousand Chapters"));
    progress->setStep(QStringLiteral("Loading \"Chapter 12 - The Long Walk Home Through The Hills\""));
    progress->setProgress(0.4f);
    progress->runModalTurn();
    captureScreen(shot("openprogress"));
    progress->close();
}

} // namespace
