/*
 * Tells registered presenters about renames by reading inotify events on a thread of its own. The
 * list of entries holds each presenter with its last known path, and the watches are derived from
 * that list whenever it or a path changes. The thread pairs the two halves of a rename, updates
 * the matching entries and hands the call to the presenter's operation queue. Adding a presenter
 * starts the thread when none runs, and removing the last one stops it. The thread takes the mutex
 * to report a move, so it is joined only after the mutex has been released.
 */
#include "platform/system/FileCoordinator.h"

#include "platform/media/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// The path is absolute, read from the presenter once at registration; after that the moves seen
// here keep it current.
struct Entry {
    FilePresenter* presenter;
    QString path;
};

// The first half of a rename, waiting for its second (same cookie).
struct MovedFrom {
    quint32 cookie;
    int watch;
    QByteArray name;
};

// The mutex guards the other members, and methods ending in Locked expect the caller to hold it.
// It is not recursive, so a presenter asked for its queue in moved() must not call back into the
// coordinator.
class Coordinator {
public:
    static Coordinator& shared()
    {
        static Coordinator coordinator;
        return coordinator;
    }

    ~Coordinator()
    {
        Stopped stopped;
        {
            std::lock_guard lock(m_mutex);
            m_entries.clear();
            stopped = stopLocked();
        }
        finish(stopped);
    }

    void add(FilePresenter* presenter)
    {
        // Asked before the lock is taken, so the presenter's own code does not run under it here.
        const QString path = QFileInfo(presenter->presentedItemURL()).absoluteFilePath();
        std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_entries)
            if (entry.presenter == presenter)
                return;
        m_entries.push_back({presenter, path});
        // Also true after a failed start, so the next presenter added tries again, and the update
        // below then covers the earlier entries too.
        if (!m_thread.joinable())
            startLocked();
        updateWatchesLocked();
    }

    void remove(FilePresenter* presenter)
    {
        // Declared outside the locked block, so that finish() joins the thread once the lock is
        // free; joining under it could deadlock with moved().
        Stopped stopped;
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_entries, [presenter](const Entry& entry) { return entry.presenter == presenter; });
            updateWatchesLocked();
            if (m_entries.empty())
                stopped = stopLocked();
        }
        finish(stopped);
    }

    QList<FilePresenter*> presenters()
    {
        std::lock_guard lock(m_mutex);
        QList<FilePresenter*> all;
        for (const Entry& entry : m_entries)
            all.append(entry.presenter);
        return all;
    }

private:
    struct Stopped {
        std::thread thread;
        int inotify = -1;
        int wake = -1;
    };

    void startLocked()
    {
        m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_inotify < 0 || m_wake < 0) {
            // Closes whichever of the two did open; a descriptor of -1 is skipped.
            finish({std::thread(), m_inotify, m_wake});
            m_inotify = m_wake = -1;
            return;
        }
        // The descriptors are passed by value: the members may already belong to a newer thread,
        // or be -1, while this one is still ending.
        m_thread = std::thread(&Coordinator::watch, this, m_inotify, m_wake);
    }

    // The thread and its descriptors, to be joined and closed outside the lock.
    Stopped stopLocked()
    {
        // Moving the thread out leaves m_thread not joinable, which lets add() start a new one
        // even before the old one has been joined.
        Stopped stopped{std::move(m_thread), m_inotify, m_wake};
        if (m_wake >= 0) {
            // An eventfd takes an 8-byte count. The thread never reads it back, so the descriptor
            // stays readable and the stop cannot be missed.
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        }
        m_inotify = m_wake = -1;
        m_watchByFolder.clear();
        m_folderByWatch.clear();
        return stopped;
    }

    static void finish(Stopped& stopped)
    {
        // Joined before the descriptors are closed: the thread still polls them, and a closed
        // number could be given to another file.
        if (stopped.thread.joinable())
            stopped.thread.join();
        if (stopped.inotify >= 0)
            ::close(stopped.inotify);
        if (stopped.wake >= 0)
            ::close(stopped.wake);
    }
    static void finish(Stopped&& stopped) { finish(stopped); }

    // Watches exactly the folders that hold presented items.
    void updateWatchesLocked()
    {
        if (m_inotify < 0)
            return;
        // A set, so /a/x and /a/y share one watch on /a.
        QSet<QString> folders;
        for (const Entry& entry : m_entries)
            folders.insert(QFileInfo(entry.path).absolutePath());
        for (auto it = m_watchByFolder.begin(); it != m_watchByFolder.end();) {
            if (folders.contains(it.key())) {
                ++it;
                continue;
            }
            ::inotify_rm_watch(m_inotify, it.value());
            m_folderByWatch.remove(it.value());
            it = m_watchByFolder.erase(it);
        }
        for (const QString& folder : std::as_const(folders)) {
            if (m_watchByFolder.contains(folder))
                continue;
            // A folder that cannot be watched is left out of both maps, so the next update tries
            // it again.
            const int watch = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
            if (watch < 0)
                continue;
            m_watchByFolder.insert(folder, watch);
            m_folderByWatch.insert(watch, folder);
        }
    }

    void watch(int inotify, int wake)
    {
        // Lives across reads, so the halves of a rename still meet when they arrive in two
        // separate buffers.
        std::deque<MovedFrom> pending;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            pollfd descriptors[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(descriptors, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the events, so a stop wins over renames not yet read.
            if (descriptors[1].revents != 0)
                return;
            const ssize_t length = ::read(inotify, buffer, sizeof buffer);
            if (length <= 0)
                continue;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The length counts the zero bytes that pad the name, so it gives the step to the
                // next event, while the name itself ends at its first zero.
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
                if (event->mask & IN_MOVED_FROM) {
                    pending.push_back({event->cookie, event->wd, name});
                    // The second half comes right after the first; one without it left the watched folders.
                    if (pending.size() > 64)
                        pending.pop_front();
                } else if (event->mask & IN_MOVED_TO) {
                    // Matched by cookie, since other renames may lie in between. A second half
                    // without a match came from an unwatched folder and is ignored.
                    for (auto it = pending.begin(); it != pending.end(); ++it) {
                        if (it->cookie == event->cookie) {
                            moved(inotify, it->watch, it->name, event->wd, name);
                            pending.erase(it);
                            break;
                        }
                    }
                }
            }
        }
    }

    // Turns watch numbers and names into full paths: x in the watch of /a and y in that of /b
    // become /a/x and /b/y. Each entry presenting the old path is updated and told.
    void moved(int inotify, int fromWatch, const QByteArray& fromName, int toWatch, const QByteArray& toName)
    {
        std::lock_guard lock(m_mutex);
        // A thread being stopped may still report, with watch numbers of its own instance.
        if (inotify != m_inotify || !m_folderByWatch.contains(fromWatch) || !m_folderByWatch.contains(toWatch))
            return;
        const QString from = QDir(m_folderByWatch.value(fromWatch)).filePath(QFile::decodeName(fromName));
        const QString to = QDir(m_folderByWatch.value(toWatch)).filePath(QFile::decodeName(toName));
        for (Entry& entry : m_entries) {
            if (entry.path != from)
                continue;
            // Replaced at once, not when the presenter hears of it, so that a second rename, /a/y
            // to /a/z after /a/x to /a/y, still finds the entry.
            entry.path = to;
            // Queued under the lock: once removeFilePresenter returns, no new call can be on its way.
            if (const std::shared_ptr<SerialQueue> queue = entry.presenter->presentedItemOperationQueue()) {
                FilePresenter* presenter = entry.presenter;
                // Captures copies, as the entry may be gone or changed by the time the block runs.
                queue->async([presenter, to] { presenter->presentedItemDidMoveToURL(to); });
            }
        }
        // The old folder may hold no presented item any more, in which case its watch is dropped.
        updateWatchesLocked();
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::thread m_thread;
    int m_inotify = -1;
    int m_wake = -1;
    QHash<QString, int> m_watchByFolder;
    QHash<int, QString> m_folderByWatch;
};

} // namespace

void FileCoordinator::addFilePresenter(FilePresenter* presenter)
{
    if (presenter)
        Coordinator::shared().add(presenter);
}

void FileCoordinator::removeFilePresenter(FilePresenter* presenter)
{
    if (presenter)
        Coordinator::shared().remove(presenter);
}

// A copy taken under the lock; later registrations do not show in it.
QList<FilePresenter*> FileCoordinator::filePresenters()
{
    return Coordinator::shared().presenters();
}

} // namespace platform
