// The journal's lock: an flock on the folder that holds the journal. Another copy holds it for a few
// file operations at most; one that holds it longer has stopped or hangs, and a wait for it never
// holds up the main thread's event loop: the lock is tried again from timers while the loop runs.
#include "shell/LYRPendingSavesJournal.h"

#include "foundation/QKClock.h"
#include "foundation/QKLog.h"
#include "platform/core/FileManager.h"
#include "shell/LYRProjectPackageHidden.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using LYRProjectPackageHidden::native;

namespace {

// How long another copy may hold the lock before this one goes on without it, in seconds.
constexpr double kPatience = 10;
constexpr int kRetryMilliseconds = 5;
constexpr int kTurnMilliseconds = 100;

// The lock of this process: how deeply it is held, the lock folder while it is, and whether the
// journal may be changed under it.
struct HeldLock {
    int depth = 0;
    int fd = -1;
    bool mayChange = true;
};

HeldLock& heldLock()
{
    static HeldLock held;
    return held;
}

const QKClock* g_clock = nullptr;

const QKClock& patienceClock()
{
    return g_clock ? *g_clock : QKClock::steady();
}

LYRPendingSavesJournal::Patience* g_patience = nullptr;

// The folder that holds the journal, opened to be locked when it is a real folder of this user's (made
// when missing); -1 otherwise. Locking the folder itself leaves nothing beside the journal.
int openLockFolder()
{
    const QString folder = QFileInfo(LYRPendingSavesJournal::path()).absolutePath();
    platform::Error error;
    if (!platform::FileManager::createPrivateDirectoryAtPath(folder, &error)) {
        QKLog(QStringLiteral("Couldn't lock %@:  %@"), LYRPendingSavesJournal::path(), error.localizedFailureReason());
        return -1;
    }
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        return fd;
    QKLog(QStringLiteral("Left %@ alone:  %@"), folder,
          fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("It is not a folder of this user's own."));
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// 0 once this descriptor holds the lock; else the failure (EWOULDBLOCK: someone else holds it).
int tryLock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

void logNotLocked(int failure)
{
    QKLog(QStringLiteral("Couldn't lock %@:  %@"), LYRPendingSavesJournal::path(),
          failure == EWOULDBLOCK ? QStringLiteral("Another copy of the program has held it too long.")
                                 : QString::fromLocal8Bit(std::strerror(failure)));
}

// The call waiting for the lock to come free, and the descriptor it tries it with.
struct FreeWatch {
    std::function<void(bool)> then;
    QPointer<QTimer> timer;
    int fd = -1;
    double deadline = 0;
};

FreeWatch& freeWatch()
{
    static FreeWatch watch;
    return watch;
}

void dropFreeWatch()
{
    FreeWatch& watch = freeWatch();
    // Perhaps from inside its own time-out: it goes once that has returned.
    if (watch.timer) {
        watch.timer->stop();
        watch.timer->deleteLater();
    }
    if (watch.fd >= 0)
        ::close(watch.fd);
    watch = FreeWatch();
}

// One try of the waiting call: while this process is at the journal itself it waits its turn.
void tryFreeWatch()
{
    FreeWatch& watch = freeWatch();
    HeldLock& held = heldLock();
    if (held.depth > 0)
        return;
    const int failure = tryLock(watch.fd);
    if (failure == EWOULDBLOCK && patienceClock().now() < watch.deadline)
        return;
    const std::function<void(bool)> then = std::move(watch.then);
    const int fd = std::exchange(watch.fd, -1);
    dropFreeWatch();
    if (failure != 0) {
        ::close(fd);
        logNotLocked(failure);
        then(false);
        return;
    }
    held = {1, fd, true};
    then(true);
    held = {};
    ::close(fd);
}

} // namespace

LYRPendingSavesJournal::Patience::Patience(Waiting waiting) : m_waiting(std::move(waiting)), m_outer(g_patience)
{
    g_patience = this;
}

LYRPendingSavesJournal::Patience::~Patience()
{
    g_patience = m_outer;
}

LYRPendingSavesJournal::WaitEnd LYRPendingSavesJournal::waitForLock(int fd)
{
    std::optional<Patience> own;
    if (!g_patience)
        own.emplace();
    Patience& patience = *g_patience;
    if (!patience.m_deadline)
        patience.m_deadline = patienceClock().now() + kPatience;
    const double deadline = *patience.m_deadline;
    if (patienceClock().now() >= deadline || !QCoreApplication::instance())
        return WaitEnd::Spent;
    const Waiting& waiting = patience.m_waiting;
    QEventLoop loop;
    WaitEnd end = WaitEnd::Spent;
    bool shown = false;
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        if (tryLock(fd) == 0) {
            end = WaitEnd::Taken;
            loop.quit();
        }
    });
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        const double left = deadline - patienceClock().now();
        if (left <= 0) {
            loop.quit();
            return;
        }
        if (!std::exchange(shown, true) && waiting.shown)
            waiting.shown(true);
        if (waiting.turn && !waiting.turn(std::clamp(1 - left / kPatience, 0.0, 1.0))) {
            end = WaitEnd::Stopped;
            loop.quit();
        }
    });
    retry.start(kRetryMilliseconds);
    turns.start(kTurnMilliseconds);
    // Whatever the user does meanwhile waits for the save or open under way, but for the window that
    // shows the wait, whose turns let its own input through.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (shown && waiting.shown)
        waiting.shown(false);
    return end;
}

LYRPendingSavesJournal::Lock::Lock(Wait wait)
{
    HeldLock& held = heldLock();
    if (held.depth++ > 0) {
        m_mayChange = held.mayChange;
        return;
    }
    // Nothing that runs while this one waits changes the journal.
    held.mayChange = false;
    held.fd = openLockFolder();
    if (held.fd < 0) {
        held.mayChange = true;
        return;
    }
    int failure = tryLock(held.fd);
    bool stopped = false;
    if (failure == EWOULDBLOCK && wait == Wait::Patiently) {
        const WaitEnd end = waitForLock(held.fd);
        failure = end == WaitEnd::Taken ? 0 : failure;
        stopped = end == WaitEnd::Stopped;
    }
    if (failure != 0) {
        ::close(held.fd);
        held.fd = -1;
    }
    if (stopped || (failure == EWOULDBLOCK && wait == Wait::AtOnce)) {
        m_mayChange = false;
        return;
    }
    if (failure != 0)
        logNotLocked(failure);
    held.mayChange = true;
}

LYRPendingSavesJournal::Lock::~Lock()
{
    HeldLock& held = heldLock();
    if (--held.depth > 0)
        return;
    held.mayChange = true;
    // Closing the folder lets the lock go.
    if (held.fd >= 0)
        ::close(held.fd);
    held.fd = -1;
}

bool LYRPendingSavesJournal::Lock::isHeld() const
{
    return heldLock().fd >= 0;
}

void LYRPendingSavesJournal::whenFree(std::function<void(bool free)> then)
{
    dropFreeWatch();
    QCoreApplication* application = QCoreApplication::instance();
    if (!then || !application)
        return;
    FreeWatch& watch = freeWatch();
    watch.fd = openLockFolder();
    if (watch.fd < 0) {
        QTimer::singleShot(0, application, [then = std::move(then)] { then(false); });
        return;
    }
    watch.then = std::move(then);
    watch.deadline = patienceClock().now() + kPatience;
    watch.timer = new QTimer(application);
    QObject::connect(watch.timer, &QTimer::timeout, watch.timer, &tryFreeWatch);
    watch.timer->start(kRetryMilliseconds);
}

void LYRPendingSavesJournal::setClock(const QKClock& clock)
{
    g_clock = &clock;
}
