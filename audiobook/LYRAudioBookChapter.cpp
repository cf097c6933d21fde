/*
 * Keeps a chapter's ordered files, its name and its picture, and converts them to and from the
 * dictionary stored in a project. Paths are kept relative to a resource folder, which has to be
 * set before files or a picture can be resolved. The initialisers and readFromDictionary set it
 * first, then add files one by one and post load progress around each. Changes to the file list go
 * through helpers shared with the chapter collection. The picture lies in the Images folder under
 * a bare name; its size and hash are remembered, while its pixels are read from disk when asked
 * for.
 */
#include "audiobook/LYRAudioBookChapter.h"

#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioBookLoadScope.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <cmath>

using platform::MediaTime;

namespace {

const QString kImagesFolder = QStringLiteral("Images");

// The path without its last extension, as the platform's path functions remove it: "a/b.mov" gives
// "a/b", a leading dot of a name is not an extension.
QString deletingPathExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Covers three cases at once: no dot at all, a dot that belongs to a folder name, as in
    // "a.b/c", and a dot that starts the name, as in "a/.mov", where slash is 1 and dot is 2.
    // Without a slash the index is -1, so ".mov" stays whole too.
    if (dot <= slash + 1)
        return path;
    return path.left(dot);
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty string.
QString lastPathComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Only records the problem; the caller decides whether the chapter can still be used.
void recordProblem(const QString& errorName, const QString& details)
{
    QKErrorController::addErrorNamed(errorName, details);
}

} // namespace

LYRAudioBookChapter::LYRAudioBookChapter()
    : m_name(platform::Bundle::main().localizedString(QStringLiteral("Untitled Chapter")))
{
}

// The parent test spares files that have since been given to another chapter.
LYRAudioBookChapter::~LYRAudioBookChapter()
{
    // Files that others still hold must not point at a destroyed chapter.
    for (const LYRAudioBookFilePtr& file : std::as_const(m_files))
        if (file->parent() == this)
            file->setParent(nullptr);
}

// --- Initialisers -----------------------------------------------------------------------------------------

LYRAudioBookChapterPtr LYRAudioBookChapter::initWithFilePath(const QString& filePath, const QString& resourcePath)
{
    // A path that is absolute or climbs out with ".." is refused before any file object is made
    // from it.
    if (resourcePath.isEmpty() || !isContainedRelativePath(filePath))
        return nullptr;
    LYRAudioBookFilePtr file = LYRAudioBookFile::fileWithFilePath(filePath, resourcePath);
    if (!file)
        return nullptr;
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    chapter->setResourcePath(resourcePath);
    const QString current = deletingPathExtension(lastPathComponent(filePath));
    // A single file is the whole job, so both notices carry 1.0; they tell listeners the file's
    // name before and after it is added.
    chapter->postLoadPercent(1.0, current);
    chapter->addFile(file);
    chapter->setName(file->name());
    chapter->postLoadPercent(1.0, current);
    return chapter;
}

// Takes a file object that already exists, so there is no path to check here; the chapter is named
// after the file.
LYRAudioBookChapterPtr LYRAudioBookChapter::initWithFile(const LYRAudioBookFilePtr& file, const QString& resourcePath)
{
    if (!file || resourcePath.isEmpty())
        return nullptr;
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    chapter->setResourcePath(resourcePath);
    const QString current = file->name();
    chapter->postLoadPercent(1.0, current);
    chapter->addFile(file);
    chapter->setName(file->name());
    chapter->postLoadPercent(1.0, current);
    return chapter;
}

// Null entries are skipped and the rest kept, unlike initWithFilePaths. An empty list gives a
// chapter without files.
LYRAudioBookChapterPtr LYRAudioBookChapter::initWithFiles(const QList<LYRAudioBookFilePtr>& files,
                                                          const QString& resourcePath)
{
    if (resourcePath.isEmpty())
        return nullptr;
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    chapter->setResourcePath(resourcePath);
    const double n = double(files.size());
    for (qint64 i = 0; i < files.size(); ++i) {
        const LYRAudioBookFilePtr& file = files.at(i);
        if (!file)
            continue;
        const QString current = file->name();
        // Of four files, the second posts 0.25 before it is added and 0.5 after.
        chapter->postLoadPercent(double(i) / n, current);
        chapter->addFile(file);
        chapter->postLoadPercent(double(i + 1) / n, current);
    }
    // Brings the progress to 1.0 even if the list was empty or ended in a null entry, for which
    // the loop posts nothing.
    chapter->postLoadPercent(1.0);
    return chapter;
}

// All or nothing: one refused path, or one that yields no file, discards the whole chapter.
LYRAudioBookChapterPtr LYRAudioBookChapter::initWithFilePaths(const QStringList& filePaths, const QString& resourcePath)
{
    if (resourcePath.isEmpty())
        return nullptr;
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    chapter->setResourcePath(resourcePath);
    const double n = double(filePaths.size());
    for (qint64 i = 0; i < filePaths.size(); ++i) {
        const QString& path = filePaths.at(i);
        const QString current = deletingPathExtension(path);
        chapter->postLoadPercent(double(i) / n, current);
        if (!isContainedRelativePath(path))
            return nullptr;
        LYRAudioBookFilePtr file = LYRAudioBookFile::fileWithFilePath(path, resourcePath);
        if (!file)
            return nullptr;
        chapter->addFile(file);
        chapter->postLoadPercent(double(i + 1) / n, current);
    }
    chapter->postLoadPercent(1.0);
    return chapter;
}

LYRAudioBookChapterPtr LYRAudioBookChapter::initWithDictionary(const QVariant& dictionary, const QString& resourcePath)
{
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    // A failed read may leave the chapter partly filled, so it is dropped here and never handed
    // out.
    if (!chapter->readFromDictionary(dictionary, resourcePath))
        return nullptr;
    return chapter;
}

// --- Dictionary form --------------------------------------------------------------------------------------

bool LYRAudioBookChapter::isReadableDictionary(const QVariant& entry)
{
    // Checks only the shape of the entry, without opening a file or recording a problem.
    if (entry.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant files = entry.toMap().value(QStringLiteral("files"));
    // A missing list passes here, as does an empty one; readFromDictionary is what reports such a
    // chapter and leaves it out.
    if (!files.isValid())
        return true;
    if (files.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList items = files.toList();
    return std::all_of(items.cbegin(), items.cend(), [](const QVariant& item) { return item.typeId() == QMetaType::QString; });
}

// A bad name or picture is recorded and the chapter kept. It fails without a resource path, with
// an entry that isn't a dictionary, with no usable files, or when the load is cancelled. The name
// is read before the picture and the files because their problem reports quote it.
bool LYRAudioBookChapter::readFromDictionary(const QVariant& dictionary, const QString& resourcePath)
{
    if (resourcePath.isEmpty())
        return false;
    if (dictionary.typeId() != QMetaType::QVariantMap) {
        recordProblem(QStringLiteral("unableToOpenProjectFile"),
                      QStringLiteral("A chapter entry of the project is not a dictionary and was left out."));
        return false;
    }
    const QVariantMap map = dictionary.toMap();
    // The stored "resourcePath" is never read: the package may have moved since it was written.
    setResourcePath(resourcePath);

    const QVariant nameValue = map.value(QStringLiteral("name"));
    // A missing name is no problem: the chapter silently keeps the localized name from its
    // constructor.
    if (nameValue.typeId() == QMetaType::QString)
        setName(nameValue.toString());
    else if (nameValue.isValid())
        recordProblem(QStringLiteral("unableToOpenProjectFile"),
                      QStringLiteral("A chapter's name is not a text; the chapter keeps the name \"%1\".").arg(m_name));

    const QVariant imageValue = map.value(QStringLiteral("imagePath"));
    if (imageValue.isValid()) {
        // The picture must be a bare file name, so "cover.tiff" is accepted and "sub/cover.tiff"
        // is not.
        const QString imageName = imageValue.toString();
        if (imageValue.typeId() != QMetaType::QString || !isContainedRelativePath(imageName)
            || imageName.contains(QLatin1Char('/'))) {
            recordProblem(QStringLiteral("unableToOpenProjectFile"),
                          QStringLiteral("Chapter \"%1\": the image entry \"%2\" does not name a file in the project's "
                                         "Images folder; the chapter has no image.")
                              .arg(m_name, imageValue.toString()));
        } else {
            setImagePath(imageName);
            // setImagePath has already tried to read the picture, so a size that is still empty
            // means it failed. The second read only finds out whether the file exists, which picks
            // the error and its wording.
            if (m_imageSize.isEmpty()) {
                bool exists = false;
                readImageFile(&exists);
                recordProblem(exists ? QStringLiteral("unableToOpenProjectFile") : QStringLiteral("fileDoesNotExist"),
                              QStringLiteral("Chapter \"%1\": the chapter image \"%2\" %3.")
                                  .arg(m_name, imageName,
                                       exists ? QStringLiteral("cannot be read") : QStringLiteral("is missing")));
            }
        }
    }

    const QVariant filesValue = map.value(QStringLiteral("files"));
    const QVariantList entries = filesValue.toList();
    if (filesValue.typeId() != QMetaType::QVariantList || entries.isEmpty()) {
        recordProblem(QStringLiteral("unableToOpenProjectFile"),
                      QStringLiteral("Chapter \"%1\" lists no files and was left out.").arg(m_name));
        return false;
    }
    const double n = double(entries.size());
    // There may be no load scope, and then nothing can cancel the loop.
    const LYRAudioBookLoadScope* load = LYRAudioBookLoadScope::current();
    for (qint64 i = 0; i < entries.size(); ++i) {
        // Asked before each file, so a long load stops soon after a cancel. No problem is
        // recorded, since stopping was wanted.
        if (load && load->isCancelled())
            return false;
        const QVariant& entry = entries.at(i);
        const bool isText = entry.typeId() == QMetaType::QString;
        const QString current = isText ? deletingPathExtension(entry.toString()) : QString();
        postLoadPercent(double(i) / n, current);
        // A file that does not open stays as a missing file; the collection reports all of them at once.
        if (LYRAudioBookFilePtr file = isText ? LYRAudioBookFile::fileWithStoredPath(entry.toString(), m_resourcePath)
                                              : nullptr)
            addFile(file);
        else
            recordProblem(QStringLiteral("unableToOpenProjectFile"),
                          QStringLiteral("Chapter \"%1\": file entry %2 names no file and was left out.")
                              .arg(m_name, QString::number(i + 1)));
        // Posted for an entry that was left out as well, so the progress still moves by an equal
        // step per entry.
        postLoadPercent(double(i + 1) / n, current);
    }
    // Every entry was left out, and each has been recorded above, so nothing more is reported.
    if (m_files.isEmpty())
        return false;
    postLoadPercent(1.0);
    return true;
}

// The reverse of readFromDictionary, except that the "resourcePath" written here is not read back.
// Files are written as paths in playing order, and empty picture and resource paths are left out.
QVariantMap LYRAudioBookChapter::asDictionary() const
{
    QVariantMap map;
    map.insert(QStringLiteral("name"), m_name.isNull() ? QString(QLatin1String("")) : m_name);
    if (!m_resourcePath.isEmpty())
        map.insert(QStringLiteral("resourcePath"), m_resourcePath);
    if (!m_imagePath.isEmpty())
        map.insert(QStringLiteral("imagePath"), m_imagePath);
    QVariantList files;
    files.reserve(m_files.size());
    for (const LYRAudioBookFilePtr& file : m_files)
        files.append(file->filePath());
    map.insert(QStringLiteral("files"), files);
    return map;
}

// --- Tree ---------------------------------------------------------------------------------------------------

MediaTime LYRAudioBookChapter::duration() const
{
    MediaTime total(0, MediaTime::kDefaultTimescale);
    bool first = true;
    for (const LYRAudioBookFilePtr& file : m_files) {
        const MediaTime d = file->duration();
        // The sum starts from zero in the first file's timescale, so with a first file at 44100 it
        // starts as 0/44100. A timescale of zero or less falls back to the default.
        if (first) {
            total = MediaTime(0, d.timescale > 0 ? d.timescale : MediaTime::kDefaultTimescale);
            first = false;
        }
        // A file that did not open has no valid duration; it counts as nothing.
        if (d.isNumeric())
            total = total + d;
    }
    return total;
}

// The direct parent is appended after its own parents, so it comes last in the list. A chapter
// outside a collection gives an empty list.
QList<LYRAudioBookChapterCollection*> LYRAudioBookChapter::parents() const
{
    if (!m_parent)
        return {};
    QList<LYRAudioBookChapterCollection*> list = m_parent->parents();
    list.append(m_parent);
    return list;
}

void LYRAudioBookChapter::removeFromParent()
{
    // The collection may hold the last reference to this chapter, so nothing here may touch the
    // chapter after the call.
    if (m_parent)
        m_parent->removeChapter(this);
}

// An index equal to the size puts the file at the end.
void LYRAudioBookChapter::addFile(const LYRAudioBookFilePtr& file)
{
    addFile(file, m_files.size());
}

void LYRAudioBookChapter::addFile(const LYRAudioBookFilePtr& file, qint64 index)
{
    // The insertion is shared with the collection, which is handed removeFile as the way to take a
    // file out of a chapter.
    LYRAudioBookChapterCollection::insertChild(m_files, this, file, index, &LYRAudioBookChapter::removeFile);
}

void LYRAudioBookChapter::addFiles(const QList<LYRAudioBookFilePtr>& files)
{
    for (const LYRAudioBookFilePtr& file : files)
        addFile(file);
}

// An index outside 0 to size makes the whole call do nothing. Counting up from index keeps the
// given order: two new files added at 2 land at 2 and 3.
void LYRAudioBookChapter::addFiles(const QList<LYRAudioBookFilePtr>& files, qint64 index)
{
    if (index < 0 || index > m_files.size())
        return;
    for (qint64 i = 0; i < files.size(); ++i)
        addFile(files.at(i), index + i);
}

void LYRAudioBookChapter::removeFile(const LYRAudioBookFile* file)
{
    LYRAudioBookChapterCollection::removeChild(m_files, this, file);
}

void LYRAudioBookChapter::removeFileAtIndex(qint64 index)
{
    if (index < 0 || index >= m_files.size())
        return;
    // removeFile gets a bare pointer, so this reference keeps the file alive until the removal is
    // finished.
    const LYRAudioBookFilePtr keep = m_files.at(index);
    removeFile(keep.get());
}

QList<LYRAudioBookFilePtr> LYRAudioBookChapter::takeFiles(qint64 index, qint64 count)
{
    return LYRAudioBookChapterCollection::takeChildren(m_files, this, index, count);
}

void LYRAudioBookChapter::insertFiles(const QList<LYRAudioBookFilePtr>& files, qint64 index)
{
    LYRAudioBookChapterCollection::insertChildren(m_files, this, files, index, &LYRAudioBookChapter::removeFile);
}

// Each file leaves through removeFile, like a single removal. The loop ends only because each
// removal shortens the list.
void LYRAudioBookChapter::removeAllfiles()
{
    while (!m_files.isEmpty())
        removeFileAtIndex(0);
}

void LYRAudioBookChapter::postLoadPercent(double fraction, const QString& currentFile)
{
    // A null name leaves the key out, while an empty but non-null one is still sent.
    // readFromDictionary passes a null name for an entry that isn't text.
    QVariantMap info{{LYRAudioBookChapterLoadPercentComplete, fraction}};
    if (!currentFile.isNull())
        info.insert(LYRAudioBookChapterLoadCurrentFile, currentFile);
    platform::NotificationCenter::defaultCenter().post(LYRAudioBookChapterLoadPercentCompleteNotification, this, info);
}

// --- Resource path and image ----------------------------------------------------------------------------------

void LYRAudioBookChapter::setResourcePath(const QString& resourcePath)
{
    if (resourcePath == m_resourcePath)
        return;
    m_resourcePath = resourcePath;
    // setImagePath returns at once when the name is unchanged, so the name is cleared and set
    // again; a picture not yet measured is then looked up in the new folder. The copy is needed
    // because the member is cleared in between.
    const QString imagePath = m_imagePath;
    m_imagePath.clear();
    setImagePath(imagePath);
    // The files resolve against the same folder, so they have to move along with the chapter.
    for (const LYRAudioBookFilePtr& file : std::as_const(m_files))
        file->setResourcePath(resourcePath);
}

// With the resource path "/p" and the picture "cover.tiff" this gives "/p/Images/cover.tiff". If
// either is unset the result is empty, which callers take as having no picture file.
QString LYRAudioBookChapter::absoluteImagePath() const
{
    if (m_resourcePath.isEmpty() || m_imagePath.isEmpty())
        return QString();
    return m_resourcePath + QLatin1Char('/') + kImagesFolder + QLatin1Char('/') + m_imagePath;
}

void LYRAudioBookChapter::setImagePath(const QString& imagePath)
{
    if (imagePath == m_imagePath)
        return;
    // The Images folder is put in front of the name later, so anything but a bare name is refused
    // and the old name stays. An empty name passes and clears the entry.
    if (!imagePath.isEmpty() && (!isContainedRelativePath(imagePath) || imagePath.contains(QLatin1Char('/')))) {
        QKLog(QStringLiteral("Refused the chapter image name %@: it is not a plain file name."), imagePath);
        return;
    }
    m_imagePath = imagePath;
    // The file is read only while no size is known. Without a resource path the measuring waits
    // until setResourcePath sets the name again.
    if (m_imageSize.isEmpty() && !m_resourcePath.isEmpty()) {
        const QImage image = readImageFile();
        if (!image.isNull())
            m_imageSize = QSizeF(image.size());
    }
}

// Reads the picture and, as a side effect, refreshes m_imageHash. The optional flag tells a file
// that can't be decoded from one that isn't there.
QImage LYRAudioBookChapter::readImageFile(bool* fileExists)
{
    if (fileExists)
        *fileExists = false;
    const QString path = absoluteImagePath();
    if (path.isEmpty() || !isInsideFolder(path, m_resourcePath))
        return QImage();
    QByteArray bytes;
    const QImage image = imageFromFile(path, &bytes);
    if (fileExists)
        *fileExists = platform::FileManager::itemExistsAtPath(path);
    // The hash is of the file's bytes, not its pixels, so it is taken even when the picture
    // couldn't be decoded.
    if (!bytes.isNull())
        m_imageHash = hashOfData(bytes);
    return image;
}

QImage LYRAudioBookChapter::imageFromFile(const QString& path, QByteArray* bytes)
{
    platform::Error error;
    std::optional<QByteArray> data = platform::FileManager::contentsOfRegularFileAtPath(path, &error);
    if (!data) {
        // A missing file is passed over silently; only one that exists and can't be read is
        // logged.
        if (platform::FileManager::itemExistsAtPath(path))
            QKLog(QStringLiteral("Couldn't read the image %@:  %@"), path, error.localizedFailureReason());
        return QImage();
    }
    QBuffer buffer(&*data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    // Handed out whether or not decoding worked, so the caller hashes exactly the bytes that were
    // decoded.
    if (bytes)
        *bytes = *data;
    return image;
}

// Reads the file anew on each call, so callers that need the picture more than once should keep
// the result.
QImage LYRAudioBookChapter::image()
{
    return readImageFile();
}

// Stores the picture as a TIFF in the Images folder, reusing the current file name if there is
// one. True means stored or, for a null picture, removed from the chapter; false means nothing was
// written.
bool LYRAudioBookChapter::setImage(const QImage& source)
{
    if (source.isNull()) {
        // Only the chapter's link to the picture goes; the file itself is not deleted here.
        if (!m_imagePath.isEmpty()) {
            m_imagePath.clear();
            m_imageSize = QSizeF(0, 0);
        }
        return true;
    }
    // A picture that cannot be stored leaves the chapter with the one it had.
    const QString previousPath = m_imagePath;
    const QSizeF previousSize = m_imageSize;
    const quint64 previousHash = m_imageHash;
    // Returns false so that each failure below can undo the changes and leave in one statement.
    const auto keepPrevious = [&] {
        m_imagePath = previousPath;
        m_imageSize = previousSize;
        m_imageHash = previousHash;
        return false;
    };
    QImage image = source;
    const int longer = std::max(source.width(), source.height());
    // Only larger pictures are scaled, never smaller ones. With a limit of 1024, 3000 x 2000
    // becomes 1024 x 683, as 682.67 is rounded up. Rounding up also keeps a very thin picture at
    // least one pixel wide.
    if (longer > kMaximumImageDimension) {
        // Multiplying before dividing keeps a side that fits exactly at exactly 1024.
        const QSize target(int(std::ceil(double(source.width()) * kMaximumImageDimension / longer)),
                           int(std::ceil(double(source.height()) * kMaximumImageDimension / longer)));
        image = renderedImage(source, target);
    }
    if (m_resourcePath.isEmpty()) {
        // Nowhere to store it: the size is all a chapter outside a package knows of its image.
        m_imageSize = QSizeF(image.size());
        return false;
    }
    const QString imagesFolder = m_resourcePath + QLatin1Char('/') + kImagesFolder;
    // mkpath would create missing parents too, so the project folder must already exist; a project
    // that has gone isn't brought back as a folder holding only pictures.
    if (!QFileInfo(imagesFolder).isDir() && QFileInfo(m_resourcePath).isDir())
        QDir().mkpath(imagesFolder);
    QString target = absoluteImagePath();
    if (!isInsideFolder(imagesFolder, m_resourcePath)) {
        QKLog(QStringLiteral("Refused to write a chapter image to %@: it leads outside the project."), imagesFolder);
        return keepPrevious();
    }
    // Without a usable current file, a name is made from the chapter's name.
    if (target.isEmpty() || !isInsideFolder(target, m_resourcePath)) {
        QString base = QKFileNameWithoutDeceptiveCharacters(m_name);
        // A slash would split the name into folders, so "Part 1/2" becomes "Part 1:2".
        base.replace(QLatin1Char('/'), QLatin1Char(':'));
        // "." and ".." stand for folders and can't name a file, so they are replaced like an empty
        // name.
        if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
            base = platform::Bundle::main().localizedString(QStringLiteral("Untitled Chapter"));
        const QString unique = QKUniquePathForPath(imagesFolder + QLatin1Char('/') + base, true);
        if (unique.isEmpty()) {
            QKLog(QStringLiteral("No free name for the image of chapter %@ in %@"), m_name, imagesFolder);
            return keepPrevious();
        }
        // Only the last component is kept, because absoluteImagePath adds the folders itself. The
        // member changes before anything is written, which is why the failures below must restore
        // it.
        m_imagePath = lastPathComponent(unique);
        target = absoluteImagePath();
    }

    // Encoding into memory first means a failed encode leaves the file on disk untouched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    if (!writer.write(image)) {
        QKLog(QStringLiteral("Couldn't encode the image of chapter %@:  %@"), m_name, writer.errorString());
        return keepPrevious();
    }
    const QByteArray bytes = buffer.data();
    platform::Error error;
    if (!platform::FileManager::writeData(bytes, target, true, &error, m_resourcePath)) {
        QKLog(QStringLiteral("Couldn't write the image of chapter %@ to %@:  %@"), m_name, target,
              QKNSErrorAdditions::localizedDescriptionAndFailureReason(error));
        return keepPrevious();
    }
    // Size and hash change only after the write has succeeded. The hash covers the written bytes,
    // so readImageFile gets the same value from the unchanged file.
    m_imageSize = QSizeF(image.size());
    m_imageHash = hashOfData(bytes);
    return true;
}

// --- Helpers --------------------------------------------------------------------------------------------------

QImage LYRAudioBookChapter::renderedImage(const QImage& source, const QSize& size)
{
    // A new QImage holds uninitialised pixels, so it is cleared before the source is blended over
    // it.
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRect(QPoint(0, 0), size), source);
    // Painting has to be finished before the image is handed out.
    painter.end();
    return out;
}

// Takes the first eight bytes of the SHA-256 digest in a fixed byte order, so the value is the
// same on every machine. A digest starting 01 02 03 04 05 06 07 08 gives 0x0102030405060708.
quint64 LYRAudioBookChapter::hashOfData(const QByteArray& data)
{
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(digest.constData());
}

// Judges the text alone and looks at nothing on disk. "a/b.mp3" passes; "/a", "a//b", "a/" and
// "../b" fail, the second and third because they contain an empty part.
bool LYRAudioBookChapter::isContainedRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// Complements the text check above: the picture code calls it on full paths just before reading or
// writing.
bool LYRAudioBookChapter::isInsideFolder(const QString& path, const QString& folder)
{
    return platform::FileManager::isInsideFolder(path, folder);
}
