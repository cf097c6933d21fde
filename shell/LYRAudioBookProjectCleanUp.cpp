// The clean-up at close: audio and images in the package that neither the last loaded or saved state
// nor the "Audiobook.plist" on disk names are deleted, when no copy of the program that has the project
// open claims them and they are this copy's own (its lists named them, or it put them there) or were
// an ended copy's. The open takes away what ended copies left the same way. Only the package's own
// "Files" and "Images" folders are walked; links are never followed, so nothing outside the package
// can be reached. A file no list of this copy's named and no note claims (another program dropped it
// in) is not the program's to delete.
//
// An ended copy's are the files its note claims with the stamps they still have, the hidden names of
// its adds (they carry its token), and the files that share their data with one of those: the name an
// add held or gave its file before the note could claim it. The files this copy deletes are claimed
// in its note first, so that a clean-up killed half-way leaves the rest to the next.
#include "shell/LYRAudioBookProject.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include "platform/core/FaultInjection.h"
#include "platform/core/PropertyList.h"
#include "shell/LYRProjectPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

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

// The files below `folder` (links as themselves), and the folders met, parents first. False when the
// folder is not the package's own folder or cannot be listed.
bool listFiles(const QString& folder, QStringList& files, QStringList& folders)
{
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink() || !QDir(folder).isReadable())
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // A link is the package's own item; what it points to is never touched.
        (info.isDir() && !info.isSymLink() ? folders : files).append(QDir::cleanPath(path));
    }
    return true;
}

// Where a file lies and which data it holds, to tell a name that shares its data with another.
QString dataOf(const QString& path)
{
    return QFileInfo(path).absolutePath() + QLatin1Char('/') + QString::number(LYRProjectCopyNote::Stamp::ofItemAt(path).inode);
}

// What ended copies left among the package's files (absolute paths).
class EndedCopiesLeft {
public:
    EndedCopiesLeft(const LYRProjectCopyNote::Others& others, const QString& package, const QStringList& files)
        : m_others(others), m_package(package), m_prefixLength(QDir::cleanPath(package).size() + 1)
    {
        for (const QString& path : files)
            if (others.isEndedAddingName(QFileInfo(path).fileName()))
                m_data.insert(dataOf(path));
    }
    bool contains(const QString& path) const
    {
        return m_others.isLeftover(m_package, path.mid(m_prefixLength)) || m_others.isEndedAddingName(QFileInfo(path).fileName())
            || m_data.contains(dataOf(path));
    }

private:
    const LYRProjectCopyNote::Others& m_others;
    const QString m_package;
    const qsizetype m_prefixLength;
    QSet<QString> m_data;
};

// Inner folders first, so that a folder holding only empty folders goes as well.
void removeEmptyFolders(const QStringList& folders)
{
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        QDir folder(*it);
        if (folder.isReadable() && folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QDir().rmdir(*it);
    }
}
} // namespace

void LYRAudioBookProject::cleanUpOrphanedProjectFiles()
{
    removeUnnamedFiles(true);
}

void LYRAudioBookProject::removeWhatEndedCopiesLeft()
{
    removeUnnamedFiles(false);
}

QSet<QString> LYRAudioBookProject::keptPaths(const QSet<QString>& stored) const
{
    QSet<QString> kept = stored;
    for (const LYRAudioBookFilePtr& file : std::as_const(m_savedAudioBookFiles))
        if (const QString path = file->absoluteFilePath(); !path.isEmpty())
            kept.insert(QDir::cleanPath(path));
    for (const LYRAudioBookChapterPtr& chapter : std::as_const(m_savedAudioBookChapters))
        if (const QString image = chapter->absoluteImagePath(); !chapter->imagePath().isEmpty() && !image.isEmpty())
            kept.insert(QDir::cleanPath(image));
    return kept;
}

void LYRAudioBookProject::removeUnnamedFiles(bool ownToo)
{
    const QString filesFolder = filesFolderPath();
    // A property list that is there but cannot be read might name anything: delete nothing; nor when
    // a note there cannot be read, which might claim anything.
    const StoredNames stored = filesFolder.isEmpty() ? StoredNames() : storedNames(m_fileURL);
    if (!stored.readable)
        return;
    platform::FaultInjection::reach(ownToo ? "clean-up at close" : "clean-up at open");
    const LYRProjectCopyNote::Others others = m_copyNote.others(m_fileURL);
    if (!others.readable)
        return;
    QStringList files;
    QStringList folders;
    if (!listFiles(filesFolder, files, folders))
        return;
    // Images that cannot be looked through may hold what ended copies left: their notes stay.
    bool endedStay = !listFiles(imagesFolderPath(), files, folders) && QFileInfo::exists(imagesFolderPath());
    if (ownToo)
        m_diskState.learn(m_fileURL, namedPaths());
    const QSet<QString> kept = keptPaths(stored.files + stored.images);
    const qsizetype prefixLength = QDir::cleanPath(m_fileURL).size() + 1;
    const EndedCopiesLeft endedLeft(others, m_fileURL, files);
    QStringList doomed;
    for (const QString& path : std::as_const(files)) {
        if (kept.contains(path) || others.liveClaims.contains(path.mid(prefixLength)))
            continue;
        const bool own = ownToo && (m_diskState.knows(m_fileURL, path) || m_copyNote.isOwnAddingName(QFileInfo(path).fileName()));
        if (own || endedLeft.contains(path))
            doomed.append(path);
    }
    // The hidden names last: until they go they tell the names that share their data.
    std::stable_partition(doomed.begin(), doomed.end(),
                          [](const QString& path) { return !QFileInfo(path).fileName().startsWith(LYRProjectCopyNote::kAddingPrefix); });
    if (ownToo && !doomed.isEmpty())
        claimBeforeRemoving(doomed, prefixLength);
    for (const QString& path : std::as_const(doomed)) {
        platform::FaultInjection::reach("clean-up: remove");
        if (!QFile::remove(path) && endedLeft.contains(path))
            endedStay = true;
    }
    removeEmptyFolders(folders);
    // The notes of ended copies go once what they left is gone; one that could not go now (a file that
    // cannot be deleted) keeps them for a later clean-up.
    if (!endedStay)
        LYRProjectCopyNote::removeEndedNotes(others);
}

void LYRAudioBookProject::claimBeforeRemoving(const QStringList& doomed, qsizetype prefixLength)
{
    QSet<QString> claims = m_copyNote.claims();
    for (const QString& path : doomed)
        if (!QFileInfo(path).fileName().startsWith(LYRProjectCopyNote::kAddingPrefix))
            claims.insert(path.mid(prefixLength));
    m_copyNote.place(m_fileURL, claims);
}
