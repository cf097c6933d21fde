/*
 * Sends messages to the platform's system log and keeps a logging mode both in the user defaults
 * and in one process-wide atomic. Messages are written whatever the mode is; here the mode decides
 * only whether load() logs its header lines.
 */
#include "foundation/QKLog.h"

#include "foundation/QKVersion.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemLog.h"

std::atomic<qint64> LYRLoggingMode{0};

void QKLogMessage(const QString& message)
{
    const bool unified = QKVersionIsAtLeast(QKOperatingSystemVersion(), QKMakeVersion(10, 12, 0));
    platform::SystemLog::write(unified ? platform::SystemLog::Channel::Unified : platform::SystemLog::Channel::Legacy,
                               message);
}

void LYRLogging::load()
{
    const qint64 mode = platform::UserDefaults::standard().integerForKey(QStringLiteral("loggingMode"));
    // Stored before the early return, so that a mode of 0 also replaces what the atomic held.
    LYRLoggingMode = mode;
    if (mode == 0)
        return;
    static const char* const names[] = {"None", "Some", "All"};
    // A mode outside the three (only by editing the defaults by hand) is shown by its number.
    const QString name = mode >= 0 && mode <= 2 ? QString::fromLatin1(names[mode]) : QString::number(mode);
    const platform::Bundle& bundle = platform::Bundle::main();
    QKLog(QStringLiteral("Logging mode:  %@"), name);
    QKLog(QStringLiteral("OS version:  %@"), QKStringFromVersion(QKOperatingSystemVersion()));
    QKLog(QStringLiteral("%@ version:  %@ (%@)"), bundle.name(), bundle.shortVersion(), bundle.bundleVersion());
}

void LYRLogging::setLoggingMode(qint64 mode)
{
    platform::UserDefaults::standard().setInteger(QStringLiteral("loggingMode"), mode);
    // Without this, code reading the atomic would keep the old mode until load() ran again.
    LYRLoggingMode = mode;
}
