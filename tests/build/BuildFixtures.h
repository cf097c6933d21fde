#pragma once
// A saved project of three chapters (WAV, MP3 and AAC sources) in its window, offscreen, built by
// clicking the Build page's Build button; a poll timer acts inside the build's modal turns (Cancel,
// the completion alert) the way a user would.
#include "projectwindow/ProjectWindowFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBuildPage.h"

#include "foundation/LYROutputLocationMode.h"
#include "foundation/QKErrorController.h"
#include "platform/apps/DockTile.h"
#include "support/FakeDesktop.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"
#include "support/Ffprobe.h"
#include "support/LogCapture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTimer>

class BuildTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        m_delegate = std::make_unique<TAVOController>();
        m_delegate->setFolders(std::make_shared<TAVOControllerFolders>());
        ASSERT_TRUE(m_out.isValid());
        output = m_out.path();
        auto& defaults = platform::UserDefaults::standard();
        defaults.setInteger(QStringLiteral("saveAudiobooksToLocation"),
                            LYROutputLocationModeStored(LYROutputLocationMode::FixedFolder));
        defaults.setObject(QStringLiteral("saveAudiobooksToLocationPath"), output);
        defaults.setBool(QStringLiteral("addAudiobooksToBooks"), false);
        defaults.setInteger(QStringLiteral("buildCount"), 0);
        QKErrorController::setErrorWindowPresenter(
            [this](QKErrorController::Instance& errors, QObject* parent) {
                shownErrors.append(errorNames(errors));
                errorParents.append(qobject_cast<QWidget*>(parent));
            });
    }
    void TearDown() override
    {
        ProjectWindowTest::TearDown();
        QKErrorController::setErrorWindowPresenter({});
        m_delegate.reset();
    }

    static QStringList errorNames(QKErrorController::Instance& errors)
    {
        QStringList names;
        for (const QKErrorItemPtr& item : errors.actualErrors())
            names.append(item->name());
        return names;
    }

    // A source of `seconds` of tone in the package's Files folder; the name it has there.
    QString makeSource(const QString& name, double seconds)
    {
        AudioFixtures::Tone tone;
        tone.seconds = seconds;
        const QString target = m_package + QStringLiteral("/Files/") + name;
        if (name.endsWith(QStringLiteral(".wav"))) {
            EXPECT_TRUE(AudioFixtures::writeToneWav(target, tone));
            return name;
        }
        const QStringList codec = name.endsWith(QStringLiteral(".mp3"))
                                      ? QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")}
                                      : QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")};
        QString ffmpegLog;
        const QString made = AudioFixtures::makeTone(QStringLiteral("%1-%2").arg(seconds).arg(name), codec, tone, &ffmpegLog);
        EXPECT_FALSE(made.isEmpty()) << ffmpegLog.toStdString();
        EXPECT_TRUE(AudioFixtures::copyFile(made, target));
        return name;
    }

    // Three chapters: a WAV, an MP3 and an AAC source of `seconds` each; chapter names with the
    // characters part names cannot carry.
    std::shared_ptr<LYRAudioBook> makeMixedBook(double seconds = 2.0)
    {
        auto book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("A Book"));
        book->setAuthor(QStringLiteral("Ann Author"));
        book->setGenre(QStringLiteral("Fiction"));
        book->setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
        const QList<std::pair<QString, QString>> chapters = {{QStringLiteral("Opening"), QStringLiteral("one.wav")},
                                                             {QStringLiteral("Middle: A/B"), QStringLiteral("two.mp3")},
                                                             {QStringLiteral("End"), QStringLiteral("three.m4a")}};
        for (const auto& [name, file] : chapters) {
            LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({makeSource(file, seconds)}, m_package);
            EXPECT_TRUE(chapter);
            if (!chapter)
                continue;
            chapter->setName(name);
            book->addChapter(chapter);
        }
        return book;
    }

    struct Run {
        // Clicks Cancel the first time this answers true while the build writes.
        std::function<bool()> cancelWhen;
        // The folder to choose when the output-folder question comes up.
        QString answerFolder;
        // Cancels the output-folder question instead.
        bool cancelQuestion = false;
        bool answeredQuestion = false;
        // The completion alert's button to press.
        int alertButton = 0;
        // Runs once the completion alert is up, before its button is pressed.
        std::function<void()> onAlert;
        QString alertStatement;
        QStringList alertButtons;
        bool sawProcessView = false;
        bool cancelClicked = false;
        int progressBarMaximum = 0;
        bool navigationWasDisabled = false;
        // Waits until the log holds this instead of the end of one build.
        QString until;
    };

    // Clicks Build and waits until the build has ended (the completion alert answered).
    void build(Run& run)
    {
        // Every turn of the build's modal session runs the poll once.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ui->window_Build_Process_View->isVisible()) {
                run.sawProcessView = true;
                run.progressBarMaximum = std::max(run.progressBarMaximum, ui->window_Build_ProgressIndicator->value());
                run.navigationWasDisabled = run.navigationWasDisabled || !ui->window_Navigation_Segmented->isEnabled();
                if (run.cancelWhen && !run.cancelClicked && controller->isProcessing() && run.cancelWhen()) {
                    run.cancelClicked = true;
                    QTest::mouseClick(ui->window_Build_Process_Cancel_Button, Qt::LeftButton);
                }
            }
            if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); panel && run.cancelQuestion) {
                run.answeredQuestion = true;
                panel->reject();
                return;
            }
            if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); panel && !run.answerFolder.isEmpty()) {
                // Into the parent folder, then the folder's name, as a person picks it.
                auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = panel->findChild<QDialogButtonBox*>();
                if (!name || !buttons || !buttons->button(QDialogButtonBox::Open)) {
                    panel->reject();
                    return;
                }
                panel->setDirectory(QFileInfo(run.answerFolder).absolutePath());
                name->clear();
                QTest::keyClicks(name, QFileInfo(run.answerFolder).fileName());
                if (name->completer() && name->completer()->popup())
                    name->completer()->popup()->hide();
                run.answeredQuestion = true;
                QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
                return;
            }
            if (TAVOWindow* sheet = window->attachedSheet()) {
                if (run.onAlert) {
                    const auto onAlert = std::exchange(run.onAlert, {});
                    onAlert();
                }
                const QList<QKAlertButton*> buttons = sheet->findChildren<QKAlertButton*>();
                for (QLabel* label : sheet->findChildren<QLabel*>())
                    if (label->font().bold() && !label->text().isEmpty())
                        run.alertStatement = label->text();
                run.alertButtons.clear();
                QKAlertButton* press = nullptr;
                for (QKAlertButton* button : buttons) {
                    if (!button->isVisible())
                        continue;
                    run.alertButtons.append(button->text());
                }
                // The alert lays its buttons out from the right: find the pressed one by its title.
                const QString wanted = run.alertButton == 0 ? QStringLiteral("OK") : QString();
                for (QKAlertButton* button : buttons)
                    if (button->isVisible() && (wanted.isEmpty() ? button->text() != QStringLiteral("OK") : button->text() == wanted))
                        press = button;
                if (press)
                    QTest::mouseClick(press, Qt::LeftButton);
            }
        });
        poll.start();
        log.clear();
        ASSERT_TRUE(ui->window_Process_Button->isEnabled());
        QTest::mouseClick(ui->window_Process_Button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!run.until.isEmpty())
                    return log.contains(run.until);
                return log.contains(QStringLiteral("Ended building")) || log.contains(QStringLiteral("Build canceled"));
            },
            120000));
        poll.stop();
    }

    void openBuildPage(std::shared_ptr<LYRAudioBook> book)
    {
        openWindow(std::move(book));
        clickPage(LYRAudioBookController::BuildPage);
        ASSERT_EQ(shownPage(), ui->window_Build_View);
    }

    // Every entry of the folder, hidden ones included, as names.
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_out;
    QString output;
    LogCapture log;
    std::unique_ptr<TAVOController> m_delegate;
    QList<QStringList> shownErrors;
    QList<QWidget*> errorParents;
    FakeDesktop desktop;
    QList<platform::UserNotification>& notifications = desktop.notifications;
    QList<QUrl>& opened = desktop.opened;
};
