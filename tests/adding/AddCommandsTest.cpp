// The Add Files command through its open panel, and the Add Music command over the music application's
// selection: fake MPRIS players on a private session bus for the real stand-in, and an in-process fake
// for batching and time ranges.
#include "projectwindow/ProjectWindowFixtures.h"

#include "platform/apps/AudioCDDrives.h"
#include "platform/apps/MprisMusicApplication.h"
#include "projectwindow/LYRAddFilesPanel.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookDelivery.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "support/AudioCDImage.h"
#include "support/FakeMprisPlayer.h"
#include "support/VisibleAlert.h"
#include "support/WaitUntil.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QUrl>

// This folder's tests run under the program's own application object: its alerts need it.
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    return new TAVOApplication(argc, argv);
}

namespace {

class AddCommandsTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        QKErrorController::setErrorWindowPresenter([this](QKErrorController::Instance&, QObject*) {
            for (const QKErrorItemPtr& item : QKErrorController::errors())
                collect(item);
            QKErrorController::removeAllErrors();
        });
        ASSERT_TRUE(m_sources.isValid());
    }
    void TearDown() override
    {
        m_failSafe.reset();
        LYRBookDelivery::setMusicApplication(nullptr);
        QKErrorController::setErrorWindowPresenter({});
        ProjectWindowTest::TearDown();
    }
    void collect(const QKErrorItemPtr& item)
    {
        if (!item->name().isEmpty() && !item->isScope())
            shownErrors.append({item->name(), item->details()});
        if (item->errors)
            for (const QKErrorItemPtr& child : *item->errors)
                collect(child);
    }
    // A short mono tone in the sources folder.
    QString tone(const QString& relativePath, double seconds = 0.3)
    {
        const QString path = m_sources.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        AudioFixtures::Tone t;
        t.seconds = seconds;
        t.channels = 1;
        t.sampleRate = 8000;
        EXPECT_TRUE(AudioFixtures::writeToneWav(path, t));
        return path;
    }
    QStringList chapterNames() const
    {
        QStringList out;
        for (const LYRAudioBookChapterPtr& c : project->audioBook()->chapters())
            out.append(c->name());
        return out;
    }
    // The names of the outline's selected chapters.
    QStringList selectedNames() const
    {
        QStringList out;
        for (const LYRAudioBookController::Item& item : controller->window_ActualSelection())
            if (item.chapter)
                out.append(item.chapter->name());
        return out;
    }
    // Presses the alert's first button, remembering the texts it showed.
    void answerAlert()
    {
        QKAlertWindow* alert = visibleAlert();
        ASSERT_TRUE(alert);
        for (QLabel* label : alert->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                alertTexts.append(label->text());
        for (QTextEdit* text : alert->findChildren<QTextEdit*>())
            alertTexts.append(text->toPlainText());
        alertTitle = alert->windowTitle();
        QList<QKAlertButton*> buttons = alert->findChildren<QKAlertButton*>();
        buttons.removeIf([](QKAlertButton* b) { return !b->isVisible(); });
        ASSERT_EQ(buttons.size(), 1);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    }

    // Runs the action from inside the next modal loop; should the loop outlive a few seconds, the modal
    // widget is closed and the modal session stopped, so the test fails instead of hanging.
    void whileModal(std::function<void()> action)
    {
        QTimer::singleShot(0, window, std::move(action));
        m_failSafe = std::make_unique<QTimer>();
        m_failSafe->setSingleShot(true);
        QObject::connect(m_failSafe.get(), &QTimer::timeout, [] {
            ADD_FAILURE() << "a modal loop was left running";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            if (TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
                app->stopModalWithCode(-99);
        });
        m_failSafe->start(20000);
    }

    std::unique_ptr<QTimer> m_failSafe;
    QTemporaryDir m_sources;
    QList<std::pair<QString, QString>> shownErrors;
    QStringList alertTexts;
    QString alertTitle;
};

// --- Add Files --------------------------------------------------------------------------------------------

class AddFilesCommand : public AddCommandsTest {
protected:
    // Presses Add Files; inside the panel shows `folder`, selects the items named and presses the button.
    void addThroughPanel(const QString& folder, const QStringList& names, bool add)
    {
        bool shown = false;
        whileModal([&] {
            auto* panel = qobject_cast<LYRAddFilesPanel*>(QApplication::activeModalWidget());
            ASSERT_TRUE(panel);
            shown = true;
            EXPECT_EQ(panel->windowTitle(), QStringLiteral("Add Files"));
            panel->setDirectory(folder);
            QAbstractItemView* view = panel->itemView();
            ASSERT_TRUE(view);
            // The folder's listing arrives from the model's own thread.
            const auto rowNamed = [view](const QString& name) {
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < view->model()->rowCount(root); ++r)
                    if (view->model()->index(r, 0, root).data().toString() == name)
                        return view->model()->index(r, 0, root);
                return QModelIndex();
            };
            for (const QString& name : names)
                ASSERT_TRUE(waitUntil([&] { return rowNamed(name).isValid(); })) << name.toStdString();
            view->selectionModel()->clearSelection();
            for (const QString& name : names)
                view->selectionModel()->select(rowNamed(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            auto* box = panel->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(box);
            QPushButton* button = box->button(add ? QDialogButtonBox::Open : QDialogButtonBox::Cancel);
            ASSERT_TRUE(button);
            if (add) {
                EXPECT_EQ(button->text(), QStringLiteral("Add"));
                EXPECT_TRUE(button->isEnabled());
            }
            QTest::mouseClick(button, Qt::LeftButton);
        });
        QTest::mouseClick(ui->window_AddFile_Button, Qt::LeftButton);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
};

TEST_F(AddFilesCommand, ChosenFilesAndFoldersBecomeChaptersAtTheEndAndAreSelected)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    tone(QStringLiteral("alpha.wav"));
    tone(QStringLiteral("not chosen.wav"));
    tone(QStringLiteral("Disc 2/Track 10.wav"));
    tone(QStringLiteral("Disc 2/Track 2.wav"));
    tone(QStringLiteral("Disc 2/.hidden.wav"));
    addThroughPanel(m_sources.path(), {QStringLiteral("alpha.wav"), QStringLiteral("Disc 2")}, true);
    EXPECT_EQ(chapterNames(), (QStringList{QStringLiteral("Chapter 1"), QStringLiteral("Chapter 2"), QStringLiteral("Chapter 3"),
                                           QStringLiteral("Chapter 4"), QStringLiteral("alpha"), QStringLiteral("Track 2"),
                                           QStringLiteral("Track 10")}));
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Track 2"), QStringLiteral("Track 10")}));
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_TRUE(shownErrors.isEmpty());
}

TEST_F(AddFilesCommand, CancelAddsNothing)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    tone(QStringLiteral("alpha.wav"));
    addThroughPanel(m_sources.path(), {QStringLiteral("alpha.wav")}, false);
    EXPECT_EQ(chapterNames().size(), 4);
    EXPECT_FALSE(project->isDocumentEdited());
}

TEST(AddFilesAudioCD, OnlyAWholeDiscCountsAsTheDisc)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const AudioCDImage image = AudioCDImage::write(dir.path(), QStringLiteral("disc"), {{30, {}}, {20, {}}, {20, {}}});
    platform::AudioCDDrives drives([&image] { return QStringList{image.cuePath}; }, dir.filePath(QStringLiteral("Volumes")));
    drives.poll();
    ASSERT_EQ(drives.volumes().size(), 1);
    const platform::AudioCDVolume volume = drives.volumes().first();
    ASSERT_EQ(volume.files.size(), 3);
    EXPECT_TRUE(LYRAudioBookController::pathsAreWholeAudioCD({volume.path}));
    EXPECT_TRUE(LYRAudioBookController::pathsAreWholeAudioCD({volume.path + QLatin1Char('/')}));
    // The track files exist for the media readers only: no listing shows them, so some of them are
    // never the whole disc.
    EXPECT_FALSE(LYRAudioBookController::pathsAreWholeAudioCD(volume.files.mid(0, 2)));
    EXPECT_FALSE(LYRAudioBookController::pathsAreWholeAudioCD({dir.path()}));
    EXPECT_FALSE(LYRAudioBookController::pathsAreWholeAudioCD({}));
}

// --- Add Music over MPRIS players ---------------------------------------------------------------------------

PrivateSessionBus* g_bus = nullptr;

class AddMusicFromPlayers : public AddCommandsTest {
protected:
    static void SetUpTestSuite() { g_bus = new PrivateSessionBus; }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("add-music-client"));
        delete g_bus;
        g_bus = nullptr;
    }
    void SetUp() override
    {
        AddCommandsTest::SetUp();
        ASSERT_FALSE(g_bus->address().isEmpty()) << g_bus->startError().toStdString();
        m_music = std::make_unique<platform::MprisMusicApplication>(
            QDBusConnection::connectToBus(g_bus->address(), QStringLiteral("add-music-client")), [] { return QString(); });
        m_music->setTimeout(400);
        LYRBookDelivery::setMusicApplication(m_music.get());
    }
    void TearDown() override
    {
        m_players.clear();
        AddCommandsTest::TearDown();
    }
    void addPlayer(FakePlayerSetup setup)
    {
        m_players.push_back(std::make_unique<FakePlayerHost>(g_bus->address(), std::move(setup)));
        ASSERT_TRUE(m_players.back()->isRegistered());
    }
    FakeTrack fileTrack(int n, const QString& title, const QString& artUrl = {})
    {
        const QString path = tone(QStringLiteral("music/track%1.wav").arg(n));
        return {QStringLiteral("/org/lyrwell/track/%1").arg(n), QUrl::fromLocalFile(path).toString(), title, 300000, artUrl};
    }
    void pressAddMusic()
    {
        QTest::mouseClick(ui->window_AddMusic_Button, Qt::LeftButton);
    }

    std::unique_ptr<platform::MprisMusicApplication> m_music;
    std::vector<std::unique_ptr<FakePlayerHost>> m_players;
};

TEST_F(AddMusicFromPlayers, FileTracksBecomeNamedChaptersWithTheirArtwork)
{
    const QString art = m_sources.filePath(QStringLiteral("cover.png"));
    QImage cover(16, 16, QImage::Format_RGB32);
    cover.fill(Qt::blue);
    ASSERT_TRUE(cover.save(art));
    addPlayer({QStringLiteral("fake"), true,
               {fileTrack(1, QStringLiteral("First Song"), QUrl::fromLocalFile(art).toString()), fileTrack(2, QStringLiteral("Second Song"))},
               true});
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    pressAddMusic();
    const QStringList names = chapterNames();
    ASSERT_EQ(names.size(), 6) << names.join(u',').toStdString();
    EXPECT_EQ(names.mid(4), (QStringList{QStringLiteral("First Song"), QStringLiteral("Second Song")}));
    EXPECT_FALSE(project->audioBook()->chapters().at(4)->image().isNull());
    EXPECT_TRUE(project->audioBook()->chapters().at(5)->image().isNull());
    EXPECT_EQ(selectedNames(), names.mid(4));
    EXPECT_TRUE(shownErrors.isEmpty());
}

TEST_F(AddMusicFromPlayers, ASelectionWithATrackThatIsNotAFileIsRefusedWhole)
{
    addPlayer({QStringLiteral("fake"), true,
               {fileTrack(1, QStringLiteral("Local")),
                {QStringLiteral("/org/lyrwell/track/9"), QStringLiteral("https://radio.example/stream"), QStringLiteral("Radio"), 0, {}}},
               true});
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    whileModal([this] { answerAlert(); });
    pressAddMusic();
    const QString name = TAVOController::musicApplicationName();
    EXPECT_TRUE(alertTexts.contains(QStringLiteral("The %1 selection can't be added because one or more tracks haven't been "
                                                   "downloaded or ripped from a CD yet.").arg(name)))
        << alertTexts.join(u'|').toStdString();
    EXPECT_TRUE(alertTexts.contains(QStringLiteral("Download the tracks to your Mac or rip them from a CD and try adding them again.")));
    EXPECT_EQ(chapterNames().size(), 4);
    EXPECT_TRUE(shownErrors.isEmpty());
}

// Nothing to add is never silent: without a player, or with a player that has no tracks, an alert says why.
TEST_F(AddMusicFromPlayers, WithoutAPlayerOrTracksTheUserIsToldAndNothingIsAdded)
{
    const struct {
        const char* name;
        bool player;
        const char* statement;
    } cases[] = {
        {"no player", false, "No media player is running, so there is no music to add."},
        {"player without tracks", true, "%1 has no tracks to add."},
    };
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.player)
            addPlayer({QStringLiteral("empty"), true, {}, true});
        alertTexts.clear();
        whileModal([this] { answerAlert(); });
        pressAddMusic();
        EXPECT_TRUE(alertTexts.contains(QString::fromUtf8(c.statement).replace(QStringLiteral("%1"), TAVOController::musicApplicationName())))
            << alertTexts.join(u'|').toStdString();
        EXPECT_EQ(chapterNames().size(), 4);
        EXPECT_FALSE(project->isDocumentEdited());
        EXPECT_TRUE(shownErrors.isEmpty());
        EXPECT_FALSE(visibleAlert());
    }
}

TEST_F(AddMusicFromPlayers, APlayerThatDoesNotAnswerGetsTheNotRespondingSheet)
{
    addPlayer({QStringLiteral("silent"), true, {fileTrack(1, QStringLiteral("Never"))}, false});
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    whileModal([this] {
        // The sheet comes once both questions have waited for their time-out.
        ASSERT_TRUE(waitUntil([this] { return visibleAlert() != nullptr; }));
        EXPECT_EQ(visibleAlert()->parentWidget(), window);
        answerAlert();
    });
    pressAddMusic();
    const QString name = TAVOController::musicApplicationName();
    EXPECT_TRUE(alertTexts.contains(QStringLiteral("%1 isn't responding.").arg(name))) << alertTexts.join(u'|').toStdString();
    EXPECT_EQ(chapterNames().size(), 4);
    EXPECT_TRUE(shownErrors.isEmpty());
}

// --- Add Music over an in-process fake -------------------------------------------------------------------

class ScriptedMusic final : public platform::MusicApplication {
public:
    QList<platform::MusicTrack> tracks;
    bool running = true;
    std::optional<platform::Error> countError;
    QList<std::pair<qint64, qint64>> batches;

    bool isRunning() override { return running; }
    std::optional<bool> selectionIsAllFileTracks(platform::Error*) override
    {
        return std::all_of(tracks.cbegin(), tracks.cend(), [](const platform::MusicTrack& t) { return !t.url.startsWith(u"http"); });
    }
    std::optional<qint64> selectionCount(platform::Error* error) override
    {
        if (countError) {
            *error = *countError;
            return std::nullopt;
        }
        return tracks.size();
    }
    std::optional<QList<platform::MusicTrack>> selectionItems(qint64 first, qint64 last, platform::Error*) override
    {
        batches.append({first, last});
        return tracks.mid(first - 1, last - first + 1);
    }
    QString lyrwellPlaylist(platform::Error*) override { return {}; }
    bool addFilesToPlaylist(const QStringList&, const QString&, platform::Error*) override { return false; }
    bool showPlaylist(const QString&) override { return false; }
};

class AddMusicScripted : public AddCommandsTest {
protected:
    void SetUp() override
    {
        AddCommandsTest::SetUp();
        LYRBookDelivery::setMusicApplication(&music);
    }
    platform::MusicTrack track(const QString& path, const QString& name, double start, double finish, double duration)
    {
        platform::MusicTrack t;
        t.url = QUrl::fromLocalFile(path).toString();
        t.location = path;
        t.name = name;
        t.start = start;
        t.finish = finish;
        t.duration = duration;
        return t;
    }
    ScriptedMusic music;
};

TEST_F(AddMusicScripted, ALargeSelectionIsReadInBatchesOfAHundredAndAddedOnce)
{
    const QString file = tone(QStringLiteral("short.wav"), 0.05);
    for (int i = 1; i <= 250; ++i)
        music.tracks.append(track(file, QStringLiteral("T%1").arg(i), 0, 0.05, 0.05));
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    controller->window_AddMusic();
    EXPECT_EQ(music.batches, (QList<std::pair<qint64, qint64>>{{1, 100}, {101, 200}, {201, 250}}));
    const QStringList names = chapterNames();
    ASSERT_EQ(names.size(), 254);
    EXPECT_EQ(names.at(4), QStringLiteral("T1"));
    EXPECT_EQ(names.at(253), QStringLiteral("T250"));
}

TEST_F(AddMusicScripted, ATrackStartingLaterIsAddedFromItsStartAndAWholeTrackWhole)
{
    const QString file = tone(QStringLiteral("long.wav"), 4.0);
    music.tracks = {track(file, QStringLiteral("From Two"), 2.0, 4.0, 4.0), track(file, QStringLiteral("Whole"), 0, 4.0, 4.0)};
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    controller->window_AddMusic();
    const auto chapters = project->audioBook()->chapters();
    ASSERT_EQ(chapters.size(), 6);
    EXPECT_EQ(chapters.at(4)->name(), QStringLiteral("From Two"));
    EXPECT_NEAR(chapters.at(4)->duration().seconds(), 2.0, 0.1);
    EXPECT_NEAR(chapters.at(5)->duration().seconds(), 4.0, 0.1);
}

TEST_F(AddMusicScripted, TracksWhoseFileIsGoneAreReportedAndTheOthersAdded)
{
    const QString file = tone(QStringLiteral("here.wav"));
    music.tracks = {track(m_sources.filePath(QStringLiteral("gone.wav")), QStringLiteral("Gone"), 0, 1, 1),
                    track(file, QStringLiteral("Here"), 0, 0.3, 0.3)};
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    controller->window_AddMusic();
    EXPECT_EQ(chapterNames().mid(4), QStringList(QStringLiteral("Here")));
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first().first, QStringLiteral("unableToAddMusicSelection"));
    EXPECT_TRUE(shownErrors.first().second.startsWith(QStringLiteral("\"Gone\" can't be added.")));
}

TEST_F(AddMusicScripted, AFailedReplyIsReportedAndNothingAdded)
{
    music.tracks = {track(tone(QStringLiteral("x.wav")), QStringLiteral("X"), 0, 0.3, 0.3)};
    music.countError = platform::Error(platform::NSOSStatusErrorDomain, platform::MusicApplicationNotRunningError,
                                       {{platform::NSAppleScriptErrorNumberKey, platform::MusicApplicationNotRunningError},
                                        {platform::NSAppleScriptErrorMessageKey, QStringLiteral("gone")}});
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    controller->window_AddMusic();
    EXPECT_EQ(chapterNames().size(), 4);
    ASSERT_EQ(shownErrors.size(), 1);
    EXPECT_EQ(shownErrors.first().first, QStringLiteral("unableToAddMusicSelection"));
    EXPECT_TRUE(shownErrors.first().second.startsWith(QStringLiteral("NSAppleScript Error:  {")));
    EXPECT_TRUE(shownErrors.first().second.contains(QStringLiteral("NSAppleScriptErrorNumber = -600;")));
}

} // namespace
