/*
 * Checks what TAVOController takes from and writes to its surroundings: application names from the
 * desktop's tables, menu choices in the user defaults, and chapter files inside a project package.
 * The tests write real files, call the controller, then read files, defaults and log back.
 * DesktopTables sets up its tables and the language before each of its tests and clears them
 * afterwards. The controller's application names are kept for the whole process, so it matters
 * when they are first asked for.
 */
#include "audiobook/LYRAudioBook.h"
#include "platform/apps/DesktopApplications.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "shell/TAVOController.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using platform::UserDefaults;

namespace {

// Creates missing folders and replaces an existing file. A failed open ends only this helper, with
// the failure recorded, and the calling test runs on.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Desktop entries and default-application lists in this test process's own XDG folders, read in
// English: the entries' names in another language are the user's (Name[de] under German messages).
class DesktopTables : public testing::Test {
protected:
    void SetUp() override
    {
        // The optional tells an unset variable from one set to an empty text, so that TearDown can
        // unset it again instead of leaving it empty.
        if (qEnvironmentVariableIsSet("LC_ALL"))
            savedLanguage = qgetenv("LC_ALL");
        // LC_ALL outranks LANG and the single LC_ variables, so this one is enough to fix the
        // language.
        qputenv("LC_ALL", "C.UTF-8");
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
        // Only an application that can be started with a file counts: "true" is on every PATH.
        writeText(apps + QStringLiteral("/tune-player.desktop"), "[Desktop Entry]\nType=Application\nName=Tune Player\nExec=true %U\n");
        // The action group with its own Name stands before the main group, so a reader taking the
        // first Name in the file would answer "Wrong"; one ignoring the language tag might answer
        // "Buchleser".
        writeText(apps + QStringLiteral("/book-reader.desktop"),
                  "[Desktop Action Other]\nName=Wrong\n[Desktop Entry]\nType=Application\nName=Book Reader\nName[de]=Buchleser\n"
                  "Exec=true %f\n");
        // No file is written for gone.desktop, so the search has to move on to the second name in
        // that list. The added association uses a type of its own, which keeps it apart from the
        // defaults.
        writeText(config + QStringLiteral("/mimeapps.list"),
                  "[Added Associations]\naudio/x-lyrwell-test=book-reader.desktop;\n"
                  "[Default Applications]\naudio/x-mpegurl=gone.desktop;tune-player.desktop;\n"
                  "audio/mp4=book-reader.desktop\n");
        // The cache maps a type to installed applications that accept it. This type has no default
        // in mimeapps.list, so only the fallback can find it.
        writeText(apps + QStringLiteral("/mimeinfo.cache"), "[MIME Cache]\naudio/x-lyrwell-cached=tune-player.desktop;\n");
    }
    void TearDown() override
    {
        // Both places must be cleared, as later tests in this process would otherwise find these
        // applications.
        QFile::remove(config + QStringLiteral("/mimeapps.list"));
        QDir(apps).removeRecursively();
        savedLanguage ? qputenv("LC_ALL", *savedLanguage) : qunsetenv("LC_ALL");
    }
    QString config, apps;
    std::optional<QByteArray> savedLanguage;
};

} // namespace

TEST_F(DesktopTables, DefaultApplicationNamesComeFromTheDesktopsTables)
{
    using platform::DesktopApplications;
    EXPECT_EQ(DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/x-mpegurl")), QStringLiteral("Tune Player"))
        << "a listed default that is not installed is passed over";
    EXPECT_EQ(DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/mp4")), QStringLiteral("Book Reader"));
    EXPECT_EQ(DesktopApplications::defaultApplicationForType(QStringLiteral("audio/x-lyrwell-cached")),
              QStringLiteral("tune-player.desktop"))
        << "without a default, an installed application that takes the type";
    // Book Reader is installed and associated with the type, but appears neither as its default
    // nor in the cache, so the answer is empty.
    EXPECT_EQ(DesktopApplications::defaultApplicationForType(QStringLiteral("audio/x-lyrwell-test")), QString())
        << "an added association is no default";
    EXPECT_EQ(DesktopApplications::defaultApplicationNameForType(QString()), QString());
}

TEST_F(DesktopTables, ApplicationNamesFollowTheSystemVersionAndAreKeptForTheRun)
{
    struct Case {
        platform::OSVersion version;
        const char* music;
        const char* identifier;
        const char* bookmark;
        const char* addTo;
    };
    // The rows stand on both sides of the change at 10.15. 14.0 shows that the major number is
    // compared first: its minor 0 is below 15, yet the newer names apply.
    const QList<Case> cases{
        {{10, 14, 6}, "iTunes", "com.apple.iTunes", "iTunesMediaFolderBookmark", "addToiTunes"},
        {{10, 15, 0}, "Tune Player", "com.apple.Music", "musicMediaFolderBookmark", "addMusicToMusic"},
        {{14, 0, 0}, "Tune Player", "com.apple.Music", "musicMediaFolderBookmark", "addMusicToMusic"},
    };
    for (const Case& c : cases) {
        platform::ScopedSystemVersion version(c.version);
        // Works the names out afresh at each call, which is why the pretended version can change
        // from row to row; the single getters used further down keep their first answer.
        const TAVOController::ApplicationNames n = TAVOController::applicationNamesNow();
        EXPECT_EQ(n.musicApplicationName, QString::fromUtf8(c.music)) << c.version.major << '.' << c.version.minor;
        EXPECT_EQ(n.musicApplicationIdentifier, QString::fromUtf8(c.identifier));
        EXPECT_EQ(n.musicMediaFolderBookmarkPreferenceName, QString::fromUtf8(c.bookmark));
        EXPECT_EQ(n.addMusicToMusicPreferenceName, QString::fromUtf8(c.addTo));
        EXPECT_EQ(n.booksApplicationName, QStringLiteral("Book Reader"));
    }

    // The first answer is kept, so this call has to come while the fixture's tables are in place
    // and no older version is pretended.
    const QString first = TAVOController::musicApplicationName();
    EXPECT_EQ(first, QStringLiteral("Tune Player"));
    // Under this version a fresh lookup would say iTunes, as the first row above shows, so getting
    // Tune Player again proves that the kept name is used.
    platform::ScopedSystemVersion older({10, 14, 0});
    EXPECT_EQ(TAVOController::musicApplicationName(), first) << "worked out once per run";
    EXPECT_EQ(TAVOController::musicApplicationIdentifier(), QStringLiteral("com.apple.Music"));
    EXPECT_EQ(TAVOController::booksApplicationName(), QStringLiteral("Book Reader"));
}

TEST(Controller, IsSharedMenuItemsStoreTheirTagsAndTerminationWritesTheDefaults)
{
    // No controller exists yet. The inner block then bounds the lives of two, and the last check
    // finds the shared pointer cleared, not left pointing at a destroyed object.
    EXPECT_EQ(TAVOController::sharedController(), nullptr);
    {
        TAVOController controller;
        EXPECT_EQ(TAVOController::sharedController(), &controller);
        // A later instance must not take over the shared place. It is also destroyed first, being
        // declared last.
        TAVOController second;
        EXPECT_EQ(TAVOController::sharedController(), &controller) << "one instance is the shared one";
        EXPECT_FALSE(controller.applicationShouldOpenUntitledFile());
        EXPECT_TRUE(controller.applicationShouldTerminate()) << "no question of its own";

        QAction encoding;
        // 0x100000003 is 2^32 + 3. Keeping the low 32 bits leaves 3, the value expected in the
        // defaults below.
        encoding.setData(qint64(0x100000003)); // kept as 32 bits
        // Goes through the action's signal as a real menu choice would, whereas the style item
        // below is passed to its method directly.
        QObject::connect(&encoding, &QAction::triggered, &controller, [&] { controller.MP3ID3v1TextEncodingMenuItem(&encoding); });
        encoding.trigger();
        QAction style;
        style.setData(1);
        controller.perChapterPartNameStyleMenuItem(&style);
        EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("ID3v1StringEncoding")), 3);
        EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("perChapterPartNameStyle")), 1);

        controller.applicationWillTerminate();
        // Reads the file itself, because the defaults object would return the value from memory
        // even if nothing had been written.
        const QVariantMap onDisk = platform::PropertyList::readFile(UserDefaults::standardFilePath()).toMap();
        EXPECT_EQ(onDisk.value(QStringLiteral("perChapterPartNameStyle")).toLongLong(), 1);
    }
    EXPECT_EQ(TAVOController::sharedController(), nullptr);
}

TEST(Controller, OpenProjectRenamesChapterFilesToMovInsideThePackageOnly)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Book.lyrproj"));
    const QString files = package + QStringLiteral("/Files/");
    // An empty path and a package without its property list both give a null pointer, before any
    // file is touched.
    EXPECT_EQ(TAVOController::openProjectAtPath(QString()), nullptr);
    EXPECT_EQ(TAVOController::openProjectAtPath(package), nullptr) << "no Audiobook.plist";

    // c.m4a.mov occupies the very name that c.m4a would get, which sets up the clash checked
    // below.
    for (const char* name : {"a.m4a", "b.MOV", "c.m4a", "c.m4a.mov"})
        writeText(files + QString::fromUtf8(name), "x");
    writeText(dir.filePath(QStringLiteral("outside.m4a")), "x");
    // Paths are relative to Files, so ../../outside.m4a climbs out of Files and out of the package
    // to the file written beside it. The last entry has no file at all.
    const QVariantList entries{QStringLiteral("a.m4a"), QStringLiteral("b.MOV"), QStringLiteral("c.m4a"),
                               QStringLiteral("../../outside.m4a"), QStringLiteral("missing.m4a")};
    const QVariantMap plist{{QStringLiteral("title"), QStringLiteral("Book")},
                            {QStringLiteral("chapters"),
                             QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("One")},
                                                      {QStringLiteral("files"), entries}}}}};
    ASSERT_TRUE(platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), plist));

    // Has to exist before the project is opened to catch the message about the failed rename.
    LogCapture log;
    const std::shared_ptr<LYRAudioBook> book = TAVOController::openProjectAtPath(package);
    EXPECT_NE(book, nullptr);
    // Read back from disk, so the check covers what was stored and not just what the returned book
    // holds.
    const QVariantMap stored = platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap();
    const QVariantList storedFiles =
        stored.value(QStringLiteral("chapters")).toList().value(0).toMap().value(QStringLiteral("files")).toList();
    // Only the first entry changes: .mov is appended, giving a.m4a.mov. b.MOV already has the
    // ending, whatever its case, and the clashing, outside and missing entries keep their names,
    // so the list still matches the files.
    EXPECT_EQ(storedFiles,
              (QVariantList{QStringLiteral("a.m4a.mov"), QStringLiteral("b.MOV"), QStringLiteral("c.m4a"),
                            QStringLiteral("../../outside.m4a"), QStringLiteral("missing.m4a")}));
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("a.m4a.mov")));
    // The old name must be gone, which tells a rename from a copy.
    EXPECT_FALSE(QFile::exists(files + QStringLiteral("a.m4a")));
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("b.MOV")));
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("c.m4a"))) << "a taken name is not overwritten";
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't rename ") + files + QStringLiteral("c.m4a to ")));
    // The file outside exists and could have been renamed, so finding it unchanged shows that the
    // package's border was kept.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("outside.m4a"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("outside.m4a.mov"))));
}
