#include "shell/LYRProjectPackage.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "shell/LYRAudioBookProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

using platform::FileManager;

namespace {

const QString kSavingSuffix = QStringLiteral("saving");     // being built; never complete
const QString kSavedSuffix = QStringLiteral("saved");       // complete, waiting to go in place
const QString kReplacedSuffix = QStringLiteral("replaced"); // what stood at the destination before

QString besidePackage(const QString& package, const QString& suffix)
{
    const QFileInfo info(package);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + suffix;
}

QString inPackage(const QString& package, const QString& name)
{
    return package + QLatin1Char('/') + name;
}

bool exists(const QString& path)
{
    return FileManager::itemExistsAtPath(path);
}

bool move(const char* step, const QString& from, const QString& to, platform::Error* error)
{
    platform::FaultInjection::reach(step);
    return FileManager::moveItemAtPath(from, to, error);
}

bool remove(const char* step, const QString& path, platform::Error* error = nullptr)
{
    platform::FaultInjection::reach(step);
    return FileManager::removeItemAtPath(path, error);
}

QString renamed(const QString& entry)
{
    return entry + QStringLiteral(".mov");
}

// Every text entry of every chapter's "files" list, passed to `visit`, which may change it; answers
// whether any changed.
bool forEachFileEntry(QVariantMap& dictionary, const std::function<void(QString&)>& visit)
{
    bool changedAny = false;
    QVariantList chapters = dictionary.value(QStringLiteral("chapters")).toList();
    for (QVariant& chapterValue : chapters) {
        if (chapterValue.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap chapter = chapterValue.toMap();
        if (chapter.value(QStringLiteral("files")).typeId() != QMetaType::QVariantList)
            continue;
        QVariantList files = chapter.value(QStringLiteral("files")).toList();
        bool changed = false;
        for (QVariant& file : files) {
            if (file.typeId() != QMetaType::QString)
                continue;
            QString entry = file.toString();
            visit(entry);
            if (entry != file.toString()) {
                file = entry;
                changed = true;
            }
        }
        if (changed) {
            chapter.insert(QStringLiteral("files"), files);
            chapterValue = chapter;
            changedAny = true;
        }
    }
    if (changedAny)
        dictionary.insert(QStringLiteral("chapters"), chapters);
    return changedAny;
}

bool writeList(const QString& package, const QString& name, const QVariant& value, platform::Error* error)
{
    return platform::PropertyList::writeFile(inPackage(package, name), value, platform::PropertyList::Format::XML, error,
                                             package);
}

// A file below "Files" whose folder, with links resolved, lies inside the package.
bool isMovableInside(const QString& path, const QString& package)
{
    return FileManager::isInsideFolder(QFileInfo(path).absolutePath(), package);
}

QStringList readJournal(const QString& package)
{
    const QString journal = inPackage(package, LYRProjectPackage::kRenameJournalName);
    if (!exists(journal))
        return {};
    platform::Error error;
    const QVariant value = platform::PropertyList::readFile(journal, &error);
    QStringList entries;
    for (const QVariant& entry : value.toList())
        if (entry.typeId() == QMetaType::QString && LYRAudioBookChapter::isContainedRelativePath(entry.toString()))
            entries.append(entry.toString());
    if (value.typeId() != QMetaType::QVariantList)
        QKLog(QStringLiteral("Couldn't read %@:  %@"), journal, error.localizedFailureReason());
    return entries;
}

// Moves each journalled file that has not moved yet, makes the entries name where each file now is,
// writes the list when that changed it and then drops the journal. Whatever fails keeps the journal
// for the next open.
void completeRenames(QVariantMap& dictionary, const QString& package, const QStringList& olds)
{
    const QString files = inPackage(package, LYRAudioBookProject::kFilesFolderName) + QLatin1Char('/');
    QHash<QString, QString> moved;
    QHash<QString, QString> stayed;
    for (const QString& old : olds) {
        const QString oldPath = files + old;
        const QString newPath = files + renamed(old);
        if (exists(newPath) || !exists(oldPath)) {
            moved.insert(old, renamed(old));
            continue;
        }
        platform::Error error;
        if (!isMovableInside(oldPath, package)) {
            QKLog(QStringLiteral("Couldn't rename %@ to %@.  %@"), oldPath, newPath,
                  QStringLiteral("Its folder leads outside the project package."));
        } else {
            platform::FaultInjection::reach("renameLegacyFiles: rename");
            if (TAVOFileManager_Category::moreCompatibleMoveItemAtPath(oldPath, newPath, &error)) {
                moved.insert(old, renamed(old));
                continue;
            }
            QKLog(QStringLiteral("Couldn't rename %@ to %@.  %@"), oldPath, newPath, error.description());
        }
        stayed.insert(renamed(old), old);
    }
    const bool changed = forEachFileEntry(dictionary, [&](QString& entry) {
        entry = moved.value(entry, stayed.value(entry, entry));
    });
    platform::Error error;
    if (changed && !writeList(package, LYRAudioBookProject::kPropertyListName, dictionary, &error)) {
        QKLog(QStringLiteral("%@"), QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
        return;
    }
    remove("renameLegacyFiles: drop journal", inPackage(package, LYRProjectPackage::kRenameJournalName));
}

bool hasExtension(const QString& entry, const QStringList& extensions)
{
    const QString suffix = QFileInfo(entry).suffix();
    return std::any_of(extensions.cbegin(), extensions.cend(),
                       [&](const QString& e) { return suffix.compare(e, Qt::CaseInsensitive) == 0; });
}

// The temporary files that an interrupted atomic write of a list in the package root leaves, ours and
// those of the save file that earlier versions wrote with.
bool isInterruptedListWrite(const QString& name)
{
    static const QRegularExpression earlierTemporary(QStringLiteral("^Audiobook\\.plist\\.[A-Za-z0-9]{6}$"));
    return FileManager::isInterruptedWriteName(name, LYRAudioBookProject::kPropertyListName)
        || FileManager::isInterruptedWriteName(name, LYRProjectPackage::kRenameJournalName)
        || earlierTemporary.match(name).hasMatch();
}

// Tells a process apart from one that later gets its number: the boot and the process's start time.
QString processIdentity(qint64 pid)
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!boot.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return {};
    // The start time is the 22nd field; the second (the command's name) may hold spaces and ends with ')'.
    const QByteArray fields = stat.readAll();
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    return QString::fromLatin1(boot.readAll().trimmed() + ' ' + after.value(19));
}

const QString kPendingPath = QStringLiteral("path");
const QString kPendingProcess = QStringLiteral("process");
const QString kPendingIdentity = QStringLiteral("identity");

QVariantList readPendingSaves()
{
    const QString journal = LYRProjectPackage::pendingSavesJournalPath();
    if (!exists(journal))
        return {};
    platform::Error error;
    const QVariant value = platform::PropertyList::readFile(journal, &error);
    if (value.typeId() != QMetaType::QVariantList)
        QKLog(QStringLiteral("Couldn't read %@:  %@"), journal, error.localizedFailureReason());
    return value.toList();
}

bool writePendingSaves(const QVariantList& saves)
{
    const QString journal = LYRProjectPackage::pendingSavesJournalPath();
    const QString folder = QFileInfo(journal).absolutePath();
    platform::Error error;
    if (saves.isEmpty()) {
        if (!exists(journal) || remove("pendingSaves: drop journal", journal, &error)) {
            // A folder made only for the journal goes with it (rmdir leaves one that holds anything).
            QDir().rmdir(folder);
            return true;
        }
    } else if (QDir().mkpath(folder)
               && platform::PropertyList::writeFile(journal, saves, platform::PropertyList::Format::XML, &error, folder)) {
        return true;
    }
    QKLog(QStringLiteral("Couldn't write %@:  %@"), journal,
          QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
    return false;
}

} // namespace

QString LYRProjectPackage::pendingSavesJournalPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Lyrwell/Pending Saves.plist"));
}

void LYRProjectPackage::notePendingSave(const QString& package)
{
    QVariantList saves = readPendingSaves();
    const qint64 pid = ::getpid();
    saves.append(QVariantMap{{kPendingPath, QFileInfo(package).absoluteFilePath()},
                             {kPendingProcess, pid},
                             {kPendingIdentity, processIdentity(pid)}});
    writePendingSaves(saves);
}

bool LYRProjectPackage::hasHiddenSaveItems(const QString& package)
{
    return exists(stagingPath(package)) || exists(besidePackage(package, kSavedSuffix)) || exists(besidePackage(package, kReplacedSuffix));
}

void LYRProjectPackage::clearPendingSave(const QString& package)
{
    const QString path = QFileInfo(package).absoluteFilePath();
    const qint64 pid = ::getpid();
    QVariantList saves = readPendingSaves();
    const qsizetype before = saves.size();
    saves.removeIf([&](const QVariant& save) {
        const QVariantMap note = save.toMap();
        return note.value(kPendingPath).toString() == path && note.value(kPendingProcess).toLongLong() == pid;
    });
    if (saves.size() != before)
        writePendingSaves(saves);
}

void LYRProjectPackage::recoverPendingSaves()
{
    const QString journal = pendingSavesJournalPath();
    // What a write of the journal that was killed left.
    const QString folder = QFileInfo(journal).absolutePath();
    for (const QString& name : FileManager::contentsOfDirectoryAtPath(folder).value_or(QStringList()))
        if (FileManager::isInterruptedWriteName(name, QFileInfo(journal).fileName()))
            remove("pendingSaves: remove temporary journal", folder + QLatin1Char('/') + name);
    const QVariantList saves = readPendingSaves();
    if (saves.isEmpty())
        return;
    QVariantList kept;
    for (const QVariant& save : saves) {
        const QVariantMap note = save.toMap();
        const QString package = note.value(kPendingPath).toString();
        const qint64 pid = note.value(kPendingProcess).toLongLong();
        // A save that is still going on (another instance of the program) is its own business.
        if (pid > 0 && !note.value(kPendingIdentity).toString().isEmpty()
            && processIdentity(pid) == note.value(kPendingIdentity).toString()) {
            kept.append(save);
            continue;
        }
        if (package.isEmpty() || !QFileInfo(package).isAbsolute())
            continue;
        if (!QFileInfo(QFileInfo(package).absolutePath()).isDir()) {
            QKLog(QStringLiteral("Couldn't complete the interrupted save of %@:  %@"), package,
                  QStringLiteral("Its folder is not there."));
            continue;
        }
        platform::Error error;
        if (recoverInterruptedSave(package, &error))
            continue;
        QKLog(QStringLiteral("Couldn't complete the interrupted save of %@:  %@"), package,
              QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
        kept.append(save);
    }
    if (kept.size() != saves.size())
        writePendingSaves(kept);
}

QString LYRProjectPackage::stagingPath(const QString& package)
{
    return besidePackage(package, kSavingSuffix);
}

bool LYRProjectPackage::putStagedPackageInPlace(const QString& package, platform::Error* error)
{
    const QString staged = stagingPath(package);
    const QString saved = besidePackage(package, kSavedSuffix);
    const QString replaced = besidePackage(package, kReplacedSuffix);
    // From here on the hidden names say how far the save came (see recoverInterruptedSave).
    if (!move("putStagedPackageInPlace: staged is complete", staged, saved, error))
        return false;
    const bool hadItem = exists(package);
    if (hadItem && !move("putStagedPackageInPlace: set aside", package, replaced, error)) {
        FileManager::removeItemAtPath(saved);
        return false;
    }
    if (!move("putStagedPackageInPlace: put in place", saved, package, error)) {
        if (hadItem)
            FileManager::moveItemAtPath(replaced, package);
        FileManager::removeItemAtPath(saved);
        return false;
    }
    platform::Error removal;
    if (hadItem && !remove("putStagedPackageInPlace: remove the replaced item", replaced, &removal))
        QKLog(QStringLiteral("Couldn't remove existing item at %@ with error:  %@"), replaced, removal.description());
    return true;
}

bool LYRProjectPackage::recoverInterruptedSave(const QString& package, platform::Error* error)
{
    platform::resetError(error);
    const QString staged = stagingPath(package);
    const QString saved = besidePackage(package, kSavedSuffix);
    const QString replaced = besidePackage(package, kReplacedSuffix);
    if (exists(staged) && !remove("recoverInterruptedSave: remove unfinished staging", staged, error))
        return false;
    if (exists(saved)) {
        // The new package was complete: the save goes on where it stopped.
        if (exists(package)) {
            if (exists(replaced)) {
                platform::setError(error, platform::Error::make(QString(), 0,
                    QStringLiteral("“%1” and “%2” both stand beside “%3”; neither was touched.").arg(saved, replaced, package)));
                return false;
            }
            if (!move("recoverInterruptedSave: set aside", package, replaced, error))
                return false;
        }
        if (!move("recoverInterruptedSave: put in place", saved, package, error))
            return false;
    }
    if (exists(replaced)) {
        // With the new package in place the old item goes; without one, the old item comes back.
        if (exists(package))
            return remove("recoverInterruptedSave: remove the replaced item", replaced, error);
        return move("recoverInterruptedSave: put back", replaced, package, error);
    }
    return true;
}

void LYRProjectPackage::recoverInterruptedOperations(const QString& package)
{
    recoverPendingSaves();
    const QFileInfo info(package);
    const QString folder = info.absolutePath();
    QSet<QString> saves{info.absoluteFilePath()};
    for (const QString& name : FileManager::contentsOfDirectoryAtPath(folder).value_or(QStringList())) {
        for (const QString& suffix : {kSavingSuffix, kSavedSuffix, kReplacedSuffix}) {
            if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1Char('.') + suffix))
                continue;
            const QString target = name.mid(1, name.size() - suffix.size() - 2);
            if (QFileInfo(target).suffix().compare(LYRAudioBookProject::kPackageExtension, Qt::CaseInsensitive) == 0)
                saves.insert(folder + QLatin1Char('/') + target);
        }
    }
    for (const QString& save : std::as_const(saves)) {
        platform::Error error;
        if (!recoverInterruptedSave(save, &error))
            QKLog(QStringLiteral("Couldn't complete the interrupted save of %@:  %@"), save,
                  QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
    }
    if (!info.isDir() || info.isSymLink())
        return;
    for (const QString& name : FileManager::contentsOfDirectoryAtPath(package).value_or(QStringList())) {
        const QString path = inPackage(package, name);
        if (isInterruptedListWrite(name) && !QFileInfo(path).isDir())
            remove("recoverInterruptedOperations: remove temporary list", path);
    }
}

QStringList LYRProjectPackage::journalledFileNames(const QString& package)
{
    QStringList names;
    for (const QString& old : readJournal(package))
        names << old << renamed(old);
    return names;
}

void LYRProjectPackage::renameLegacyFiles(QVariantMap& dictionary, const QString& package, const QStringList& keptExtensions)
{
    if (exists(inPackage(package, kRenameJournalName)))
        completeRenames(dictionary, package, readJournal(package));

    const QString files = inPackage(package, LYRAudioBookProject::kFilesFolderName) + QLatin1Char('/');
    QStringList olds;
    QSet<QString> planned;
    forEachFileEntry(dictionary, [&](QString& entry) {
        const QString oldPath = files + entry;
        if (planned.contains(entry) || hasExtension(entry, keptExtensions)
            || !LYRAudioBookChapter::isContainedRelativePath(entry) || !QFileInfo::exists(oldPath))
            return;
        planned.insert(entry);
        const QString newPath = files + renamed(entry);
        if (exists(newPath)) {
            QKLog(QStringLiteral("Couldn't rename %@ to %@.  %@"), oldPath, newPath,
                  QStringLiteral("An item with that name already exists."));
            return;
        }
        if (!isMovableInside(oldPath, package)) {
            QKLog(QStringLiteral("Couldn't rename %@ to %@.  %@"), oldPath, newPath,
                  QStringLiteral("Its folder leads outside the project package."));
            return;
        }
        olds.append(entry);
    });
    if (olds.isEmpty())
        return;

    // The journal first, then the list naming the new files, then the files: every state in between
    // is one the next open completes.
    platform::Error error;
    const auto logFailure = [&error] {
        QKLog(QStringLiteral("%@"), QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
    };
    if (!writeList(package, kRenameJournalName, QVariant(olds), &error)) {
        logFailure();
        return;
    }
    const QVariantMap original = dictionary;
    QHash<QString, QString> mapping;
    for (const QString& old : std::as_const(olds))
        mapping.insert(old, renamed(old));
    forEachFileEntry(dictionary, [&](QString& entry) { entry = mapping.value(entry, entry); });
    if (!writeList(package, LYRAudioBookProject::kPropertyListName, dictionary, &error)) {
        logFailure();
        dictionary = original;
        remove("renameLegacyFiles: drop journal", inPackage(package, kRenameJournalName));
        return;
    }
    completeRenames(dictionary, package, olds);
}
