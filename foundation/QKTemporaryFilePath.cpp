#include "foundation/QKTemporaryFilePath.h"

#include "foundation/QKKitUtilities.h"
#include "foundation/QKTemporaryDirectoryManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

namespace {

// The pools of this thread, innermost last.
thread_local std::vector<QKTemporaryFilePathPool*> t_pools;

// Objects made without a pool: freed on the main loop's next turn, or when their thread ends.
struct ImplicitPool {
    std::vector<std::shared_ptr<QKTemporaryFilePath>> objects;
    bool drainScheduled = false;
};
// Thread storage is freed while the thread finishes, before a wait() on it returns.
QThreadStorage<ImplicitPool*> g_implicit;

ImplicitPool& implicitPool()
{
    if (!g_implicit.hasLocalData())
        g_implicit.setLocalData(new ImplicitPool);
    return *g_implicit.localData();
}

} // namespace

namespace {
// The per-run folder, or the system's temporary folder when it could not be made (the program then
// does not start, but a library user may go on).
QString temporaryFolder()
{
    const QString folder = QKTemporaryDirectory();
    return folder.isEmpty() ? QDir::tempPath() : folder;
}
} // namespace

QKTemporaryFilePath::QKTemporaryFilePath(const QString& fileName)
    : m_filePath(QDir(temporaryFolder()).filePath(QKNewUUIDString() + u'-' + fileName))
{
}

QKTemporaryFilePath::~QKTemporaryFilePath()
{
    removeItemAtPath(filePath());
}

QString QKTemporaryFilePath::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

void QKTemporaryFilePath::setFilePath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_filePath = path;
}

std::shared_ptr<QKTemporaryFilePath> QKTemporaryFilePath::temporaryFilePathObjectWithName(const QString& name)
{
    return std::make_shared<QKTemporaryFilePath>(name);
}

QString QKTemporaryFilePath::temporaryFilePathWithName(const QString& name)
{
    auto object = temporaryFilePathObjectWithName(name);
    const QString path = object->filePath();
    if (!t_pools.empty()) {
        t_pools.back()->m_objects.push_back(std::move(object));
        return path;
    }
    ImplicitPool& pool = implicitPool();
    pool.objects.push_back(std::move(object));
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && !pool.drainScheduled) {
        pool.drainScheduled = true;
        QTimer::singleShot(0, app, [] {
            ImplicitPool& mainPool = implicitPool();
            mainPool.drainScheduled = false;
            auto objects = std::move(mainPool.objects);
            mainPool.objects.clear();
        });
    }
    return path;
}

void QKTemporaryFilePath::removeItemAtPath(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QKTemporaryFilePathPool::QKTemporaryFilePathPool()
{
    t_pools.push_back(this);
}

QKTemporaryFilePathPool::~QKTemporaryFilePathPool()
{
    // Pools end in the reverse order of their making, so this one is the innermost.
    if (!t_pools.empty() && t_pools.back() == this)
        t_pools.pop_back();
    else
        std::erase(t_pools, this);
}

void QKTemporaryFilePathPool::drain()
{
    auto objects = std::move(m_objects);
    m_objects.clear();
}

QKFileManagerTemporaryFilePathArray::~QKFileManagerTemporaryFilePathArray()
{
    if (!m_parentFolder.isEmpty())
        QKTemporaryFilePath::removeItemAtPath(m_parentFolder);
}

std::shared_ptr<QKFileManagerTemporaryFilePathArray> QKFileManagerTemporaryFilePathArray::temporaryFilePathArray()
{
    return std::make_shared<QKFileManagerTemporaryFilePathArray>();
}

void QKFileManagerTemporaryFilePathArray::replaceObjectAtIndex(quint32 index, const QString& withObject)
{
    if (index < quint32(m_filePaths.size()))
        m_filePaths[index] = withObject;
}

void QKFileManagerTemporaryFilePathArray::removeLastObject()
{
    if (!m_filePaths.isEmpty())
        m_filePaths.removeLast();
}

void QKFileManagerTemporaryFilePathArray::insertObject(const QString& path, quint32 atIndex)
{
    if (atIndex <= quint32(m_filePaths.size()))
        m_filePaths.insert(atIndex, path);
}

void QKFileManagerTemporaryFilePathArray::removeObjectAtIndex(quint32 index)
{
    if (index < quint32(m_filePaths.size()))
        m_filePaths.removeAt(index);
}
