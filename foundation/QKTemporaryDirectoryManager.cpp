/*
 * Gives the process its own temporary folder, or starts an external reporter and exits when that
 * folder cannot be made. load() is the start-up entry: it registers the sweep of old folders for
 * the end of launching, then has the folder made through temporaryDirectory(), which tries once
 * and keeps path and error in globals. Each folder name carries the bundle identifier, process id
 * and a UUID. The sweep reads the process id back from the name to judge whether the owner still
 * runs, so naming and parsing must change together.
 */
#include "foundation/QKTemporaryDirectoryManager.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/QKVersion.h"
#include "platform/core/ApplicationNotifications.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/system/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

// Where an installed program finds the reporter, relative to its own folder (the build says where it
// installs them).
#ifndef LYRWELL_REPORTER_FROM_PROGRAM
#define LYRWELL_REPORTER_FROM_PROGRAM "../libexec/lyrwell"
#endif

namespace {

std::once_flag g_once;
QString g_temporaryDirectory; // set once, before other threads exist, then only read
platform::Error g_creationError;
// Atomic, so threads asking for hidden names at the same time get different numbers.
std::atomic<int> g_hiddenNameCounter{0};

QString bundleIdentifier() { return platform::Bundle::main().bundleIdentifier(); }

// mkdir -p with the given mode for the last folder; intermediate folders get default permissions.
bool makeFolder(const QString& path, mode_t mode, platform::Error* error)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    // Missing parents are made first, by recursion. For /a/b/c with only /a present, b is made
    // with 0777 and then c with the given mode; the process's umask narrows both.
    const QString parent = info.path();
    if (parent != path && !QFileInfo(parent).isDir() && !makeFolder(parent, 0777, error))
        return false;
    // EEXIST is let through because another process may have made the folder since the check
    // above. The test that follows turns down a plain file of that name with ENOTDIR.
    if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && errno != EEXIST) {
        platform::setError(error, platform::Error::fromErrno(errno, path));
        return false;
    }
    if (!QFileInfo(path).isDir()) {
        platform::setError(error, platform::Error::fromErrno(ENOTDIR, path));
        return false;
    }
    return true;
}

// What stands for a process's bundle identifier here: the file name of the executable it runs.
QString programOfProcess(qint64 pid)
{
    const auto path = platform::Processes::executablePath(pid);
    return path ? QFileInfo(*path).fileName() : QString();
}

} // namespace

QString QKCompanySupportFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Quoril Software, Inc."));
}

QString QKTemporaryItemsFolder()
{
    return QDir(QKCompanySupportFolder()).filePath(QStringLiteral("Temporary Items"));
}

QString QKTemporaryDirectory()
{
    return QKTemporaryDirectoryManager::temporaryDirectory();
}

QString QKProcessIdentifierString()
{
    return QString::number(platform::Processes::currentProcessIdentifier());
}

QString QKUniqueHiddenName(const QString& prefix)
{
    const int counter = ++g_hiddenNameCounter;
    if (prefix.isEmpty())
        return platform::stringWithFormat(QStringLiteral(".%@-%@-%i"), QKMachineIdentifier(), QKProcessIdentifierString(), counter);
    return platform::stringWithFormat(QStringLiteral(".%@-%@-%@-%i"), prefix, QKMachineIdentifier(),
                                      QKProcessIdentifierString(), counter);
}

// Leaves the counter out, so unlike QKUniqueHiddenName it does not give a new name on each call.
QString QKHiddenProcessName(const QString& prefix)
{
    if (prefix.isEmpty())
        return platform::stringWithFormat(QStringLiteral(".%@-%@"), QKMachineIdentifier(), QKProcessIdentifierString());
    return platform::stringWithFormat(QStringLiteral(".%@-%@-%@"), prefix, QKMachineIdentifier(), QKProcessIdentifierString());
}

bool QKTemporaryDirectoryManager::createTemporaryDirectory(QString* path, platform::Error* error)
{
    platform::resetError(error);
    // The outer folder is made in its own step to get mode 0700; as a mere parent in the second
    // call it would get 0777. A folder that already exists keeps its mode.
    if (!makeFolder(QKCompanySupportFolder(), 0700, error) || !makeFolder(QKTemporaryItemsFolder(), 0777, error))
        return false;
    const QString name = platform::stringWithFormat(QStringLiteral("%@-%i-%@"), bundleIdentifier(),
                                                    platform::Processes::currentProcessIdentifier(), QKNewUUIDString());
    const QString folder = QDir(QKTemporaryItemsFolder()).filePath(name);
    if (!makeFolder(folder, 0777, error))
        return false;
    // Written only once every folder exists, so after a failure the caller's path is unchanged.
    // load() relies on this when it takes an empty path as failure.
    if (path)
        *path = folder;
    return true;
}

QString QKTemporaryDirectoryManager::temporaryDirectory()
{
    // A failed attempt counts as the one run: later calls return the empty path without trying
    // again.
    std::call_once(g_once, [] { createTemporaryDirectory(&g_temporaryDirectory, &g_creationError); });
    return g_temporaryDirectory;
}

void QKTemporaryDirectoryManager::load()
{
    static std::once_flag registered;
    // The value is never used; its address identifies this class's registrations with the center.
    static int observer;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::call_once(registered, [&] {
        center.addObserver(&observer, platform::NSApplicationDidFinishLaunchingNotification, nullptr,
                           [](const platform::Notification&) { removeStaleTemporaryDirectories(); });
    });
    if (temporaryDirectory().isEmpty()) {
        // A null error is passed on as no error, and the reporter's texts then end without a
        // reason.
        const platform::Error* error = g_creationError.isNull() ? nullptr : &g_creationError;
        if (error)
            QKLog(QStringLiteral("%@"), error->description());
        // Exits with status 0 whether or not the reporter could be started.
        QProcess::startDetached(errorReporterPath(), errorReporterArguments(error));
        std::exit(0);
    }
    // Reached only with a folder in place, since std::exit does not return. The old registration
    // is removed first so that calling load() again does not add a second one.
    center.removeObserver(&observer, platform::NSApplicationWillTerminateNotification);
    center.addObserver(&observer, platform::NSApplicationWillTerminateNotification, nullptr,
                       [](const platform::Notification&) { theEnd(); });
}

void QKTemporaryDirectoryManager::removeStaleTemporaryDirectories()
{
    const QDir items(QKTemporaryItemsFolder());
    if (!items.exists())
        return;
    // The hyphen belongs to the prefix, so org.example.app does not match folders of
    // org.example.apple.
    const QString prefix = bundleIdentifier() + u'-';
    const qint64 self = platform::Processes::currentProcessIdentifier();
    const QString ownProgram = programOfProcess(self);
    // The names are collected before the loop, so removing entries does not disturb the walk.
    const QStringList names = items.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        // With the identifier org.example.app, the name org.example.app-4321-AB-CD leaves
        // 4321-AB-CD, whose first part is the process id. Hyphens in the identifier do no harm as
        // the prefix is cut off whole, and those in the UUID only add parts.
        const QStringList parts = name.mid(prefix.size()).split(u'-');
        if (parts.size() < 2)
            continue;
        const qint64 pid = parts.first().toLongLong();
        // Keeps this run's folder, and also one left by an earlier run that happened to have the
        // same process id.
        if (pid == self)
            continue;
        // A living process is not proof enough, because the system reuses ids: if 4321 now runs a
        // different executable, the folder's maker is gone and the folder goes too.
        if (platform::Processes::isAlive(pid)) {
            const QString program = programOfProcess(pid);
            // Unknown, or another instance of this program: its folder is in use.
            if (program.isEmpty() || program == ownProgram)
                continue;
        }
        QKTemporaryFilePath::removeItemAtPath(items.filePath(name));
    }
}

void QKTemporaryDirectoryManager::theEnd() {}

QString QKTemporaryDirectoryManager::errorReporterPath()
{
    // Resolves to the real executable, so a program started through a symbolic link still looks
    // beside its actual file.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return errorReporterPathForProgramFolder(QFileInfo(self).path());
}

QString QKTemporaryDirectoryManager::installedErrorReporterFolder()
{
    return QStringLiteral(LYRWELL_REPORTER_FROM_PROGRAM);
}

QString QKTemporaryDirectoryManager::errorReporterPathForProgramFolder(const QString& folder)
{
    const QString name = QStringLiteral("lyrwell-error-reporter");
    const QDir programs(folder);
    const QString beside = programs.filePath(name);
    // For a program in /opt/app/bin and the folder ../libexec/r, this gives /opt/app/libexec/r/
    // followed by the name. An absolute folder set by the build is used as it is, because filePath
    // returns absolute paths unchanged.
    const QString installed = QDir::cleanPath(programs.filePath(installedErrorReporterFolder() + u'/' + name));
    for (const QString& path : {beside, installed}) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return beside;
}

QStringList QKTemporaryDirectoryManager::errorReporterArguments(const platform::Error* error)
{
    const platform::Bundle& bundle = platform::Bundle::main();
    const QString table = QStringLiteral("QuorilKit");
    // The name is filled in after translation, so a translated text can place it where its grammar
    // needs it.
    const QString message = platform::stringWithFormat(
        bundle.localizedString(QStringLiteral("%@ can't be opened because its temporary folder can't be created."), QString(), table),
        bundle.name());
    const QString details = platform::stringWithFormat(QStringLiteral("%@:  %@"),
                                                       bundle.localizedString(QStringLiteral("Error"), QString(), table),
                                                       error ? error->localizedDescription() : QString());
    const QString iconName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleIconFile")).toString();
    const QString icon = iconName.isEmpty() ? QString() : bundle.pathForResource(iconName, QStringLiteral("icns"));
    // The mail body is not translated and carries the full description, while the details above
    // use the localized one.
    const QString body = QStringLiteral("The temporary folder for this session couldn't be created with the following error:  ")
                         + (error ? error->description() : QString());
    // Without a report address the reporter offers no report.
    const QString mail = QString::fromLatin1(QKErrorController::reportMailURL(body).toEncoded());
    // The list has four entries in a fixed order; a missing icon is an empty string, so the mail
    // argument keeps its position.
    return {message, details, icon, mail};
}
