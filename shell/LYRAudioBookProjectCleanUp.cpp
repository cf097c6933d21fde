// The clean-up at close: audio and images in the package that neither the last loaded or saved state
// nor the "Audiobook.plist" on disk names are deleted, when no copy of the program that has the project
// open claims them and they are this copy's own (its lists named them, or it put them there) or were
// an ended copy's. Only the package's own "Files" and "Images" folders are walked; links are never
// followed, so nothing outside the package can be reached. A file no list of this copy's named and no
// note claims (another program dropped it in) is not the program's to delete.
#include "shell/LYRAudioBookProject.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include "platform/core/PropertyList.h"
#include "shell/LYRProjectPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <functional>

namespace {
struct StoredNames {
    bool readable = false;
    QSet<QString> files;
    QSet<QString> images;
};

// Every text inside the value, however deeply it is held.
QStringList textsIn(const QVariant& value)
{
    QStringList texts;
    QList<QVariant> pending{value};
    while (!pending.isEmpty()) {
        const QVariant item = pending.takeLast();
        switch (item.typeId()) {
        case QMetaType::QString:
            texts.append(item.toString());
            break;
        case QMetaType::QVariantList:
            pending.append(item.toList());
            break;
        case QMetaType::QVariantMap: {
            const QVariantMap map = item.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                texts.append(it.key());
                pending.append(it.value());
            }
            break;
        }
        default:
            break;
        }
    }
    return texts;
}

// The entries that the stored property list names, as paths inside the package.
StoredNames storedNames(const QString& package)
{
    StoredNames names;
    const QString plist = package + QLatin1Char('/') + LYRAudioBookProject::kPropertyListName;
    if (!QFileInfo::exists(plist)) {
        names.readable = true;
        return names;
    }
    const QVariant dictionary = platform::PropertyList::readFile(plist);
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return names;
    names.readable = true;
    const QString files = package + QLatin1Char('/') + LYRAudioBookProject::kFilesFolderName + QLatin1Char('/');
    const QString images = package + QLatin1Char('/') + LYRAudioBookProject::kImagesFolderName + QLatin1Char('/');
    const QVariant chaptersValue = dictionary.toMap().value(QStringLiteral("chapters"));
    const QVariantList chapters = chaptersValue.typeId() == QMetaType::QVariantList ? chaptersValue.toList()
        : chaptersValue.isValid()                                                   ? QVariantList{chaptersValue}
                                                                                    : QVariantList();
    for (const QVariant& item : chapters) {
        if (!LYRAudioBookChapter::isReadableDictionary(item)) {
            // An entry the program cannot read may name any of the package's files.
            for (const QString& text : textsIn(item)) {
                names.files.insert(QDir::cleanPath(files + text));
                names.images.insert(QDir::cleanPath(images + text));
            }
            continue;
        }
        const QVariantMap chapter = item.toMap();
        for (const QVariant& entry : chapter.value(QStringLiteral("files")).toList()) {
            if (entry.typeId() == QMetaType::QString)
                names.files.insert(QDir::cleanPath(files + entry.toString()));
        }
        const QVariant image = chapter.value(QStringLiteral("imagePath"));
        if (image.typeId() == QMetaType::QString && !image.toString().isEmpty())
            names.images.insert(QDir::cleanPath(images + image.toString()));
    }
    // A renaming of old files that has not been completed yet may leave either name.
    for (const QString& name : LYRProjectPackage::journalledFileNames(package))
        names.files.insert(QDir::cleanPath(files + name));
    return names;
}

// Deletes the files below `folder` that `kept` does not hold and `mayDelete` allows; answers the folders
// met, parents first. False when the folder is not the package's own folder or cannot be listed.
bool removeUnnamedFiles(const QString& folder, const QSet<QString>& kept, const std::function<bool(const QString&)>& mayDelete,
                        QStringList& folders)
{
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink() || !QDir(folder).isReadable())
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            folders.append(path);
            continue;
        }
        // A link is removed as the package's own item; what it points to is never touched.
        if (!kept.contains(QDir::cleanPath(path)) && mayDelete(path))
            QFile::remove(path);
    }
    return true;
}
} // namespace

void LYRAudioBookProject::cleanUpOrphanedProjectFiles()
{
    const QString filesFolder = filesFolderPath();
    if (filesFolder.isEmpty())
        return;
    const StoredNames stored = storedNames(m_fileURL);
    // A property list that is there but cannot be read might name anything: delete nothing.
    if (!stored.readable)
        return;

    // What another copy with the project open claims stays, whoever else knew it; of the rest, what
    // this copy made obsolete goes (files its lists named, or that it put in the package since), and
    // what a copy that has ended left. A note that cannot be read might claim anything.
    const LYRProjectCopyNote::Others others = m_copyNote.others(m_fileURL);
    if (!others.readable)
        return;
    m_diskState.learn(m_fileURL, namedPaths());
    const QString prefix = QDir::cleanPath(m_fileURL) + QLatin1Char('/');
    const auto relativeOf = [&](const QString& path) { return QDir::cleanPath(path).mid(prefix.size()); };
    const auto mayDelete = [&](const QString& path) {
        const QString relative = relativeOf(path);
        return !others.liveClaims.contains(relative)
            && (m_diskState.knows(m_fileURL, path) || others.isLeftover(m_fileURL, relative));
    };

    QSet<QString> keptFiles = stored.files;
    for (const LYRAudioBookFilePtr& file : std::as_const(m_savedAudioBookFiles)) {
        const QString path = file->absoluteFilePath();
        if (!path.isEmpty())
            keptFiles.insert(QDir::cleanPath(path));
    }
    QStringList folders;
    if (!removeUnnamedFiles(filesFolder, keptFiles, mayDelete, folders))
        return;

    QSet<QString> keptImages = stored.images;
    for (const LYRAudioBookChapterPtr& chapter : std::as_const(m_savedAudioBookChapters)) {
        const QString image = chapter->absoluteImagePath();
        if (!chapter->imagePath().isEmpty() && !image.isEmpty())
            keptImages.insert(QDir::cleanPath(image));
    }
    removeUnnamedFiles(imagesFolderPath(), keptImages, mayDelete, folders);

    // Inner folders first, so that a folder holding only empty folders goes as well.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        QDir folder(*it);
        if (folder.isReadable() && folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QDir().rmdir(*it);
    }
    // The notes of ended copies go once what they left is gone; one that could not go now (a file that
    // cannot be deleted) keeps them for a later clean-up.
    const QList<QString> leftovers = others.leftovers.uniqueKeys();
    const bool leftoversStay = std::any_of(leftovers.cbegin(), leftovers.cend(), [&](const QString& relative) {
        const QString path = prefix + relative;
        return !keptFiles.contains(path) && !keptImages.contains(path) && !others.liveClaims.contains(relative)
            && others.isLeftover(m_fileURL, relative);
    });
    if (!leftoversStay)
        LYRProjectCopyNote::removeEndedNotes(others);
}
