/*
 * Checks how formatted messages reach the system log and what LYRLogging::load() writes there. A
 * LogCapture is set up before the call under test, and its messages and channels are compared
 * afterwards. The logging mode lives in two shared places, the user defaults and the global
 * LYRLoggingMode, so the header cases change the stored value before load() reads it.
 */
#include "foundation/QKLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using platform::ScopedSystemVersion;
using platform::SystemLog;

TEST(QKLog, FormatsAndWritesToTheSystemLog)
{
    LogCapture log;
    QKLog(QStringLiteral("%@:  %@ (%i)"), QStringLiteral("Label"), QStringLiteral("value"), 3);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Label:  value (3)")});
}

TEST(QKLog, ChannelFollowsTheSystemVersion)
{
    LogCapture log;
    {
        // Each override has its own block, so the first has ended before the second begins and the
        // two messages show one channel per version.
        ScopedSystemVersion v({10, 12, 0});
        QKLog(QStringLiteral("unified"));
    }
    {
        ScopedSystemVersion v({10, 11, 6});
        QKLog(QStringLiteral("older"));
    }
    EXPECT_EQ(log.channels(), (QList<SystemLog::Channel>{SystemLog::Channel::Unified, SystemLog::Channel::Legacy}));
}

// Pairs a stored mode with the name expected in the log: -1 removes the key, and a null name means
// that nothing is logged. Mode 7 has no name, so its number is the expected text.
class LoggingHeader : public testing::TestWithParam<std::pair<qint64, const char*>> {};

TEST_P(LoggingHeader, ThreeLinesUnlessTheModeIsNone)
{
    const auto [mode, name] = GetParam();
    auto& defaults = platform::UserDefaults::standard();
    if (mode < 0)
        defaults.removeObject(QStringLiteral("loggingMode"));
    else
        defaults.setInteger(QStringLiteral("loggingMode"), mode);
    LogCapture log;
    LYRLogging::load();
    if (!name) {
        EXPECT_TRUE(log.messages().isEmpty());
        EXPECT_EQ(LYRLoggingMode.load(), 0);
        return;
    }
    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("Logging mode:  ") + QString::fromLatin1(name));
    EXPECT_EQ(lines.at(1), QStringLiteral("OS version:  14.0"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("Lyrwell version:  "))) << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(2).endsWith(u')'));
    EXPECT_EQ(LYRLoggingMode.load(), mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, LoggingHeader,
                         testing::Values(std::pair<qint64, const char*>{-1, nullptr}, std::pair<qint64, const char*>{0, nullptr},
                                         std::pair<qint64, const char*>{1, "Some"}, std::pair<qint64, const char*>{2, "All"},
                                         std::pair<qint64, const char*>{7, "7"}));

TEST(LYRLogging, SetLoggingModeStoresAndLogsNothing)
{
    LogCapture log;
    LYRLogging::setLoggingMode(2);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("loggingMode")), 2);
    EXPECT_EQ(LYRLoggingMode.load(), 2);
    EXPECT_TRUE(log.messages().isEmpty());
    // The mode outlives this test in the defaults and the global, so it is set back to 0.
    LYRLogging::setLoggingMode(0);
}
