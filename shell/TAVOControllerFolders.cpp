/*
 * Works out which folder a build reads its media from, and clears away what earlier runs left on
 * disk. locateMusicMediaFolder picks one candidate path, and confirmMediaFolder then decides
 * whether that path is returned, asking through the hooks if it cannot be used as it stands. The
 * cleanup spans runs: recordBuildFolder notes each build folder inside the run's temporary folder,
 * and a later removeLeftoverBuildFolders reads those notes and passes the parent folders to
 * removeStaleTempFoldersAtPath. That sweep judges entries by the process number in their names.
 * The iTunes version lookup stands apart and uses no member state.
 */
#include "shell/TAVOControllerFolders.h"

#include "foundation/QKLog.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/Processes.h"
#include "platform/system/SystemVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Diagnostic lines, written only while the logging mode is All.
template <typename... Args>
void diagnose(const QString& format, const Args&... args)
{
    if (LYRLoggingMode.load() == 2)
        QKLog(format, args...);
}

QString localized(const QString& text) { return platform::Bundle::main().localizedString(text); }

// Answers an empty string when no executable path can be had for the process; the sweep reads that
// as "cannot tell".
QString programName(qint64 pid)
{
    const auto path = platform::Processes::executablePath(pid);
    return path ? QFileInfo(*path).fileName() : QString();
}

QStringList entriesOf(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    // Hidden is needed because the build folders' names start with a dot. The list is complete
    // before it is returned, so callers may delete entries while walking it.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A media folder the build can use: an absolute path to a folder this process may read and write.
bool isUsableFolder(const QString& path)
{
    return QDir::isAbsolutePath(path) && TAVOFileManager_Category::isDirectoryAtPath(path)
           && TAVOFileManager_Category::isAccessibleFileAtPath(path);
}

} // namespace

TAVOControllerFolders::TAVOControllerFolders()
{
    // Installs the fallbacks, so that locateMusicMediaFolder can run before the delegate has set
    // any hook.
    setHooks({});
}

// Replaces the whole set, so a hook left out here goes back to its fallback rather than keeping
// its earlier function. The confirmation and the alert are called without a check elsewhere, and
// calling an empty std::function throws.
void TAVOControllerFolders::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    if (!m_hooks.confirmAccessToPath)
        m_hooks.confirmAccessToPath = [](const QString& path, const QString&) { return isUsableFolder(path); };
    if (!m_hooks.runAlert)
        m_hooks.runAlert = [](const QString& statement, const QString& message) { QKLog(QStringLiteral("%@  %@"), statement, message); };
}

QString TAVOControllerFolders::musicApplicationName() const
{
    // This hook has no fallback installed, so it is tested on each call; an empty answer from it
    // also gives "Music".
    const QString name = m_hooks.musicApplicationName ? m_hooks.musicApplicationName() : QString();
    return name.isEmpty() ? QStringLiteral("Music") : name;
}

QString TAVOControllerFolders::configuredMediaFolder() const
{
    QString path = platform::UserDefaults::standard().stringForKey(musicMediaFolderPathPreferenceName());
    // Dropping only the tilde keeps the slash: "~/Audio" becomes the home path followed by
    // "/Audio", and "~" alone becomes the home path. A form such as "~name/Audio" is left as it is
    // and later fails the absolute path test.
    if (path == u'~' || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return path;
}

QString TAVOControllerFolders::locateMusicMediaFolder()
{
    diagnose(QStringLiteral("%s"), "TAVOController::locateMusicMediaFolder");
    m_musicMediaFolder.clear();

    const QString user = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    diagnose(QStringLiteral("theUserMediaFolderPath:  %@"), user);
    diagnose(QFileInfo::exists(user) ? QStringLiteral("theUserMediaFolderPath exists") : QStringLiteral("theUserMediaFolderPath doesn't exist"));

    // There is no music library framework, media-folder finder service or library file here: the
    // music application's own setting is the user default, and the defaults below follow.
    QString folder = configuredMediaFolder();
    // A configured path wins even if nothing exists there. It is not swapped for a default;
    // confirmMediaFolder deals with it.
    if (!folder.isEmpty()) {
        diagnose(QStringLiteral("%@ names %@"), musicMediaFolderPathPreferenceName(), folder);
    } else if (platform::SystemVersion::isAtLeast(10, 15)) {
        diagnose(QStringLiteral("musicMediaFolder is nil"));
        // Tried in order: "Music/Media", then "iTunes/iTunes Media", then the music folder itself.
        // Only existence counts here, so an existing but locked "Music/Media" is still chosen and
        // goes on to the confirmation.
        const QString media = QDir(user).filePath(QStringLiteral("Music/Media"));
        const QString iTunesMedia = QDir(user).filePath(QStringLiteral("iTunes/iTunes Media"));
        if (QFileInfo::exists(media))
            folder = media;
        else if (QFileInfo::exists(iTunesMedia))
            folder = iTunesMedia;
        if (!folder.isEmpty()) {
            diagnose(QStringLiteral("musicMediaFolder is now %@"), folder);
        } else {
            folder = user;
            diagnose(QStringLiteral("Unable to locate the official Music Media folder.  musicMediaFolder is now %@."), folder);
        }
    } else {
        folder = QDir(user).filePath(QStringLiteral("iTunes"));
        diagnose(QStringLiteral("Unable to locate the official Music Media folder.  Using the default %@."), folder);
    }

    // Stored before the confirmation, so that musicMediaFolder() can name the folder even when
    // this call returns empty.
    m_musicMediaFolder = folder;
    if (confirmMediaFolder(folder))
        return folder;
    const QString name = musicApplicationName();
    // The text is translated with its placeholder still in it and the name is put in afterwards,
    // so the lookup key stays the same whatever the application is called.
    m_hooks.runAlert(platform::stringWithFormat(localized(QStringLiteral("Unable to locate your %@ Media folder.")), name),
                     platform::stringWithFormat(localized(QStringLiteral("Try the action again and be sure to confirm the location of the %@ Media folder.")), name));
    return {};
}

bool TAVOControllerFolders::confirmMediaFolder(const QString& folder)
{
    if (isUsableFolder(folder))
        return true;
    const QString question = platform::stringWithFormat(localized(QStringLiteral("Please confirm %@ is your %@ Media folder.")),
                                                        folder, musicApplicationName());
    // A confirmation cannot make a missing or locked folder usable: the build would otherwise make it,
    // or fail inside it, somewhere the user did not mean.
    return m_hooks.confirmAccessToPath(folder, question) && isUsableFolder(folder);
}

QString TAVOControllerFolders::applicationSupportFolder() const
{
    // The generic data location has no organization or application name appended by Qt, so
    // "Lyrwell" is the only level added.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Lyrwell"));
}

QString TAVOControllerFolders::tempFolder() const
{
    return QDir(applicationSupportFolder()).filePath(QStringLiteral("Temp"));
}

QString TAVOControllerFolders::importedFilesFolder() const
{
    return QDir(applicationSupportFolder()).filePath(QStringLiteral("Files"));
}

void TAVOControllerFolders::removeStaleTempFoldersAtPath(const QString& folder) const
{
    const QStringList entries = entriesOf(folder);
    const qint64 self = platform::Processes::currentProcessIdentifier();
    const QString ownName = programName(self);
    // Without this program's own name a reused process number could not be told from a running
    // copy, so nothing is removed at all.
    if (entries.isEmpty() || ownName.isEmpty())
        return;
    // The machine identifier keeps the sweep off folders made by other machines on a shared
    // volume, whose process numbers mean nothing here.
    const QString prefix = platform::stringWithFormat(QStringLiteral(".Lyrwell-Temp-%@-"), QKMachineIdentifier());
    for (const QString& entry : entries) {
        if (!entry.startsWith(prefix))
            continue;
        bool ok = false;
        // With the prefix cut off, "4312-ab" yields 4312, while "ab-4312" yields "ab", which is
        // not a number, and the entry is left alone.
        const qint64 pid = entry.mid(prefix.size()).section(u'-', 0, 0).toLongLong(&ok);
        // A name without a process number is not one of ours to judge.
        if (!ok || pid == self)
            continue;
        // An ended process goes straight to the removal. A live one keeps its folder if it bears
        // this program's name, as a second running copy would.
        if (platform::Processes::isAlive(pid)) {
            // The number has been reused by another program; when that cannot be told, it stays.
            const QString name = programName(pid);
            if (name.isEmpty() || name.compare(ownName, Qt::CaseInsensitive) == 0)
                continue;
        }
        QKTemporaryFilePath::removeItemAtPath(QDir(folder).filePath(entry));
    }
}

void TAVOControllerFolders::recordBuildFolder(const QString& buildFolder) const
{
    const QString run = QKTemporaryDirectory();
    if (run.isEmpty() || buildFolder.isEmpty())
        return;
    // Append mode keeps the notes of earlier builds in the same run. The path is written in the
    // file system's encoding, which removeLeftoverBuildFolders reverses with decodeName.
    QFile record(QDir(run).filePath(buildFoldersRecordName()));
    // Appended and closed at once: the note must be on disk before anything is written into the folder.
    if (record.open(QIODevice::WriteOnly | QIODevice::Append))
        record.write(QFile::encodeName(buildFolder) + '\n');
}

void TAVOControllerFolders::removeLeftoverBuildFolders() const
{
    // The runs' folders are removed once their process is gone, so this runs before that sweep.
    const QString items = QKTemporaryItemsFolder();
    const QString prefix = platform::Bundle::main().bundleIdentifier() + u'-';
    QStringList swept;
    // This run's own folder may be among these; its build folders are spared by the sweep's test
    // for the current process.
    for (const QString& run : entriesOf(items)) {
        if (!run.startsWith(prefix))
            continue;
        QFile record(QDir(QDir(items).filePath(run)).filePath(buildFoldersRecordName()));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : record.readAll().split('\n')) {
            // Only the folder that held the build folder is swept, by the names and processes of what it holds.
            const QString parent = QFileInfo(QFile::decodeName(line)).path();
            // Every note ends in a newline, so the split leaves an empty last piece to skip. Notes
            // of "/m/a" and "/m/b" share the parent "/m", which is swept once.
            if (line.isEmpty() || swept.contains(parent))
                continue;
            swept.append(parent);
            removeStaleTempFoldersAtPath(parent);
        }
    }
}

// Unlike the sweep, this looks at neither names nor processes, so nothing in the folder may still
// be needed when it is called.
void TAVOControllerFolders::cleanTempFolder() const
{
    const QString folder = tempFolder();
    for (const QString& entry : entriesOf(folder))
        QKTemporaryFilePath::removeItemAtPath(QDir(folder).filePath(entry));
}

qint64 TAVOControllerFolders::iTunesVersion()
{
    // No other place where an iTunes application could be installed is known here.
    static const qint64 version = iTunesVersionOfApplications({QStringLiteral("/Applications/iTunes.app")});
    return version;
}

qint64 TAVOControllerFolders::iTunesVersionOfApplications(const QStringList& applicationPaths)
{
    qint64 highest = 0;
    for (const QString& path : applicationPaths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (!info.isReadable()) {
            QKLog(QStringLiteral("%@ isn't readable."), path);
            QKLog(QStringLiteral("\tIs accessible?:  %@"),
                  ::access(QFile::encodeName(path).constData(), R_OK) == 0 ? QStringLiteral("YES") : QStringLiteral("NO"));
            // Prints Qt's permission flags as a decimal number, not the octal mode that ls or
            // chmod use.
            QKLog(QStringLiteral("\tPermissions:  %i"), int(info.permissions()));
            QKLog(QStringLiteral("\tOwner:  %@"), info.owner());
            QKLog(QStringLiteral("\tGroup:  %@"), info.group());
            continue;
        }
        const QString plist = QDir(path).filePath(QStringLiteral("Contents/Info.plist"));
        const QVariant dictionary = platform::PropertyList::readFile(plist);
        // Anything but a map is skipped, an invalid value included, so one bad bundle does not
        // stop the others from being looked at.
        if (dictionary.metaType() != QMetaType::fromType<QVariantMap>()) {
            QKLog(QStringLiteral("Can't read %@."), plist);
            continue;
        }
        const QVariant bundleVersion = dictionary.toMap().value(QStringLiteral("CFBundleVersion"));
        if (!bundleVersion.isValid()) {
            QKLog(QStringLiteral("No CFBundleVersion in %@."), plist);
            continue;
        }
        // The whole number the text starts with, as "12" of "12.9.5.5".
        const QString major = bundleVersion.toString().section(u'.', 0, 0).trimmed();
        // Counts the leading digits only, so "12b3" gives 12. Text with no leading digit converts
        // to 0 and cannot raise the result.
        qsizetype digits = 0;
        while (digits < major.size() && major.at(digits).isDigit())
            ++digits;
        // Keeping the maximum makes the order of the paths irrelevant: 12 followed by 9 stays 12.
        highest = std::max(highest, major.left(digits).toLongLong());
    }
    return highest;
}
