#pragma once
// What the Help menu gathers for a support request: the program's own log messages, packed into a zip
// archive that the user keeps, and the crash report to show. The program writes its log through syslog
// under the name "lyrwell" and into a log file of its own; the journal and that file keep earlier runs,
// and this run's messages are at hand in the process itself. Nothing of other users or other programs
// is taken: the shared system log files cannot tell them apart (anyone may write a line under the
// program's name there), so they are not read.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace TAVOLogCollection {

struct Log {
    QString name; // the file name inside the archive
    QByteArray text;
};

// The program's messages since the time, one log per source that holds any: those of the program's own
// log file (platform::SystemLog::logFile(), named as it is), or else this run's ("this run.log"); and
// the journal's ("journal.log": every journal the user may read, only the entries that this program's
// executable wrote under its name as this user). Empty when no source holds anything.
QList<Log> recentLogMessages(const QDateTime& since);

// Writes a zip archive holding each log as a file. The archive appears at the path only when whole:
// whatever was there stays untouched when anything fails.
bool writeArchive(const QString& path, const QList<Log>& logs, platform::Error* error = nullptr);

// The crash reports of the program in the folder are the names that begin with the prefix; the target
// is the newest of them (by modification time, the later name when two are as new), or the folder
// itself when it holds none or cannot be listed.
QString crashReportTarget(const QString& folder, const QString& prefix);

// Where this system keeps crash reports, and what the program's reports are called there: the folder
// of systemd's core dumps, else the crash folder of the desktop's crash reporter. Empty when neither
// exists.
struct CrashReports {
    QString folder;
    QString prefix;
};
CrashReports crashReportsFolder();

} // namespace TAVOLogCollection
