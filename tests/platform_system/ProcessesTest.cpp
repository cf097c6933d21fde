/*
 * Checks how a process number is judged: whether it is alive, which executable it runs and whether
 * it is still the process once noted. Real processes are the test itself and a short-lived child,
 * while ScopedProcess declares others for the length of a scope. Identity tells a process from a
 * later one with the same number.
 */
#include "platform/system/Processes.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using platform::Processes;
using platform::ScopedProcess;

TEST(Processes, OwnProcessIsAliveAndRunsThisExecutable)
{
    const qint64 self = Processes::currentProcessIdentifier();
    EXPECT_TRUE(Processes::isAlive(self));
    const auto exe = Processes::executablePath(self);
    ASSERT_TRUE(exe.has_value());
    // Both sides are resolved to canonical paths, so a symbolic link on the way to the executable
    // makes no difference.
    EXPECT_EQ(QFileInfo(*exe).canonicalFilePath(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

TEST(Processes, EndedProcessIsGone)
{
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Taken while the child is known, since QProcess forgets the number at the end. Waiting for
    // the finish also reaps the child; a zombie would still hold its number.
    const qint64 pid = child.processId();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(Processes::isAlive(pid));
    EXPECT_FALSE(Processes::executablePath(pid).has_value());
}

TEST(Processes, ImpossibleIdentifiersAreNotAlive)
{
    EXPECT_FALSE(Processes::isAlive(0));
    EXPECT_FALSE(Processes::isAlive(-1));
    // The low 32 bits of this number are all zero, so cutting it to a 32-bit process id would turn
    // it into 0.
    EXPECT_FALSE(Processes::isAlive(qint64(1) << 40));
    EXPECT_FALSE(Processes::executablePath(-5).has_value());
}

TEST(Processes, DeclaredProcessesOverrideTheSystem)
{
    const qint64 pid = 4000000; // above the kernel's largest process id
    {
        ScopedProcess p(pid, true, QStringLiteral("/usr/bin/other"));
        EXPECT_TRUE(Processes::isAlive(pid));
        EXPECT_EQ(Processes::executablePath(pid), std::optional<QString>(QStringLiteral("/usr/bin/other")));
        // A second declaration of the same number hides the first: still alive, but now without a
        // path.
        ScopedProcess hidden(pid, true);
        EXPECT_FALSE(Processes::executablePath(pid).has_value());
    }
    EXPECT_FALSE(Processes::isAlive(pid));
    // A declaration also works against a real process, here the running test.
    ScopedProcess gone(Processes::currentProcessIdentifier(), false);
    EXPECT_FALSE(Processes::isAlive(Processes::currentProcessIdentifier()));
}

// What a note of a process (its number and identity) says of it now: its own process runs; a number
// now held by another process, or by none, has ended; one whose identity was never known, of a number
// a process holds, cannot be told.
TEST(Processes, StateTellsRunningEndedAndUnknown)
{
    const qint64 self = Processes::currentProcessIdentifier();
    const QString identity = Processes::identity(self);
    ASSERT_FALSE(identity.isEmpty());
    EXPECT_EQ(Processes::state(self, identity), Processes::State::Running);
    EXPECT_EQ(Processes::state(self, identity + QStringLiteral("0")), Processes::State::Ended) << "the number was given again";
    EXPECT_EQ(Processes::state(self, QString()), Processes::State::Unknown);

    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    ASSERT_TRUE(child.waitForFinished(10000));
    // The number is free by now, so the answer is Ended whatever identity is noted with it.
    EXPECT_EQ(Processes::state(pid, identity), Processes::State::Ended);
    EXPECT_EQ(Processes::state(0, identity), Processes::State::Ended);
}
