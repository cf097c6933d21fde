// How a good build ends with the hand-off to the audiobook player, through the real window: a player
// known only by its desktop entry (no launcher on the desktop) gets the parts; the player the window
// names gets them, and its button's part, whatever the desktop's launcher would choose; an entry nothing
// can start is no player; a hand-off that fails is said after the build, which still completes.
#include "build/BuildFixtures.h"
#include "platform/apps/BooksApplication.h"
#include "projectwindow/LYRBookDelivery.h"
#include "support/QtPrinters.h"
#include "support/RecordingOpener.h"
#include "support/StandInDesktop.h"

#include <QUrl>

namespace {

class HandOffTest : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        ASSERT_TRUE(player.isValid());
        ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) << "xdg-open is still on PATH";
        platform::UserDefaults::standard().setBool(QStringLiteral("addAudiobooksToBooks"), true);
        // The report as its window shows it: for each error, the headings of the scopes above it.
        QKErrorController::setErrorWindowPresenter([this](QKErrorController::Instance& errors, QObject*) {
            for (const QKErrorItemPtr& item : errors.errors())
                collectHeadings(item, {});
        });
    }
    void TearDown() override
    {
        LYRBookDelivery::setBooksOpener(nullptr);
        BuildTest::TearDown();
    }

    void collectHeadings(const QKErrorItemPtr& item, QStringList above)
    {
        if (!item->isScope()) {
            reported.append(above << item->name());
            return;
        }
        if (!item->isInvisibleScope())
            above.append(item->title());
        for (const QKErrorItemPtr& child : *item->errors)
            collectHeadings(child, above);
    }

    void addPlayer(const QString& exec)
    {
        player.addEntry(QStringLiteral("org.example.Player.desktop"),
                        {QStringLiteral("Type=Application"), QStringLiteral("Name=Test Player"), QStringLiteral("Exec=") + exec});
        player.setApplications(QStringLiteral("audio/mp4"), {QStringLiteral("org.example.Player.desktop")});
    }

    QString partsAreIn(const QString& part) const
    {
        return QStringLiteral("The part file \u201c%1\u201d is in the folder %2.").arg(QFileInfo(part).fileName(), output);
    }

    // The desktop of the report: the user's own player set as the default for the type audiobooks
    // belong to, another player installed for it, and the desktop's launcher, which would choose by a
    // type of its own reading. The book goes to the user's player by its entry, after the build and
    // from the completion's "Go to" button, and nothing is handed to the launcher.
    void theNamedPlayerGetsTheBook()
    {
        const QString launcher = player.addLauncher();
        ASSERT_EQ(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), launcher);
        const QString other = QStringLiteral("org.example.Other.desktop");
        player.addEntry(other, {QStringLiteral("Type=Application"), QStringLiteral("Name=Other Player"),
                                QStringLiteral("Exec=record-run --other %U")});
        for (const QString& type : {QStringLiteral("audio/mp4"), QStringLiteral("audio/x-m4a")})
            player.setApplications(type, {other});
        player.addEntry(QStringLiteral("org.example.Player.desktop"),
                        {QStringLiteral("Type=Application"), QStringLiteral("Name=Test Player"), QStringLiteral("Exec=record-run --book %f")});
        player.setDefault(QStringLiteral("audio/mp4"), QStringLiteral("org.example.Player.desktop"));
        ASSERT_EQ(platform::BooksApplication::applicationName(), QStringLiteral("Test Player"));
        openBuildPage(makeMixedBook());
        Run run;
        run.alertButton = 1; // "Go to …"
        build(run);
        ASSERT_EQ(controller->processedFilePaths().size(), 1);
        const QString part = controller->processedFilePaths().first();

        EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Go to %1").arg(TAVOController::booksApplicationName())))
            << run.alertButtons.join(u',').toStdString();
        const QStringList toThePlayer{player.recorder(), QStringLiteral("--book"), part};
        EXPECT_EQ(player.waitForRuns(2), (QList<QStringList>{toThePlayer, toThePlayer})) << "the hand-off, then the button";
        EXPECT_EQ(player.runCount(), 2);
        EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(QStringLiteral(" > ")).toStdString();
    }

    StandInDesktop player;
    QList<QStringList> reported;
};

TEST_F(HandOffTest, APlayerKnownByItsEntryAloneGetsThePartsAndTheBuildCompletes)
{
    addPlayer(QStringLiteral("record-run --book %U"));
    openBuildPage(makeMixedBook());
    Run run;
    build(run);
    ASSERT_EQ(controller->processedFilePaths().size(), 1);
    const QString part = controller->processedFilePaths().first();

    const QList<QStringList> started{{player.recorder(), QStringLiteral("--book"), QUrl::fromLocalFile(part).toString(QUrl::FullyEncoded)}};
    EXPECT_EQ(player.waitForRuns(1), started);
    EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(QStringLiteral(" > ")).toStdString();
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications.first().informativeText,
              QStringLiteral("Your completed Audiobook has been opened in your audiobook player.\n\n") + partsAreIn(part));
    EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Go to %1").arg(TAVOController::booksApplicationName())))
        << run.alertButtons.join(u',').toStdString();
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 1);
}

TEST_F(HandOffTest, ThePlayerNamedGetsTheBookAndNotTheDesktopsLauncher)
{
    theNamedPlayerGetsTheBook();
}

// Where the toolkit's desktop services hand files to the launcher themselves.
TEST_F(HandOffTest, ThePlayerNamedGetsTheBookAndNotTheDesktopsLauncherUnderX)
{
    theNamedPlayerGetsTheBook();
}

// Registered, but its program is not there: as a desktop without a player.
TEST_F(HandOffTest, AnEntryNothingCanStartIsNoPlayer)
{
    addPlayer(QStringLiteral("no-such-player-here %U"));
    openBuildPage(makeMixedBook());
    Run run;
    build(run);
    ASSERT_EQ(controller->processedFilePaths().size(), 1);
    const QString part = controller->processedFilePaths().first();

    EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(QStringLiteral(" > ")).toStdString();
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Show in Folder"))) << run.alertButtons.join(u',').toStdString();
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications.first().informativeText,
              QStringLiteral("Your completed Audiobook is now in your preferred output location.\n\n") + partsAreIn(part));
    EXPECT_TRUE(log.contains(QStringLiteral("No application on this desktop opens the audiobook's parts")));
    EXPECT_EQ(player.runCount(), 0);
}

// The player is there and refuses the part: the report says so on its own, and the build still ends in
// its completion, which says where the parts are.
TEST_F(HandOffTest, AHandOffThatFailsIsReportedAndTheGoodBuildStillCompletes)
{
    addPlayer(QStringLiteral("record-run %f"));
    RecordingOpener refusing;
    refusing.accepts = false;
    LYRBookDelivery::setBooksOpener(&refusing);
    openBuildPage(makeMixedBook());
    Run run;
    run.alertButton = 1;
    build(run);
    ASSERT_EQ(controller->processedFilePaths().size(), 1);
    const QString part = controller->processedFilePaths().first();

    EXPECT_EQ(refusing.opened, QStringList{part});
    const QList<QStringList> report{{QStringLiteral("While opening the audiobook in your audiobook player"), QStringLiteral("unableToAddToBooks")}};
    EXPECT_EQ(reported, report);
    EXPECT_EQ(run.alertStatement, QStringLiteral("Build Complete"));
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications.first().informativeText,
              QStringLiteral("Your completed Audiobook is now in your preferred output location.\n\n") + partsAreIn(part));
    // Its Show button shows the folder: the book is not in the player.
    EXPECT_TRUE(run.alertButtons.contains(QStringLiteral("Show in Folder"))) << run.alertButtons.join(u',').toStdString();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_EQ(refusing.opened, QStringList{part}) << "the player was not asked again";
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("buildCount")), 0);
}

} // namespace
