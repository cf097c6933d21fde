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
#include "platform/core/FileNameBytes.h"
#include "support/AudioCDImage.h"
#include "support/DropFiles.h"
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

#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// --- Names the program cannot hold -----------------------------------------------------------------------

// A name that is not UTF-8 (a Latin-1 name, as old discs and archives have them) decodes to look-alike
// text: "x\xE4.wav" reads as "x\uFFFD.wav", which names another file or none. On every add path such a
// file is refused once, its bytes escaped, with the reason, and never replaced by its look-alike; the
// look-alike itself is added. A path longer than the system allows is refused for what it is.
class UnreadableNames : public AddFilesCommand {
protected:
    void SetUp() override
    {
        AddFilesCommand::SetUp();
        openWindow();
        clickPage(LYRAudioBookController::ChaptersPage);
        m_in = QFile::encodeName(m_sources.path());
    }
    void TearDown() override
    {
        // Names that are not text, and folders deeper than any path can name, are beyond the toolkit's
        // clean-up: they are taken apart by their bytes, folder by folder, or they would stay behind.
        removeContents(m_in);
        AddFilesCommand::TearDown();
    }
    // A tone of `seconds` at the bytes `relative` in the sources folder (whose folders are made first).
    QByteArray toneAt(const QByteArray& relative, double seconds)
    {
        const QString made = tone(QStringLiteral("made-%1.wav").arg(++m_made), seconds);
        const QByteArray target = m_in + '/' + relative;
        ::mkdir(target.left(target.lastIndexOf('/')).constData(), 0700);
        EXPECT_EQ(::rename(QFile::encodeName(made).constData(), target.constData()), 0) << target.constData();
        return target;
    }
    // A tone in folders nested so deep that its path is longer than the system allows; answers its
    // path and, in `tooDeepFolder`, the first folder whose path is.
    QByteArray toneTooDeep(QByteArray* tooDeepFolder)
    {
        const QByteArray name(250, 'd');
        QByteArray path = m_in + "/deep";
        EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
        int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (path.size() < PATH_MAX) {
            EXPECT_EQ(::mkdirat(folder, name.constData(), 0700), 0);
            const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = inner;
            path += '/' + name;
            if (path.size() >= PATH_MAX && tooDeepFolder)
                *tooDeepFolder = path;
        }
        const QString made = tone(QStringLiteral("made-%1.wav").arg(++m_made));
        EXPECT_EQ(::renameat(AT_FDCWD, QFile::encodeName(made).constData(), folder, "far.wav"), 0);
        ::close(folder);
        return path + "/far.wav";
    }
    // Everything inside the folder `fd` opens, which it closes.
    static void removeContentsOf(int fd)
    {
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                removeContentsOf(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                ::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR);
            } else {
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
        }
        ::closedir(dir);
    }
    static void removeContents(const QByteArray& folder)
    {
        removeContentsOf(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // The error as the window shows it for a file: its name and "File:  " with the path's bytes escaped;
    // a path too long to open by its beginning and its end.
    static std::pair<QString, QString> refusal(const char* error, const QByteArray& path)
    {
        QString shown = platform::FileNameBytes::escaped(path);
        if (QByteArray(error) == "filePathIsTooLong")
            shown = shown.left(120) + QChar(0x2026) + shown.right(160);
        return {QString::fromLatin1(error), QStringLiteral("File:  ") + shown};
    }
    QList<std::pair<QString, QString>> sortedErrors() const
    {
        QList<std::pair<QString, QString>> errors = shownErrors;
        std::sort(errors.begin(), errors.end());
        return errors;
    }
    // The seconds of each chapter the add made, after the book's four.
    QList<double> addedSeconds() const
    {
        QList<double> seconds;
        for (const LYRAudioBookChapterPtr& c : project->audioBook()->chapters().mid(4))
            seconds.append(std::round(c->duration().seconds() * 100) / 100);
        return seconds;
    }
    // Drops the files by the bytes of their paths on the chapter list; true once the add has run.
    bool drop(const QList<QByteArray>& paths)
    {
        QList<QUrl> urls;
        for (const QByteArray& path : paths)
            urls.append(fileUrlOfBytes(path));
        TAVOOutlineView* outline = ui->window_AudioBook_Outline;
        if (!dropUrls(outline->viewport(), outline->rectOfRow(1).center(), urls))
            return false;
        return waitUntil([this] { return project->audioBook()->chapters().size() > 4 || !shownErrors.isEmpty(); });
    }

    QByteArray m_in;
    int m_made = 0;
};

const QString kLookAlike = QStringLiteral("x\uFFFD.wav");

TEST_F(UnreadableNames, TheFileAddTakesTheFileItsTextNamesAndRefusesTheLookAlike)
{
    const QByteArray latin = toneAt("x\xE4.wav", 0.75);
    toneAt(QFile::encodeName(kLookAlike), 0.5);
    addThroughPanel(m_sources.path(), {kLookAlike}, true);
    EXPECT_EQ(addedSeconds(), QList<double>{0.5});
    EXPECT_EQ(shownErrors, (QList<std::pair<QString, QString>>{refusal("fileNameIsNotText", latin)}));
    EXPECT_TRUE(shownErrors.value(0).second.endsWith(QStringLiteral("/x\\xE4.wav")));
}

// The panel lists only names it can hold as text: of the folder the files were chosen from, those it left
// out that the add would take (audio, folders) are refused, so the user learns why they were not there;
// a file of another type, or a hidden one, is not the add's concern. The refusal says whose reading of
// names it is: under a locale that is not UTF-8, the system's own names are not.
TEST_F(UnreadableNames, TheFileAddTellsOfTheNamesThePanelLeftOut)
{
    tone(QStringLiteral("a.wav"), 0.5);
    const QByteArray latin = toneAt("x\xE4.wav", 0.75);
    const QByteArray folder = m_in + "/Teil \xE4";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    toneAt("notes \xE4.txt", 0.3);
    toneAt(".hidden \xE4.wav", 0.3);
    addThroughPanel(m_sources.path(), {QStringLiteral("a.wav")}, true);
    EXPECT_EQ(addedSeconds(), QList<double>{0.5});
    EXPECT_EQ(sortedErrors(), (QList<std::pair<QString, QString>>{refusal("fileNameIsNotText", folder),
                                                                   refusal("fileNameIsNotText", latin)}));
    const QString message = QKErrorController::errorNamed(QStringLiteral("fileNameIsNotText")).value_or(QVariantMap())
                                .value(QStringLiteral("message")).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("the encoding in which Lyrwell reads names"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("system"))) << message.toStdString();
}

// However many of the chosen texts stand for one file, it is added once, and a look-alike refused once.
TEST_F(UnreadableNames, AFileChosenByTextsThatStandForItIsTakenOnce)
{
    const QByteArray latin = toneAt("x\xE4.wav", 0.75);
    toneAt(QFile::encodeName(kLookAlike), 0.5);
    const QString text = m_sources.path() + u'/' + kLookAlike;
    const LYRAddedPaths chosen = LYRAddedPaths::fromChosenPaths({text, text, m_sources.path() + QStringLiteral("/./") + kLookAlike});
    EXPECT_EQ(chosen.paths, QStringList{text});
    ASSERT_EQ(chosen.refused.size(), 1);
    EXPECT_EQ(chosen.refused.first().path, latin);
}

// Two names that decode to the same text are two files, each refused by its own bytes, and neither as
// missing.
TEST_F(UnreadableNames, EachUndecodableNameIsRefusedOnceByItsOwnBytesOnTheFolderAddAndTheDrop)
{
    const QByteArray a = toneAt("Kapitel/Kapitel \xE4 01.wav", 0.5);
    const QByteArray u = toneAt("Kapitel/Kapitel \xFC 01.wav", 0.75);
    const QList<std::pair<QString, QString>> refusals{refusal("fileNameIsNotText", a), refusal("fileNameIsNotText", u)};
    addThroughPanel(m_sources.path(), {QStringLiteral("Kapitel")}, true);
    EXPECT_TRUE(addedSeconds().isEmpty());
    EXPECT_EQ(sortedErrors(), refusals);

    shownErrors.clear();
    ASSERT_TRUE(drop({a, u}));
    EXPECT_TRUE(addedSeconds().isEmpty());
    EXPECT_EQ(sortedErrors(), refusals);

    // The panel lists neither (their text names nothing); a path chosen as that text stands for both.
    const LYRAddedPaths chosen = LYRAddedPaths::fromChosenPaths({m_sources.path() + QStringLiteral("/Kapitel/Kapitel \uFFFD 01.wav")});
    EXPECT_TRUE(chosen.paths.isEmpty());
    QList<QByteArray> refused;
    for (const LYRAddedPaths::Refusal& r : chosen.refused)
        refused.append(r.path);
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (QList<QByteArray>{a, u}));
}

TEST_F(UnreadableNames, TheFolderAddTakesTheLookAlikeAndRefusesTheOthers)
{
    const QByteArray latin = toneAt("Disc/x\xE4.wav", 0.75);
    toneAt("Disc/" + QFile::encodeName(kLookAlike), 0.5);
    const QByteArray kapitel = toneAt("Disc/Kapitel \xE4 01.wav", 0.75);
    const QByteArray folder = m_in + "/Disc/Teil \xE4";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    toneAt("Disc/Teil \xE4/inside.wav", 0.75);
    addThroughPanel(m_sources.path(), {QStringLiteral("Disc")}, true);
    EXPECT_EQ(addedSeconds(), QList<double>{0.5});
    EXPECT_EQ(sortedErrors(), (QList<std::pair<QString, QString>>{refusal("fileNameIsNotText", kapitel),
                                                                   refusal("fileNameIsNotText", folder),
                                                                   refusal("fileNameIsNotText", latin)}));
}

TEST_F(UnreadableNames, ADropTakesTheLookAlikeAndRefusesTheOthersItsFoldersIncluded)
{
    const QByteArray latin = toneAt("x\xE4.wav", 0.75);
    const QByteArray lookAlike = toneAt(QFile::encodeName(kLookAlike), 0.5);
    const QByteArray inFolder = toneAt("Disc/Kapitel \xE4 01.wav", 0.75);
    ASSERT_TRUE(drop({latin, lookAlike, m_in + "/Disc"}));
    EXPECT_EQ(addedSeconds(), QList<double>{0.5});
    EXPECT_EQ(sortedErrors(), (QList<std::pair<QString, QString>>{refusal("fileNameIsNotText", inFolder),
                                                                   refusal("fileNameIsNotText", latin)}));
}

TEST_F(UnreadableNames, ADropOfNothingButUndecodableNamesIsTakenAndTold)
{
    const QByteArray latin = toneAt("x\xE4.wav", 0.75);
    ASSERT_TRUE(drop({latin}));
    EXPECT_TRUE(addedSeconds().isEmpty());
    EXPECT_EQ(shownErrors, (QList<std::pair<QString, QString>>{refusal("fileNameIsNotText", latin)}));
}

TEST_F(UnreadableNames, APathLongerThanTheSystemAllowsIsRefusedAsSuchOnTheFolderAddAndTheDrop)
{
    QByteArray tooDeep;
    const QByteArray far = toneTooDeep(&tooDeep);
    ASSERT_GE(far.size(), PATH_MAX);
    addThroughPanel(m_sources.path(), {QStringLiteral("deep")}, true);
    EXPECT_TRUE(addedSeconds().isEmpty());
    EXPECT_EQ(shownErrors, (QList<std::pair<QString, QString>>{refusal("filePathIsTooLong", tooDeep)}));

    shownErrors.clear();
    ASSERT_TRUE(drop({far}));
    EXPECT_TRUE(addedSeconds().isEmpty());
    EXPECT_EQ(shownErrors, (QList<std::pair<QString, QString>>{refusal("filePathIsTooLong", far)}));
    EXPECT_TRUE(shownErrors.value(0).second.endsWith(QStringLiteral("/far.wav")));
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

// The player names a file by a URL that holds its bytes; a name that is not text is refused, never read
// as its look-alike's.
TEST_F(AddMusicScripted, ATrackWhoseFileNameIsNotTextIsRefusedAndNotTakenForItsLookAlike)
{
    const QString lookAlike = tone(QStringLiteral("x\uFFFD.wav"));
    const QByteArray latin = QFile::encodeName(m_sources.path()) + "/x\xE4.wav";
    // A name the toolkit's clean-up of the folder would not find.
    const std::unique_ptr<const char, int (*)(const char*)> removal(latin.constData(), &::unlink);
    ASSERT_EQ(::rename(QFile::encodeName(tone(QStringLiteral("made.wav"))).constData(), latin.constData()), 0);
    platform::MusicTrack undecodable = track(lookAlike, QStringLiteral("Latin"), 0, 0.3, 0.3);
    undecodable.url = fileUrlOfBytes(latin).toString();
    undecodable.location = QUrl(undecodable.url).toLocalFile();
    ASSERT_EQ(undecodable.location, lookAlike);
    music.tracks = {undecodable, track(tone(QStringLiteral("here.wav")), QStringLiteral("Here"), 0, 0.3, 0.3)};
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    controller->window_AddMusic();
    EXPECT_EQ(chapterNames().mid(4), QStringList(QStringLiteral("Here")));
    EXPECT_EQ(shownErrors, (QList<std::pair<QString, QString>>{
                               {QStringLiteral("fileNameIsNotText"), QStringLiteral("File:  ") + platform::FileNameBytes::escaped(latin)}}));
}

// A hidden source gives a copy that file managers show, like every other file of the package.
TEST_F(AddMusicScripted, ATrackWhoseNameBeginsWithADotIsCopiedUnderAVisibleName)
{
    music.tracks = {track(tone(QStringLiteral(".hidden.wav")), QStringLiteral("Hidden"), 0, 0.3, 0.3)};
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    controller->window_AddMusic();
    ASSERT_EQ(chapterNames().mid(4), QStringList(QStringLiteral("Hidden")));
    EXPECT_TRUE(shownErrors.isEmpty());
    const auto files = project->audioBook()->chapters().at(4)->files();
    ASSERT_EQ(files.size(), 1);
    const QFileInfo copy(files.first()->absoluteFilePath());
    EXPECT_TRUE(copy.isFile()) << copy.filePath().toStdString();
    EXPECT_FALSE(copy.fileName().startsWith(u'.')) << copy.fileName().toStdString();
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
