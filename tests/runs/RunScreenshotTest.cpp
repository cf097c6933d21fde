// Screenshots of the windows whose runs and keys changed, for a person to judge (see
// support/Screenshot.h): the project window while files are added, an alert with its default
// button, More Metadata and the error window; the Build page while the book is written and after; a good
// build whose hand-off failed: its report, then its completion.
#include "RunFixtures.h"
#include "build/BuildFixtures.h"

#include "foundation/QKErrorScope.h"
#include "projectwindow/LYRAddedPaths.h"
#include "shell/QKErrorWindow.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRMoreMetadataController.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "support/RecordingOpener.h"
#include "support/Screenshot.h"
#include "support/StandInMimeApplications.h"
#include "ui_MoreMetadata.h"

namespace {

class RunScreenshot : public AddRunTest {
protected:
    void SetUp() override
    {
        AddRunTest::SetUp();
        if (screenshotPrefix().isEmpty())
            GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
        applyScreenshotPalette();
    }
};

TEST_F(RunScreenshot, AddRunAlertMoreMetadataAndErrorWindow)
{
    const QString prefix = screenshotPrefix();
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    const QStringList files = sources(2, 3.0);
    QTimer poll;
    poll.setInterval(20);
    bool taken = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (taken || !sheet())
            return;
        taken = true;
        captureScreen(prefix + QStringLiteral("-adding.png"));
        QTest::mouseClick(sheet()->cancelButton(), Qt::LeftButton);
    });
    poll.start();
    controller->adding().addFiles(files);
    poll.stop();

    QKAlert alert(QString(), QStringLiteral("Do you want to stop the build and close the project?"),
                  QStringLiteral("Return presses the default button, Escape cancels."), QImage(),
                  {QStringLiteral("Stop and Close"), QStringLiteral("Cancel")});
    QTimer::singleShot(100, [&] {
        captureScreen(prefix + QStringLiteral("-alert.png"));
        QTest::keyClick(alert.buttonAtIndex(1), Qt::Key_Escape);
    });
    alert.runAsSheetForWindow(window);

    LYRMoreMetadataController* metadata = LYRMoreMetadataController::sharedController();
    metadata->setAudiobook(project->audioBook().get());
    QTimer::singleShot(100, [&] {
        captureScreen(prefix + QStringLiteral("-metadata.png"));
        QTest::keyClick(metadata->ui()->narratedByField, Qt::Key_Escape);
    });
    metadata->run(window);
    metadata->setAudiobook(nullptr);

    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    QKErrorController::addErrorNamed(QStringLiteral("unableToCopyFile"), QStringLiteral("File:  /tmp/example.wav"));
    QTimer::singleShot(300, [] {
        captureScreen(screenshotPrefix() + QStringLiteral("-error.png"));
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
    });
    QKErrorController::displayErrorsForParentWindow(window);
}

// The refusals of an add: a name that is not text, by its bytes escaped, and a path longer than the
// system allows, whose details wrap rather than widen the window.
TEST_F(RunScreenshot, TheErrorWindowWithRefusedNames)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    QKErrorController::removeAllErrors();
    {
        QKErrorScope scope(QStringLiteral("adding"));
        QByteArray deep = "/home/user/Music";
        while (deep.size() < 4200)
            deep += '/' + QByteArray(60, 'd');
        LYRAddedPaths::recordRefusals({{"/home/user/Music/Alte CDs/Kapitel \xE4 01.wav", platform::FileNameBytes::Fault::NotText},
                                       {deep + "/far.wav", platform::FileNameBytes::Fault::TooLong}});
    }
    QTimer::singleShot(300, [] {
        captureScreen(screenshotPrefix() + QStringLiteral("-refused-names.png"));
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
    });
    QKErrorController::displayErrorsForParentWindow(window);
}

class BuildRunScreenshot : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        if (screenshotPrefix().isEmpty())
            GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
        applyScreenshotPalette();
    }
};

TEST_F(BuildRunScreenshot, TheBuildPageWhileTheBookIsWrittenAndOnceItHasEnded)
{
    const QString prefix = screenshotPrefix();
    openBuildPage(makeMixedBook(20.0));
    Run run;
    run.cancelWhen = [&] {
        captureScreen(prefix + QStringLiteral("-building.png"));
        return true;
    };
    build(run);
    EXPECT_TRUE(run.cancelClicked);
    captureScreen(prefix + QStringLiteral("-build-ended.png"));
}

TEST_F(BuildRunScreenshot, AHandOffThatFailsIsReportedAndTheBuildStillCompletes)
{
    const QString prefix = screenshotPrefix();
    StandInMimeApplications player({{QStringLiteral("audio/mp4"), QStringLiteral("org.example.Player.desktop")}});
    RecordingOpener refusing;
    refusing.accepts = false;
    LYRBookDelivery::setBooksOpener(&refusing);
    platform::UserDefaults::standard().setBool(QStringLiteral("addAudiobooksToBooks"), true);
    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    openBuildPage(makeMixedBook());

    // The report comes first, as a sheet with an OK of its own; the completion follows it.
    Run run;
    bool reportTaken = false;
    QTimer report;
    report.setInterval(20);
    QObject::connect(&report, &QTimer::timeout, [&] {
        TAVOWindow* sheet = window->attachedSheet();
        if (reportTaken || !sheet || !sheet->findChildren<QKAlertButton*>().isEmpty())
            return;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK") && button->isVisible()) {
                reportTaken = true;
                captureScreen(prefix + QStringLiteral("-handoff-report.png"));
                run.onAlert = [&] { captureScreen(prefix + QStringLiteral("-handoff-complete.png")); };
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
    });
    report.start();
    build(run);
    report.stop();
    LYRBookDelivery::setBooksOpener(nullptr);
    EXPECT_TRUE(reportTaken);
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
}

} // namespace
