#pragma once
// Faults for the tests of what must survive them: a volume that fills up, a process killed at a chosen
// step of an operation, a volume that can only be read, a read that would block forever, and steps
// made to fail as the system would fail them.
#include "platform/core/FaultInjection.h"

#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sched.h>
#include <sys/mount.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// What a child process writes into the pipe until it closes it, and then the child's end.
inline QByteArray readToEndAndWait(int pipeEnd, pid_t child, int* status)
{
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnd, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            bytes.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnd);
    while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
    }
    return bytes;
}

// While it lives, no file of this process grows past `bytes`: a write beyond fails with EFBIG as it
// would on a full volume (the signal that would end the process is ignored meanwhile).
class FullVolume {
public:
    explicit FullVolume(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullVolume()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FullVolume(const FullVolume&) = delete;
    FullVolume& operator=(const FullVolume&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// While it lives, the steps that ask FaultInjection::failure() are answered by `failure`, from any
// thread: steps whose names start with `prefix`, the others going ahead.
class FailingSteps {
public:
    explicit FailingSteps(std::function<int(qint64 bytes)> failure, std::string prefix = {})
    {
        platform::FaultInjection::setFailure(
            [failure = std::move(failure), prefix = std::move(prefix)](const char* step, qint64 bytes) {
                return std::string_view(step).substr(0, prefix.size()) == prefix ? failure(bytes) : 0;
            });
    }
    ~FailingSteps() { platform::FaultInjection::setFailure({}); }
    FailingSteps(const FailingSteps&) = delete;
    FailingSteps& operator=(const FailingSteps&) = delete;
};

// While it lives, the volume this process writes to has `room` bytes left for the writes that ask
// FaultInjection::failure() (the steps named "write: ..."): the write that would go past fails with
// ENOSPC, as on a full disk, and so does every later one.
class DiskFullAfter {
public:
    explicit DiskFullAfter(qint64 room)
        : m_steps(
              [this, room](qint64 bytes) {
                  if ((m_written += bytes) <= room)
                      return 0;
                  ++m_refused;
                  return ENOSPC;
              },
              "write: ")
    {
    }
    int refused() const { return m_refused.load(); }

private:
    std::atomic<qint64> m_written{0};
    std::atomic<int> m_refused{0};
    FailingSteps m_steps; // armed last, once the counts exist
};

// Runs `operation` in a child process that is killed when it reaches its `step`-th fault point
// (counting from 1), as a crash or a power cut would end it there. Answers the step it was killed
// at, 0 when the operation finished first, -1 when the child failed otherwise.
class KillAtStep {
public:
    static constexpr int kFinished = 0;
    static int run(int step, const std::function<void()>& operation, QStringList* reached = nullptr)
    {
        const int ended = runKilledWhere([step](int count, const char*) { return count == step; }, operation, reached);
        return ended == kKilled ? step : ended;
    }
    // The same, killed at the first fault point named `step`; answers whether it got there.
    static bool runUntil(const char* step, const std::function<void()>& operation, QStringList* reached = nullptr)
    {
        const QByteArray name(step);
        return runKilledWhere([name](int, const char* at) { return name == at; }, operation, reached) == kKilled;
    }

private:
    static constexpr int kKilled = 1;
    static constexpr int kKilledExit = 77;
    static constexpr int kFinishedExit = 78;

    // kKilled, kFinished, or -1 when the child failed otherwise.
    static int runKilledWhere(const std::function<bool(int count, const char* step)>& kills, const std::function<void()>& operation,
                              QStringList* reached)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            ::close(pipeEnds[0]);
            ::alarm(60); // a child that hangs ends and fails the test
            int count = 0;
            platform::FaultInjection::setHook([&](const char* name) {
                const QByteArray line = QByteArray(name) + '\n';
                (void)!::write(pipeEnds[1], line.constData(), size_t(line.size()));
                if (kills(++count, name))
                    ::_exit(kKilledExit);
            });
            operation();
            ::_exit(kFinishedExit);
        }
        ::close(pipeEnds[1]);
        int status = 0;
        const QByteArray names = readToEndAndWait(pipeEnds[0], child, &status);
        if (reached) {
            for (const QByteArray& name : names.split('\n'))
                if (!name.isEmpty())
                    reached->append(QString::fromUtf8(name));
        }
        if (!WIFEXITED(status))
            return -1;
        if (WEXITSTATUS(status) == kKilledExit)
            return kKilled;
        return WEXITSTATUS(status) == kFinishedExit ? kFinished : -1;
    }
};

// Runs `operation` in a child process that sees `folder` as a read-only volume (a read-only bind mount in
// a mount namespace of its own, so nothing else sees it), and answers the bytes the operation answered.
// None when the system does not let the child make such a mount (the caller skips).
class ReadOnlyVolume {
public:
    static std::optional<QByteArray> run(const QString& folder, const std::function<QByteArray()>& operation)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return std::nullopt;
        const pid_t child = ::fork();
        if (child < 0)
            return std::nullopt;
        if (child == 0) {
            ::close(pipeEnds[0]);
            ::alarm(60);
            const QByteArray path = QFile::encodeName(folder);
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                ::_exit(kUnsupportedExit);
            const QByteArray answer = operation();
            (void)!::write(pipeEnds[1], answer.constData(), size_t(answer.size()));
            ::_exit(kFinishedExit);
        }
        ::close(pipeEnds[1]);
        int status = 0;
        const QByteArray answer = readToEndAndWait(pipeEnds[0], child, &status);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kUnsupportedExit)
            return std::nullopt;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != kFinishedExit)
            return QByteArray("<the child process ended before it answered>");
        return answer;
    }

private:
    static constexpr int kUnsupportedExit = 79;
    static constexpr int kFinishedExit = 78;
};

// While the code under test runs, opens and closes the writing end of a FIFO every two seconds, so
// that each read that would wait on it forever ends and the test can say that one did.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& fifo)
        : m_thread([this, path = QFile::encodeName(fifo)] {
              std::unique_lock lock(m_mutex);
              while (!m_done.wait_for(lock, std::chrono::seconds(2), [this] { return m_finished; })) {
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      m_neededToUnblock = true; // a reader was waiting
                      ::close(fd);
                  }
              }
          })
    {
    }
    ~FifoWatchdog() { finish(); }
    // True when the code under test had to be unblocked.
    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_neededToUnblock;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_neededToUnblock{false};
    std::thread m_thread;
};
