#pragma once
// The system log on syslog(3). Messages also go to an optional sink, which tests use to read them back.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

class SystemLog {
public:
    // The two channels of the platform: the unified log (default message type) and the older log
    // (level 4, warning). Both end up in syslog; the channel is kept for those who need to tell them apart.
    enum class Channel { Unified, Legacy };

    static void write(Channel channel, const QString& message);

    // The messages this process wrote, oldest first, each led by its local time in ISO form; the most
    // recent kRecordLimit are kept.
    static QStringList recentMessages();
    static constexpr int kRecordLimit = 5000;

    // Also keeps every message in a log file of the program's own (created private to the user, each
    // line led by its local time in ISO form with the offset), which outlives the run where no journal
    // keeps the system log; a file grown past kLogFileLimit keeps its newest half. An empty path stops
    // it. False when the file cannot be opened (or is not a regular file of this user's).
    static bool setLogFile(const QString& path);
    static QString logFile();
    static constexpr qint64 kLogFileLimit = 4 * 1024 * 1024;

    using Sink = std::function<void(Channel, const QString&)>;
    // Installs a sink that receives every message (besides syslog); an empty sink removes it.
    static void setSink(Sink sink);
};

} // namespace platform
