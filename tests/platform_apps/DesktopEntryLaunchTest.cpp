// A desktop with an audiobook player's entry but no launcher of its own: the program starts the player
// from the entry with the part, and an entry that nothing can start is no player at all.
#include "platform/apps/BooksApplication.h"
#include "platform/apps/DesktopApplications.h"
#include "platform/apps/DesktopServices.h"
#include "platform/apps/Workspace.h"
#include "support/QtPrinters.h"
#include "support/StandInDesktop.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kPlayer = QStringLiteral("org.example.Player.desktop");

class DesktopEntryLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.isValid());
        ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) << "xdg-open is still on PATH";
    }

    // A player for the type audiobooks belong to, as the desktop in the report has one.
    void addPlayer(const QStringList& lines, const QString& id = kPlayer)
    {
        desktop.addEntry(id, lines);
        desktop.setApplications(QStringLiteral("audio/mp4"), {id});
    }
    // A part file in a folder of the test's own.
    QString part(const QString& name)
    {
        const QString path = desktop.folder() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
        return path;
    }

    StandInDesktop desktop;
};

TEST_F(DesktopEntryLaunch, ThePlayersProgramStartsWithThePartsPathAsOneArgument)
{
    addPlayer({QStringLiteral("Type=Application"), QStringLiteral("Name=Test Player"),
               QStringLiteral("Exec=record-run --mode=book -- %f")});
    const QString book = part(QStringLiteral("A \"Quoted\" Book $HOME's.m4b"));
    ASSERT_TRUE(platform::BooksApplication::isInstalledForFiles({book}));
    EXPECT_EQ(platform::DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/mp4")), QStringLiteral("Test Player"));

    QStringList failed;
    EXPECT_TRUE(platform::BooksApplication().addFiles({book}, &failed));
    EXPECT_TRUE(failed.isEmpty());
    const QList<QStringList> started{{desktop.recorder(), QStringLiteral("--mode=book"), QStringLiteral("--"), book}};
    EXPECT_EQ(desktop.waitForRuns(1), started);
}

TEST_F(DesktopEntryLaunch, AUrlCodeGetsTheFileUrlAndEachPartItsOwnRun)
{
    addPlayer({QStringLiteral("Type=Application"), QStringLiteral("Name=Test Player"), QStringLiteral("Icon=test-player"),
               QStringLiteral("Exec=\"") + desktop.recorder() + QStringLiteral("\" %i %U")});
    const QString one = part(QStringLiteral("Book 1.m4b"));
    const QString two = part(QStringLiteral("Book 2.m4b"));
    EXPECT_TRUE(platform::BooksApplication().addFiles({one, two}));
    const QString url = QStringLiteral("file://") + desktop.folder() + QStringLiteral("/Book%20");
    EXPECT_EQ(desktop.waitForRuns(2),
              (QList<QStringList>{{desktop.recorder(), QStringLiteral("--icon"), QStringLiteral("test-player"), url + QStringLiteral("1.m4b")},
                                  {desktop.recorder(), QStringLiteral("--icon"), QStringLiteral("test-player"), url + QStringLiteral("2.m4b")}}));
}

// The folder of the parts opens in the file manager's entry the same way.
TEST_F(DesktopEntryLaunch, AFolderOpensInTheEntryOfTheFolderType)
{
    desktop.addEntry(QStringLiteral("org.example.Files.desktop"),
                     {QStringLiteral("Type=Application"), QStringLiteral("Name=Files"), QStringLiteral("Exec=record-run %F")});
    desktop.setApplications(QStringLiteral("inode/directory"), {QStringLiteral("org.example.Files.desktop")});
    EXPECT_TRUE(platform::Workspace::desktop().openURL(QUrl::fromLocalFile(desktop.folder())));
    const QList<QStringList> started{{desktop.recorder(), desktop.folder()}};
    EXPECT_EQ(desktop.waitForRuns(1), started);
}

struct ArgumentsCase {
    const char* name;
    const char* exec;   // the Exec line as the entry's file holds it
    QStringList before; // the arguments the line gives before the books, program left out
    bool urls;          // the books go as file URLs
};

void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopEntryArguments : public DesktopEntryLaunch, public testing::WithParamInterface<ArgumentsCase> {};

// The player's own arguments reach it exactly as its entry writes them, each whole, whatever characters
// a shell would take apart or expand: nothing runs through a shell. Each book is one argument of its
// own, however its name is spelled (a leading "-", quotes, a newline, "$", "`", ";").
TEST_P(DesktopEntryArguments, ThePlayerGetsItsArgumentsAsWrittenAndEachBookAsOneArgument)
{
    const ArgumentsCase& c = GetParam();
    addPlayer({QStringLiteral("Type=Application"), QStringLiteral("Name=Test Player"), QStringLiteral("Exec=") + QString::fromUtf8(c.exec)});
    const QStringList books{part(QStringLiteral("-n Book $HOME 'one'.m4b")), part(QStringLiteral("Book \"two\"\nand `id`; rm -rf ~.m4b"))};
    ASSERT_TRUE(platform::BooksApplication::isInstalledForFiles(books));
    EXPECT_TRUE(platform::BooksApplication().addFiles(books));
    QStringList given = books;
    if (c.urls)
        for (QString& book : given)
            book = QUrl::fromLocalFile(book).toString(QUrl::FullyEncoded);
    // A hand-off opens each book by itself.
    const QStringList program = QStringList{desktop.recorder()} + c.before;
    QList<QStringList> started;
    for (const QString& book : std::as_const(given))
        started.append(program + QStringList{book});
    std::sort(started.begin(), started.end());
    EXPECT_EQ(desktop.waitForRuns(int(started.size())), started);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DesktopEntryArguments,
    testing::Values(ArgumentsCase{"Dollar", R"x(record-run "--title=\\$HOME" "\\$(id)" %F)x", {"--title=$HOME", "$(id)"}, false},
                    ArgumentsCase{"Quote", R"x(record-run "--say=A \\"quoted\\" word" "it's" %F)x", {"--say=A \"quoted\" word", "it's"}, false},
                    ArgumentsCase{"Newline", R"x(record-run "--lines=one\ntwo" %f)x", {"--lines=one\ntwo"}, false},
                    ArgumentsCase{"LeadingDash", R"x(record-run -v --queue -- %U)x", {"-v", "--queue", "--"}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct EntryCase {
    const char* name;
    QStringList lines;
    // Whether the entry is a player here.
    bool player;
};

void PrintTo(const EntryCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopEntryPlayers : public DesktopEntryLaunch, public testing::WithParamInterface<EntryCase> {};

// An entry that nothing can start is as no player: no name, nothing to hand a part to, and opening a
// part starts nothing.
TEST_P(DesktopEntryPlayers, OnlyAnEntryThatCanStartWithTheFileIsAPlayer)
{
    QStringList lines = GetParam().lines;
    lines.replaceInStrings(QStringLiteral("$RECORDER"), desktop.recorder());
    addPlayer(lines);
    const QString book = part(QStringLiteral("Book.m4b"));
    EXPECT_EQ(platform::BooksApplication::isInstalledForFiles({QStringLiteral("Audiobook.m4b")}), GetParam().player);
    EXPECT_EQ(platform::DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/mp4")),
              GetParam().player ? QStringLiteral("Test Player") : QString());
    EXPECT_EQ(platform::BooksApplication().addFiles({book}), GetParam().player);
    if (GetParam().player)
        EXPECT_EQ(desktop.waitForRuns(1).size(), 1);
    else
        EXPECT_EQ(desktop.runCount(), 0);
}

const QString kType = QStringLiteral("Type=Application");
const QString kName = QStringLiteral("Name=Test Player");

INSTANTIATE_TEST_SUITE_P(
    Entries, DesktopEntryPlayers,
    testing::Values(EntryCase{"ProgramOnPath", {kType, kName, QStringLiteral("Exec=record-run %U")}, true},
                    EntryCase{"ProgramByFullPath", {kType, kName, QStringLiteral("Exec=$RECORDER %f")}, true},
                    EntryCase{"TryExecFound", {kType, kName, QStringLiteral("TryExec=record-run"), QStringLiteral("Exec=record-run %f")}, true},
                    EntryCase{"ProgramMissing", {kType, kName, QStringLiteral("Exec=no-such-player-here %U")}, false},
                    EntryCase{"FullPathMissing", {kType, kName, QStringLiteral("Exec=/nowhere/player %U")}, false},
                    EntryCase{"TryExecMissing", {kType, kName, QStringLiteral("TryExec=no-such-player-here"), QStringLiteral("Exec=record-run %f")}, false},
                    EntryCase{"RunsInATerminal", {kType, kName, QStringLiteral("Terminal=true"), QStringLiteral("Exec=record-run %f")}, false},
                    EntryCase{"InvalidExecLine", {kType, kName, QStringLiteral("Exec=record-run \"%f\"")}, false},
                    EntryCase{"TakesNoFile", {kType, kName, QStringLiteral("Exec=record-run")}, false},
                    EntryCase{"NoExecLine", {kType, kName}, false},
                    EntryCase{"Hidden", {kType, kName, QStringLiteral("Hidden=true"), QStringLiteral("Exec=record-run %f")}, false},
                    EntryCase{"NotAnApplication", {QStringLiteral("Type=Link"), kName, QStringLiteral("Exec=record-run %f")}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The cache lists applications in order: one that cannot start gives way to the next.
TEST_F(DesktopEntryLaunch, AnEntryThatCannotStartGivesWayToTheNextInTheList)
{
    desktop.addEntry(QStringLiteral("org.example.Gone.desktop"), {kType, QStringLiteral("Name=Gone"), QStringLiteral("Exec=no-such-player-here %f")});
    desktop.addEntry(kPlayer, {kType, kName, QStringLiteral("Exec=record-run %f")});
    desktop.setApplications(QStringLiteral("audio/mp4"), {QStringLiteral("org.example.Gone.desktop"), kPlayer});
    EXPECT_EQ(platform::DesktopApplications::defaultApplicationForType(QStringLiteral("audio/mp4")), kPlayer);
    EXPECT_EQ(platform::DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/mp4")), QStringLiteral("Test Player"));
}

// The name the bottom bar and the texts give is the one in the user's language.
TEST_F(DesktopEntryLaunch, TheNameIsTheOneInTheUsersLanguage)
{
    addPlayer({kType, kName, QStringLiteral("Name[de]=Testspieler"), QStringLiteral("Name[de_AT]=Testspieler (AT)"),
               QStringLiteral("Exec=record-run %f")});
    const QByteArray saved = qgetenv("LC_ALL");
    const bool wasSet = qEnvironmentVariableIsSet("LC_ALL");
    for (const auto& [locale, name] : {std::pair{"de_DE.UTF-8", "Testspieler"}, std::pair{"de_AT.UTF-8@euro", "Testspieler (AT)"},
                                       std::pair{"fr_FR.UTF-8", "Test Player"}, std::pair{"C", "Test Player"}}) {
        qputenv("LC_ALL", locale);
        EXPECT_EQ(platform::DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/mp4")), QString::fromUtf8(name)) << locale;
    }
    wasSet ? qputenv("LC_ALL", saved) : qunsetenv("LC_ALL");
}

} // namespace
