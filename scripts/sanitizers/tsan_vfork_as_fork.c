// Preloaded into the tests under ThreadSanitizer only. Qt starts every child process (ffmpeg, ffprobe,
// the fake players) with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory until it
// execs, and ThreadSanitizer's clone interceptor then resets its own state for a forked child in that
// shared memory, i.e. in the parent. From that moment on the parent's locking goes unseen and every
// later lock-protected hand-over between threads is reported as a race (first seen as the reports on
// SerialQueue and the MPEG-4 writer). Dropping CLONE_VM turns the start into an ordinary fork, which
// the sanitizer models correctly; CLONE_VFORK still keeps the parent waiting until the child execs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    static CloneFunction next;
    if (!next)
        next = (CloneFunction)dlsym(RTLD_NEXT, "clone");
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
