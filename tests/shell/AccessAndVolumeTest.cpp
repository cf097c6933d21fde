/*
 * Tests the panels that ask for access to a path and the warnings about the volume a document lies
 * on. These windows block their caller in a modal loop, so a test first queues an action with
 * whenShown and then makes the blocking call; the action runs from inside that loop, notes what
 * the window shows and answers it. Volumes are declared for temporary folders, so no real share or
 * stick is needed. The user defaults are shared state: they hold the number of showings and the
 * last folder used, and the tests remove the keys they touched.
 */
#include "platform/core/UserDefaults.h"
#include "platform/system/Volumes.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/QKConfirmPathAccessPanel.h"
#include "shell/QKVolumeWarnings.h"
#include "shell/TAVOApplication.h"
#include "support/LogCapture.h"
#include "support/ScopedBundleValue.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

// Creates an empty file. A failed assertion leaves this helper but not the test that called it.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

template <typename T>
T* topLevel()
{
    // Hidden windows are passed over, since a closed dialog may still exist as an object. Returns
    // null if no visible window has that class.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

// Runs the action with the window of that class once it shows (from inside its modal loop). Should the
// window never come, or the action not end the loop, the loop is stopped so that the test fails
// instead of hanging.
template <typename T>
void whenShown(std::function<void(T*)> action)
{
    // The timer and the clock live on the heap because whenShown returns before the window
    // appears. The callback frees both on either way out.
    auto* poll = new QTimer;
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, action] {
        if (T* window = topLevel<T>()) {
            // Stopped before the action runs: the action may process events, and another tick
            // would then use the clock that has been deleted.
            poll->stop();
            // Deleted later, because this code is running inside the timer's own signal.
            poll->deleteLater();
            delete started;
            action(window);
        } else if (started->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            delete started;
            ADD_FAILURE() << "the window did not show";
            // The application's own modal session is ended with a code; a plain Qt dialog is not
            // such a session and has to be closed instead.
            if (TAVOApplication::shared()->currentModalSession())
                TAVOApplication::shared()->stopModalWithCode(-99);
            else if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    // Returns at once; the checks start when the caller enters an event loop, so whenShown has to
    // be called before the blocking call.
    poll->start(5);
}

} // namespace

TEST(AccessConfirmation, ChooserEnablesTheItemAndTheFileAPlaceholderStandsFor)
{
    QTemporaryDir dir;
    // The name a placeholder has on disk: a leading dot and the suffix .icloud around the real
    // name, here "Chapter 1.m4a".
    const QString placeholder = dir.filePath(QStringLiteral(".Chapter 1.m4a.icloud"));
    const QString real = dir.filePath(QStringLiteral("Chapter 1.m4a"));
    const QString other = dir.filePath(QStringLiteral("Chapter 2.m4a"));
    for (const QString& p : {placeholder, real, other})
        touch(p);
    QTemporaryDir elsewhere;
    // A link to the folder gives the same file a second path, so comparing the path texts alone
    // would not be enough.
    ASSERT_TRUE(QFile::link(dir.path(), elsewhere.filePath(QStringLiteral("alias"))));

    const QKSandboxConfirmFilePathDelegate chooser(placeholder);
    EXPECT_EQ(chooser.evictedFilePath(), real);
    EXPECT_TRUE(chooser.panelShouldEnableURL(placeholder));
    EXPECT_TRUE(chooser.panelShouldEnableURL(real));
    EXPECT_TRUE(chooser.panelShouldEnableURL(elsewhere.filePath(QStringLiteral("alias/Chapter 1.m4a")))) << "another path to the same file";
    EXPECT_FALSE(chooser.panelShouldEnableURL(other));
    // The folder that holds the item is refused as well, not just its neighbours.
    EXPECT_FALSE(chooser.panelShouldEnableURL(dir.path()));

    struct Case {
        const char* name;
        const char* evicted;
    };
    // A placeholder needs the dot, the suffix and a name between them: ".a.icloud" stands for "a",
    // while "..icloud" has nothing between, "a.m4a.icloud" lacks the dot and ".a.m4a" the suffix.
    for (const Case& c : {Case{"..icloud", ""}, Case{".a.icloud", "a"}, Case{"a.m4a.icloud", ""}, Case{".a.m4a", ""}}) {
        const QKSandboxConfirmFilePathDelegate d(dir.filePath(QString::fromUtf8(c.name)));
        EXPECT_EQ(d.evictedFilePath(), *c.evicted ? dir.filePath(QString::fromUtf8(c.evicted)) : QString()) << c.name;
    }
    EXPECT_TRUE(QKSandboxConfirmFilePathDelegate(QString()).panelShouldEnableURL(other)) << "no path: everything";
}

TEST(AccessConfirmation, AccessibleItemNeedsNoPanelOthersAreAskedFor)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Book.m4b"));
    touch(file);
    // The file can be reached, so the answer is yes straight away; no action is queued, as no
    // panel is expected.
    EXPECT_TRUE(QKConfirmSandboxAccessToPath(file));
    EXPECT_EQ(topLevel<QFileDialog>(), nullptr);

    // A known value to compare with after each panel, which must leave the user's last folder as
    // it was.
    UserDefaults::standard().setObject(QStringLiteral("NSNavLastRootDirectory"), QStringLiteral("/where/the/user/was"));
    // The file is not created, so the direct check fails and the panel has to ask.
    const QString missing = dir.filePath(QStringLiteral("gone.m4a"));
    struct Case {
        bool allow;
        QString message;
        QString shown;
    };
    const QList<Case> cases{
        {false, QString(), QStringLiteral("Lyrwell needs to access this item.  Click Allow to continue.")},
        {true, QStringLiteral("Allow the music folder."), QStringLiteral("Allow the music folder.")},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the refusal logged in the first cannot be found in
        // the second.
        LogCapture log;
        QString title, accept, message;
        whenShown<QFileDialog>([&](QFileDialog* panel) {
            title = panel->windowTitle();
            accept = panel->labelText(QFileDialog::Accept);
            message = panel->findChild<QLabel*>(QStringLiteral("messageField"))->text();
            // QFileDialog makes done() protected, so it is called by name through the meta-object.
            // Ending the dialog this way also needs no selected file.
            QMetaObject::invokeMethod(panel, "done", Q_ARG(int, c.allow ? QDialog::Accepted : QDialog::Rejected));
        });
        EXPECT_EQ(QKConfirmSandboxAccessToPath(missing, c.message), c.allow);
        EXPECT_EQ(title, QStringLiteral("Allow Access"));
        EXPECT_EQ(accept, QStringLiteral("Allow"));
        EXPECT_EQ(message, c.shown);
        // The denial is logged in the refused case and must be absent in the allowed one.
        EXPECT_EQ(log.contains(QStringLiteral("Someone denied access to ") + missing), !c.allow);
        EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("NSNavLastRootDirectory")),
                  QStringLiteral("/where/the/user/was"));
    }
    UserDefaults::standard().removeObject(QStringLiteral("NSNavLastRootDirectory"));
}

TEST(AccessConfirmation, PanelClassEnablesOnlyThePathAndLogsARefusal)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Music"));
    // The folder exists, yet the panel still comes: confirmPathAccess asks without the check that
    // spares a reachable item in QKConfirmSandboxAccessToPath.
    QDir().mkpath(folder);
    LogCapture log;
    QString directory;
    whenShown<QKConfirmPathAccessPanel>([&](QKConfirmPathAccessPanel* panel) {
        directory = panel->directory().absolutePath();
        // These checks run inside the modal loop, on the live panel, before it is rejected.
        EXPECT_TRUE(panel->panelShouldEnableURL(folder));
        EXPECT_FALSE(panel->panelShouldEnableURL(dir.path()));
        panel->reject();
    });
    EXPECT_FALSE(QKConfirmPathAccessPanel::confirmPathAccess(folder));
    EXPECT_EQ(directory, folder) << "a plain folder starts inside itself";
    EXPECT_TRUE(log.contains(QStringLiteral("The user denied access to ") + folder));
}

namespace {

class VolumeWarning : public testing::Test {
protected:
    void TearDown() override
    {
        // The defaults outlast a test, so a count or a silenced warning left behind would change
        // the next one. TearDown runs even after a failed assertion.
        for (const QString& key : {QKRecommendedAppleFilesystemsKey, QKRecommendedAppleSMBFlavorsKey, QKRecommendedAppleFilesharingKey})
            UserDefaults::standard().removeObject(key);
    }
    // Declares the folder a volume of that file system.
    std::unique_ptr<platform::ScopedVolume> declare(const QString& root, const char* type, bool local)
    {
        // The mount point is the folder itself, so that paths beneath it belong to the volume. The
        // caller must keep the returned object for as long as the declaration is to hold.
        platform::FileSystemStatistics s;
        s.typeName = QString::fromUtf8(type);
        s.mountPoint = root;
        s.device = QStringLiteral("server:/share");
        s.isLocal = local;
        return std::make_unique<platform::ScopedVolume>(s);
    }
    // Answers the warning with the button of that index, the check box as given; records what showed.
    void answer(qint64 index, bool dontShowAgain)
    {
        // The arguments are captured by value, because answer() has returned by the time the
        // window shows. The results go into members for the same reason.
        whenShown<QKAlertWindow>([this, index, dontShowAgain](QKAlertWindow* window) {
            shown.append(window->findChild<QLabel*>(QStringLiteral("statementField"))->text());
            messages.append(window->findChild<QTextEdit*>(QStringLiteral("messageView"))->toPlainText());
            auto* box = window->findChild<QCheckBox*>(QStringLiteral("dontShowThisAgainButton"));
            EXPECT_TRUE(box->isVisible());
            // The box has to start unticked whatever was chosen in an earlier warning.
            EXPECT_FALSE(box->isChecked());
            box->setChecked(dontShowAgain);
            QList<QKAlertButton*> buttons;
            for (QKAlertButton* b : window->findChildren<QKAlertButton*>())
                if (b->isVisible())
                    buttons.append(b);
            // Child order need not match the screen, so the buttons are sorted from right to left:
            // index 0 is the rightmost, such as "Move Document", and index 1 the one to its left,
            // "Open Anyway".
            std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() > b->x(); });
            buttonTitles = {buttons.value(0)->text(), buttons.value(1)->text()};
            QTest::mouseClick(buttons.value(int(index)), Qt::LeftButton);
        });
    }
    QStringList shown, messages, buttonTitles;
    QTemporaryDir dir;
};

} // namespace

TEST_F(VolumeWarning, KindsCountShowingsAndDontShowAgainSilencesBothWarnings)
{
    const QString local = dir.filePath(QStringLiteral("STICK"));
    const QString smb = dir.filePath(QStringLiteral("Share"));
    const QString nfs = dir.filePath(QStringLiteral("Exports"));
    for (const QString& p : {local, smb, nfs})
        QDir().mkpath(p + QStringLiteral("/Book.lyrproj"));
    // The three declarations stay in force until the end of the test: a local vfat stick, an SMB
    // share and an NFS export, one for each kind of warning.
    auto v1 = declare(local, "vfat", true);
    auto v2 = declare(smb, "cifs", false);
    auto v3 = declare(nfs, "nfs4", false);
    EXPECT_EQ(QKVolumeWarningKindOfItemAtPath(local), QKRecommendedAppleFilesystemsKey);
    EXPECT_EQ(QKVolumeWarningKindOfItemAtPath(smb), QKRecommendedAppleSMBFlavorsKey);
    EXPECT_EQ(QKVolumeWarningKindOfItemAtPath(nfs), QKRecommendedAppleFilesharingKey);

    // The page about where to store data, as a packager sets it.
    auto page = std::make_unique<ScopedBundleValue>(QStringLiteral("QKWhereToStoreDataURL"), QStringLiteral("https://example.org/where"));
    // Three showings without the check box count to 3; "Open Anyway" answers YES, "Move Document" NO.
    for (int i = 0; i < 3; ++i) {
        // The first pass presses button 0 and expects false; the second and third press button 1
        // and expect true.
        answer(i == 0 ? 0 : 1, false);
        EXPECT_EQ(QKWarnAboutDocumentVolume(local + QStringLiteral("/Book.lyrproj")), i != 0);
    }
    // The count rises with each showing, whichever button was pressed.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QKRecommendedAppleFilesystemsKey), 3);
    // The document is named without its .lyrproj extension.
    EXPECT_EQ(shown.value(0), QStringLiteral("We strongly recommend moving \"Book\" to a different location."));
    EXPECT_EQ(buttonTitles, (QStringList{QStringLiteral("Move Document"), QStringLiteral("Open Anyway")}));
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("The volume \"STICK\" is formatted for a filesystem besides")));
    EXPECT_TRUE(messages.value(0).endsWith(QStringLiteral("Learn more about where to store your data")));

    // "Don't show this again" in the save-location warning silences the document warning of that kind.
    answer(1, true);
    EXPECT_TRUE(QKWarnAboutSaveLocationVolume(smb));
    EXPECT_EQ(shown.last(), QStringLiteral("We strongly recommend selecting a different location."));
    EXPECT_EQ(buttonTitles, (QStringList{QStringLiteral("Go Back"), QStringLiteral("Continue")}));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("is shared with SMB (Windows file sharing), a flavor")));
    // The tick replaces the count with -1, the mark for a silenced kind.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QKRecommendedAppleSMBFlavorsKey), -1);
    const qsizetype before = shown.size();
    // No answer is queued, since no window may come: the silenced kind is shared by both warnings,
    // so the document opens directly.
    EXPECT_TRUE(QKWarnAboutDocumentVolume(smb + QStringLiteral("/Book.lyrproj")));
    EXPECT_EQ(shown.size(), before) << "answered at once, nothing shown";

    // The local kind still warns; other sharing has its own text. Without the page, no link to it.
    page.reset();
    // The earlier value is ended before this one begins, so the two do not overlap.
    ScopedBundleValue noPage(QStringLiteral("QKWhereToStoreDataURL"), QVariant());
    answer(0, false);
    // The tick above silenced the SMB kind alone; the local kind keeps its own count and still
    // warns.
    EXPECT_FALSE(QKWarnAboutDocumentVolume(local + QStringLiteral("/Book.lyrproj")));
    EXPECT_FALSE(messages.last().contains(QStringLiteral("Learn more"))) << messages.last().toStdString();
    answer(0, false);
    EXPECT_FALSE(QKWarnAboutSaveLocationVolume(nfs));
    // The volume is named after the last part of its mount point, "Exports", and NFS falls into
    // the text for sharing other than SMB.
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("The volume \"Exports\" is shared with a protocol besides SMB")));
}
