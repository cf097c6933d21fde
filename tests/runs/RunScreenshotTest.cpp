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
    // Adds the files and captures the screen once the progress sheet is up (after `prepare` has acted
    // on it), then cancels the add.
    void captureAddSheet(const QString& path, const QStringList& files,
                         const std::function<void(LYRAddFilesProgressSheet*)>& prepare = {})
    {
        QTimer poll;
        poll.setInterval(20);
        bool taken = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (taken || !sheet())
                return;
            taken = true;
            if (prepare)
                prepare(sheet());
            captureScreen(path);
            QTest::mouseClick(sheet()->cancelButton(), Qt::LeftButton);
        });
        poll.start();
        controller->adding().addFiles(files);
        EXPECT_TRUE(taken) << "the add showed no sheet";
    }
};

TEST_F(RunScreenshot, AddRunAlertMoreMetadataAndErrorWindow)
{
    const QString prefix = screenshotPrefix();
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    captureAddSheet(prefix + QStringLiteral("-adding.png"), sources(2, 3.0));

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

// The Cover page, the smallest page: the add's progress sheet over the cover well, then the error
// sheet of an add that refused more files than the page has room for.
TEST_F(RunScreenshot, TheAddSheetsOnTheCoverPage)
{
    openWindow();
    captureAddSheet(screenshotPrefix() + QStringLiteral("-adding-cover.png"), sources(1, 3.0), [](LYRAddFilesProgressSheet* sheet) {
        sheet->setStep(QStringLiteral("Adding \u201c/home/reader/Audiobooks/A Long Folder Name/Chapter 12.wav\u201d"));
        sheet->setProgress(0.4);
    });

    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    LYRAddedPaths::Refusals refused;
    for (int i = 1; i <= 5; ++i)
        refused.append({"/home/user/Music/Alte CDs/" + QByteArray(70, 'k') + "/Kapitel \xE4 0" + QByteArray::number(i) + ".wav",
                        platform::FileNameBytes::Fault::NotText});
    QTimer::singleShot(300, [] {
        captureScreen(screenshotPrefix() + QStringLiteral("-refused-cover.png"));
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Return);
    });
    controller->adding().addFiles({}, refused);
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
