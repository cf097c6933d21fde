#pragma once
// The one log call of the program and the process-wide logging mode.
#include "platform/core/StringFormat.h"

#include <QString>
#include <atomic>

// Writes a message to the system log (the unified log from 10.12 on, the older one before).
void QKLogMessage(const QString& message);

// Formats with the platform's string formatting ("%@" for objects) and logs the text.
template <typename... Args>
void QKLog(const QString& format, const Args&... args)
{
    QKLogMessage(platform::stringWithFormat(format, args...));
}
inline void QKLog(const QString& message) { QKLogMessage(message); }

// 0 None, 1 Some, 2 All.
extern std::atomic<qint64> LYRLoggingMode;

class LYRLogging {
public:
    // Reads the logging mode from the user defaults and, when it is not None, logs the three header lines.
    static void load();
    static void setLoggingMode(qint64 mode);
};
