#pragma once
// Independent pieces of work run side by side, for the waits that are spent opening files one after
// the other: each open is mostly the file's own reading and parsing, so opening several at once costs
// no more CPU and much less time.
#include <QStringList>

#include <functional>

namespace platform {

// Calls work(0) … work(count − 1), each once, on up to `threads` threads (the calling thread is one of
// them), and returns when every call has returned. Indexes are taken in order, so the first ones are
// done first. Calls must not depend on one another.
void forEachConcurrently(qsizetype count, int threads, const std::function<void(qsizetype)>& work);

// Threads for opening these files at once: enough to hide the waits, few enough not to thrash a disk;
// one when a file is an audio CD's track, as the drive reads one place at a time.
int fileOpeningThreads(const QStringList& paths);

} // namespace platform
