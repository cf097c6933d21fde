// Screenshots of More Metadata for a person to judge: the release-date calendar open below the date
// field, and the window with its date field disabled. Taken only when LYRWELL_SCREENSHOT names an output
// prefix, on a real display (Xvfb).
#include "ProjectWindowFixtures.h"

#include "controls/TAVODatePickerButton.h"
#include "controls/TAVOTextDatePicker.h"
#include "projectwindow/LYRMoreMetadataController.h"
#include "support/Screenshot.h"
#include "ui_MoreMetadata.h"

#include <QTimer>

namespace {

class MoreMetadataScreenshot : public ProjectWindowTest {};

TEST_F(MoreMetadataScreenshot, ReleaseDateCalendarOpen)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();
    openWindow();
    project->audioBook()->setDate(20240229);
    LYRMoreMetadataController* metadata = LYRMoreMetadataController::sharedController();
    ASSERT_TRUE(metadata);
    metadata->setAudiobook(project->audioBook().get());
    TAVODatePickerButton* calendarButton = metadata->ui()->datePicker->datePickerButton();
    ASSERT_TRUE(calendarButton);
    QTimer::singleShot(200, [&] {
        // The calendar runs its own modal turn; it is captured from inside it.
        QTimer::singleShot(200, [&] {
            captureScreen(prefix + QStringLiteral("-moremetadata-calendar.png"));
            calendarButton->okButton();
        });
        calendarButton->openDatePicker();
        metadata->ui()->datePickerButton->click();
        captureScreen(prefix + QStringLiteral("-moremetadata-nodate.png"));
        QTest::mouseClick(metadata->ui()->cancel_Button, Qt::LeftButton);
    });
    metadata->run(window);
    metadata->setAudiobook(nullptr);
}

} // namespace
