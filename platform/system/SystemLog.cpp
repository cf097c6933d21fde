#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <mutex>
#include <syslog.h>

namespace platform {

namespace {
std::mutex g_mutex;
SystemLog::Sink g_sink;
std::once_flag g_openOnce;
} // namespace

void SystemLog::write(Channel channel, const QString& message)
{
    std::call_once(g_openOnce, [] { openlog("lyrwell", LOG_PID, LOG_USER); });
    const QByteArray utf8 = message.toUtf8();
    syslog(channel == Channel::Unified ? LOG_NOTICE : LOG_WARNING, "%s", utf8.constData());
    Sink sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(channel, message);
}

void SystemLog::setSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace platform
