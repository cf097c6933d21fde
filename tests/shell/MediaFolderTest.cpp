// The media folder and the application's own folders.
#include "shell/TAVOControllerFolders.h"

#include "foundation/QKVersion.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/Processes.h"
#include "platform/system/SystemVersion.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString musicFolder() { return QStandardPaths::writableLocation(QStandardPaths::MusicLocation); }

// The folder is made first, because opening a file for writing creates the file but not the
// folders above it. The file stays empty.
bool touch(const QString& path)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly);
}

} // namespace

// One row of the search table. The name becomes the end of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct MediaFolderCase {
    const char* name;
    const char* folders;      // ';'-separated folders made below the home folder before the search
    const char* preference;   // musicMediaFolderPath, "" for none; "$HOME" is replaced
    bool beforeCatalina;
    bool confirms;            // the user's answer to the access question
    const char* makeOnConfirm;// a folder that appears while the question is shown ("" none)
    const char* expected;     // the answer below the home folder; "" for none
    bool asks;                // the question was shown
};

// Runs each row against real folders below the home folder. Only the music folder is cleared
// around a row. Another folder, such as Other Music, can stay for later rows, so a row that needs
// a missing folder must use a name that no row makes, as Unmounted/Music does.
class MediaFolder : public ::testing::TestWithParam<MediaFolderCase> {
protected:
    void SetUp() override
    {
        QDir(musicFolder()).removeRecursively();
        ASSERT_TRUE(m_elsewhere.isValid());
    }
    void TearDown() override
    {
        // The defaults outlive the test, so a path left here would steer the searches that follow.
        platform::UserDefaults::standard().removeObject(TAVOControllerFolders::musicMediaFolderPathPreferenceName());
        QDir(musicFolder()).removeRecursively();
    }
    QString home(const QString& relative) const { return QDir::home().filePath(relative); }
    QTemporaryDir m_elsewhere;
};

TEST_P(MediaFolder, IsFoundOrAskedForButNeverReplacedInSilence)
{
    const MediaFolderCase& c = GetParam();
    for (const QString& f : QString::fromUtf8(c.folders).split(u';', Qt::SkipEmptyParts))
        ASSERT_TRUE(QDir().mkpath(home(f)));
    // A path with $HOME is completed here, since the home folder is known only at run time, while
    // "~/Other Music" goes in as written and the search has to expand it. An empty preference is
    // not stored at all.
    QString preference = QString::fromUtf8(c.preference);
    preference.replace(QStringLiteral("$HOME"), QDir::homePath());
    if (!preference.isEmpty())
        platform::UserDefaults::standard().setObject(TAVOControllerFolders::musicMediaFolderPathPreferenceName(), preference);
    // 10.14.6 lies below Catalina's 10.15 and 14.0.0 above it. The object has a name so that it
    // lives through the search.
    platform::ScopedSystemVersion version(c.beforeCatalina ? platform::OSVersion{10, 14, 6} : platform::OSVersion{14, 0, 0});

    QStringList questions, alerts;
    TAVOControllerFolders folders;
    folders.setHooks({[&](const QString& path, const QString& message) {
                          questions.append(path + u'|' + message);
                          // The folder appears before the answer is returned, so the search must
                          // look again after a yes. MissingMusicFolderConfirmedOnceMade then ends
                          // with Music, while MissingMusicFolderConfirmedStillMissing answers yes
                          // too and ends with nothing.
                          if (*c.makeOnConfirm)
                              QDir().mkpath(home(QString::fromUtf8(c.makeOnConfirm)));
                          return c.confirms;
                      },
                      [&](const QString& statement, const QString& message) { alerts.append(statement + u'|' + message); },
                      [] { return QStringLiteral("Music"); }});

    const QString answer = folders.locateMusicMediaFolder();
    EXPECT_EQ(answer, *c.expected ? home(QString::fromUtf8(c.expected)) : QString());
    ASSERT_EQ(questions.size(), c.asks ? 1 : 0);
    if (c.asks) {
        // The path is read from the object after the search, so it has to keep naming the folder
        // that was asked about even when the search failed.
        EXPECT_EQ(questions[0], folders.musicMediaFolder() + QStringLiteral("|Please confirm ") + folders.musicMediaFolder()
                                    + QStringLiteral(" is your Music Media folder."));
    }
    if (answer.isEmpty()) {
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0], QStringLiteral("Unable to locate your Music Media folder.|Try the action again and be sure to confirm "
                                            "the location of the Music Media folder."));
    } else {
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(folders.musicMediaFolder(), answer);
    }
}

// With both Music/Music/Media and Music/iTunes/iTunes Media present the first wins, but before
// Catalina Music/iTunes wins over Music/Music/Media, and a Music folder alone is not accepted. A
// preference that cannot be used does not fall back to Music: /dev/null exists but is no folder,
// and the relative "Other Music" is refused although that folder exists below the home folder.
// Those rows answer yes and still get nothing.
INSTANTIATE_TEST_SUITE_P(
    Searches, MediaFolder,
    ::testing::Values(
        MediaFolderCase{"MusicFolder", "Music", "", false, false, "", "Music", false},
        MediaFolderCase{"MusicMediaInside", "Music/Music/Media;Music/iTunes/iTunes Media", "", false, false, "", "Music/Music/Media", false},
        MediaFolderCase{"ITunesMediaInside", "Music/iTunes/iTunes Media", "", false, false, "", "Music/iTunes/iTunes Media", false},
        MediaFolderCase{"ITunesFolderBeforeCatalina", "Music/iTunes;Music/Music/Media", "", true, false, "", "Music/iTunes", false},
        MediaFolderCase{"NamedFolder", "Music;Other Music", "$HOME/Other Music", false, false, "", "Other Music", false},
        MediaFolderCase{"NamedWithTilde", "Music;Other Music", "~/Other Music", false, false, "", "Other Music", false},
        MediaFolderCase{"MissingMusicFolderDeclined", "", "", false, false, "", "", true},
        MediaFolderCase{"MissingMusicFolderConfirmedOnceMade", "", "", false, true, "Music", "Music", true},
        MediaFolderCase{"MissingMusicFolderConfirmedStillMissing", "", "", false, true, "", "", true},
        MediaFolderCase{"MissingITunesFolderBeforeCatalina", "Music", "", true, false, "", "", true},
        MediaFolderCase{"MissingNamedFolderIsNotReplacedByTheMusicFolder", "Music", "$HOME/Unmounted/Music", false, true, "", "", true},
        MediaFolderCase{"NamedItemIsNoFolder", "Music", "/dev/null", false, true, "", "", true},
        MediaFolderCase{"RelativeNamedFolder", "Music;Other Music", "Other Music", false, true, "", "", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MediaFolderAccess, AFolderThatCannotBeWrittenIsAskedFor)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_TRUE(QDir().mkpath(musicFolder()));
    QFile::setPermissions(musicFolder(), QFile::ReadOwner | QFile::ExeOwner);
    int asked = 0;
    TAVOControllerFolders folders;
    // The comma counts the question and then answers yes. The yes does not help, because the
    // folder is still read-only, so the search ends empty after one question.
    folders.setHooks({[&](const QString&, const QString&) { return ++asked, true; }, [](const QString&, const QString&) {}, {}});
    EXPECT_TRUE(folders.locateMusicMediaFolder().isEmpty());
    EXPECT_EQ(asked, 1);
    // Entries can be removed from a folder only while it is writable, so the permission comes back
    // before the removal.
    QFile::setPermissions(musicFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(musicFolder()).removeRecursively();
}

TEST(ApplicationFolders, LiveInTheDataFolderAndAreNotMade)
{
    TAVOControllerFolders folders;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(folders.applicationSupportFolder(), data + QStringLiteral("/Lyrwell"));
    EXPECT_EQ(folders.tempFolder(), data + QStringLiteral("/Lyrwell/Temp"));
    EXPECT_EQ(folders.importedFilesFolder(), data + QStringLiteral("/Lyrwell/Files"));
    // Checked last, so that neither making the object nor asking for the three paths may have
    // created the folder.
    EXPECT_FALSE(QFileInfo::exists(folders.applicationSupportFolder()));
}

// m_dir is the folder that gets swept, and m_outside holds what the links point to, so a removal
// that follows a link shows up as a missing file there.
class TempFolders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); ASSERT_TRUE(m_outside.isValid()); }
    QString entry(const QString& name) const { return m_dir.filePath(name); }
    QString name(const QString& machine, qint64 pid, const QString& rest) const
    {
        return QStringLiteral(".Lyrwell-Temp-%1-%2-%3").arg(machine).arg(pid).arg(rest);
    }
    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
};

TEST_F(TempFolders, OnlyFoldersOfEndedOrForeignProcessesOfThisMachineAreSwept)
{
    const QString machine = QKMachineIdentifier();
    const qint64 self = platform::Processes::currentProcessIdentifier();
    // Only the file name is kept: sibling below runs the same name in capitals from another folder
    // and must still count as this program.
    const QString ownProgram = QFileInfo(*platform::Processes::executablePath(self)).fileName();
    platform::ScopedProcess ended(4000001, false);
    platform::ScopedProcess foreign(4000002, true, QStringLiteral("/usr/bin/someone-else"));
    platform::ScopedProcess sibling(4000003, true, QStringLiteral("/opt/other/") + ownProgram.toUpper());
    platform::ScopedProcess unknown(4000004, true);

    // Each of these names misses a condition of the sweep: the process is this one, runs the same
    // program or runs a program that cannot be told, the machine is another although 4000001 has
    // ended here, the process part is no number, or the name has another form.
    const QStringList kept{name(machine, self, QStringLiteral("1")), name(machine, 4000003, QStringLiteral("1")),
                           name(machine, 4000004, QStringLiteral("1")), name(QStringLiteral("other-machine"), 4000001, QStringLiteral("1")),
                           QStringLiteral(".Lyrwell-Temp-%1-notanumber-1").arg(machine), QStringLiteral("Project.lyrwell")};
    // 4000001 has ended. 4000002 runs, but as another program, so the folder is not in use by it.
    // The last part of the name plays no role: 1, 2 and 7 all go.
    const QStringList swept{name(machine, 4000001, QStringLiteral("1")), name(machine, 4000001, QStringLiteral("2")),
                            name(machine, 4000002, QStringLiteral("7"))};
    for (const QString& n : kept + swept)
        ASSERT_TRUE(touch(entry(n + QStringLiteral("/part.m4b"))));
    // A link among the swept entries goes; what it points at stays.
    const QString linked = name(machine, 4000001, QStringLiteral("3"));
    ASSERT_TRUE(touch(m_outside.filePath(QStringLiteral("keep.m4b"))));
    ASSERT_TRUE(QFile::link(m_outside.path(), entry(linked)));

    TAVOControllerFolders().removeStaleTempFoldersAtPath(m_dir.path());
    for (const QString& n : kept)
        EXPECT_TRUE(QFileInfo::exists(entry(n))) << n.toStdString();
    // exists() follows a link and is false when the target is gone, so isSymLink() is needed to
    // prove that the link itself was removed.
    for (const QString& n : swept + QStringList{linked})
        EXPECT_FALSE(QFileInfo(entry(n)).exists() || QFileInfo(entry(n)).isSymLink()) << n.toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_outside.filePath(QStringLiteral("keep.m4b"))));
}

TEST_F(TempFolders, CleaningEmptiesTheTempFolderButKeepsLinkedItems)
{
    TAVOControllerFolders folders;
    const QString temp = folders.tempFolder();
    ASSERT_TRUE(touch(temp + QStringLiteral("/.hidden")));
    ASSERT_TRUE(touch(temp + QStringLiteral("/build/part.m4b")));
    ASSERT_TRUE(touch(m_outside.filePath(QStringLiteral("keep.m4b"))));
    ASSERT_TRUE(QFile::link(m_outside.path(), temp + QStringLiteral("/link")));
    folders.cleanTempFolder();
    EXPECT_TRUE(QDir(temp).exists());
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_outside.filePath(QStringLiteral("keep.m4b"))));
    folders.cleanTempFolder(); // an empty or missing folder is no failure
    // The temp folder lies inside this one, so the last call finds no folder at all.
    QDir(folders.applicationSupportFolder()).removeRecursively();
    folders.cleanTempFolder();
}

TEST_F(TempFolders, ITunesVersionIsTheHighestMajorVersionFound)
{
    // Writes Contents/Info.plist with a name and, unless the variant is invalid, a version. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    const auto app = [&](const QString& appName, const QVariant& version) {
        const QString path = entry(appName);
        QVariantMap info{{QStringLiteral("CFBundleName"), QStringLiteral("iTunes")}};
        if (version.isValid())
            info.insert(QStringLiteral("CFBundleVersion"), version);
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents")));
        EXPECT_TRUE(platform::PropertyList::writeFile(path + QStringLiteral("/Contents/Info.plist"), info));
        return path;
    };
    const QString old = app(QStringLiteral("Old.app"), QStringLiteral("11.4"));
    const QString current = app(QStringLiteral("iTunes.app"), QStringLiteral("12.9.5.5"));
    const QString unversioned = app(QStringLiteral("None.app"), QVariant());
    LogCapture log;
    EXPECT_EQ(TAVOControllerFolders::iTunesVersionOfApplications({old, current}), 12);
    EXPECT_EQ(TAVOControllerFolders::iTunesVersionOfApplications({old, entry(QStringLiteral("Missing.app"))}), 11);
    EXPECT_EQ(TAVOControllerFolders::iTunesVersionOfApplications({unversioned}), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("No CFBundleVersion in ")));
    EXPECT_EQ(TAVOControllerFolders::iTunesVersion(), 0) << "no iTunes on this system";
}
