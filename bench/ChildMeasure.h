#pragma once
// Runs one phase of a benchmark in a child process of its own, so that its peak memory is its own, and
// reports its wall time, CPU time (its own children included) and peak memory. `R` holds at least
// `wall`, `cpu`, `peakKiB` and `ok`; a phase may fill `setupWall` and `setupCpu` with time to leave out.
#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

inline double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <typename R, typename F>
R measureInChild(F phase)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        R r;
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        r.ok = phase(r);
        r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.cpu = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpu0;
        if constexpr (requires { r.setupWall; r.setupCpu; }) {
            r.wall -= r.setupWall;
            r.cpu -= r.setupCpu;
        }
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        r.peakKiB = std::max(self.ru_maxrss, children.ru_maxrss);
        (void)!::write(fds[1], &r, sizeof r);
        _exit(0);
    }
    ::close(fds[1]);
    R r;
    if (::read(fds[0], &r, sizeof r) != ssize_t(sizeof r))
        r.ok = false;
    ::close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

} // namespace bench
