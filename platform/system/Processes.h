#pragma once
// Other processes of the system: whether a process id is alive and which executable it runs.
// Tests declare processes with ScopedProcess instead of starting them.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

class Processes {
public:
    static qint64 currentProcessIdentifier();
    // True when a process with this id exists (also one of another user that we may not signal).
    static bool isAlive(qint64 pid);
    // The absolute path of the executable the process runs; std::nullopt when it cannot be read (the
    // process is gone, belongs to another user, or is a kernel thread).
    static std::optional<QString> executablePath(qint64 pid);

    // Tells the process apart from a later one given the same number: this boot of the machine and the
    // process's start. Empty when it cannot be read (the process is gone, or /proc does not show it).
    static QString identity(qint64 pid);
    // Whether the process that had this number and identity, in this process's space of numbers,
    // still runs. Unknown where that cannot be seen: a process of that number is there but /proc does
    // not show whose (it hides other users' processes, or is not there), or the identity was never
    // known.
    enum class State { Running, Ended, Unknown };
    static State state(qint64 pid, const QString& identity);

    struct Declaration {
        qint64 pid = 0;
        bool alive = false;
        std::optional<QString> executablePath;
    };
    static quint64 declare(const Declaration& declaration);
    static void removeDeclaration(quint64 identifier);
};

// While it lives, the process `pid` is taken to be alive (or gone) and to run `executablePath`.
class ScopedProcess {
public:
    ScopedProcess(qint64 pid, bool alive, std::optional<QString> executablePath = std::nullopt)
        : m_id(Processes::declare({pid, alive, std::move(executablePath)})) {}
    ~ScopedProcess() { Processes::removeDeclaration(m_id); }
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;
private:
    quint64 m_id;
};

} // namespace platform
