#pragma once
// The per-run temporary folder: made at start-up inside the maker's folder under the user's data folder,
// left in place at quit, and removed by a later run once the process that made it is gone.
#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

// "<XDG data folder>/Quoril Software, Inc."
QString QKCompanySupportFolder();
// The company folder / "Temporary Items": holds the per-run folders.
QString QKTemporaryItemsFolder();
// The per-run folder: "Temporary Items" / "<bundle identifier>-<pid>-<UUID>".
QString QKTemporaryDirectory();
// ".<prefix>-<machine>-<pid>-<n>" (".<machine>-<pid>-<n>" without a prefix); n counts up from 1 per process.
QString QKUniqueHiddenName(const QString& prefix = QString());
// ".<prefix>-<machine>-<pid>" (".<machine>-<pid>" without a prefix).
QString QKHiddenProcessName(const QString& prefix = QString());
QString QKProcessIdentifierString();

class QKTemporaryDirectoryManager {
public:
    // Start-up: makes the per-run folder and arranges the sweep of stale folders after launch. When the
    // folder cannot be made, starts the error reporter and exits the process with status 0.
    static void load();
    // The per-run folder's path; made on first use when load has not run (empty when it cannot be made).
    static QString temporaryDirectory();
    // Removes the per-run folders of runs whose process is gone or now runs another program.
    static void removeStaleTemporaryDirectories();
    // At quit: the folder stays for a later run to remove.
    static void theEnd();

    // Makes the company, "Temporary Items" and per-run folders; false with `error` filled on failure.
    static bool createTemporaryDirectory(QString* path, platform::Error* error = nullptr);
    // The four arguments the error reporter is started with for this failure.
    static QStringList errorReporterArguments(const platform::Error* error);
    // The error reporter's executable for this program (errorReporterPathForProgramFolder of its folder).
    static QString errorReporterPath();
    // Beside the program, as in the build folder, else in the program's own folder under libexec, as
    // installed; the path beside the program when neither holds it.
    static QString errorReporterPathForProgramFolder(const QString& folder);
    // The installed reporter's folder relative to the installed program's ("../libexec/lyrwell").
    static QString installedErrorReporterFolder();
};
