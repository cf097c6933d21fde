// The record of this process's log messages that the Help menu's log archive takes: every message in
// order with its time, bounded, and whole when several threads log at once.
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

using platform::SystemLog;

TEST(SystemLog, KeepsThisProcesssMessagesInOrderWithTheirTime)
{
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    SystemLog::write(SystemLog::Channel::Unified, QStringLiteral("first of the record"));
    SystemLog::write(SystemLog::Channel::Legacy, QStringLiteral("second of the record"));
    const QStringList record = SystemLog::recentMessages();
    ASSERT_GE(record.size(), 2);
    EXPECT_TRUE(record.at(record.size() - 2).endsWith(QStringLiteral("  first of the record")));
    EXPECT_TRUE(record.constLast().endsWith(QStringLiteral("  second of the record")));
    const QDateTime stamped = QDateTime::fromString(record.constLast().section(u' ', 0, 0), Qt::ISODateWithMs);
    EXPECT_TRUE(stamped.isValid());
    EXPECT_GE(stamped, before);
}

TEST(SystemLog, TheRecordIsBoundedAndWholeWhenThreadsLogAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kEach = SystemLog::kRecordLimit / 2;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                SystemLog::write(SystemLog::Channel::Unified, QStringLiteral("thread %1 message %2").arg(t).arg(i));
        });
    // Read while they write.
    for (int i = 0; i < 20; ++i)
        EXPECT_LE(SystemLog::recentMessages().size(), SystemLog::kRecordLimit);
    for (std::thread& thread : threads)
        thread.join();
    const QStringList record = SystemLog::recentMessages();
    ASSERT_EQ(record.size(), SystemLog::kRecordLimit);
    // The newest message is some thread's last one (which thread finishes last is up to the scheduler; a
    // thread that finished early may be evicted whole), every line is whole, and each thread's messages stay
    // in their order.
    EXPECT_TRUE(record.constLast().endsWith(QStringLiteral(" message %1").arg(kEach - 1))) << record.constLast().toStdString();
    for (const QString& line : record)
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("  thread [0-3] message \\d+$")))) << line.toStdString();
    for (int t = 0; t < kThreads; ++t) {
        const QString prefix = QStringLiteral("thread %1 message ").arg(t);
        qint64 last = -1;
        for (const QString& line : record) {
            const qsizetype at = line.indexOf(prefix);
            if (at < 0)
                continue;
            const qint64 number = line.mid(at + prefix.size()).toLongLong();
            EXPECT_GT(number, last);
            last = number;
        }
    }
}
