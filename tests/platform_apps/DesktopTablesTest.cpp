// The desktop's application tables are read while the program starts: one that is a FIFO (or anything
// but a regular file) counts as absent and is never waited on, so the lookup ends and the other tables
// still answer.
#include "platform/apps/DesktopApplications.h"
#include "support/FifoWatchdog.h"
#include "support/StandInDesktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::DesktopApplications;

enum class Table { PlayerEntry, UserList, MimeCache };

struct FifoCase {
    const char* name;
    Table fifo;
    // The application found once the FIFO counts as absent, and its name.
    const char* expected;
    const char* expectedName;
};

void PrintTo(const FifoCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopTablesFifo : public testing::TestWithParam<FifoCase> {};

TEST_P(DesktopTablesFifo, CountsAsAbsentAndTheLookupEnds)
{
    StandInDesktop desktop;
    ASSERT_TRUE(desktop.isValid());
    const QStringList exec{QStringLiteral("Type=Application"), QStringLiteral("Exec=record-run %f")};
    const QString player = desktop.addEntry(QStringLiteral("player.desktop"), QStringList{QStringLiteral("Name=Player")} + exec);
    desktop.addEntry(QStringLiteral("reader.desktop"), QStringList{QStringLiteral("Name=Reader")} + exec);
    desktop.setApplications(QStringLiteral("audio/mp4"), {QStringLiteral("reader.desktop")});
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(QDir().mkpath(config));
    const QString userList = config + QStringLiteral("/mimeapps.list");
    const QString cache = desktop.folder() + QStringLiteral("/share/applications/mimeinfo.cache");
    {
        // The user's choice; where the cache is the FIFO, one that is not installed, so that the cache is read.
        QFile list(userList);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(GetParam().fifo == Table::MimeCache ? "[Default Applications]\naudio/mp4=gone.desktop;\n"
                                                       : "[Default Applications]\naudio/mp4=player.desktop;\n");
    }

    const QString fifo = GetParam().fifo == Table::PlayerEntry ? player : GetParam().fifo == Table::UserList ? userList : cache;
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    FifoWatchdog watchdog(fifo);
    const QString found = DesktopApplications::defaultApplicationForType(QStringLiteral("audio/mp4"));
    const QString name = DesktopApplications::defaultApplicationNameForType(QStringLiteral("audio/mp4"));
    watchdog.finish();
    QFile::remove(userList);
    EXPECT_FALSE(watchdog.rescued()) << "the lookup waited on the FIFO";
    EXPECT_EQ(found, QString::fromLatin1(GetParam().expected));
    EXPECT_EQ(name, QString::fromLatin1(GetParam().expectedName));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DesktopTablesFifo,
    testing::Values(FifoCase{"TheDefaultApplicationsEntry", Table::PlayerEntry, "reader.desktop", "Reader"},
                    FifoCase{"TheUsersDefaultApplicationsList", Table::UserList, "reader.desktop", "Reader"},
                    FifoCase{"TheMimeCache", Table::MimeCache, "", ""}),
    [](const testing::TestParamInfo<FifoCase>& p) { return std::string(p.param.name); });

} // namespace
