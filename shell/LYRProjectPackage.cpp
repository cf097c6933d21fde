// The renaming of old chapter files and its journal inside the package, and the clean-up of what
// interrupted writes of the package's lists left; the saves to a new place are in LYRProjectPackageSaves.cpp.
#include "shell/LYRProjectPackage.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/media/Asset.h"
#include "platform/media/ExportSession.h"
#include "shell/LYRAudioBookProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

using platform::FileManager;

namespace {

QString inPackage(const QString& package, const QString& name)
{
    return package + QLatin1Char('/') + name;
}

bool exists(const QString& path)
{
    return FileManager::itemExistsAtPath(path);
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

// A file whose audio a QuickTime movie cannot hold unchanged (FLAC, Vorbis, Opus, ...): the add keeps
// such a file whole under its source's name, so its name is this program's own and not an older one's.
// A FLAC or Ogg file tells by its first bytes, which keeps the open of a book of them as quick as it
// was; other files are asked what their audio is.
bool isKeptInItsOwnForm(const QString& path)
{
    QFile file;
    if (!FileManager::openRegularFileForReading(file, path))
        return false;
    const QByteArray start = file.read(4);
    file.close();
    if (start == "fLaC" || start == "OggS")
        return true;
    const std::shared_ptr<platform::Asset> asset = platform::Asset::open(path);
    const QList<platform::AssetTrack> audible = asset ? asset->audibleTracks() : QList<platform::AssetTrack>();
    return !audible.isEmpty()
        && !platform::ExportSession::canCopyCodec(audible.first().codecName, platform::ExportSession::FileType::QuickTimeMovie);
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

} // namespace

void LYRProjectPackage::recoverInterruptedOperations(const QString& package)
{
    recoverSavesBeside(package);
    const QFileInfo info(package);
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
    // Each entry is looked at once, however many chapters name it.
    QSet<QString> seen;
    forEachFileEntry(dictionary, [&](QString& entry) {
        const QString oldPath = files + entry;
        if (seen.contains(entry))
            return;
        seen.insert(entry);
        if (hasExtension(entry, keptExtensions) || !LYRAudioBookChapter::isContainedRelativePath(entry)
            || !QFileInfo::exists(oldPath) || isKeptInItsOwnForm(oldPath))
            return;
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
