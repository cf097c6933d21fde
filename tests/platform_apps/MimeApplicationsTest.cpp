// Which application the desktop's MIME database has for a file: by the type, its aliases and the types
// it belongs to; what the audiobook hand-off and the desktop's openers ask before starting anything.
#include "platform/apps/BooksApplication.h"
#include "platform/apps/DesktopOpener.h"
#include "platform/apps/Workspace.h"
#include "support/StandInMimeApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct TypeCase {
    const char* name;
    QHash<QString, QString> applications;
    const char* fileName;
    bool expected;
};

void PrintTo(const TypeCase& c, std::ostream* out)
{
    *out << c.name;
}

class MimeApplicationsForName : public testing::TestWithParam<TypeCase> {};

TEST_P(MimeApplicationsForName, AnApplicationForTheTypeOrATypeItBelongsTo)
{
    StandInMimeApplications database(GetParam().applications);
    EXPECT_EQ(database.hasApplicationForFileName(QString::fromUtf8(GetParam().fileName)), GetParam().expected);
}

const QString kPlayer = QStringLiteral("org.example.Player.desktop");

// Book.m4b is found under audio/x-m4b and also under audio/mp4, the type it belongs to. A match on
// application/octet-stream must not count, since that type covers any file and would make every
// application a player.
INSTANTIATE_TEST_SUITE_P(
    Types, MimeApplicationsForName,
    testing::Values(TypeCase{"NothingRegistered", {}, "Book.m4b", false},
                    TypeCase{"AudiobookType", {{QStringLiteral("audio/x-m4b"), kPlayer}}, "Book.m4b", true},
                    TypeCase{"TheTypeItBelongsTo", {{QStringLiteral("audio/mp4"), kPlayer}}, "Book.m4b", true},
                    TypeCase{"AnyFileDoesNotCount", {{QStringLiteral("application/octet-stream"), kPlayer}}, "Book.m4b", false},
                    TypeCase{"AnotherType", {{QStringLiteral("video/quicktime"), kPlayer}}, "Book.m4b", false},
                    TypeCase{"MusicPart", {{QStringLiteral("audio/mp4"), kPlayer}}, "Song.m4a", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(BooksApplication, IsInstalledOnlyWhenEveryPartHasAnApplication)
{
    StandInMimeApplications database({{QStringLiteral("audio/x-m4b"), kPlayer}});
    EXPECT_TRUE(platform::BooksApplication::isInstalledForFiles({QStringLiteral("/out/A 1.m4b"), QStringLiteral("/out/A 2.m4b")}));
    // One part without an application is enough for a no: the .m4b has one, the .mov does not.
    EXPECT_FALSE(platform::BooksApplication::isInstalledForFiles({QStringLiteral("/out/A.m4b"), QStringLiteral("/out/A.mov")}));
    EXPECT_FALSE(platform::BooksApplication::isInstalledForFiles({})) << "no parts: nothing to hand over";
    // The same question gets a different answer once the map is empty, so an earlier yes must not
    // be remembered.
    database.applications.clear();
    EXPECT_FALSE(platform::BooksApplication::isInstalledForFiles({QStringLiteral("/out/A.m4b")}));
}

// Without an application for the type, the desktop's openers refuse at once: the desktop's helper would
// start, fail and tell only its own log.
TEST(DesktopOpeners, RefuseAFileOrFolderTheDatabaseHasNoApplicationFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString part = folder.filePath(QStringLiteral("Book.m4b"));
    // The temporary QFile closes at the end of the statement and leaves an empty file on disk.
    QFile(part).open(QIODevice::WriteOnly);
    StandInMimeApplications database;
    EXPECT_FALSE(platform::DesktopOpener::system().openFile(part));
    EXPECT_TRUE(database.asked.contains(QStringLiteral("audio/x-m4b"))) << database.asked.join(u' ').toStdString();
    // Emptied so that the types checked next come from the folder's lookup alone.
    database.asked.clear();
    EXPECT_FALSE(platform::Workspace::desktop().openURL(QUrl::fromLocalFile(folder.path())));
    EXPECT_TRUE(database.asked.contains(QStringLiteral("inode/directory"))) << database.asked.join(u' ').toStdString();
}

} // namespace
