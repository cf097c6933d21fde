#pragma once
// One chapter of the audiobook: a name, an owned, ordered list of audio files and an optional chapter
// image kept as a file in the project package's "Images" folder (LZW TIFF, at most 1024 pixels on the
// longer side). The chapter's files live below the package's "Files" folder; the package path is the
// chapter's resource path.
#include "audiobook/LYRAudioBookChapterCollection.h"

#include <QImage>
#include <QSizeF>
#include <QStringList>

class LYRAudioBookChapter {
public:
    // The longest side a stored chapter image may have, in pixels.
    static constexpr int kMaximumImageDimension = 1024;

    // Name "Untitled Chapter", no image, no resource path, no files.
    LYRAudioBookChapter();
    virtual ~LYRAudioBookChapter();
    LYRAudioBookChapter(const LYRAudioBookChapter&) = delete;
    LYRAudioBookChapter& operator=(const LYRAudioBookChapter&) = delete;

    // A chapter of one new file named after it; nullptr without a resource path or when the file does
    // not open.
    static LYRAudioBookChapterPtr initWithFilePath(const QString& filePath, const QString& resourcePath);
    // A chapter of an existing file named after it; nullptr when either is missing.
    static LYRAudioBookChapterPtr initWithFile(const LYRAudioBookFilePtr& file, const QString& resourcePath);
    // A chapter of existing files, keeping the default name; nullptr without a resource path.
    static LYRAudioBookChapterPtr initWithFiles(const QList<LYRAudioBookFilePtr>& files, const QString& resourcePath);
    // A chapter of new files; nullptr without a resource path or as soon as one file does not open. An
    // empty list gives a chapter without files.
    static LYRAudioBookChapterPtr initWithFilePaths(const QStringList& filePaths, const QString& resourcePath);
    // Reads the dictionary form; nullptr when it is not a dictionary, the package path is empty, or it
    // names no file. Entries whose files do not open, or lead outside the package, are kept as missing
    // files (LYRAudioBookFile::isMissing()).
    static LYRAudioBookChapterPtr initWithDictionary(const QVariant& dictionary, const QString& resourcePath);
    // Whether the program can read the chapter entry: a dictionary whose "files", when present, is a
    // list of texts. An entry it cannot read is kept by the book as it is (see
    // LYRAudioBookChapterCollection::unreadableChapterEntries()), since it may name the project's audio.
    static bool isReadableDictionary(const QVariant& entry);

    // The reading part of initWithDictionary, for a chapter object made beforehand (so that its load
    // notifications can be observed first). False when the chapter is not usable.
    bool readFromDictionary(const QVariant& dictionary, const QString& resourcePath);
    // "name"; "resourcePath" and "imagePath" when set; "files": each file's path relative to "Files".
    virtual QVariantMap asDictionary() const;

    void setName(const QString& name) { m_name = name; }
    QString name() const { return m_name; }

    const QList<LYRAudioBookFilePtr>& files() const { return m_files; }

    // Stores the image (scaled to fit 1024 × 1024 when larger) in the "Images" folder; a null image
    // forgets the image file name and leaves the file where it is. False when the image could not be
    // stored (no package, no free name, a write that failed): the chapter keeps the image it had.
    bool setImage(const QImage& image);
    // Read from the file on every call; null without one or when it cannot be read.
    QImage image();
    // A plain file name inside "Images"; a name with a folder part is refused.
    void setImagePath(const QString& imagePath);
    QString imagePath() const { return m_imagePath; }
    QString absoluteImagePath() const;
    // Re-points the chapter, its image and every file (which reopens them) at a package path.
    void setResourcePath(const QString& resourcePath);
    QString resourcePath() const { return m_resourcePath; }
    QSizeF imageSize() const { return m_imageSize; }
    quint64 imageHash() const { return m_imageHash; }

    // The sum of the files' durations, in the first file's timescale (600 without files).
    platform::MediaTime duration() const;

    void setParent(LYRAudioBookChapterCollection* parent) { m_parent = parent; }
    LYRAudioBookChapterCollection* parent() const { return m_parent; }
    QList<LYRAudioBookChapterCollection*> parents() const;
    void removeFromParent();

    QList<LYRAudioBookFilePtr> splitFiles() const { return m_files; }
    // Same rules as the collection's chapter operations: a file leaves its previous chapter first.
    void addFile(const LYRAudioBookFilePtr& file);
    void addFile(const LYRAudioBookFilePtr& file, qint64 index);
    void addFiles(const QList<LYRAudioBookFilePtr>& files);
    void addFiles(const QList<LYRAudioBookFilePtr>& files, qint64 index);
    void removeFile(const LYRAudioBookFile* file);
    void removeFile(const LYRAudioBookFilePtr& file) { removeFile(file.get()); }
    void removeFileAtIndex(qint64 index);
    void removeAllfiles();
    // The bulk forms, with the rules of the collection's takeChapters and insertChapters.
    QList<LYRAudioBookFilePtr> takeFiles(qint64 index, qint64 count);
    void insertFiles(const QList<LYRAudioBookFilePtr>& files, qint64 index);
    QList<LYRAudioBookFilePtr> allfiles() const { return m_files; }
    QList<LYRAudioBookFilePtr> allLogicalfiles() const { return m_files; }

    // --- Helpers shared with the book ---------------------------------------------------------------
    // A new ARGB bitmap of the size into which the image is drawn over the whole area, smoothly.
    static QImage renderedImage(const QImage& source, const QSize& size);
    // 64 bits of a cryptographic digest: equal bytes give equal hashes across runs.
    static quint64 hashOfData(const QByteArray& data);
    // True for a relative path that stays below its folder: not empty, not absolute, no "." or ".."
    // component and no empty component.
    static bool isContainedRelativePath(const QString& path);
    // True when `path`, with every link resolved, lies inside `folder` (also resolved). A path that
    // does not exist counts as contained when its text does.
    static bool isInsideFolder(const QString& path, const QString& folder);
    // The image in a regular file; null for anything else (a FIFO or device is never waited on) and
    // for what does not decode. `bytes` receives the file's bytes when it was read.
    static QImage imageFromFile(const QString& path, QByteArray* bytes = nullptr);

protected:
    void postLoadPercent(double fraction, const QString& currentFile = QString());

private:
    // Reads the image file; fills the hash from its bytes. Null when unreadable.
    QImage readImageFile(bool* fileExists = nullptr);
    QString m_name;
    QString m_imagePath;
    QSizeF m_imageSize{0, 0};
    quint64 m_imageHash = 0;
    QString m_resourcePath;
    QList<LYRAudioBookFilePtr> m_files;
    LYRAudioBookChapterCollection* m_parent = nullptr;
};
