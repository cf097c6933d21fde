// Screenshots of the shell's notices and small windows, for a person to judge (see support/Screenshot.h):
// About and its credits, the save-changes question, the notice for a folder the desktop cannot show,
// the settings' hand-off box without an audiobook player (with its tool tip), the update check without a
// source and the error window.
#include "PreferencesSheetFixtures.h"

#include "foundation/QKErrorController.h"
#include "shell/LYRDocumentServices.h"
#include "shell/QKAlert.h"
#include "shell/QKErrorWindow.h"
#include "shell/QKShowInFolder.h"
#include "shell/QKUpdateCheck.h"
#include "shell/TAVOAboutWindow.h"
#include "support/Screenshot.h"

#include <QMessageBox>
#include <QToolTip>

namespace {

// Brings up each notice in turn, captures it and closes it before the next, all in one test.
// Windows that leave control with the caller are shown, captured and closed in sequence. Those
// that block until they are answered are handled by a polling timer started beforehand, either in
// captureModal() or, for the error window, in the test itself.
class NoticesScreenshot : public PreferencesSheetTest {
protected:
    void SetUp() override
    {
        // Skipping here keeps both the base set-up and the test body from running. Otherwise the
        // palette is applied first, so that whatever the base set-up creates already has it.
        if (screenshotPrefix().isEmpty())
            GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
        applyScreenshotPalette();
        PreferencesSheetTest::SetUp();
    }
    static QString shot(const char* name) { return screenshotPrefix() + QLatin1Char('-') + QString::fromLatin1(name) + QStringLiteral(".png"); }
    // Captures the modal window or alert that `open` brings up, then puts it away with Escape.
    static void captureModal(const char* name, const std::function<void()>& open)
    {
        // Must be running before open(), which may block in a modal loop until the Escape below
        // ends it. As a local, the timer dies with this call, so its lambda never outlives the
        // references it holds.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A visible alert is preferred to the active modal widget, whether or not Qt counts it
            // as modal.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<QKAlertWindow*>(widget) && widget->isVisible())
                    modal = widget;
            if (!modal || !modal->isVisible())
                return;
            poll.stop();
            captureScreen(shot(name));
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        poll.start(50);
        open();
    }
};

TEST_F(NoticesScreenshot, AboutQuestionFolderHandOffUpdatesAndErrors)
{
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    about->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about->aboutWindow()));
    captureScreen(shot("about"));
    QTest::mouseClick(about->creditsButtonView(), Qt::LeftButton);
    captureScreen(shot("credits"));
    QTest::keyClick(about->creditsWindow(), Qt::Key_Escape);
    QTest::keyClick(about->aboutWindow(), Qt::Key_Escape);

    LYRDocumentServices::reset();
    // Asks the question directly with its texts written out, so no edited document is needed.
    captureModal("savechanges", [] {
        LYRDocumentServices::shared().runAlert(
            QStringLiteral("Do you want to save the changes made to the document \"Screenshot Book\"?"),
            QStringLiteral("Your changes will be lost if you don't save them."),
            {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")});
    });

    // Off only while the folder notice is raised, then on again for the steps that follow. The
    // book's file is never created in the temporary folder.
    desktop.opens = false;
    QTemporaryDir folder;
    captureModal("folder", [&] { QKShowInFolder(folder.filePath(QStringLiteral("A Book.m4b"))); });
    desktop.opens = true;

    m_mimeApplications.applications.clear();
    openSheet();
    QCheckBox* books = box(QStringLiteral("preferencesSheet_GeneralTab_AddToBooks_Button"));
    // Shown by hand, as no pointer hovers over the box. The point is the middle of its lower edge
    // in screen coordinates: a box 200 wide and 20 high gives (100, 20) before mapping.
    QToolTip::showText(books->mapToGlobal(QPoint(books->width() / 2, books->height())), books->toolTip(), books);
    captureScreen(shot("preferences-noplayer"));
    QToolTip::hideText();
    pressCancel();

    // An invalid value leaves the check without an updates address, and has to be set before
    // checkForUpdates().
    platform::Bundle::main().setInfoDictionaryValueForTesting(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
    QKUpdateCheck* check = QKUpdateCheck::sharedUpdateCheck();
    check->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(check->errorWindow()));
    captureScreen(shot("updates-nosource"));
    QTest::keyClick(check->errorWindow(), Qt::Key_Escape);

    // The error window with its built-in heading.
    QKErrorWindow::load();
    const std::shared_ptr<QKErrorController::Instance> errors = QKErrorController::errorControllerForMainThread();
    errors->addErrorWithTitle(QStringLiteral("The file could not be read"), QStringLiteral("It may have been moved."),
                              QStringLiteral("/tmp/Chapter 1.m4a"), QImage(), false);
    // A title alone, next to the first error with its text and path, puts both forms in one
    // capture.
    errors->addErrorWithTitle(QStringLiteral("The cover could not be read"), QString(), QString(), QImage(), false);
    QTimer poll;
    // Finds the window through the error controller rather than by modality, and closes it with
    // Return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<TAVOWindow*>(errors->errorWindow());
        if (!shown || !shown->isVisible())
            return;
        poll.stop();
        captureScreen(shot("error"));
        QTest::keyClick(shown, Qt::Key_Return);
    });
    poll.start(50);
    QKErrorController::displayErrorsForParentWindow(nullptr);
}

} // namespace
