// A build killed mid-way leaves its hidden build folder, with a complete-looking part, in the output
// folder. The next launch of the program removes it, before any build, and nothing that is not its own
// (the sweep's rules for names and processes are tested with the sweep itself).
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKVersion.h"
#include "platform/core/Bundle.h"
#include "shell/TAVOControllerFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("part") == 4;
}

TEST(LeftoverBuildFolders, TheNextLaunchRemovesTheFoldersOfAKilledBuildOnly)
{
    const QString program = QStringLiteral(LYRWELL_BINARY_DIR "/lyrwell");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the program is not built";
    QTemporaryDir home, output;
    ASSERT_TRUE(home.isValid() && output.isValid());
    // The number of a process that has ended.
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 dead = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    ASSERT_GT(dead, 0);

    // What the killed run left: its own temporary folder noting the build folder, and the build folder.
    const QString machine = QKMachineIdentifier();
    const QString killed = output.filePath(QStringLiteral(".Lyrwell-Temp-%1-%2-1").arg(machine).arg(dead));
    const QString otherMachine = output.filePath(QStringLiteral(".Lyrwell-Temp-elsewhere-%1-1").arg(dead));
    const QString users = output.filePath(QStringLiteral("Book.m4b"));
    for (const QString& path : {killed + QStringLiteral("/.part0"), otherMachine + QStringLiteral("/.part0"), users})
        ASSERT_TRUE(touch(path));
    const QString data = home.filePath(QStringLiteral("data"));
    const QString items = data + QStringLiteral("/Quoril Software, Inc./Temporary Items/");
    const QString run = items + QStringLiteral("%1-%2-%3").arg(platform::Bundle::main().bundleIdentifier()).arg(dead)
                                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ASSERT_TRUE(QDir().mkpath(run));
    QFile record(run + u'/' + TAVOControllerFolders::buildFoldersRecordName());
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QFile::encodeName(killed) + '\n');
    record.close();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    app.setProcessEnvironment(env);
    app.start(program, QStringList());
    ASSERT_TRUE(app.waitForStarted(10000));
    // Launching is over once the earlier run's own folder has been swept too.
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo::exists(run) && !clock.hasExpired(30000) && app.state() == QProcess::Running)
        app.waitForFinished(50);
    const bool runSwept = !QFileInfo::exists(run);
    app.kill();
    app.waitForFinished(10000);
    ASSERT_TRUE(runSwept) << "the launch did not finish";

    EXPECT_FALSE(QFileInfo::exists(killed)) << "the killed build's folder is removed at launch";
    EXPECT_TRUE(QFileInfo::exists(otherMachine + QStringLiteral("/.part0"))) << "another machine's stays";
    EXPECT_TRUE(QFileInfo::exists(users));
}

} // namespace
