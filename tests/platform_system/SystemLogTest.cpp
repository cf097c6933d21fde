// The record of this process's log messages that the Help menu's log archive takes: every message in
// order with its time, bounded, and whole when several threads log at once.
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What stands in the log file's place and is no regular file is refused at once: nothing waits on a
// FIFO for a reader (which would hang the launch before any window). Should the open wait, a watchdog
// opens the reading end after a while, so the test fails instead of hanging.
struct NotAFileCase {
    const char* name;
    bool fifo;         // a FIFO made in a folder of the test's, else the path below
    bool fifoReader;   // the FIFO has a reader while the log is opened
    const char* path;
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}


class LogFileOfAnotherKind : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(LogFileOfAnotherKind, IsRefusedWithoutWaiting)
{
    const NotAFileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = c.fifo ? dir.filePath(QStringLiteral("Lyrwell.log")) : QString::fromLatin1(c.path);
    const QByteArray encoded = QFile::encodeName(path);
    if (c.fifo) {
        ASSERT_EQ(::mkfifo(encoded.constData(), 0600), 0);
    }
    const int reader = c.fifoReader ? ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (c.fifoReader) {
        ASSERT_GE(reader, 0);
    }

    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> locked(lock);
        if (changed.wait_for(locked, std::chrono::seconds(20), [&] { return done; }) || !c.fifo)
            return;
        rescued = true;
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    const bool accepted = SystemLog::setLogFile(path);
    {
        std::lock_guard<std::mutex> locked(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    if (reader >= 0)
        ::close(reader);

    EXPECT_FALSE(rescued) << "the open waited for a reader";
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(SystemLog::logFile().isEmpty());
    // The log goes on without a file.
    SystemLog::write(SystemLog::Channel::Unified, QStringLiteral("after a refused log file"));
    EXPECT_TRUE(SystemLog::recentMessages().constLast().endsWith(QStringLiteral("after a refused log file")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LogFileOfAnotherKind,
                         ::testing::Values(NotAFileCase{"FifoWithoutReader", true, false, nullptr},
                                           NotAFileCase{"FifoWithReader", true, true, nullptr},
                                           NotAFileCase{"CharacterDevice", false, false, "/dev/null"}),
                         [](const ::testing::TestParamInfo<NotAFileCase>& p) { return std::string(p.param.name); });
