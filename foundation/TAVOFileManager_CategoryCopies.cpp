/*
 * Copies, moves and overwrites files and folders in several ways that differ in what they preserve
 * and in how they treat an item already at the destination. The shouldMoreCompatible tests look at
 * the system version and the destination's file system, and choose between the platform's own copy
 * and the byte copy of dataCopyItemAtURL(). Several copies first write under a hidden or UUID name
 * or in a replacement folder, and put the result in place once it is whole. Functions that log a
 * failure use a local error when the caller passes none. asyncCopyPath() runs its copy on a worker
 * thread that shares an AsyncCopyState with the waiting caller.
 */
#include "foundation/TAVOFileManager_CategoryCopies.h"

#include "foundation/QKErrorParameters.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileCopy.h"
#include "platform/core/FileManager.h"
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TAVOFileManager_Category {

namespace {

using platform::FileManager;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// An empty name gives the folder itself, which dataCopyItemAtURL() relies on for the first of its
// relative paths. The slash test keeps "/" and "a" from becoming "//a".
QString joined(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A relative path is resolved against the current directory. For a path that ends in "/", this
// answers the path without the slash and nameOf() answers an empty name.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// "name<insert>.ext", or "name<insert>" without an extension.
QString withInsertBeforeExtension(const QString& path, const QString& insert)
{
    // Only the last extension counts: "archive.tar.gz" with the insert "-1" becomes
    // "archive.tar-1.gz".
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return joined(info.absolutePath(), suffix.isEmpty() ? base + insert : base + insert + QLatin1Char('.') + suffix);
}

// A hidden name beside the item: ".name.<UUID>".
QString hiddenSibling(const QString& path)
{
    return joined(folderOf(path), platform::stringWithFormat(QStringLiteral(".%@.%@"), nameOf(path), QKNewUUIDString()));
}

bool systemIsAtLeast(qint64 major, qint64 minor)
{
    return QKVersionIsAtLeast(QKOperatingSystemVersion(), QKMakeVersion(major, minor, 0));
}

// The FAT family under the names the kernels give it.
bool isFATFileSystem(const QString& type)
{
    return type == QLatin1String("msdos") || type == QLatin1String("vfat") || type == QLatin1String("fat");
}

// Writes the file's bytes into a new hidden file beside the destination and renames it into place, so
// that a destination is never half-written and an older one stays until the new one is whole.
bool writeWholeCopy(const QString& from, const QString& to, platform::Error* error)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        platform::setError(error, FileManager::fileError(false, errno, from));
        return false;
    }
    struct stat st;
    // A folder can be opened for reading, so it is turned away here with EISDIR before a hidden
    // file is created for it.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        platform::setError(error, FileManager::fileError(false, S_ISDIR(st.st_mode) ? EISDIR : errno, from));
        ::close(in);
        return false;
    }
    // Being in the destination's own folder keeps the new file on the same file system, which
    // rename(2) needs to swap it in as one step.
    const QString part = hiddenSibling(to);
    // O_EXCL makes sure that this call creates the file and does not write into an existing one.
    // Mode 0600 keeps the contents private until the source's permission bits are set after the
    // copy.
    const int out = ::open(native(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        // The error is built before close(), which could overwrite errno.
        platform::setError(error, FileManager::fileError(true, errno, to));
        ::close(in);
        return false;
    }
    bool failedWriting = false;
    int failure = platform::copyDescriptor(in, out, &failedWriting);
    ::close(in);
    if (!failure) {
        ::fchmod(out, st.st_mode & 0777);
        // The source has been read to its end by now, so whatever fails from here on is reported
        // against the destination. EINVAL and EROFS from fsync(2) mean that this file cannot be
        // synchronised, and do not fail the copy.
        failedWriting = true;
        if (::fsync(out) != 0 && errno != EINVAL && errno != EROFS)
            failure = errno;
    }
    // Some file systems report a failed write only at close(2), so its result counts as well. An
    // earlier failure is kept, as it is nearer to the cause.
    if (::close(out) != 0 && !failure) {
        failure = errno;
        failedWriting = true;
    }
    // rename(2) replaces an existing file in one step: others see either the old contents or the
    // new ones.
    if (!failure && ::rename(native(part).constData(), native(to).constData()) != 0) {
        failure = errno;
        failedWriting = true;
    }
    // Every failure after the hidden file was created ends here, where that file is removed.
    // `failedWriting` decides whether the error is a reading one that names the source or a
    // writing one that names the destination.
    if (failure) {
        ::unlink(native(part).constData());
        platform::setError(error, FileManager::fileError(failedWriting, failure, failedWriting ? to : from));
        return false;
    }
    return true;
}

void logErrorDescription(const platform::Error* error)
{
    if (error && !error->isNull())
        QKLog(QStringLiteral("%@"), QKErrorParameterDescription(error));
}

} // namespace

// --- The more compatible copies and moves -----------------------------------------------------------

bool shouldMoreCompatibleCopyItemAtPath(const QString& path, const QString& toPath)
{
    // The source plays no part: the version of the system and the file system of the destination
    // decide. The destination need not exist yet, as the type query falls back to its volume root.
    Q_UNUSED(path);
    return systemIsAtLeast(11, 5) && !fileSystemTypeOfItemAtPathIsAppleNative(toPath);
}

bool shouldMoreCompatibleCopyItemAtURL(const QString& url, const QString& toURL)
{
    return shouldMoreCompatibleCopyItemAtPath(url, toURL);
}

bool shouldMoreCompatibleMoveItemAtPath(const QString& path, const QString& toPath)
{
    // A move needs the byte copy only when it crosses volumes, since within one volume the item
    // can be renamed without copying its contents. The volumes are compared by path text and mount
    // table, so this works for a destination that does not exist yet.
    return systemIsAtLeast(11, 5) && !fileSystemTypeOfItemAtPathIsAppleNative(toPath)
        && volumeOfItemAtPath(path) != volumeOfItemAtPath(toPath);
}

bool shouldMoreCompatibleMoveItemAtURL(const QString& url, const QString& toURL)
{
    return shouldMoreCompatibleMoveItemAtPath(url, toURL);
}

bool moreCompatibleCopyItemAtPath(const QString& path, const QString& toPath, platform::Error* error)
{
    if (!shouldMoreCompatibleCopyItemAtPath(path, toPath))
        return FileManager::copyItemAtPath(path, toPath, error);
    return dataCopyItemAtURL(path, toPath, error);
}

bool moreCompatibleCopyItemAtURL(const QString& url, const QString& toURL, platform::Error* error)
{
    return moreCompatibleCopyItemAtPath(url, toURL, error);
}

bool _dataCopyFileAtURL(const QString& url, const QString& toURL, platform::Error* error)
{
    // The bytes alone decide the answer. Attributes and extended attributes are added afterwards
    // as far as the destination accepts them, and a failure there can fill the error although the
    // answer is true, so callers must go by the answer.
    if (!writeWholeCopy(url, toURL, QKResetErrorParameter(error)))
        return false;
    if (const std::optional<QVariantMap> attributes = FileManager::attributesOfItemAtPath(url, QKResetErrorParameter(error)))
        FileManager::setAttributes(*attributes, toURL, QKResetErrorParameter(error));
    copyExtendedAttributesFromItemAtURL(url, toURL);
    return true;
}

bool dataCopyItemAtURL(const QString& url, const QString& toURL, platform::Error* error)
{
    bool isFolder = false;
    if (!FileManager::fileExistsAtPath(url, &isFolder))
        return false;
    // Anything that is not a folder is done in one step. For a folder, files already at the
    // destination are replaced one by one and existing subfolders are merged into, while items
    // that only the destination has stay.
    if (!isFolder)
        return _dataCopyFileAtURL(url, toURL, QKResetErrorParameter(error));

    // The folder itself first, then every item below it, each folder before its contents.
    QStringList relativePaths{QString()};
    relativePaths += FileManager::subpathsOfDirectoryAtPath(url).value_or(QStringList());
    QStringList created;         // what this copy made, removed again when it fails
    QList<QString> madeFolders;  // folders whose attributes are set once their contents are in
    bool ok = true;
    for (const QString& r : std::as_const(relativePaths)) {
        const QString s = joined(url, r);
        const QString d = joined(toURL, r);
        if (!isDirectoryAtPath(s)) {
            // Asked before the copy, because afterwards the item exists in either case. An item
            // that was there before is left out of `created`, so cleaning up after a failure does
            // not delete it.
            const bool existed = FileManager::itemExistsAtPath(d);
            if (!(ok = _dataCopyFileAtURL(s, d, QKResetErrorParameter(error))))
                break;
            if (!existed)
                created.append(d);
        } else if (!isDirectoryAtPath(d)) {
            // Made writable for its owner until its contents are in: a read-only source folder still copies.
            if (!(ok = FileManager::createDirectoryAtPath(d, false, {{platform::NSFilePosixPermissions, 0700}},
                                                          QKResetErrorParameter(error))))
                break;
            created.append(d);
            // Kept as a relative path because the attributes are later read below the source and
            // set below the destination. Folders that existed already are not listed and keep
            // their own attributes.
            madeFolders.append(r);
            copyExtendedAttributesFromItemAtURL(s, d);
        }
    }
    if (!ok) {
        // Walking backwards removes the contents of a folder before the folder itself, as parents
        // were created first.
        for (auto it = created.crbegin(); it != created.crend(); ++it)
            FileManager::removeItemAtPath(*it);
        return false;
    }
    // Deepest first, so that setting a folder's date is not undone by its subfolders.
    for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
        if (const std::optional<QVariantMap> attributes = FileManager::attributesOfItemAtPath(joined(url, *it)))
            FileManager::setAttributes(*attributes, joined(toURL, *it));
    return true;
}

bool moreCompatibleMoveItemAtURL(const QString& url, const QString& toURL, platform::Error* error)
{
    // An existing destination is left to the platform's move to judge. The byte copy further down
    // would write over a file or merge into a folder that is there.
    if (FileManager::itemExistsAtPath(toURL))
        return FileManager::moveItemAtPath(url, toURL, QKResetErrorParameter(error));
    // Decided before anything is moved. Both ways end alike: true once the item is at the
    // destination, otherwise the error is logged and false answered.
    const bool dataCopy = shouldMoreCompatibleMoveItemAtURL(url, toURL);
    QKResetErrorParameter(error);
    if (!dataCopy) {
        if (FileManager::moveItemAtPath(url, toURL, error))
            return true;
    } else if (dataCopyItemAtURL(url, toURL, error)) {
        // The copy is whole; a source that cannot be removed stays, and the move has still happened.
        FileManager::removeItemAtPath(url, QKResetErrorParameter(error));
        return true;
    }
    logErrorDescription(error);
    return false;
}

bool moreCompatibleMoveItemAtPath(const QString& path, const QString& toPath, platform::Error* error)
{
    return moreCompatibleMoveItemAtURL(path, toPath, error);
}

// --- Further copies -----------------------------------------------------------------------------------

bool writeFileAtURL(const QString& url, const QString& intoFileAtURL, platform::Error* error)
{
    platform::Error local;
    platform::Error* e = error ? QKResetErrorParameter(error) : &local;
    // Without O_CREAT the destination must exist already, and it is rewritten in place: it stays
    // the same file, with its permissions, extended attributes and hard links. The price is that a
    // copy failing midway leaves it partly rewritten. It is opened before the source, so when both
    // are unusable the error names the destination.
    const int out = ::open(native(intoFileAtURL).constData(), O_RDWR | O_CLOEXEC);
    if (out < 0) {
        *e = FileManager::fileError(true, errno, intoFileAtURL);
        logErrorDescription(e);
        return false;
    }
    const int in = ::open(native(url).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *e = FileManager::fileError(false, errno, url);
        ::close(out);
        logErrorDescription(e);
        return false;
    }
    bool failedWriting = false;
    const int failure = platform::copyDescriptor(in, out, &failedWriting);
    ::close(in);
    if (failure) {
        ::close(out);
        *e = FileManager::fileError(failedWriting, failure, failedWriting ? intoFileAtURL : url);
        logErrorDescription(e);
        return false;
    }
    // The file was opened without being truncated, so its old tail is still there when it was
    // longer. After the copy the offset equals the bytes written: 10 new bytes over an old file of
    // 25 leave the offset at 10, and the file is cut there.
    const off_t length = ::lseek(out, 0, SEEK_CUR);
    if (::ftruncate(out, length) != 0) {
        *e = FileManager::fileError(true, errno, intoFileAtURL);
        logErrorDescription(e);
    }
    ::close(out);
    return true;
}

bool writeFileAtPath(const QString& path, const QString& intoFileAtPath, platform::Error* error)
{
    return writeFileAtURL(path, intoFileAtPath, error);
}

QString temporaryFilePathWithName(const QString& name)
{
    return QKTemporaryFilePath::temporaryFilePathWithName(name);
}

bool copyItemAtPathIntoItemAtPath(const QString& path, const QString& intoItemAtPath, platform::Error* error)
{
    // There are three cases that go to the atomic copy instead: nothing to replace yet, a FAT
    // destination on systems from 10.15, and a destination that calls for the more compatible
    // copy. The rest of the function can thus rely on an existing item.
    if (!FileManager::itemExistsAtPath(intoItemAtPath)
        || (systemIsAtLeast(10, 15) && isFATFileSystem(fileSystemTypeOfItemAtPath(intoItemAtPath)))
        || shouldMoreCompatibleCopyItemAtPath(path, intoItemAtPath))
        return copyItemAtPathAtomically(path, intoItemAtPath, true, error);

    platform::Error local;
    // Points at a usable error even when the caller passes none, so that the reason can be logged
    // at the end.
    platform::Error* e = error ? QKResetErrorParameter(error) : &local;
    const std::optional<QString> folder = FileManager::itemReplacementDirectoryForPath(intoItemAtPath, e);
    bool ok = false;
    if (folder) {
        const QString suffix = QFileInfo(intoItemAtPath).suffix();
        // The staged copy has a fresh name but keeps the destination's extension, as in
        // "<UUID>.txt" for "report.txt".
        const QString copy = joined(*folder, suffix.isEmpty() ? QKNewUUIDString() : QKNewUUIDString() + QLatin1Char('.') + suffix);
        if (FileManager::copyItemAtPath(path, copy, e)) {
            const QString type = fileSystemTypeOfItemAtPath(intoItemAtPath);
            // Swapping the two items is tried only before 10.15 and on these two file systems.
            // After a swap the old item lies in the replacement folder and goes with it below.
            ok = !systemIsAtLeast(10, 15) && (type == QLatin1String("hfs") || type == QLatin1String("afpfs"))
                && FileManager::exchangeItemAtPath(copy, intoItemAtPath);
            if (!ok) {
                const QFileInfo info(intoItemAtPath);
                // Name for the old item during the replacement: "report.txt" gives
                // "reporttemp.txt", and "report" gives "reporttemp".
                const QString backup = info.suffix().isEmpty()
                    ? info.fileName() + QStringLiteral("temp")
                    : info.completeBaseName() + QStringLiteral("temp.") + info.suffix();
                ok = FileManager::replaceItemAtPath(intoItemAtPath, copy, backup, false, e);
            }
        }
        // Runs after success and failure alike, and takes along whatever is still staged in the
        // folder.
        FileManager::removeItemAtPath(*folder);
    }
    if (!ok) {
        logErrorDescription(e);
        return false;
    }
    // A package's own date tells that its contents changed.
    const QString parent = folderOf(intoItemAtPath);
    if (QFileInfo(parent).suffix() == QLatin1String("lyrproj"))
        FileManager::setAttributes({{platform::NSFileModificationDate, QDateTime::currentDateTime()}}, parent);
    return true;
}

bool moreCompatibleCopyItemAtPathIntoItemAtPath(const QString& path, const QString& intoItemAtPath,
                                                platform::Error* error)
{
    if (!FileManager::itemExistsAtPath(intoItemAtPath))
        return FileManager::copyItemAtPath(path, intoItemAtPath, error);
    // Both names lie beside the destination: for "a.txt" they are "a-<UUID>.txt" with two
    // different UUIDs. `working` becomes the new file, and `aside` holds the old one while they
    // change places.
    const QString working = withInsertBeforeExtension(intoItemAtPath, QLatin1Char('-') + QKNewUUIDString());
    const QString aside = withInsertBeforeExtension(intoItemAtPath, QLatin1Char('-') + QKNewUUIDString());
    // The working file starts as a copy of the destination, not of the source. Only its bytes are
    // then replaced, so the result carries what the platform's copy preserves of the old item
    // together with the contents of the new one.
    bool ok = FileManager::copyItemAtPath(intoItemAtPath, working, QKResetErrorParameter(error));
    if (ok) {
        const int in = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        const int out = in < 0 ? -1 : ::open(native(working).constData(), O_RDWR | O_CLOEXEC);
        // Set in advance for the case where the source opens and the working file does not: the
        // error then counts as a writing one. If the source fails to open it stays false, and the
        // second open is skipped so that errno still belongs to the first.
        bool failedWriting = in >= 0;
        int failure = in < 0 || out < 0 ? errno : platform::copyDescriptor(in, out, &failedWriting);
        // Cuts off what remains of the old contents when the new ones are shorter, using the
        // offset reached by the copy as the length.
        if (!failure && ::ftruncate(out, ::lseek(out, 0, SEEK_CUR)) != 0) {
            failure = errno;
            failedWriting = true;
        }
        if (out >= 0 && ::close(out) != 0 && !failure) {
            failure = errno;
            failedWriting = true;
        }
        if (in >= 0)
            ::close(in);
        if (failure) {
            platform::setError(error, FileManager::fileError(failedWriting, failure, failedWriting ? working : path));
            ok = false;
        }
    }
    // The old item is moved aside, not deleted, so it can be brought back. Up to this point the
    // destination has not been touched.
    if (ok && (ok = FileManager::moveItemAtPath(intoItemAtPath, aside, QKResetErrorParameter(error)))) {
        // The move into place is tried twice. If both attempts fail, the old item goes back to its
        // name; it is deleted only after the new one is in place.
        if (!FileManager::moveItemAtPath(working, intoItemAtPath, QKResetErrorParameter(error))
            && !FileManager::moveItemAtPath(working, intoItemAtPath, QKResetErrorParameter(error))) {
            FileManager::moveItemAtPath(aside, intoItemAtPath);
            ok = false;
        } else {
            FileManager::removeItemAtPath(aside);
        }
    }
    // After a successful move nothing has this name any more, so this clears the working file of a
    // failed attempt.
    if (FileManager::itemExistsAtPath(working))
        FileManager::removeItemAtPath(working);
    return ok;
}

// --- Asynchronous copy --------------------------------------------------------------------------------

namespace {

constexpr int kFileNotFoundStatus = -43;
// The longest the caller waits before it looks at the copy again and asks the handler, even when
// the worker reports no progress.
constexpr int kAsyncStatusIntervalMs = 5000;

// Shared by the worker and the waiting caller. The atomics can be used from both sides at any
// time; the two plain members depend on order. `bytesTotal` is set before the thread starts, and
// `failure` may be read only after `done` is seen true.
struct AsyncCopyState {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    // True while a wake-up is queued and not yet handled, so that a fast copy does not flood the
    // event queue with one event per chunk.
    std::atomic<bool> wakePending{false};
    std::atomic<qint64> bytesCompleted{0};
    qint64 bytesTotal = 0;
    int failure = 0; // written by the worker before `done`
};

// Copies a file in chunks, stopping when asked to; other items in one piece.
int copyForAsync(const QString& from, const QString& to, AsyncCopyState& state, const std::function<void()>& progress)
{
    struct stat st;
    if (::lstat(native(from).constData(), &st) != 0)
        return errno;
    // lstat(2) does not follow links, so a symbolic link takes this branch as folders do. These
    // items are handed over whole: no progress is counted, and a request to cancel takes effect
    // only once the copy has ended.
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        platform::Error error;
        if (FileManager::copyItemAtPath(from, to, &error))
            return 0;
        // The first underlying code serves as the status, and EIO stands in when there is none.
        return error.underlyingErrors().isEmpty() ? EIO : int(error.underlyingErrors().first().code());
    }
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // The target is the hidden name made by asyncCopyPath(), so O_EXCL refuses any file that
    // happens to be there already.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int failure = errno;
        ::close(in);
        return failure;
    }
    bool failedWriting = false;
    // The first callback is the permission to go on and turns false once the caller sets `cancel`;
    // the second adds the bytes just copied and wakes the caller.
    int failure = platform::copyDescriptor(in, out, &failedWriting, [&state] { return !state.cancel; },
                                              [&state, &progress](qint64 copied) {
                                                  state.bytesCompleted += copied;
                                                  progress();
                                              });
    ::fchmod(out, st.st_mode & 0777);
    if (::close(out) != 0 && !failure)
        failure = errno;
    ::close(in);
    return failure;
}

} // namespace

int asyncCopyPath(const QString& path, const QString& toPath, AsyncCopyHandler* handler)
{
    // Blocks until the copy has ended, but runs an event loop meanwhile, so other events of the
    // calling thread are handled during the call. The handler is called on that thread, not on the
    // worker. This status is answered before anything is started when the source or the
    // destination's folder is missing.
    if (path.isEmpty() || toPath.isEmpty() || !FileManager::itemExistsAtPath(path)
        || !isDirectoryAtPath(folderOf(toPath)))
        return kFileNotFoundStatus;

    // The copy is written beside the destination and put in its place when whole, so that a failed or
    // cancelled copy leaves whatever was there before.
    const QString part = hiddenSibling(toPath);
    auto state = std::make_shared<AsyncCopyState>();
    state->bytesTotal = qint64(QFileInfo(path).size());
    QObject context;
    QEventLoop loop;
    // Called from the worker. The queued call runs in the thread of `context`, which is the
    // caller's, and ends the loop there. A wake-up sent before loop.exec() has started stays in
    // the queue and is not lost.
    auto wake = [state, &context, &loop] {
        if (!state->wakePending.exchange(true))
            QMetaObject::invokeMethod(&context, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    };
    std::thread worker([state, path, part, wake] {
        // The order matters: the result is stored first, then `done` is raised, then the caller is
        // woken. A caller that sees `done` can therefore read `failure`.
        state->failure = copyForAsync(path, part, *state, wake);
        state->done = true;
        wake();
    });

    int answer = 0;
    for (;;) {
        if (!state->done) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(kAsyncStatusIntervalMs);
            loop.exec();
            // Must be cleared before `done` is read again. If the worker's last wake-up was
            // dropped because this was still true, `done` had been set before that, and the check
            // below sees it without another wait.
            state->wakePending = false;
        }
        if (state->done) {
            // The worker's wake function refers to the local context and loop, so the thread has
            // to end before this function returns.
            worker.join();
            // A stop that the handler asked for is not a failure: the answer is 0 and the
            // destination stays as it was, even if the worker had just finished the file.
            if (state->cancel) {
                answer = 0;
            } else if (state->failure) {
                answer = state->failure;
            } else {
                platform::Error error;
                const bool placed = FileManager::itemExistsAtPath(toPath)
                    ? FileManager::replaceItemAtPath(toPath, part, QString(), true, &error)
                    : FileManager::moveItemAtPath(part, toPath, &error);
                answer = placed ? 0 : EIO;
            }
            break;
        }
        if (!handler)
            continue;
        const QVariantMap status{{QStringLiteral("bytesCompleted"), state->bytesCompleted.load()},
                                 {QStringLiteral("bytesTotal"), state->bytesTotal},
                                 {QStringLiteral("objectsRemaining"), 1}};
        // Asked after progress or after the interval has passed, as long as the copy runs. Only an
        // explicit false cancels; no answer means go on. The loop then keeps waiting until the
        // worker has noticed.
        const std::optional<bool> proceed = handler->fileManagerShouldContinueCopyingItemAtPath(
            path, toPath, kAsyncCopyStageRunning, platform::Error(), status);
        if (proceed.has_value() && !*proceed)
            state->cancel = true;
    }
    // Once the copy has been put in place this name is gone, so what is found here was left by a
    // cancelled or failed copy.
    if (FileManager::itemExistsAtPath(part))
        FileManager::removeItemAtPath(part);
    return answer;
}

// --- Copies of last resort ------------------------------------------------------------------------------

namespace {

const QString kQuorilErrorDomain = QStringLiteral("QuorilErrorDomain");

platform::Error quorilError(const QString& message, qint64 code, const QString& path)
{
    const QString errorWord = platform::Bundle::main().localizedString(QStringLiteral("Error"), QString(),
                                                                      QStringLiteral("QuorilKit"));
    // The description is the message, an empty line, then the word for "Error" and the code, for
    // instance "Error:  13". The code is also the error's own code.
    platform::Error e(kQuorilErrorDomain, code,
                      {{platform::NSFilePathErrorKey, path},
                       {platform::NSLocalizedDescriptionKey,
                        platform::stringWithFormat(QStringLiteral("%@\n\n%@:  %i"), message, errorWord, code)}});
    return e;
}

QString kitText(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english), QString(), QStringLiteral("QuorilKit"));
}

int errnoOf(const platform::Error& error)
{
    // The first POSIX error among the underlying ones gives the status. EIO is the fallback, so
    // that a failure without one is not mistaken for 0, which means success to the callers.
    for (const platform::Error& u : error.underlyingErrors())
        if (u.domain() == platform::NSPOSIXErrorDomain)
            return int(u.code());
    return EIO;
}

// Copies everything and replaces what is at the destination once the copy is whole.
int copyEverything(const QString& path, const QString& toPath)
{
    // The full copy is made under a hidden name first, so the destination is not touched until
    // there is something whole to put there.
    const QString part = hiddenSibling(toPath);
    platform::Error error;
    if (!FileManager::copyItemAtPath(path, part, &error))
        return errnoOf(error);
    const bool placed = FileManager::itemExistsAtPath(toPath)
        ? FileManager::replaceItemAtPath(toPath, part, QString(), true, &error)
        : FileManager::moveItemAtPath(part, toPath, &error);
    if (!placed) {
        FileManager::removeItemAtPath(part);
        return errnoOf(error);
    }
    return 0;
}

} // namespace

bool copyfileCopyItemAtPath(const QString& path, const QString& toPath, platform::Error* error)
{
    // The status is 0 or an errno value, which goes into the log and becomes the code of the
    // error.
    const int failure = copyEverything(path, toPath);
    if (!failure)
        return true;
    QKLog(QStringLiteral("copyfile() failed.  (%i) (%i)"), -1, failure);
    platform::setError(error, quorilError(platform::stringWithFormat(
                                              platform::Bundle::main().localizedString(
                                                  QStringLiteral("copyfile() couldn't copy \"%@\" to \"%@\".")),
                                              path, toPath),
                                          failure, path));
    return false;
}

bool extremeCopyItemAtPath(const QString& path, const QString& toPath, platform::Error* error)
{
    platform::Error local;
    platform::Error* e = error ? error : &local;

    // First of up to four attempts, from the plain copy to copyEverything(). Each one runs only if
    // those before it failed, and each failure is logged, because the next attempt resets the
    // error. The caller is left with the error of the last one.
    if (FileManager::copyItemAtPath(path, toPath, QKResetErrorParameter(e)))
        return true;
    logErrorDescription(e);

    // Folders skip this attempt, as writeWholeCopy() refuses them.
    if (!isDirectoryAtPath(path)) {
        if (writeWholeCopy(path, toPath, QKResetErrorParameter(e)))
            return true;
        logErrorDescription(e);
    }

    // The file system's own copy into the destination's folder.
    const QString folder = folderOf(toPath);
    // Finds what is missing, the source before the destination's folder. If either is, the byte
    // copy is not tried and the error names that path.
    const QString unreferenced = !FileManager::itemExistsAtPath(path) ? path
        : !isDirectoryAtPath(folder)                                  ? folder
                                                                      : QString();
    if (!unreferenced.isEmpty()) {
        QKLog(QStringLiteral("FSPathMakeRef() failed.  (%i)"), kFileNotFoundStatus);
        *e = quorilError(platform::stringWithFormat(kitText("Unable to create a reference to \"%@\"."), unreferenced),
                         kFileNotFoundStatus, path);
    } else if (dataCopyItemAtURL(path, toPath, QKResetErrorParameter(e))) {
        return true;
    } else {
        // Read out before the error is replaced below, since the new one does not carry the
        // underlying errors along.
        const int status = errnoOf(*e);
        QKLog(QStringLiteral("FSCopyObjectSync() failed.  (%i)"), status);
        *e = quorilError(platform::stringWithFormat(kitText("Couldn't copy \"%@\" to \"%@\"."), path, toPath), status,
                         path);
    }
    logErrorDescription(e);

    const int failure = copyEverything(path, toPath);
    if (!failure)
        return true;
    QKLog(QStringLiteral("copyfile() failed.  (%i) (%i)"), -1, failure);
    *e = quorilError(platform::stringWithFormat(kitText("copyfile() couldn't copy \"%@\" to \"%@\"."), path, toPath),
                     failure, path);
    logErrorDescription(e);
    return false;
}

// --- Copies without extended attributes, and atomic copies ---------------------------------------------

namespace {

const QString kFinderInfo = QStringLiteral("com.apple.FinderInfo");

// Leaves the Finder information alone and gives it to every item that lacks it. Links are skipped:
// attribute calls follow them, and their targets are not part of the copy.
void keepOnlyFinderInfo(const QString& item)
{
    struct stat st;
    if (::lstat(native(item).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    for (const QString& name : extendedAttributeNamesOfItemAtURL(item))
        if (name != kFinderInfo)
            removeExtendedAttribute(name, item);
    // The names are read again after the removal. An item that already has this attribute keeps
    // its bytes, and the others get the same fixed value.
    if (!extendedAttributeNamesOfItemAtURL(item).contains(kFinderInfo)) {
        QByteArray info(32, '\0');
        info[9] = 8;
        setExtendedAttribute(info, kFinderInfo, item);
    }
}

void platformLog(const QString& text)
{
    platform::SystemLog::write(platform::SystemLog::Channel::Unified, text);
}

} // namespace

bool copyItemAtURLRemoveExtendedAttributes(const QString& url, const QString& toURL, bool removeExtendedAttributes,
                                           platform::Error* error)
{
    Q_UNUSED(removeExtendedAttributes);
    platform::Error local;
    platform::Error* e = error ? QKResetErrorParameter(error) : &local;
    const std::optional<QString> folder = FileManager::itemReplacementDirectoryForPath(url, e);
    if (!folder) {
        platformLog(platform::stringWithFormat(QStringLiteral("Couldn't create a temporary folder while copying %@ to %@:  %@."),
                                               url, toURL, QKErrorParameterDescription(e)));
        return false;
    }
    // The attributes are taken off an intermediate copy, so the source keeps its own and the
    // destination receives the item already stripped.
    const QString temporary = joined(*folder, QKNewUUIDString());
    bool ok = FileManager::copyItemAtPath(url, temporary, e);
    if (!ok) {
        platformLog(platform::stringWithFormat(QStringLiteral("Couldn't create a temporary copy of %@ at %@ while copying to %@:  %@"),
                                               url, temporary, toURL, QKErrorParameterDescription(e)));
    } else {
        // The top item is handled by itself because the listing holds only what lies below it. For
        // a plain file the loop has nothing to add.
        keepOnlyFinderInfo(temporary);
        for (const QString& sub : FileManager::subpathsOfDirectoryAtPath(temporary).value_or(QStringList()))
            keepOnlyFinderInfo(joined(temporary, sub));
        ok = FileManager::copyItemAtPath(temporary, toURL, e);
        if (!ok)
            platformLog(platform::stringWithFormat(
                QStringLiteral("Couldn't copy temporary file %@ to %@ while copying %@ to %@:  %@"), temporary, toURL, url,
                toURL, QKErrorParameterDescription(e)));
    }
    // The intermediate copy goes with its folder, whether or not the destination was written.
    FileManager::removeItemAtPath(*folder);
    return ok;
}

bool copyItemAtPathRemoveExtendedAttributes(const QString& path, const QString& toPath, bool removeExtendedAttributes,
                                            platform::Error* error)
{
    return copyItemAtURLRemoveExtendedAttributes(path, toPath, removeExtendedAttributes, error);
}

bool copyItemAtURLAtomically(const QString& url, const QString& toURL, bool atomically, platform::Error* error)
{
    if (!atomically)
        return FileManager::copyItemAtPath(url, toURL, error);
    platform::Error local;
    platform::Error* e = error ? QKResetErrorParameter(error) : &local;
    // Adds the description of the current error as the last argument, so each format passed in
    // needs one more %@ than the arguments listed with it. `e` is read at the time of the call, so
    // log before the error is reset.
    auto log = [&](const char* format, const QVariantList& args) {
        QKLog(platform::formatString(QString::fromUtf8(format), args + QVariantList{QKErrorParameterDescription(e)}));
    };

    // For these destinations the replacement folder is not used. The old item is renamed to a
    // hidden name beside the destination, the new one is copied to the free name, and the old one
    // is then deleted or moved back.
    if ((systemIsAtLeast(10, 15) && isFATFileSystem(fileSystemTypeOfItemAtPath(toURL)))
        || shouldMoreCompatibleCopyItemAtURL(url, toURL)) {
        // Stays empty when there was nothing at the destination; the steps below use that to tell
        // whether an old item has to be deleted or restored.
        QString aside;
        if (FileManager::itemExistsAtPath(toURL)) {
            aside = hiddenSibling(toURL);
            if (!FileManager::moveItemAtPath(toURL, aside, e)) {
                log("Couldn't move %@ to %@ while copying %@ to %@:  %@", {toURL, aside, url, toURL});
                return false;
            }
        }
        if (moreCompatibleCopyItemAtURL(url, toURL, e)) {
            if (!aside.isEmpty() && !FileManager::removeItemAtPath(aside, QKResetErrorParameter(e))) {
                log("Couldn't remove %@ while copying %@ to %@:  %@", {aside, url, toURL});
                return false;
            }
            return true;
        }
        log("Couldn't copy %@ to %@:  %@", {url, toURL});
        if (!aside.isEmpty()) {
            // A separate error, so that a failed restore does not replace the reason the copy
            // failed, which is what the caller should get.
            platform::Error back;
            if (!FileManager::moveItemAtPath(aside, toURL, &back))
                QKLog(QStringLiteral("Couldn't move %@ back to %@ while recovering from error trying to copy %@ to %@:  %@"),
                      aside, toURL, url, toURL, QKErrorParameterDescription(&back));
        }
        return false;
    }

    // The usual way: a full copy is made in a replacement folder requested for the destination,
    // and then takes the destination's place. If the copy fails, the destination has not been
    // touched.
    const std::optional<QString> folder = FileManager::itemReplacementDirectoryForPath(toURL, e);
    if (!folder) {
        log("Couldn't create a temporary folder while copying %@ to %@:  %@.", {url, toURL});
        return false;
    }
    const QString temporary = joined(*folder, QKNewUUIDString());
    bool ok = FileManager::copyItemAtPath(url, temporary, e);
    if (!ok)
        log("Unable to make a temporary copy of %@ at %@ while copying %@ to %@:  %@", {url, temporary, url, toURL});
    else if (!(ok = FileManager::replaceItemAtPath(toURL, temporary, QString(), true, e)))
        log("Unable to replace %@ with %@ while copying %@ to %@:  %@.", {toURL, temporary, url, toURL});
    // Reached after success and after failure of either step, so no staged copy is left behind.
    FileManager::removeItemAtPath(*folder);
    return ok;
}

bool copyItemAtPathAtomically(const QString& path, const QString& toPath, bool atomically, platform::Error* error)
{
    return copyItemAtURLAtomically(path, toPath, atomically, error);
}

} // namespace TAVOFileManager_Category
