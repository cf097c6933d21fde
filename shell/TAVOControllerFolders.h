#pragma once
// The application delegate's folder operations: where the Music media folder is, the application's own
// folders in the user's data folder, and the sweep of leftover build folders. A class of its own that
// the delegate owns and forwards to; nothing here caches a media folder between calls.
//
// The media folder is the user's XDG music folder unless the user default `musicMediaFolderPath` names
// another. A media folder that is missing or that cannot be read and written is never answered in
// silence: the user is asked to confirm it and, failing that, told it cannot be found.
#include <QString>
#include <QStringList>
#include <functional>

class TAVOControllerFolders {
public:
    // What the delegate wires to its windows. Until then the question is declined unless the folder has
    // become accessible, and the alert is only logged.
    struct Hooks {
        // The access confirmation: true when the user confirms the item (path, message).
        std::function<bool(const QString& path, const QString& message)> confirmAccessToPath;
        // Runs an alert modally with no title, the statement, the message and the one button "OK".
        std::function<void(const QString& statement, const QString& message)> runAlert;
        // The music application's display name for the texts.
        std::function<QString()> musicApplicationName;
    };

    TAVOControllerFolders();
    void setHooks(Hooks hooks);

    // The user default that names a media folder of the user's choice (a path; "~/" is expanded).
    static QString musicMediaFolderPathPreferenceName() { return QStringLiteral("musicMediaFolderPath"); }

    // The media folder's path, worked out anew on every call; empty when it is missing or not
    // accessible and the user did not confirm it (the failure alert has then been shown).
    QString locateMusicMediaFolder();
    // The folder found by the last locateMusicMediaFolder, even when it was not answered.
    QString musicMediaFolder() const { return m_musicMediaFolder; }

    // "<XDG data folder>/Lyrwell", and its "Temp" and "Files" folders. None of these makes a folder.
    QString applicationSupportFolder() const;
    QString tempFolder() const;
    QString importedFilesFolder() const;

    // Removes from the folder the build folders of this machine (".Lyrwell-Temp-<machine>-<pid>-…")
    // whose process has ended or now runs another program. Failures are ignored.
    void removeStaleTempFoldersAtPath(const QString& folder) const;
    // Notes a build folder in this run's temporary folder, so that a later launch finds it should this
    // process end before the build removes it.
    void recordBuildFolder(const QString& buildFolder) const;
    // At launch: sweeps (as removeStaleTempFoldersAtPath) every folder that holds a build folder noted by
    // a run of this program, so that a build killed mid-way leaves nothing behind.
    void removeLeftoverBuildFolders() const;
    // The file in a run's temporary folder that notes its build folders, one path a line.
    static QString buildFoldersRecordName() { return QStringLiteral("Build Folders"); }
    // Removes every item inside tempFolder(), ignoring failures; the folder itself stays.
    void cleanTempFolder() const;

    // The highest major version of the iTunes applications installed; 0 when there is none. Worked out
    // once per run.
    static qint64 iTunesVersion();
    // The same for given application bundles, looked at now.
    static qint64 iTunesVersionOfApplications(const QStringList& applicationPaths);

private:
    QString musicApplicationName() const;
    QString configuredMediaFolder() const;
    bool confirmMediaFolder(const QString& folder);

    Hooks m_hooks;
    QString m_musicMediaFolder;
};
