#pragma once
// Tests that need other screens than the offscreen platform's one 800 x 600 screen: the test runs itself
// again in a child process whose offscreen platform has the screens of a configuration file (and, when
// given, a Qt scale factor), and there does its checks.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The full name of the running test, as --gtest_filter takes it.
inline QString runningTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
}

// True in the child that runs this test on its screens.
inline bool inScreensChild()
{
    return qEnvironmentVariable("LYRWELL_SCREENS_CHILD") == runningTestName();
}

// Runs the running test again in a child with this environment (the child knows itself by
// LYRWELL_SCREENS_CHILD and the scale factor when it is not 1), and expects it to pass there.
inline void runChild(QProcessEnvironment environment, double scaleFactor)
{
    environment.insert(QStringLiteral("LYRWELL_SCREENS_CHILD"), runningTestName());
    if (scaleFactor != 1)
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scaleFactor));
    else
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + runningTestName()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Runs the running test again in a child on screens of these sizes (side by side, in device pixels),
// with the scale factor when it is not 1, and expects it to pass there.
inline void runOnScreens(const QList<QSize>& screens, double scaleFactor = 1)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QJsonArray list;
    int x = 0;
    for (const QSize& size : screens) {
        list.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Screen%1").arg(list.size())},
                                {QStringLiteral("x"), x}, {QStringLiteral("y"), 0},
                                {QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
        x += size.width();
    }
    QFile configuration(folder.filePath(QStringLiteral("screens.json")));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), list}}).toJson());
    configuration.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + configuration.fileName());
    runChild(environment, scaleFactor);
}

// Runs the running test again in a child on this test's own platform and display (a real X server, say),
// at the Qt scale factor, which must be set before the application object exists; expects it to pass there.
inline void runAtScale(double scaleFactor)
{
    runChild(QProcessEnvironment::systemEnvironment(), scaleFactor);
}
