#include "shell/TAVOLogCollection.h"

#include "foundation/QKTemporaryDirectoryManager.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace TAVOLogCollection {

namespace {

// The name syslog files the program's messages under.
const QString kLogIdentifier = QStringLiteral("lyrwell");
// A journal that does not answer in this time gives nothing rather than a menu that hangs.
constexpr int kJournalTimeoutMs = 15000;

// One journal entry in JSON form as a log line, when it is a message this program wrote as this user
// at or after `since`; empty otherwise. The journal is asked for just these, and each is checked again:
// a journal tool that does not know a match must not let others' entries through.
QByteArray journalLine(const QJsonObject& entry, const QString& executable, const QDateTime& since)
{
    const auto text = [&entry](const char* field) {
        const QJsonValue value = entry.value(QLatin1String(field));
        if (value.isString())
            return value.toString().toUtf8();
        // Fields that are not valid UTF-8 come as arrays of bytes.
        QByteArray bytes;
        for (const QJsonValue& byte : value.toArray())
            bytes.append(char(byte.toInt()));
        return bytes;
    };
    if (text("_UID") != QByteArray::number(getuid()) || QFile::decodeName(text("_EXE")) != executable
        || text("SYSLOG_IDENTIFIER") != kLogIdentifier.toUtf8())
        return {};
    bool valid = false;
    const qint64 microseconds = text("__REALTIME_TIMESTAMP").toLongLong(&valid);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(microseconds / 1000);
    if (!valid || time < since)
        return {};
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8() + ' ' + kLogIdentifier.toUtf8() + '['
        + text("_PID") + "]: " + text("MESSAGE") + '\n';
}

QByteArray journalMessages(const QDateTime& since)
{
    const QString journalctl = QStandardPaths::findExecutable(QStringLiteral("journalctl"));
    const QString executable = QCoreApplication::applicationFilePath();
    if (journalctl.isEmpty() || executable.isEmpty())
        return {};
    QProcess process;
    process.setProgram(journalctl);
    // Every journal this user may read, and in them only what this program wrote as this user.
    process.setArguments({QStringLiteral("--quiet"), QStringLiteral("--no-pager"), QStringLiteral("--output=json"),
                          QStringLiteral("--identifier=") + kLogIdentifier,
                          QStringLiteral("--since=") + since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          QStringLiteral("_UID=%1").arg(getuid()), QStringLiteral("_EXE=") + executable});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(kJournalTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QByteArray lines;
    for (const QByteArray& json : process.readAllStandardOutput().split('\n')) {
        const QJsonDocument entry = QJsonDocument::fromJson(json);
        if (entry.isObject())
            lines += journalLine(entry.object(), executable, since);
    }
    return lines;
}

// The lines of the program's own log file written at or after `since`: each line that begins with
// its time, with the lines of the same message that follow it.
QByteArray logFileMessages(const QString& path, const QDateTime& since)
{
    if (path.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    QFile file;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    QByteArray lines;
    bool keeping = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(line.left(line.indexOf(' '))), Qt::ISODateWithMs);
        if (time.isValid())
            keeping = time >= since;
        if (keeping)
            lines += line;
    }
    return lines;
}

} // namespace

QList<Log> recentLogMessages(const QDateTime& since)
{
    QList<Log> logs;
    const QString logFile = platform::SystemLog::logFile();
    if (!logFile.isEmpty()) {
        // This run's messages are in the program's own log file too.
        if (const QByteArray lines = logFileMessages(logFile, since); !lines.isEmpty())
            logs.append({QFileInfo(logFile).fileName(), lines});
    } else {
        QStringList ours;
        for (const QString& line : platform::SystemLog::recentMessages())
            if (QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs) >= since)
                ours.append(line);
        if (!ours.isEmpty())
            logs.append({QStringLiteral("this run.log"), ours.join(QLatin1Char('\n')).toUtf8() + '\n'});
    }
    if (const QByteArray journal = journalMessages(since); !journal.isEmpty())
        logs.append({QStringLiteral("journal.log"), journal});
    return logs;
}

bool writeArchive(const QString& path, const QList<Log>& logs, platform::Error* error)
{
    platform::resetError(error);
    QString folder = QKTemporaryDirectory();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    QTemporaryFile temporary(folder + QStringLiteral("/.logs-XXXXXX.zip"));
    if (!temporary.open()) {
        platform::setError(error, platform::Error::fromErrno(errno, temporary.fileTemplate()));
        return false;
    }
    temporary.close();

    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(temporary.fileName()).constData(), ZIP_TRUNCATE, &code);
    bool written = archive != nullptr;
    for (const Log& log : logs) {
        if (!written)
            break;
        // The source frees its malloc'd copy once the archive is written.
        void* bytes = std::malloc(size_t(std::max<qsizetype>(log.text.size(), 1)));
        std::memcpy(bytes, log.text.constData(), size_t(log.text.size()));
        zip_source_t* source = zip_source_buffer(archive, bytes, zip_uint64_t(log.text.size()), 1);
        if (!source) {
            std::free(bytes);
            written = false;
        } else if (zip_file_add(archive, log.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            written = false;
        }
    }
    if (archive) {
        if (!written)
            zip_discard(archive);
        else if (zip_close(archive) != 0) {
            zip_discard(archive);
            written = false;
        }
    }
    QFile built(temporary.fileName());
    if (!written || !built.open(QIODevice::ReadOnly)) {
        platform::setError(error, platform::Error::fromErrno(EIO, temporary.fileName()));
        return false;
    }
    const QByteArray bytes = built.readAll();

    // Replaces what is at the path only once the whole archive is on disk beside it.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        platform::setError(error, platform::Error::fromErrno(errno ? errno : EIO, path));
        return false;
    }
    return true;
}

QString crashReportTarget(const QString& folder, const QString& prefix)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString newest;
    QDateTime newestTime;
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(prefix))
            continue;
        const QDateTime modified = entry.lastModified();
        if (newest.isEmpty() || modified >= newestTime) {
            newest = entry.absoluteFilePath();
            newestTime = modified;
        }
    }
    return newest.isEmpty() ? folder : newest;
}

CrashReports crashReportsFolder()
{
    // systemd-coredump names a dump "core.<program>.<uid>.<boot>.<pid>.<time>"; the desktop's crash
    // reporter names a report after the program's path with every "/" made "_".
    const QString coreDumps = QStringLiteral("/var/lib/systemd/coredump");
    if (QFileInfo(coreDumps).isDir())
        return {coreDumps, QStringLiteral("core.") + kLogIdentifier + QLatin1Char('.')};
    const QString crashes = QStringLiteral("/var/crash");
    if (QFileInfo(crashes).isDir())
        return {crashes, QCoreApplication::applicationFilePath().replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1Char('.')};
    return {};
}

} // namespace TAVOLogCollection
