// The Help menu: its visible items and the addresses a packager sets, the group that shows while Alt is
// held, the group's switches and folders, the log archive and the choice of a crash report.
#include "MenuBarFixtures.h"

#include "foundation/QKLog.h"
#include "platform/core/TextEncoding.h"
#include "shell/QKAlert.h"
#include "shell/QKUpdateCheck.h"
#include "shell/TAVOControllerFolders.h"
#include "shell/TAVOLaunchHooks.h"
#include "shell/TAVOLogCollection.h"
#include "shell/TAVOLogCollectionPanel.h"
#include "platform/system/SystemLog.h"
#include "support/HttpTestServer.h"
#include "support/ModalRun.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <utime.h>
#include <zip.h>

namespace {

// Finds the first action with exactly this text, or null. Callers that trigger the result at once
// rely on the item being there.
QAction* withTitle(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// A separator has no text of its own, so it is written as a dash. The joined titles then show the
// grouping as well as the order.
QStringList titles(const QList<QAction*>& actions)
{
    QStringList list;
    for (QAction* action : actions)
        list.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return list;
}

// Every entry of a zip archive with its bytes, read with libzip.
QMap<QString, QByteArray> zipEntries(const QString& path)
{
    // A map sorts by name, so keys() comes out alphabetically whatever the order inside the
    // archive.
    QMap<QString, QByteArray> entries;
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's structure while opening it. A damaged archive
    // gives an empty map, which the callers notice as missing entries.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // The buffer is given the entry's uncompressed size beforehand, so a single read can take
        // all of it.
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        entries.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);
    return entries;
}

// One journal entry as journalctl's JSON output gives it.
QByteArray journalEntry(const QString& uid, const QString& executable, const QString& identifier, const QDateTime& time,
                        const QJsonValue& message, const QString& pid = QStringLiteral("42"))
{
    // The journal gives its fields as strings, the time among them, in microseconds since 1970:
    // 5000 milliseconds become "5000000". The message is a JSON value because the journal writes
    // text that is not UTF-8 as an array of byte values.
    const QJsonObject entry{{QStringLiteral("_UID"), uid},
                            {QStringLiteral("_EXE"), executable},
                            {QStringLiteral("SYSLOG_IDENTIFIER"), identifier},
                            {QStringLiteral("_PID"), pid},
                            {QStringLiteral("__REALTIME_TIMESTAMP"), QString::number(time.toMSecsSinceEpoch() * 1000)},
                            {QStringLiteral("MESSAGE"), message}};
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

QString ourUid()
{
    return QString::number(getuid());
}

// A message of an earlier run of this program, an hour ago.
QByteArray earlierRunEntry()
{
    // An hour old, so it falls inside the one-day period that most of these tests ask for.
    return journalEntry(ourUid(), QCoreApplication::applicationFilePath(), QStringLiteral("lyrwell"),
                        QDateTime::currentDateTime().addSecs(-3600), QStringLiteral("a message of an earlier run"));
}

// A journalctl in front of the real one on PATH: it prints the entries and notes its arguments, or
// fails.
class FakeJournal {
public:
    // The script has to be on PATH before the code under test looks for journalctl, so tests
    // create this object first. The entries are evaluated at each call, which keeps the default
    // one an hour old.
    explicit FakeJournal(int exitCode = 0, const QList<QByteArray>& entries = {earlierRunEntry()})
    {
        m_arguments = m_dir.filePath(QStringLiteral("arguments"));
        QFile output(m_dir.filePath(QStringLiteral("entries")));
        output.open(QIODevice::WriteOnly);
        for (const QByteArray& entry : entries)
            output.write(entry + '\n');
        output.close();
        QFile script(m_dir.filePath(QStringLiteral("journalctl")));
        script.open(QIODevice::WriteOnly);
        // Writes each argument on a line of its own, prints the entries, then ends with the given
        // code. The entries come out even when the code says failure, so a reader that ignored the
        // exit status would collect them. The %s of printf is left alone by arg(), which replaces
        // only numbered places.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\ncat '%2'\nexit %3\n")
                         .arg(m_arguments, output.fileName())
                         .arg(exitCode)
                         .toUtf8());
        // Closing writes out what is buffered; before that the script on disk may be incomplete.
        script.close();
        // Without the execute permission the search along PATH would pass this file over.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        // Put in front, so this journalctl is found before a real one. The rest of PATH stays,
        // since the script itself needs cat.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    // PATH belongs to the whole process, so it goes back to its former value before the folder
    // with the script is removed.
    ~FakeJournal() { qputenv("PATH", m_path); }
    QStringList arguments() const
    {
        // The file exists only once the script has run. If it never ran, the list is empty and the
        // checks for single arguments fail.
        QFile file(m_arguments);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_arguments;
    QByteArray m_path;
};

// Adds to the menu bar fixture the means to open the Help menu, bring up its hidden group by
// holding Alt and find an item in it. The usual order in a test is openHelpMenu(), showGroup(),
// then groupItem().
class HelpMenuTest : public MenuBarTest {
protected:
    void TearDown() override
    {
        // An open popup is closed before the base class takes down what it belongs to. The
        // controller may be null, so that is checked first.
        if (QMenu* help = m_controller ? m_controller->helpMenu() : nullptr)
            help->hide();
        MenuBarTest::TearDown();
    }
    QMenu* openHelpMenu()
    {
        showLaunchWindow();
        QMenu* help = m_controller->helpMenu();
        help->popup(launch()->mapToGlobal(QPoint(20, 20)));
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this method
        // has to return the menu.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(help));
        return help;
    }
    // The hidden group, shown with Alt held while the menu is open.
    QList<QAction*> showGroup(QMenu* help)
    {
        // Taken before the key goes down. The group is whatever follows these items afterwards,
        // which works because it is added at the end of the menu. Alt is still held when this
        // method returns; a test that wants the group to go has to release it.
        const QList<QAction*> before = help->actions();
        // Through the window system, as a held key arrives: the application's modifier state follows.
        QTest::keyPress(help->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        EXPECT_TRUE(help->isVisible()) << "Alt keeps the Help menu open";
        EXPECT_TRUE(waitFor([&] { return m_controller->helpMenuGroupShown(); }));
        return help->actions().mid(before.size());
    }
    QAction* groupItem(QMenu* help, const QString& title)
    {
        for (QAction* action : help->actions())
            if (action->text() == title)
                return action;
        // Reports the missing title before returning null, so the log names the item even if the
        // caller then fails on the null pointer.
        ADD_FAILURE() << "no group item " << title.toStdString();
        return nullptr;
    }
};

} // namespace

TEST_F(HelpMenuTest, TheHiddenGroupComesWithAltAndGoesWithoutItWhileTheMenuIsOpen)
{
    QMenu* help = openHelpMenu();
    const QList<QAction*> visible = help->actions();
    EXPECT_FALSE(m_controller->helpMenuGroupShown());
    // Two rounds, because the second shows that the group can come back after it has gone, without
    // doubled or missing items.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QList<QAction*> group = showGroup(help);
        // The group begins with a separator that sets it off from the visible items, hence the
        // leading dash.
        EXPECT_EQ(titles(group).join(u'|'),
                  QStringLiteral("—|Go to Lyrwell Folder|Go to System Logs Folder|Go to Crash Reports Folder|"
                                 "Collect Recent Log Messages|Logging Mode|—|MP3 ID3v1 Text Encoding|"
                                 "Per Chapter Part Name Style|Pad Part Numbers|Set Delay After Launching %1...")
                      .arg(TAVOController::booksApplicationName()));
        QTest::keyRelease(help->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
        EXPECT_TRUE(waitFor([&] { return !m_controller->helpMenuGroupShown(); }));
        // Compares the action objects and not just their titles, so visible items that were made
        // anew would fail too.
        EXPECT_EQ(help->actions(), visible) << "the same items each time the group goes";
    }
    // Closed, the menu is not looked at: Alt alone shows nothing.
    help->hide();
    QTest::keyPress(launch()->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    // Nothing is expected to happen, so there is nothing to wait for. Pending events are worked
    // off first, to give a wrongly shown group the chance to appear.
    drainEvents();
    EXPECT_FALSE(m_controller->helpMenuGroupShown());
    // Releases Alt so that the application's modifier state does not carry over into the next
    // test.
    QTest::keyRelease(launch()->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
}

TEST_F(HelpMenuTest, TheGroupsSwitchesStoreTheirSettingsAndShowThem)
{
    auto& defaults = platform::UserDefaults::standard();
    // Starts with no encoding chosen, which the check for an unchecked menu below depends on, and
    // with padding off, so that the first trigger switches it on.
    defaults.removeObject(QStringLiteral("ID3v1StringEncoding"));
    defaults.setBool(QStringLiteral("padPartNumbers"), false);
    // The logging mode is global to the process; it is kept here and put back once the menu has
    // changed it.
    const qint64 mode = LYRLoggingMode.load();
    QMenu* help = openHelpMenu();
    showGroup(help);

    QMenu* logging = groupItem(help, QStringLiteral("Logging Mode"))->menu();
    ASSERT_TRUE(logging);
    withTitle(logging, QStringLiteral("All"))->trigger();
    // The choice has to take effect at once and also be stored for the next start, so both places
    // are read.
    EXPECT_EQ(LYRLoggingMode.load(), 2);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("loggingMode")), 2);
    // Collects every checked item, so an earlier choice that kept its mark would show up next to
    // "All".
    QStringList checked;
    for (QAction* action : logging->actions())
        if (action->isChecked())
            checked.append(action->text());
    EXPECT_EQ(checked, QStringList{QStringLiteral("All")});
    LYRLogging::setLoggingMode(mode);

    QMenu* encodings = groupItem(help, QStringLiteral("MP3 ID3v1 Text Encoding"))->menu();
    ASSERT_TRUE(encodings);
    for (QAction* action : encodings->actions())
        EXPECT_FALSE(action->isChecked()) << "unset: nothing checked";
    // The system's encoding first, then Latin 1, UTF-16 and UTF-8 when not there yet, then the rest.
    EXPECT_EQ(encodings->actions().constFirst()->data().toLongLong(), qint64(platform::TextEncoding::defaultCStringEncoding()));
    QAction* utf8 = nullptr;
    for (QAction* action : encodings->actions())
        if (action->data().toLongLong() == platform::TextEncoding::UTF8)
            utf8 = action;
    ASSERT_TRUE(utf8);
    // With the system's encoding at 0, Latin 1 at 1 and UTF-16 at 2, UTF-8 stands at 3; where it
    // is the system's own encoding it is at 0. The limit allows one place more.
    EXPECT_LT(encodings->actions().indexOf(utf8), 5);
    EXPECT_GT(encodings->actions().size(), 10);
    utf8->trigger();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("ID3v1StringEncoding")), qint64(platform::TextEncoding::UTF8));
    for (QAction* action : encodings->actions())
        EXPECT_EQ(action->isChecked(), action == utf8) << action->text().toStdString();

    QMenu* styles = groupItem(help, QStringLiteral("Per Chapter Part Name Style"))->menu();
    withTitle(styles, QStringLiteral("Title, Part #"))->trigger();
    // "Title, Part #" is stored as 0. The check marks are read again as well, since the menu has
    // to follow the setting.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("perChapterPartNameStyle")), 0);
    EXPECT_TRUE(withTitle(styles, QStringLiteral("Title, Part #"))->isChecked());
    EXPECT_FALSE(withTitle(styles, QStringLiteral("Chapter Name"))->isChecked());

    QAction* pad = groupItem(help, QStringLiteral("Pad Part Numbers"));
    EXPECT_FALSE(pad->isChecked());
    // Triggered twice, once for each direction: false becomes true, then true becomes false. The
    // setting is checked both times.
    pad->trigger();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("padPartNumbers")));
    EXPECT_TRUE(pad->isChecked());
    pad->trigger();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("padPartNumbers")));
    // The style chosen above left 0 in the standard defaults, which outlast this test; 1 takes its
    // place.
    defaults.setInteger(QStringLiteral("perChapterPartNameStyle"), 1);

    // The question it asks joins the program later; until then the item is off.
    EXPECT_FALSE(groupItem(help, QStringLiteral("Set Delay After Launching %1...").arg(TAVOController::booksApplicationName()))->isEnabled());
}

TEST_F(HelpMenuTest, GoToItemsOpenThisSystemsFolders)
{
    // Asked of the controller's own folders, so the test removes and makes the same folder the
    // menu item opens.
    const QString folder = m_controller->folders()->applicationSupportFolder();
    QMenu* help = openHelpMenu();
    showGroup(help);
    // A folder that does not exist yet opens nothing.
    QDir(folder).removeRecursively();
    groupItem(help, QStringLiteral("Go to Lyrwell Folder"))->trigger();
    EXPECT_TRUE(m_opened.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder));
    groupItem(help, QStringLiteral("Go to Lyrwell Folder"))->trigger();
    // Exactly one: the earlier trigger, with the folder missing, must not have left an address
    // that is opened late.
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.last(), QUrl::fromLocalFile(folder));
    groupItem(help, QStringLiteral("Go to System Logs Folder"))->trigger();
    EXPECT_EQ(m_opened.last(), QUrl::fromLocalFile(QStringLiteral("/var/log")));
    // The program makes that folder only when it needs it.
    QDir(folder).removeRecursively();
}

// Without a file manager the desktop shows no folder: the user is told so, with the folder's path.
TEST_F(HelpMenuTest, AFolderTheDesktopCannotShowIsNamedInAnAlert)
{
    const QString folder = m_controller->folders()->applicationSupportFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    desktop.opens = false;
    QMenu* help = openHelpMenu();
    showGroup(help);
    QAction* goTo = groupItem(help, QStringLiteral("Go to Lyrwell Folder"));
    // The item is looked up while the group is showing, then the menu is closed so that no popup
    // is open when the alert appears. The action has to stay usable after that.
    help->hide();
    QString statement;
    QString message;
    // Set up before the trigger below, because the alert runs modally inside it. Return closes the
    // alert and lets the trigger come back.
    whileModalRuns([&] {
        // The alert is not handed to the test, so it is looked for among all widgets; invisible
        // ones are skipped, as an alert that was closed earlier may still exist.
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* alert = qobject_cast<QKAlertWindow*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            // The statement is recognised by its bold font, the only thing the test uses to tell
            // it from other labels.
            for (QLabel* label : alert->findChildren<QLabel*>())
                if (label->font().bold())
                    statement = label->text();
            if (auto* text = alert->findChild<QTextEdit*>())
                message = text->toPlainText();
            QTest::keyClick(alert, Qt::Key_Return);
            // Stops at the first alert. Closing it may delete widgets, and the rest of the list
            // could then point at objects that are gone.
            return;
        }
    });
    goTo->trigger();
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(folder)}) << "the desktop was asked first";
    EXPECT_EQ(statement, QStringLiteral("The folder can't be shown"));
    EXPECT_TRUE(message.endsWith(QStringLiteral("The folder is:\n") + folder)) << message.toStdString();
    QDir(folder).removeRecursively();
}

// One folder of crash reports and the path that has to be chosen from it. Ages count back from a
// single moment taken by the test, so equal ages mean equal file times.
struct CrashCase {
    const char* name;
    QList<std::pair<const char*, int>> files; // name, age in seconds
    const char* expected;                     // empty: the folder itself
};

// Needs no state of its own: each case gets a fresh temporary folder inside the test.
class CrashReportTarget : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportTarget, IsTheNewestReportOfTheProgramOrTheFolder)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [name, age] : GetParam().files) {
        const QString file = dir.filePath(QLatin1String(name));
        // The temporary QFile creates an empty file and closes it at the end of the statement.
        // Only then is the time set, so that nothing written afterwards can change it.
        QFile(file).open(QIODevice::WriteOnly);
        // Whole seconds, which is all utime() takes. An age of 10 gives the same value for every
        // file of a case, so the tie in AsNewTheLaterName is exact.
        const time_t when = time_t(now.addSecs(-age).toSecsSinceEpoch());
        const utimbuf times{when, when};
        utime(QFile::encodeName(file).constData(), &times);
    }
    // An empty string starts with its terminating zero, so the test on the first character picks
    // the folder itself.
    const QString expected = *GetParam().expected ? dir.filePath(QLatin1String(GetParam().expected)) : dir.path();
    EXPECT_EQ(TAVOLogCollection::crashReportTarget(dir.path(), QStringLiteral("core.lyrwell.")), expected);
}

// In TwoOfOursAndAnother the newest file, 1 second old, belongs to another program and is passed
// over; of the two with the right prefix the one 10 seconds old beats the one of 60. With equal
// times the name decides, and "a.2" comes after "a.1". Where no name has the prefix, the folder is
// the answer.
INSTANTIATE_TEST_SUITE_P(
    Reports, CrashReportTarget,
    ::testing::Values(CrashCase{"TwoOfOursAndAnother", {{"core.lyrwell.1000.b.1.zst", 60}, {"core.lyrwell.1000.a.2.zst", 10}, {"core.other.1.zst", 1}},
                                "core.lyrwell.1000.a.2.zst"},
                      CrashCase{"OursAlone", {{"core.lyrwell.1000.a.1.zst", 20}, {"core.lyrwell.1000.a.2.zst", 10}}, "core.lyrwell.1000.a.2.zst"},
                      CrashCase{"AsNewTheLaterName", {{"core.lyrwell.1000.a.1.zst", 10}, {"core.lyrwell.1000.a.2.zst", 10}},
                                "core.lyrwell.1000.a.2.zst"},
                      CrashCase{"OnlyAnother", {{"core.other.1.zst", 10}}, ""}, CrashCase{"Empty", {}, ""}),
    [](const ::testing::TestParamInfo<CrashCase>& c) { return std::string(c.param.name); });

// A menu item, the information list key that feeds it, the value set there and the address that
// must be opened. An empty value stands for a key that is not set.
struct AddressCase {
    const char* name;
    const char* item;
    const char* key;
    const char* value;
    const char* opened; // empty: the item is disabled
};

// Joins the menu fixture with the parameters; the fixture already derives from a test class, so
// only the parameter interface is added.
class HelpAddresses : public HelpMenuTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(HelpAddresses, VisibleItemsOpenTheAddressesOfTheInformationList)
{
    const AddressCase& c = GetParam();
    // An empty value is passed as an invalid QVariant and not as an empty string, so the key
    // counts as absent. It has to be in place before the menu is refreshed below.
    const ScopedBundleValue value(QLatin1String(c.key), *c.value ? QVariant(QLatin1String(c.value)) : QVariant());
    showLaunchWindow();
    // The items take their state when the menu is about to show. Sending the signal brings that
    // about without opening a popup.
    emit m_controller->helpMenu()->aboutToShow();
    QAction* action = item(launch(), QLatin1String(c.item));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->isEnabled(), *c.opened != 0);
    // Triggered in either case: a disabled action ignores the trigger, and the test confirms that
    // nothing is opened then.
    action->trigger();
    drainEvents();
    if (*c.opened) {
        EXPECT_EQ(m_opened, QList<QUrl>{QUrl(QLatin1String(c.opened))});
    } else {
        EXPECT_TRUE(m_opened.isEmpty());
    }
    m_controller->helpMenu()->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Items, HelpAddresses,
    ::testing::Values(AddressCase{"SupportPage", "supportPage_MenuItem", "QKSupportPageURL", "https://example.org/support", "https://example.org/support"},
                      AddressCase{"ForumWithoutScheme", "forum_MenuItem", "QKForumURL", "forum.example.org", "https://forum.example.org"},
                      AddressCase{"Tutorials", "videoTutorials_MenuItem", "QKVideoTutorialsURL", "https://example.org/videos", "https://example.org/videos"},
                      AddressCase{"Mail", "supportMail_MenuItem", "QKSupportMailAddress", "help@example.org", "mailto:help@example.org"},
                      AddressCase{"Help", "help_MenuItem", "QKHelpURL", "https://example.org/help", "https://example.org/help"},
                      AddressCase{"NoSupportPage", "supportPage_MenuItem", "QKSupportPageURL", "", ""},
                      AddressCase{"NoForum", "forum_MenuItem", "QKForumURL", "", ""},
                      AddressCase{"NoTutorials", "videoTutorials_MenuItem", "QKVideoTutorialsURL", "", ""},
                      AddressCase{"NoMail", "supportMail_MenuItem", "QKSupportMailAddress", "", ""},
                      AddressCase{"NoHelp", "help_MenuItem", "QKHelpURL", "", ""},
                      AddressCase{"NotAnAddress", "forum_MenuItem", "QKForumURL", "::", ""}),
    [](const ::testing::TestParamInfo<AddressCase>& c) { return std::string(c.param.name); });

TEST_F(HelpMenuTest, WhatsNewNeedsItsWindowAndCheckForUpdatesChecksTheFeed)
{
    showLaunchWindow();
    emit m_controller->helpMenu()->aboutToShow();
    EXPECT_TRUE(item(launch(), QStringLiteral("whatsNew_MenuItem"))->isEnabled());
    {
        // The hook is global, so it is kept and put back inside this block, before the rest of the
        // test and any later one can meet the empty hook.
        const std::function<void()> saved = TAVOLaunchHooks::showWhatsNew();
        TAVOLaunchHooks::showWhatsNew() = nullptr;
        // The item is judged anew each time the menu is about to show; without a second signal it
        // would keep the state from before the hook was emptied.
        emit m_controller->helpMenu()->aboutToShow();
        EXPECT_FALSE(item(launch(), QStringLiteral("whatsNew_MenuItem"))->isEnabled()) << "no what's-new window";
        TAVOLaunchHooks::showWhatsNew() = saved;
    }
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    // A feed with no updates in it, so the check has to end in the window that says there are
    // none.
    server.setRoute("/feed.xml", HttpTestResponse::ok("<updates></updates>"));
    const ScopedBundleValue feed(QStringLiteral("QKUpdateCheckUpdatesURL"), server.url("/feed.xml").toString());
    emit m_controller->helpMenu()->aboutToShow();
    QAction* check = item(launch(), QStringLiteral("checkForUpdatesMenuItem"));
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    // Exactly one request: a single trigger must not fetch the feed twice.
    EXPECT_TRUE(waitFor([&] { return server.requestCount("/feed.xml") == 1; }));
    QKUpdateCheck* updates = QKUpdateCheck::sharedUpdateCheck();
    ASSERT_TRUE(waitFor([&] { return updates->noUpdatesWindow() && updates->noUpdatesWindow()->isVisible(); }));
    // Closes the window through its own OK handler, as the update check is shared and would
    // otherwise keep it open for later tests.
    updates->noUpdatesWindowOKButton();
}

// A copy that names no update source says so when asked, in a window, rather than grey the item.
TEST_F(HelpMenuTest, CheckForUpdatesWithoutAFeedSaysNoSourceIsConfigured)
{
    // An invalid value takes the key out of the information list even if the build sets one.
    const ScopedBundleValue feed(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
    showLaunchWindow();
    emit m_controller->helpMenu()->aboutToShow();
    QAction* check = item(launch(), QStringLiteral("checkForUpdatesMenuItem"));
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    QKUpdateCheck* updates = QKUpdateCheck::sharedUpdateCheck();
    ASSERT_TRUE(waitFor([&] { return updates->errorWindow() && updates->errorWindow()->isVisible(); }));
    // All label texts are gathered, so the test does not depend on which label holds the statement
    // and which the reason.
    QStringList texts;
    for (QLabel* label : updates->errorWindow()->findChildren<QLabel*>())
        texts.append(label->text());
    const QString shown = texts.join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("Lyrwell can't access the latest update information right now."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("No update source is configured"))) << shown.toStdString();
    QTest::keyClick(updates->errorWindow(), Qt::Key_Escape);
    // Waits until the window is really gone, because the shared update check and its window
    // outlast this test.
    EXPECT_TRUE(waitFor([&] { return !updates->errorWindow()->isVisible(); }));
}

TEST_F(HelpMenuTest, CollectRecentLogMessagesWritesAnArchiveOfTheProgramsLogsWhereTheUserSays)
{
    // Has to exist before the collection starts, so that its journalctl answers in place of the
    // system's.
    const FakeJournal journal;
    QKLog(QStringLiteral("a message of this run"));
    const QString destination = path(QStringLiteral("Logs For Support.zip"));
    QMenu* help = openHelpMenu();
    showGroup(help);
    // Both flags are set from inside the dialogs and show afterwards that each was reached, and in
    // the right order.
    bool panelSeen = false;
    bool contentsSeen = false;
    // Two dialogs follow one another, each with its own modal run, so a repeating timer looks for
    // whichever is active. It is connected and started before the trigger, which may not return
    // until the dialogs are done.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // First what the archive will hold, then where it goes.
        if (auto* contents = qobject_cast<TAVOLogCollectionPanel*>(QApplication::activeModalWidget()); contents && !contentsSeen) {
            contentsSeen = true;
            EXPECT_EQ(contents->fileList()->count(), 2);
            EXPECT_TRUE(contents->textView()->toPlainText().contains(QStringLiteral("a message of this run")));
            // Row 0, already selected, is this run; row 1 is the journal. Selecting the row has to
            // change the text beside it.
            contents->fileList()->setCurrentRow(1);
            EXPECT_TRUE(contents->textView()->toPlainText().contains(QStringLiteral("lyrwell[42]: a message of an earlier run")));
            QTest::mouseClick(contents->saveButton(), Qt::LeftButton);
            return;
        }
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || panel->objectName() != QLatin1String("saveLogsPanel"))
            return;
        // Stopped before the dialog is worked, since the key press can process events and let the
        // timer enter this function again.
        poll.stop();
        EXPECT_TRUE(contentsSeen) << "the archive's contents were not shown first";
        panelSeen = true;
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Where would you like to save your logs?"));
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // A full path, so the file lands in the test's folder whatever folder the dialog opened
        // in.
        name->setText(destination);
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll.start(10);
    groupItem(help, QStringLiteral("Collect Recent Log Messages"))->trigger();
    help->hide();
    // The file is written after the dialog closes, so seeing the dialog is not enough; the archive
    // itself has to be there.
    ASSERT_TRUE(waitFor([&] { return panelSeen && QFileInfo::exists(destination); }));

    const QMap<QString, QByteArray> entries = zipEntries(destination);
    // In the map's alphabetical order, which differs from the order in the panel, where this run
    // comes first.
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("journal.log"), QStringLiteral("this run.log")}));
    EXPECT_TRUE(entries.value(QStringLiteral("journal.log")).contains("lyrwell[42]: a message of an earlier run"));
    EXPECT_TRUE(entries.value(QStringLiteral("this run.log")).contains("a message of this run"));
    // The journal is asked for this program's messages of this user, of the last day.
    const QStringList arguments = journal.arguments();
    EXPECT_TRUE(arguments.contains(QStringLiteral("--identifier=lyrwell"))) << arguments.join(u' ').toStdString();
    EXPECT_TRUE(arguments.contains(QStringLiteral("_UID=%1").arg(getuid())));
    EXPECT_TRUE(arguments.contains(QStringLiteral("_EXE=") + QCoreApplication::applicationFilePath())) << arguments.join(u' ').toStdString();
    // mid(8) cuts off "--since=", which is eight characters long, and leaves the time alone.
    const QString since = arguments.filter(QStringLiteral("--since=")).value(0).mid(8);
    const QDateTime sinceTime = QDateTime::fromString(since, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The collection worked out its time a little earlier than this line does, so a minute's
    // difference in either direction is allowed.
    EXPECT_LE(std::abs(sinceTime.secsTo(QDateTime::currentDateTime().addDays(-1))), 60) << since.toStdString();
    // An independent reader agrees, where there is one.
    if (const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip")); !unzip.isEmpty()) {
        // With -t unzip only tests the archive and extracts nothing; it returns 0 when every entry
        // is in order.
        EXPECT_EQ(QProcess::execute(unzip, {QStringLiteral("-tq"), destination}), 0);
    }
    // The folder that holds it is shown.
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
}

TEST_F(HelpMenuTest, CancellingTheArchivesContentsSavesNothing)
{
    const FakeJournal journal;
    QMenu* help = openHelpMenu();
    showGroup(help);
    bool contentsSeen = false;
    bool savePanelSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Looked at on every tick and never switched off, so a save dialog that came up after the
        // cancelling would still be noticed.
        if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            savePanelSeen = true;
        auto* contents = qobject_cast<TAVOLogCollectionPanel*>(QApplication::activeModalWidget());
        if (!contents || contentsSeen)
            return;
        contentsSeen = true;
        // Sent to the list, where the focus would be, so the key has to get from there to the
        // panel and close it.
        QTest::keyClick(contents->fileList(), Qt::Key_Escape);
    });
    poll.start(10);
    groupItem(help, QStringLiteral("Collect Recent Log Messages"))->trigger();
    help->hide();
    // Both conditions are needed: at the very start no dialog is up either, and that must not
    // count as the end.
    ASSERT_TRUE(waitFor([&] { return contentsSeen && !QApplication::activeModalWidget(); }));
    // Gives a save dialog that was wrongly queued the time to appear before the flags are checked.
    drainEvents();
    EXPECT_FALSE(savePanelSeen);
    EXPECT_TRUE(m_opened.isEmpty());
}

// The entry is a function because the list of cases is built before the application object exists.
// The executable's path, and a time close to now, can only be had when the test runs.
struct JournalCase {
    const char* name;
    std::function<QByteArray()> entry;
    const char* message; // what it says, to look for in the archive
    bool taken;
};

// Each case runs on its own journal, so it needs no shared state.
class JournalEntries : public ::testing::TestWithParam<JournalCase> {};

// Only this user's entries of this program's executable under its name, of the recent period.
TEST_P(JournalEntries, OnlyThisUsersRecentEntriesOfThisProgramAreTaken)
{
    const JournalCase& c = GetParam();
    // The script prints everything it holds and pays no heed to its arguments, so the asked-for
    // filters alone cannot pass this test: the collection has to check each entry itself. The
    // earlier run's entry is a control; finding it proves the journal was read, which gives the
    // absence of the other its meaning.
    const FakeJournal journal(0, {earlierRunEntry(), c.entry()});
    const QList<TAVOLogCollection::Log> logs = TAVOLogCollection::recentLogMessages(QDateTime::currentDateTime().addDays(-1));
    // All logs are joined, so an entry that must be left out is found wherever it ended up.
    QByteArray collected;
    for (const TAVOLogCollection::Log& log : logs)
        collected += log.text;
    EXPECT_TRUE(collected.contains("a message of an earlier run")) << collected.toStdString();
    EXPECT_EQ(collected.contains(c.message), c.taken) << collected.toStdString();
}

// Each refused entry differs from an accepted one in one respect or more: another user's number,
// another executable under the right name, another program altogether, the right executable under
// another name, or an age of 200 days against a limit of one. OursNotUtf8 gives its message as
// bytes: 114, 97, 119, 32 spell "raw " and 0xE9 has to arrive unchanged.
INSTANTIATE_TEST_SUITE_P(
    Entries, JournalEntries,
    ::testing::Values(
        JournalCase{"Ours", [] { return journalEntry(ourUid(), QCoreApplication::applicationFilePath(), QStringLiteral("lyrwell"),
                                                     QDateTime::currentDateTime().addSecs(-60), QStringLiteral("ours, a minute ago")); },
                    "ours, a minute ago", true},
        JournalCase{"OursNotUtf8",
                    [] { return journalEntry(ourUid(), QCoreApplication::applicationFilePath(), QStringLiteral("lyrwell"),
                                             QDateTime::currentDateTime().addSecs(-60), QJsonArray{114, 97, 119, 32, 0xE9}); },
                    "raw \xE9", true},
        JournalCase{"AnotherUsers",
                    [] { return journalEntry(QString::number(getuid() + 1), QCoreApplication::applicationFilePath(), QStringLiteral("lyrwell"),
                                             QDateTime::currentDateTime().addSecs(-60), QStringLiteral("/home/other/Private Plans.lyrproj")); },
                    "Private Plans", false},
        JournalCase{"ForgedByAnotherProgram", [] { return journalEntry(ourUid(), QStringLiteral("/usr/bin/logger"), QStringLiteral("lyrwell"),
                                                                       QDateTime::currentDateTime().addSecs(-60), QStringLiteral("forged under our name")); },
                    "forged under our name", false},
        JournalCase{"AnotherProgramsPassword",
                    [] { return journalEntry(ourUid(), QStringLiteral("/usr/bin/sudo"), QStringLiteral("sudo"), QDateTime::currentDateTime().addSecs(-60),
                                             QStringLiteral("user : PASSWORD=hunter2 ; COMMAND=/bin/true")); },
                    "hunter2", false},
        JournalCase{"OursOfAnotherName", [] { return journalEntry(ourUid(), QCoreApplication::applicationFilePath(), QStringLiteral("qt"),
                                                                  QDateTime::currentDateTime().addSecs(-60), QStringLiteral("not under our name")); },
                    "not under our name", false},
        JournalCase{"Ours200DaysOld", [] { return journalEntry(ourUid(), QCoreApplication::applicationFilePath(), QStringLiteral("lyrwell"),
                                                               QDateTime::currentDateTime().addDays(-200), QStringLiteral("two hundred days old")); },
                    "two hundred days old", false}),
    [](const ::testing::TestParamInfo<JournalCase>& p) { return std::string(p.param.name); });

TEST(LogCollection, TheProgramsOwnLogFileGivesTheRecentPeriodOfEarlierRunsAndThisOne)
{
    // A journal that fails, so the log file is the only source and the count of one below can be
    // exact.
    const FakeJournal none(1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lyrwell.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Converting to a fixed offset makes toString() write the offset as well, such as +02:00. A
    // plain local time would be written without it.
    const auto stamp = [](const QDateTime& time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8(); };
    // The second line has no time of its own. It belongs to the entry above it and has to share
    // its fate, being left out here and kept for the entry of an hour ago.
    file.write(stamp(QDateTime::currentDateTime().addDays(-200)) + "  long ago\nits second line\n");
    file.write(stamp(QDateTime::currentDateTime().addSecs(-3600)) + "  an hour ago\nits second line too\n");
    file.close();
    ASSERT_TRUE(platform::SystemLog::setLogFile(path));
    // Logged after the file is set, so it is added to the file below the earlier entries.
    QKLog(QStringLiteral("a message of this run"));
    const QList<TAVOLogCollection::Log> logs = TAVOLogCollection::recentLogMessages(QDateTime::currentDateTime().addDays(-1));
    // Switched off before the first ASSERT, which could otherwise leave the test with the process
    // still logging into a folder that is about to be removed.
    platform::SystemLog::setLogFile(QString());
    // Just one log: this run's messages are already in the file, so they are not listed a second
    // time as "this run.log".
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs.constFirst().name, QStringLiteral("Lyrwell.log"));
    const QByteArray text = logs.constFirst().text;
    // The line break at the end matters: "its second line" alone is also the beginning of "its
    // second line too", which has to be there.
    EXPECT_FALSE(text.contains("long ago") || text.contains("its second line\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("an hour ago\nits second line too\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("a message of this run")) << text.toStdString();
    // The test created the file with ordinary permissions, so reading by group and others has to
    // have been taken away since.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions()) << "readable by others";

    // A link in the log file's place is not followed.
    const QString link = dir.filePath(QStringLiteral("Linked.log"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(platform::SystemLog::setLogFile(link));
    // After the refusal no log file may be set, neither the link nor the file it points to.
    EXPECT_TRUE(platform::SystemLog::logFile().isEmpty());
}

TEST(LogCollection, SourcesWithNothingAreLeftOutAndAFailedJournalGivesNothing)
{
    // Its script still prints an entry before it fails, so "journal.log" would turn up if the exit
    // code were ignored.
    const FakeJournal failing(1);
    QKLog(QStringLiteral("logged now"));
    // A period of one minute, which the message logged just before falls into.
    QList<TAVOLogCollection::Log> logs = TAVOLogCollection::recentLogMessages(QDateTime::currentDateTime().addSecs(-60));
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.constFirst().name, QStringLiteral("this run.log"));
    for (const TAVOLogCollection::Log& log : logs)
        EXPECT_NE(log.name, QStringLiteral("journal.log"));
    // Nothing of this run is that recent.
    logs = TAVOLogCollection::recentLogMessages(QDateTime::currentDateTime().addSecs(3600));
    for (const TAVOLogCollection::Log& log : logs)
        EXPECT_NE(log.name, QStringLiteral("this run.log"));
}

TEST(LogCollection, AnArchiveReplacesWhatIsThereOnlyWhenWhole)
{
    QTemporaryDir dir;
    // One small entry and one of 100000 bytes, so that more than a few bytes have to survive the
    // way into the archive and back.
    const QList<TAVOLogCollection::Log> logs = {{QStringLiteral("a.log"), "first\n"}, {QStringLiteral("b.log"), QByteArray(100000, 'x')}};
    const QString file = dir.filePath(QStringLiteral("Lyrwell.zip"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    // The older file is not an archive. If it were still there, zipEntries() could not open it and
    // both entries would be missing.
    ASSERT_TRUE(TAVOLogCollection::writeArchive(file, logs));
    const QMap<QString, QByteArray> entries = zipEntries(file);
    EXPECT_EQ(entries.value(QStringLiteral("a.log")), QByteArray("first\n"));
    EXPECT_EQ(entries.value(QStringLiteral("b.log")).size(), 100000);

    // A place that cannot take a file: false, and what is there stays as it was.
    const QString folder = dir.filePath(QStringLiteral("Lyrwell folder.zip"));
    // A folder that is not empty stands where the archive should go, and a file cannot be moved
    // over that. The folder inside shows afterwards whether anything was removed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    platform::Error error;
    EXPECT_FALSE(TAVOLogCollection::writeArchive(folder, logs, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    // Here the folder for the archive does not exist. The error argument is left out, as it may
    // be.
    EXPECT_FALSE(TAVOLogCollection::writeArchive(dir.filePath(QStringLiteral("missing/Lyrwell.zip")), logs));
    // Lists files only, hidden ones too, so a leftover temporary file with a leading dot would be
    // seen while the folder made above is not counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lyrwell.zip")})
        << "no temporary file left behind";
}
