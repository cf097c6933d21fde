// Return and Escape in every dialog, sheet and window of the application that has buttons: Return
// presses the default button and Escape cancels, with the keyboard focus on a control that is not the
// button, as after the user moved through the dialog with Tab. Dialogs with a run of their own run it,
// and the key is pressed from inside; a run the key does not end is stopped and counts as "stuck".
#include "foundation/QKErrorController.h"
#include "shell/QKErrorWindow.h"
#include "platform/apps/AudioCDDrives.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAddFilesPanel.h"
#include "projectwindow/LYRAudioOptionsController.h"
#include "projectwindow/LYRChapterRenameController.h"
#include "projectwindow/LYRMoreMetadataController.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "projectwindow/TAVOImportCDController.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "foundation/TAVOPreferences.h"
#include "shell/TAVOProgressWindow.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "ui_AudioOptions.h"
#include "ui_ChapterRename.h"
#include "ui_BuildOptions.h"
#include "ui_ImportCD.h"
#include "ui_MoreMetadata.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Declared ahead because DialogCase holds a function pointer that takes a DialogKeys&, while
// DialogKeys in turn needs the finished DialogCase as its test parameter.
class DialogKeys;

// One row of the table at the end: `open` is called with `key` and its text must equal `expected`.
// That text is a comma-joined list of clicked button names, or "OK", "Cancel" or "Add", or a run's
// number, or "closed", depending on the function.
struct DialogCase {
    const char* name;
    // Opens the dialog, presses the key in it and answers what happened.
    QString (*open)(DialogKeys&, Qt::Key);
    Qt::Key key;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DialogCase. A failing case is then shown by its name and not as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.name;
}

// The helpers are public because the free functions below, one for each dialog, get the fixture by
// reference and call them from outside the class.
class DialogKeys : public ::testing::TestWithParam<DialogCase> {
public:
    // The key as the window system delivers it: to the focus, which the user has put on `focus`.
    static void press(QWidget* focus, Qt::Key key)
    {
        // `focus` is dereferenced at once, so it must not be null. The key goes straight to this
        // widget, and what it does not handle itself is left for its window to act on.
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, key);
    }

    // The buttons' names, in the order they were clicked; their own actions are taken away first.
    QStringList& record(QWidget* window, std::initializer_list<const char*> names)
    {
        // A name that is not found fails the test but does not end the loop, so the remaining
        // buttons are still looked up and reported.
        for (const char* name : names) {
            auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
            EXPECT_TRUE(button) << name;
            if (!button)
                continue;
            // This drops every receiver of the signal, so a click does not open a project or quit
            // the program. It has to come before the connect below, or it would remove the
            // recorder as well.
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            // No context object is given, so the connection lasts as long as the button does.
            // m_clicked must therefore still exist whenever the button can be clicked.
            QObject::connect(button, &QAbstractButton::clicked, [this, button] { m_clicked.append(button->objectName()); });
        }
        // Returned by reference: the callers take it before the key is pressed and read it
        // afterwards. A copy taken at that point would be empty.
        return m_clicked;
    }

    // Runs the action from inside the run that `run` starts; answers the run's answer, or "stuck" when
    // the key did not end the run and it had to be stopped.
    QString whileRunning(const std::function<void()>& action, const std::function<QString()>& run)
    {
        // The run blocks this function until it ends, so both timers are set up before it and fire
        // from the run's own event loop.
        bool stuck = false;
        QTimer::singleShot(50, action);
        // A local object, so when the run ends in time the timer is destroyed on return and never
        // fires. Its handler can then hold `stuck` by reference.
        QTimer failSafe;
        failSafe.setSingleShot(true);
        QObject::connect(&failSafe, &QTimer::timeout, [&stuck] {
            // Set before anything is closed, so whatever the run answers because of the steps
            // below is replaced by "stuck".
            stuck = true;
            // The dialogs do not share one way of running, so the ways of ending a run are tried
            // one after the other. A new dialog that none of them ends needs a step of its own
            // here, otherwise run() would not return and the test would hang.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            // The code reaches nobody: the run's answer is thrown away once `stuck` is set.
            if (TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
                app->stopModalWithCode(-99);
            if (TAVOImportCDController::sharedIsRunning())
                TAVOImportCDController::sharedImportCDController()->abort();
            // These windows are found by object name among the top-level widgets, so renaming one
            // of them in its form means changing it here too.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("MoreMetadata") || top->objectName() == QLatin1String("AudioOptions")
                    || top->objectName() == QLatin1String("ChapterRename") || top->objectName() == QLatin1String("BuildOptions"))
                    top->close();
        });
        // Three seconds against the action's 50 ms leaves the key ample time to end the run before
        // it counts as stuck.
        failSafe.start(3000);
        const QString answer = run();
        return stuck ? QStringLiteral("stuck") : answer;
    }

    // Made at the first call, so the cases that do not use the controller's windows run without
    // one.
    TAVOController& controller()
    {
        if (!m_controller)
            m_controller = std::make_unique<TAVOController>();
        return *m_controller;
    }

    // Answers the number runModal() gives, as text. With OK and Cancel the table expects "0" for
    // Return and "1" for Escape, the positions of the two buttons in the list. The list must not
    // be empty, since the focus goes to index size - 1.
    static QString alert(DialogKeys& test, const QStringList& buttons, Qt::Key key)
    {
        QKAlert alert(QString(), QStringLiteral("Statement"), QStringLiteral("Message"), QImage(), buttons);
        // The focus on the last button, which is not the default one when there are two.
        return test.whileRunning([&alert, &buttons, key] { press(alert.buttonAtIndex(buttons.size() - 1), key); },
                                 [&alert] { return QString::number(alert.runModal()); });
    }

protected:
    void SetUp() override { TAVOPreferences::load(); }
    void TearDown() override
    {
        // The controller goes first, while the rest of the fixture still exists, m_clicked among
        // it, which the recorders write to.
        m_controller.reset();
        // The presenter and the errors are reached through static calls, so what errorWindow
        // leaves in them would otherwise carry over into the next test of the same process.
        QKErrorController::setErrorWindowPresenter({});
        QKErrorController::removeAllErrors();
    }

    // Starts empty in each case, because GoogleTest builds a new fixture for every one.
    QStringList m_clicked;
    std::unique_ptr<TAVOController> m_controller;
};

// The focus is on Open Project, yet Return is expected to click New Project, which tells the
// default button from the focused one. Escape is expected to click none of the four, which gives
// the empty text.
QString launchWindow(DialogKeys& t, Qt::Key key)
{
    TAVOWindow* window = t.controller().launchWindow();
    window->show();
    // Recording starts before the key is pressed, so the real actions are already disconnected
    // when a click arrives.
    QStringList& clicked = t.record(window, {"launchWindow_NewProject_Button", "launchWindow_OpenProject_Button",
                                             "launchWindow_GetHelp_Button", "launchWindow_Quit_Button"});
    DialogKeys::press(window->findChild<QPushButton*>(QStringLiteral("launchWindow_OpenProject_Button")), key);
    window->hide();
    return clicked.join(u',');
}

// Shows the window without a run of its own and answers which of its two buttons the key clicked.
QString confirmClose(DialogKeys& t, Qt::Key key)
{
    TAVOWindow* window = t.controller().confirmCloseWindow();
    window->show();
    QStringList& clicked = t.record(window, {"confirmClose_OK_Button", "confirmClose_Cancel_Button"});
    // The focus goes on the button that is not expected: Escape should click Cancel, so OK has the
    // focus, and the other way round for Return. A key that just pressed the focused button would
    // fail both cases.
    const char* focus = key == Qt::Key_Escape ? "confirmClose_OK_Button" : "confirmClose_Cancel_Button";
    DialogKeys::press(window->findChild<QPushButton*>(QString::fromLatin1(focus)), key);
    window->hide();
    return clicked.join(u',');
}

// Both keys are expected to click Keep Importing, so the focus can stay on Close Project for both.
QString confirmCloseImporting(DialogKeys& t, Qt::Key key)
{
    TAVOWindow* window = t.controller().confirmCloseImportingWindow();
    window->show();
    QStringList& clicked =
        t.record(window, {"confirmCloseImporting_KeepImporting_Button", "confirmCloseImporting_CloseProject_Button"});
    DialogKeys::press(window->findChild<QPushButton*>(QStringLiteral("confirmCloseImporting_CloseProject_Button")), key);
    window->hide();
    return clicked.join(u',');
}

// The key is pressed in a text field, and run()'s true or false becomes "OK" or "Cancel".
QString moreMetadata(DialogKeys& t, Qt::Key key)
{
    LYRMoreMetadataController* metadata = LYRMoreMetadataController::sharedController();
    LYRAudioBook book;
    metadata->setAudiobook(&book);
    const QString answer = t.whileRunning([metadata, key] { DialogKeys::press(metadata->ui()->narratedByField, key); },
                                          [metadata] { return metadata->run() ? QStringLiteral("OK") : QStringLiteral("Cancel"); });
    // The controller is shared and outlives this function while the book is a local, so it must be
    // let go before returning.
    metadata->setAudiobook(nullptr);
    return answer;
}

// Here the focus is on a button of the dialog that is neither of the two answers, and Return must
// still give "OK".
QString audioOptions(DialogKeys& t, Qt::Key key)
{
    LYRAudioOptionsController* options = LYRAudioOptionsController::sharedController();
    return t.whileRunning([options, key] { DialogKeys::press(options->ui()->audioDataRate_Button, key); },
                          [options] { return options->run(nullptr) ? QStringLiteral("OK") : QStringLiteral("Cancel"); });
}

QString chapterRename(DialogKeys& t, Qt::Key key)
{
    LYRChapterRenameController* rename = LYRChapterRenameController::sharedController();
    LYRAudioBook book;
    // One chapter, so that the rename has something selected to work on.
    book.addChapter(std::make_shared<LYRAudioBookChapter>());
    rename->setAudiobook(&book);
    rename->setSelectedChapters(book.chapters());
    rename->setOptions({});
    const QString answer = t.whileRunning([rename, key] { DialogKeys::press(rename->ui()->chapterNumbersStartField, key); },
                                          [rename] { return rename->run() ? QStringLiteral("OK") : QStringLiteral("Cancel"); });
    // The shared controller must not keep a pointer to the local book, nor the chapters selected
    // for this case.
    rename->setAudiobook(nullptr);
    rename->setSelectedChapters({});
    return answer;
}

QString buildOptions(DialogKeys& t, Qt::Key key)
{
    TAVOBuildProjectOptionsController* options = TAVOBuildProjectOptionsController::sharedController();
    // The focus in the part-length field, which keeps its own text keys but not these.
    return t.whileRunning([options, key] { DialogKeys::press(options->ui()->partsStyle_PartLength_Field, key); },
                          [options] { return options->run(nullptr) ? QStringLiteral("OK") : QStringLiteral("Cancel"); });
}

QString importCD(DialogKeys& t, Qt::Key key)
{
    QTemporaryDir volumes;
    // The list of drives and the volumes folder are both empty, so the result does not depend on
    // the machine's own drives.
    platform::AudioCDDrives drives([] { return QStringList(); }, volumes.path());
    TAVOImportCDController::setAudioCDDrives(&drives, 0);
    TAVOWindow parent;
    parent.show();
    TAVOImportCDController* import = TAVOImportCDController::sharedImportCDController();
    const QString answer = t.whileRunning([import, key] { DialogKeys::press(import->ui()->selectCD_Audio_Button, key); },
                                          [import, &parent] { return QString::number(import->runForWindow(&parent)); });
    // The drives object is a local, so the static pointer to it is cleared before it is destroyed.
    TAVOImportCDController::setAudioCDDrives(nullptr, 2000);
    return answer;
}

QString errorWindow(DialogKeys& t, Qt::Key key)
{
    QKErrorWindow::load();
    // Clears what came before, so the window has exactly the one error added next.
    QKErrorController::removeAllErrors();
    QKErrorController::addErrorNamed(QStringLiteral("unableToCopyFile"));
    return t.whileRunning(
        [key] {
            // The focus where the window puts it: on OK.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowTitle() != QLatin1String("Import CD"))
                    for (QPushButton* button : top->findChildren<QPushButton*>())
                        if (button->isVisible() && button->isDefault())
                            return DialogKeys::press(button, key);
        },
        [] {
            // This call gives no answer, so the fixed text "closed" stands for its having returned
            // before the fail-safe. If the action finds no visible default button, no key is
            // pressed.
            QKErrorController::displayErrorsForParentWindow(nullptr);
            return QStringLiteral("closed");
        });
}

// Here the key goes to the window itself, not to a control in it. The table has just an Escape
// case, which must click the cancel button.
QString progressWindow(DialogKeys& t, Qt::Key key)
{
    std::unique_ptr<TAVOProgressWindow> window = TAVOProgressWindow::progressWindow();
    window->show();
    QStringList& clicked = t.record(window.get(), {"cancelButton"});
    DialogKeys::press(window.get(), key);
    return clicked.join(u',');
}

QString addFilesPanel(DialogKeys& t, Qt::Key key)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("chosen.wav")));
    // The file stays empty but has to exist, so that the name typed below stands for a real file
    // in the panel's folder.
    file.open(QIODevice::WriteOnly);
    file.close();
    LYRAddFilesPanel panel;
    panel.setDirectory(folder.path());
    return t.whileRunning(
        [&panel, key] {
            // This is the object name Qt's own widget file dialog gives its name field.
            auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setText(QStringLiteral("chosen.wav"));
            DialogKeys::press(name, key);
        },
        [&panel] { return panel.exec() == QDialog::Accepted ? QStringLiteral("Add") : QStringLiteral("Cancel"); });
}

QString twoButtonAlert(DialogKeys& t, Qt::Key key)
{
    return DialogKeys::alert(t, {QStringLiteral("OK"), QStringLiteral("Cancel")}, key);
}

// With a single button the focus is on that button, and Escape is expected to answer its index,
// "0".
QString oneButtonAlert(DialogKeys& t, Qt::Key key)
{
    return DialogKeys::alert(t, {QStringLiteral("OK")}, key);
}

// Both sides are turned into std::string, so they are compared by content and a failure prints
// readable text.
TEST_P(DialogKeys, ReturnPressesTheDefaultButtonAndEscapeCancels)
{
    const DialogCase& c = GetParam();
    EXPECT_EQ(c.open(*this, c.key).toStdString(), std::string(c.expected));
}

const auto kReturn = Qt::Key_Return;
const auto kEscape = Qt::Key_Escape;

// The last argument makes each row's name part of the test's name, so names must be unique and
// hold just letters, digits and underscores. Where Return and Escape share an expected text, as
// for the error window, the case proves that the key ends the run, not which button did it.
INSTANTIATE_TEST_SUITE_P(
    EveryDialog, DialogKeys,
    ::testing::Values(DialogCase{"LaunchWindowReturn", launchWindow, kReturn, "launchWindow_NewProject_Button"},
                      DialogCase{"LaunchWindowEscapeCancelsNothing", launchWindow, kEscape, ""},
                      DialogCase{"ConfirmCloseReturn", confirmClose, kReturn, "confirmClose_OK_Button"},
                      DialogCase{"ConfirmCloseEscape", confirmClose, kEscape, "confirmClose_Cancel_Button"},
                      DialogCase{"ConfirmCloseImportingReturn", confirmCloseImporting, kReturn,
                                 "confirmCloseImporting_KeepImporting_Button"},
                      DialogCase{"ConfirmCloseImportingEscape", confirmCloseImporting, kEscape,
                                 "confirmCloseImporting_KeepImporting_Button"},
                      DialogCase{"MoreMetadataReturn", moreMetadata, kReturn, "OK"},
                      DialogCase{"MoreMetadataEscape", moreMetadata, kEscape, "Cancel"},
                      DialogCase{"AudioOptionsReturn", audioOptions, kReturn, "OK"},
                      DialogCase{"AudioOptionsEscape", audioOptions, kEscape, "Cancel"},
                      DialogCase{"ChapterRenameReturn", chapterRename, kReturn, "OK"},
                      DialogCase{"ChapterRenameEscape", chapterRename, kEscape, "Cancel"},
                      DialogCase{"BuildOptionsReturn", buildOptions, kReturn, "OK"},
                      DialogCase{"BuildOptionsEscape", buildOptions, kEscape, "Cancel"},
                      DialogCase{"ImportCDEscape", importCD, kEscape, "1"},
                      DialogCase{"AlertReturn", twoButtonAlert, kReturn, "0"},
                      DialogCase{"AlertEscape", twoButtonAlert, kEscape, "1"},
                      DialogCase{"OneButtonAlertEscape", oneButtonAlert, kEscape, "0"},
                      DialogCase{"ErrorWindowReturn", errorWindow, kReturn, "closed"},
                      DialogCase{"ErrorWindowEscape", errorWindow, kEscape, "closed"},
                      DialogCase{"ProgressWindowEscape", progressWindow, kEscape, "cancelButton"},
                      DialogCase{"AddFilesPanelReturn", addFilesPanel, kReturn, "Add"},
                      DialogCase{"AddFilesPanelEscape", addFilesPanel, kEscape, "Cancel"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
