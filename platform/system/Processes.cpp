/*
 * Answers questions about process numbers from kill() and /proc, keeping no state except the
 * declarations. In isAlive() and executablePath() a declaration for the number overrides the
 * system; identity() and state() ask the system alone. Numbers are reused, so recognising a
 * process later takes both its number and the identity() read while it ran.
 */
#include "platform/system/Processes.h"

#include "platform/system/Declarations.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace platform {

namespace {
Declarations<Processes::Declaration> g_declared;

// Searched from the end, so that of several declarations for one number the last in the list
// counts.
std::optional<Processes::Declaration> declared(qint64 pid)
{
    const QList<Processes::Declaration> all = g_declared.all();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->pid == pid)
            return *it;
    return std::nullopt;
}
} // namespace

qint64 Processes::currentProcessIdentifier() { return qint64(::getpid()); }

bool Processes::isAlive(qint64 pid)
{
    if (const auto d = declared(pid))
        return d->alive;
    // kill() takes 0 and negative numbers as process groups, and a number above INT_MAX would be
    // cut to some other process's.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 delivers nothing and only checks; EPERM still proves that the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::optional<QString> Processes::executablePath(qint64 pid)
{
    if (const auto d = declared(pid))
        return d->alive ? d->executablePath : std::nullopt;
    if (pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(buffer, length));
    // The kernel marks an executable replaced on disk since the start.
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
}

QString Processes::identity(qint64 pid)
{
    // Start times count from boot and can recur after a restart, hence the boot identifier in
    // front.
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !boot.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return {};
    // The start time is the 22nd field; the second (the command's name) may hold spaces and ends with ')'.
    const QByteArray fields = stat.readAll();
    // Behind ") " the list begins with field 3, so field 22 has index 19.
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    return QString::fromLatin1(boot.readAll().trimmed() + ' ' + after.value(19));
}

Processes::State Processes::state(qint64 pid, const QString& identity)
{
    if (pid <= 0 || pid > INT_MAX)
        return State::Ended;
    const QString now = Processes::identity(pid);
    // Only two known identities can be compared. With either one empty, nothing but a free number
    // proves the end.
    if (!now.isEmpty() && !identity.isEmpty())
        return now == identity ? State::Running : State::Ended;
    // Hidden or not: a number that no process has is free in this space, whoever had it.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return State::Ended;
    return State::Unknown;
}

quint64 Processes::declare(const Declaration& declaration) { return g_declared.add(declaration); }

void Processes::removeDeclaration(quint64 identifier) { g_declared.remove(identifier); }

} // namespace platform
