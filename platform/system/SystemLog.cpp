#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {
std::mutex g_mutex;
SystemLog::Sink g_sink;
// Never destroyed: threads may still log while the process exits.
std::deque<QString>& g_record = *new std::deque<QString>;
std::once_flag g_openOnce;
int g_logFile = -1;
QString g_logFilePath;

// Opens the log file for appending: a regular file of this user's, never through a link. Opened
// without blocking, so that a FIFO in its place (which would wait for a reader) is refused at once;
// writes to the file then block again as usual.
int openLogFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    // The log names the user's files: nobody else reads it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Keeps the newer half of a log file that grew past the limit, from a line's start on.
void trimLogFile(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()
        || info.st_size <= SystemLog::kLogFileLimit)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.seek(file.size() - SystemLog::kLogFileLimit / 2);
    QByteArray kept = file.readAll();
    kept.remove(0, kept.indexOf('\n') + 1);
    file.close();
    QSaveFile trimmed(path);
    if (trimmed.open(QIODevice::WriteOnly) && trimmed.write(kept) == kept.size())
        trimmed.commit();
}
} // namespace

void SystemLog::write(Channel channel, const QString& message)
{
    std::call_once(g_openOnce, [] { openlog("lyrwell", LOG_PID, LOG_USER); });
    const QByteArray utf8 = message.toUtf8();
    syslog(channel == Channel::Unified ? LOG_NOTICE : LOG_WARNING, "%s", utf8.constData());
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamped = now.toString(Qt::ISODateWithMs) + QStringLiteral("  ") + message;
    Sink sink;
    {
        std::lock_guard lock(g_mutex);
        if (g_logFile >= 0) {
            const QByteArray line = (now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) + QStringLiteral("  ")
                                     + message + u'\n').toUtf8();
            (void)!::write(g_logFile, line.constData(), size_t(line.size()));
        }
        sink = g_sink;
        g_record.push_back(stamped);
        if (g_record.size() > std::size_t(kRecordLimit))
            g_record.pop_front();
    }
    if (sink)
        sink(channel, message);
}

QStringList SystemLog::recentMessages()
{
    std::lock_guard lock(g_mutex);
    return QStringList(g_record.begin(), g_record.end());
}

bool SystemLog::setLogFile(const QString& path)
{
    const int fd = path.isEmpty() ? -1 : (trimLogFile(path), openLogFile(path));
    std::lock_guard lock(g_mutex);
    if (g_logFile >= 0)
        ::close(g_logFile);
    g_logFile = fd;
    g_logFilePath = fd >= 0 ? QFileInfo(path).absoluteFilePath() : QString();
    return fd >= 0 || path.isEmpty();
}

QString SystemLog::logFile()
{
    std::lock_guard lock(g_mutex);
    return g_logFilePath;
}

void SystemLog::setSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace platform
