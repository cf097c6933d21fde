#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <deque>
#include <mutex>
#include <syslog.h>

namespace platform {

namespace {
std::mutex g_mutex;
SystemLog::Sink g_sink;
// Never destroyed: threads may still log while the process exits.
std::deque<QString>& g_record = *new std::deque<QString>;
std::once_flag g_openOnce;
} // namespace

void SystemLog::write(Channel channel, const QString& message)
{
    std::call_once(g_openOnce, [] { openlog("lyrwell", LOG_PID, LOG_USER); });
    const QByteArray utf8 = message.toUtf8();
    syslog(channel == Channel::Unified ? LOG_NOTICE : LOG_WARNING, "%s", utf8.constData());
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QStringLiteral("  ") + message;
    Sink sink;
    {
        std::lock_guard lock(g_mutex);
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

void SystemLog::setSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace platform
