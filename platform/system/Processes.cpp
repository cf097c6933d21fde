#include "platform/system/Processes.h"

#include <QFile>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace platform {

namespace {
struct DeclaredProcess {
    quint64 id;
    Processes::Declaration declaration;
};
QMutex g_mutex;
QList<DeclaredProcess> g_declared;
quint64 g_nextId = 1;

std::optional<Processes::Declaration> declared(qint64 pid)
{
    QMutexLocker lock(&g_mutex);
    for (auto it = g_declared.crbegin(); it != g_declared.crend(); ++it)
        if (it->declaration.pid == pid)
            return it->declaration;
    return std::nullopt;
}
} // namespace

qint64 Processes::currentProcessIdentifier() { return qint64(::getpid()); }

bool Processes::isAlive(qint64 pid)
{
    if (const auto d = declared(pid))
        return d->alive;
    if (pid <= 0 || pid > INT_MAX)
        return false;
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

quint64 Processes::declare(const Declaration& declaration)
{
    QMutexLocker lock(&g_mutex);
    const quint64 id = g_nextId++;
    g_declared.append({id, declaration});
    return id;
}

void Processes::removeDeclaration(quint64 identifier)
{
    QMutexLocker lock(&g_mutex);
    g_declared.removeIf([identifier](const DeclaredProcess& d) { return d.id == identifier; });
}

} // namespace platform
