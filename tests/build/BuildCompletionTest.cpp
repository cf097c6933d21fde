// How a build ends where the desktop has no audiobook player, or no file manager, and the completion
// notice's keys: through the real project window, with a MIME database of the test's own.
#include "BuildFixtures.h"
#include "projectwindow/LYRBookDelivery.h"
#include "support/ModalRun.h"
#include "support/RecordingOpener.h"
#include "support/ScreensChild.h"
#include "support/Screenshot.h"
#include "support/StandInMimeApplications.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

namespace {

const QString kPlayer = QStringLiteral("org.example.Player.desktop");

class BuildCompletion : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        LYRBookDelivery::setBooksOpener(&opener);
        platform::UserDefaults::standard().setBool(QStringLiteral("addAudiobooksToBooks"), true);
    }
    void TearDown() override
    {
        LYRBookDelivery::setBooksOpener(nullptr);
        BuildTest::TearDown();
    }

    // The completion alert that is up now: its statement, message and buttons' titles; presses `key`
    // with the focus on its last button.
    struct Shown {
        QString statement, message;
        QStringList buttons;
    };
    Shown pressInAlert(Qt::Key key)
    {
        Shown shown;
        TAVOWindow* sheet = window->attachedSheet();
        if (!sheet) {
            ADD_FAILURE() << "no alert on the window";
            return shown;
        }
        for (QLabel* label : sheet->findChildren<QLabel*>())
            if (label->font().bold() && !label->text().isEmpty())
                shown.statement = label->text();
        if (auto* text = sheet->findChild<QTextEdit*>())
            shown.message = text->toPlainText();
        QKAlertButton* last = nullptr;
        for (QKAlertButton* button : sheet->findChildren<QKAlertButton*>())
            if (button->isVisible()) {
                shown.buttons.append(button->text());
                if (!last || button->x() < last->x())
                    last = button;
            }
        if (last) {
            last->setFocus(Qt::TabFocusReason);
            QTest::keyClick(last, key);
        }
        return shown;
    }

    RecordingOpener opener;
};

// No application opens audiobooks here: nothing is handed over, and the notice says where the parts are.
TEST_F(BuildCompletion, WithoutAPlayerTheBuildEndsInTheNoticeNamingThePartsAndTheirFolder)
{
    StandInMimeApplications noPlayer;
    openBuildPage(makeMixedBook());
    Run run;
    build(run);
    ASSERT_EQ(controller->buildPage().processedFilePaths().size(), 1);
    const QString part = controller->buildPage().processedFilePaths().first();
    EXPECT_TRUE(opener.opened.isEmpty()) << "no hand-off attempted";
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Show in Folder"))) << run.alertButtons.join(u',').toStdString();
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications.first().informativeText,
              QStringLiteral("Your completed Audiobook is now in your preferred output location.\n\n"
                             "The part file \u201c%1\u201d is in the folder:\n%2").arg(QFileInfo(part).fileName(), output));
    EXPECT_TRUE(log.contains(QStringLiteral("No application on this desktop opens the audiobook's parts")));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 1);
}

// The notice's sentence and the folder: the folder's path begins a line of its own, so that it is not
// broken after one of its slashes where the message has room for it on one line.
TEST_F(BuildCompletion, TheFolderStandsOnALineOfItsOwn)
{
    StandInMimeApplications noPlayer;
    const QString folder = output + QStringLiteral("/Hörbücher/Fertig");
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::UserDefaults::standard().setObject(QStringLiteral("saveAudiobooksToLocationPath"), folder);
    openBuildPage(makeMixedBook());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Run run;
    bool beginsALine = false, oneLine = false;
    qreal room = 0, needed = 0;
    run.onAlert = [&] {
        auto* text = window->attachedSheet()->findChild<QTextEdit*>();
        ASSERT_NE(text, nullptr);
        const qsizetype at = text->toPlainText().indexOf(folder);
        ASSERT_GE(at, 0) << text->toPlainText().toStdString();
        QTextDocument* document = text->document();
        const auto lineOf = [&](qsizetype position) {
            const QTextBlock block = document->findBlock(int(position));
            return std::pair{block, block.layout()->lineForTextPosition(int(position - block.position()))};
        };
        const auto [block, first] = lineOf(at);
        const auto [lastBlock, last] = lineOf(at + folder.size() - 1);
        beginsALine = block.position() + first.textStart() == at;
        oneLine = block == lastBlock && first.lineNumber() == last.lineNumber();
        room = document->textWidth();
        needed = QFontMetricsF(document->defaultFont()).horizontalAdvance(folder);
    };
    build(run);
    ASSERT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    EXPECT_TRUE(beginsALine) << "the path begins inside the sentence";
    if (needed < room) {
        EXPECT_TRUE(oneLine) << "the path is broken over two lines";
    }
}

// A player that exists and refuses is reported after the build, which still completes.
TEST_F(BuildCompletion, APlayerThatRefusesIsReportedAndTheBuildStillCompletes)
{
    StandInMimeApplications player({{QStringLiteral("audio/mp4"), kPlayer}});
    opener.accepts = false;
    openBuildPage(makeMixedBook());
    Run run;
    build(run);
    ASSERT_EQ(controller->buildPage().processedFilePaths().size(), 1);
    EXPECT_EQ(opener.opened, controller->buildPage().processedFilePaths());
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first(), QStringList{QStringLiteral("unableToAddToBooks")});
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_TRUE(notifications.first().informativeText.startsWith(
        QStringLiteral("Your completed Audiobook is now in your preferred output location.")));
}

struct CompletionKeyCase {
    const char* name;
    Qt::Key key;
    // Whether the folder was asked for.
    bool shown;
};

void PrintTo(const CompletionKeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuildCompletionKeys : public BuildCompletion, public testing::WithParamInterface<CompletionKeyCase> {};

// Return and Escape put the notice away, as OK does; its letter shows the folder.
TEST_P(BuildCompletionKeys, PressedInTheNotice)
{
    StandInMimeApplications noPlayer;
    openBuildPage(makeMixedBook());
    Run run;
    build(run);
    ASSERT_EQ(controller->buildPage().processedFilePaths().size(), 1);
    opened.clear();
    Shown shown;
    whileModalRuns([&] { shown = pressInAlert(GetParam().key); });
    controller->buildPage().window_Build_Complete();
    EXPECT_EQ(shown.statement, QStringLiteral("Build Complete"));
    EXPECT_EQ(window->attachedSheet(), nullptr) << "the notice went";
    EXPECT_EQ(opened.size(), GetParam().shown ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, BuildCompletionKeys,
                         testing::Values(CompletionKeyCase{"Return", Qt::Key_Return, false},
                                         CompletionKeyCase{"Enter", Qt::Key_Enter, false},
                                         CompletionKeyCase{"Escape", Qt::Key_Escape, false},
                                         CompletionKeyCase{"ShowInFolder", Qt::Key_G, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Where the desktop cannot show the folder, the user is told so and where it is.
TEST_F(BuildCompletion, ShowInFolderWithoutAFileManagerNamesTheFolder)
{
    StandInMimeApplications noPlayer;
    openBuildPage(makeMixedBook());
    Run run;
    build(run);
    ASSERT_EQ(controller->buildPage().processedFilePaths().size(), 1);
    desktop.opens = false;
    opened.clear();
    Shown notice;
    Shown folder;
    // The completion notice, then the folder's, which comes up as the first ends.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TAVOWindow* sheet = window->attachedSheet();
        if (!sheet)
            return;
        bool folderNotice = false;
        for (QLabel* label : sheet->findChildren<QLabel*>())
            folderNotice = folderNotice || (label->font().bold() && label->text() == QStringLiteral("The folder can't be shown"));
        if (notice.statement.isEmpty())
            notice = pressInAlert(Qt::Key_G);
        else if (folderNotice && folder.statement.isEmpty())
            folder = pressInAlert(Qt::Key_Escape);
    });
    poll.start(20);
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { TAVOApplication::shared()->stopModalWithCode(-99); });
    failSafe.start(10000);
    controller->buildPage().window_Build_Complete();
    poll.stop();
    EXPECT_TRUE(failSafe.isActive()) << "an alert was left up";
    EXPECT_EQ(notice.statement, QStringLiteral("Build Complete"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_EQ(folder.statement, QStringLiteral("The folder can't be shown"));
    EXPECT_TRUE(folder.message.endsWith(output)) << folder.message.toStdString();
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

// A player whose desktop entry gives it a long name (90 characters): the notice's "Go to" button shows
// the name shortened in the middle, lies inside the notice and its window, and its tool tip gives the
// whole title. The program takes the desktop's names once per run, so the case runs in a process of its
// own whose desktop names the player so.
TEST_F(BuildCompletion, ALongPlayerNameIsShortenedOnTheGoToButtonWithTheWholeNameInItsToolTip)
{
    const QString longName = QStringLiteral("The Extraordinarily Long-Named Audiobook, Podcast and Music Player of the Whole Desktop!!!");
    ASSERT_EQ(longName.size(), 90);
    if (!inScreensChild()) {
        QTemporaryDir desktopData;
        ASSERT_TRUE(desktopData.isValid());
        const QDir data(desktopData.path());
        ASSERT_TRUE(data.mkpath(QStringLiteral("applications")));
        // The types of files stay the system's.
        QFile::link(QStringLiteral("/usr/share/mime"), data.filePath(QStringLiteral("mime")));
        QFile entry(data.filePath(QStringLiteral("applications/") + kPlayer));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %f\nMimeType=audio/mp4;\n").arg(longName).toUtf8());
        entry.close();
        QFile cache(data.filePath(QStringLiteral("applications/mimeinfo.cache")));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(QStringLiteral("[MIME Cache]\naudio/mp4=%1;\n").arg(kPlayer).toUtf8());
        cache.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), desktopData.path());
        // At the scale this run has (a person's screenshots at 2x).
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
        runChild(environment, scale);
        return;
    }
    ASSERT_EQ(TAVOController::booksApplicationName(), longName);
    // The part's own type (.m4b) opens in the player too.
    StandInMimeApplications player({{QStringLiteral("audio/mp4"), kPlayer}, {QStringLiteral("audio/x-m4b"), kPlayer}});
    openBuildPage(makeMixedBook());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Run run;
    QString title, toolTip;
    QRect button, sheetRect, windowRect;
    run.onAlert = [&] {
        TAVOWindow* sheet = window->attachedSheet();
        for (QKAlertButton* b : sheet->findChildren<QKAlertButton*>())
            if (b->isVisible() && b->text() != QStringLiteral("OK")) {
                title = b->text();
                toolTip = b->toolTip();
                button = QRect(b->mapTo(window, QPoint()), b->size());
            }
        sheetRect = QRect(sheet->mapTo(window, QPoint()), sheet->size());
        windowRect = window->rect();
        // For a person to judge (support/Screenshot.h), the tool tip up.
        if (const QString prefix = screenshotPrefix(); !prefix.isEmpty()) {
            applyScreenshotPalette();
            for (QKAlertButton* b : sheet->findChildren<QKAlertButton*>())
                if (b->isVisible() && !b->toolTip().isEmpty())
                    QToolTip::showText(b->mapToGlobal(b->rect().bottomLeft()), b->toolTip(), b);
            captureScreen(prefix + QStringLiteral("-build-complete-long-name.png"));
            QToolTip::hideText();
        }
    };
    build(run);
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    EXPECT_EQ(toolTip, QStringLiteral("Go to ") + longName);
    EXPECT_TRUE(title.startsWith(QStringLiteral("Go to The Extra")) && title.endsWith(QStringLiteral("Desktop!!!")) && title.contains(u'\u2026'))
        << "not shortened in the middle: " << title.toStdString();
    EXPECT_LT(title.size(), 50) << title.toStdString();
    EXPECT_TRUE(sheetRect.contains(button)) << "the button leaves the notice";
    EXPECT_TRUE(windowRect.contains(sheetRect)) << "the notice leaves the window";
}

} // namespace
