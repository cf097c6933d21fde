// The desktop a test process sees is its own (support/TestProcessFolder.h): no launcher, player or
// session of the machine's is reached from a test, and what a test process leaves goes with it. The
// stand-in desktop a test sets up itself hides the desktop's launcher and no other program.
#include "platform/apps/DesktopApplications.h"
#include "platform/core/InstanceChannel.h"
#include "support/StandInDesktop.h"
#include "support/TestProcessFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

const QFile::Permissions kProgram = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

TEST(TestDesktop, EveryFolderAndTheSessionAreTheProcesssOwn)
{
    const QString own = testprocess::ownFolder();
    ASSERT_FALSE(own.isEmpty());
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR",
                                 "XDG_RUNTIME_DIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS"}) {
        QString value = qEnvironmentVariable(variable);
        value.remove(QStringLiteral("unix:path="));
        EXPECT_TRUE(isInside(value, own)) << variable << '=' << value.toStdString();
    }
    EXPECT_TRUE(isInside(QDir::tempPath(), own));
    EXPECT_TRUE(isInside(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), own));
    // As a session's runtime folder is: the instance channel and the sound server's client keep to it.
    EXPECT_TRUE(platform::InstanceChannel::isPrivateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR")));
}

// The types of files are the system's, but no application is: a player that claims audio/mp4, a file
// manager or a web browser of the machine's is none of the test's, and the launcher opens nothing.
TEST(TestDesktop, NoApplicationOfTheMachineOpensAnything)
{
    EXPECT_EQ(QMimeDatabase().mimeTypeForFile(QStringLiteral("Book.m4a"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("audio/mp4"));
    for (const char* type : {"audio/mp4", "audio/x-m4b", "audio/mpeg", "inode/directory", "text/html", "x-scheme-handler/https"})
        EXPECT_EQ(platform::DesktopApplications::defaultApplicationForType(QString::fromLatin1(type)), QString()) << type;

    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    ASSERT_FALSE(launcher.isEmpty()) << "no launcher on PATH: the desktop's own would be found where xdg-utils is installed";
    EXPECT_TRUE(isInside(launcher, testprocess::ownFolder())) << launcher.toStdString();
    QTemporaryDir folder;
    const QString book = folder.filePath(QStringLiteral("Book.m4a"));
    ASSERT_TRUE(writeFile(book, "part"));
    QProcess run;
    run.start(launcher, {book});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_NE(run.exitCode(), 0) << "the launcher says it opened the book";
}

// Run again as a child process, given a temporary folder of this test's own: whatever the child's test
// leaves there and in its home and runtime folders, read-only folders and names that are not UTF-8
// included, is gone once the child has ended.
TEST(TestDesktop, WhatATestProcessLeavesGoesWithIt)
{
    if (qEnvironmentVariableIsSet("LYRWELL_LEAVING_CHILD")) {
        ASSERT_TRUE(writeFile(QDir::tempPath() + QStringLiteral("/left.txt"), "left"));
        ASSERT_TRUE(writeFile(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/left.txt"), "left"));
        QTemporaryDir kept;
        kept.setAutoRemove(false);
        ASSERT_TRUE(writeFile(kept.filePath(QStringLiteral("left.txt")), "left"));
        const QString locked = QDir::homePath() + QStringLiteral("/locked");
        ASSERT_TRUE(QDir().mkpath(locked + QStringLiteral("/inner")));
        ASSERT_TRUE(writeFile(locked + QStringLiteral("/inner/left.txt"), "left"));
        ASSERT_EQ(::chmod(QFile::encodeName(locked + QStringLiteral("/inner")).constData(), S_IRUSR | S_IXUSR), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), S_IRUSR | S_IXUSR), 0);
        const QByteArray latin1 = QFile::encodeName(QDir::tempPath()) + "/Kapitel \xe4.wav";
        const int descriptor = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
        return;
    }
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    environment.insert(QStringLiteral("LYRWELL_LEAVING_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TestDesktop.WhatATestProcessLeavesGoesWithIt")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

// xdg-utils puts its launcher in /usr/bin, beside ffmpeg and the shell: only the launcher goes.
TEST(StandInDesktopPrograms, HidesTheLauncherAndKeepsEveryProgramBesideIt)
{
    QTemporaryDir tools;
    ASSERT_TRUE(writeFile(tools.filePath(QStringLiteral("xdg-open")), "#!/bin/sh\nexit 0\n", kProgram));
    ASSERT_TRUE(writeFile(tools.filePath(QStringLiteral("lyrwell-beside-the-launcher")), "#!/bin/sh\necho found\n", kProgram));
    const QByteArray saved = qgetenv("PATH");
    const QByteArray path = QFile::encodeName(tools.path()) + ':' + saved;
    qputenv("PATH", path);
    {
        StandInDesktop desktop;
        ASSERT_TRUE(desktop.isValid());
        EXPECT_EQ(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), QString());
        QProcess beside;
        beside.start(QStringLiteral("lyrwell-beside-the-launcher"), QStringList());
        ASSERT_TRUE(beside.waitForFinished(30000)) << beside.errorString().toStdString();
        EXPECT_EQ(beside.readAllStandardOutput(), QByteArray("found\n"));
        for (const char* program : {"sh", "ffmpeg", "ffprobe", "record-run"})
            EXPECT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) << program;
    }
    EXPECT_EQ(qgetenv("PATH"), path);
    qputenv("PATH", saved);
}
