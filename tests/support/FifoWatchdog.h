#pragma once
// For tests of code that must never wait on a FIFO: should anything open the FIFO and wait for a writer
// (or read it and wait for data), the watchdog gives it one after a while, and again at every later open,
// until `finish()`; `rescued()` then says whether it had to.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& fifo, std::chrono::seconds patience = std::chrono::seconds(20))
        : m_fifo(QFile::encodeName(fifo)), m_thread([this, patience] { watch(patience); })
    {
    }
    ~FifoWatchdog() { finish(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // The code under test is done: the watchdog stops.
    void finish()
    {
        {
            std::lock_guard<std::mutex> locked(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Whether something waited on the FIFO (read after `finish()`).
    bool rescued() const { return m_rescued; }

private:
    void watch(std::chrono::seconds patience)
    {
        std::unique_lock<std::mutex> locked(m_lock);
        if (m_changed.wait_for(locked, patience, [this] { return m_done; }))
            return;
        m_rescued = true;
        // A reader opened on the FIFO, or reading it, gets a writer and then the end of the data.
        do {
            const int fd = ::open(m_fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        } while (!m_changed.wait_for(locked, std::chrono::milliseconds(50), [this] { return m_done; }));
    }

    const QByteArray m_fifo;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_rescued = false;
    std::thread m_thread;
};
