#pragma once
// Permissions do not bind the superuser: a test that needs them runs, as root, again in a child process
// of this program under the unprivileged "nobody" (setpriv), with a temporary folder of that user's
// inside this process's own and a test desktop of its own; the child's result is the test's.
//
//     if (AsNobody::ranInChild())
//         return;
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace AsNobody {

inline constexpr uid_t kNobody = 65534;

// As root: runs the current test as "nobody" and answers true, the test failing when the child does
// (and skipped when it could not be run so). Otherwise false: the test goes on here.
inline bool ranInChild()
{
    if (::geteuid() != 0)
        return false;
    if (qEnvironmentVariableIsSet("LYRWELL_UNPRIVILEGED_CHILD")) {
        ADD_FAILURE() << "setpriv left the child the superuser";
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/nobody-XXXXXX"));
    if (!temporary.isValid() || ::chown(QFile::encodeName(temporary.path()).constData(), kNobody, kNobody) != 0) {
        ADD_FAILURE() << "no temporary folder for nobody";
        return true;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LYRWELL_UNPRIVILEGED_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    // This process's desktop is the superuser's to read: the child makes its own.
    environment.remove(QStringLiteral("LYRWELL_TEST_DESKTOP"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    if (!child.waitForStarted()) {
        [] { GTEST_SKIP() << "setpriv is not available"; }();
        return true;
    }
    EXPECT_TRUE(child.waitForFinished(120000)) << "the child as nobody did not end";
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return true;
}

} // namespace AsNobody
