#pragma once
// Paths whose items are deleted from disk when their owner goes away.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

// Owns one path in the per-run temporary folder; nothing is created there by the object, and whatever
// exists at the path when the object is destroyed (file, link or folder with its contents) is deleted.
class QKTemporaryFilePath {
public:
    // The per-run temporary folder / "<new UUID>-<fileName>".
    explicit QKTemporaryFilePath(const QString& fileName);
    ~QKTemporaryFilePath();
    QKTemporaryFilePath(const QKTemporaryFilePath&) = delete;
    QKTemporaryFilePath& operator=(const QKTemporaryFilePath&) = delete;

    // Safe to read and set from any thread.
    QString filePath() const;
    void setFilePath(const QString& path);

    static std::shared_ptr<QKTemporaryFilePath> temporaryFilePathObjectWithName(const QString& name);
    // The path of a new object that lives until the innermost QKTemporaryFilePathPool of this thread ends;
    // without a pool, until the main event loop's next turn (main thread) or the end of the thread.
    static QString temporaryFilePathWithName(const QString& name);

    // Deletes whatever is at the path without following a symbolic link; errors are ignored.
    static void removeItemAtPath(const QString& path);

private:
    mutable QMutex m_mutex;
    QString m_filePath;
};

// The scope that paths from temporaryFilePathWithName live in (the platform's autorelease pool for them).
// Pools nest per thread; ending one deletes the items of the paths made while it was innermost.
class QKTemporaryFilePathPool {
public:
    QKTemporaryFilePathPool();
    ~QKTemporaryFilePathPool();
    QKTemporaryFilePathPool(const QKTemporaryFilePathPool&) = delete;
    QKTemporaryFilePathPool& operator=(const QKTemporaryFilePathPool&) = delete;
    // Deletes the items made so far in this pool; the pool stays usable.
    void drain();
private:
    std::vector<std::shared_ptr<QKTemporaryFilePath>> m_objects;
    friend class QKTemporaryFilePath;
};

// An ordered list of paths whose parent folder, when set, is deleted with everything in it when the list
// is destroyed (unpacked archives live exactly as long as the list that names their files).
class QKFileManagerTemporaryFilePathArray {
public:
    QKFileManagerTemporaryFilePathArray() = default;
    ~QKFileManagerTemporaryFilePathArray();
    QKFileManagerTemporaryFilePathArray(const QKFileManagerTemporaryFilePathArray&) = delete;
    QKFileManagerTemporaryFilePathArray& operator=(const QKFileManagerTemporaryFilePathArray&) = delete;

    static std::shared_ptr<QKFileManagerTemporaryFilePathArray> temporaryFilePathArray();

    qsizetype count() const { return m_filePaths.size(); }
    QString objectAtIndex(quint32 index) const { return m_filePaths.value(index); }
    void addObject(const QString& path) { m_filePaths.append(path); }
    void replaceObjectAtIndex(quint32 index, const QString& withObject);
    void removeLastObject();
    void insertObject(const QString& path, quint32 atIndex);
    void removeObjectAtIndex(quint32 index);

    QString filePathAtIndex(quint32 index) const { return objectAtIndex(index); }
    void addFilePath(const QString& path) { addObject(path); }
    void replaceFilePathAtIndex(quint32 index, const QString& withFilePath) { replaceObjectAtIndex(index, withFilePath); }
    void removeLastFilePath() { removeLastObject(); }
    void insertFilePath(const QString& path, quint32 atIndex) { insertObject(path, atIndex); }
    void removeFilePathAtIndex(quint32 index) { removeObjectAtIndex(index); }

    const QStringList& filePaths() const { return m_filePaths; }
    QString parentFolder() const { return m_parentFolder; }
    void setParentFolder(const QString& folder) { m_parentFolder = folder; }

private:
    QStringList m_filePaths;
    QString m_parentFolder;
};
