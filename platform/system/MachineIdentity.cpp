/*
 * Reads what identifies the machine, its boot and this process from sysfs, procfs and system
 * calls, afresh on each call. A value that cannot be read comes back empty or as 0. The interface
 * folder is the one piece of shared state, guarded by a mutex.
 */
#include "platform/system/MachineIdentity.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMutex>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {
QMutex g_mutex;
QString g_interfaceFolder = QStringLiteral("/sys/class/net");

// Trimmed, so the line's newline does not upset comparisons; a missing file and an empty one give
// the same answer.
QByteArray readFirstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readLine().trimmed();
}
} // namespace

void MachineIdentity::setNetworkInterfaceFolder(const QString& path)
{
    QMutexLocker lock(&g_mutex);
    g_interfaceFolder = path;
}

QByteArray MachineIdentity::primaryEthernetAddress()
{
    QString folder;
    {
        // Copied so that the lock is not held while files are read.
        QMutexLocker lock(&g_mutex);
        folder = g_interfaceFolder;
    }
    // Sorted by name, so the same interfaces give the same choice each time.
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString base = folder + u'/' + name;
        // ARPHRD_ETHER is 1; only interfaces backed by a device are physical ones.
        if (readFirstLine(base + QStringLiteral("/type")) != "1" || !QFileInfo::exists(base + QStringLiteral("/device")))
            continue;
        const QByteArray text = readFirstLine(base + QStringLiteral("/address"));
        const QList<QByteArray> parts = text.split(':');
        if (parts.size() < 6)
            continue;
        QByteArray bytes;
        for (const QByteArray& p : parts) {
            bool ok = false;
            const uint v = p.toUInt(&ok, 16);
            if (!ok || v > 255) {
                // One bad part discards the whole address, and the search goes on with the next
                // interface.
                bytes.clear();
                break;
            }
            bytes.append(char(v));
        }
        if (bytes.size() >= 6)
            return bytes;
    }
    return {};
}

QString MachineIdentity::hostName()
{
    return QHostInfo::localHostName();
}

QString MachineIdentity::machineId()
{
    return QString::fromLatin1(readFirstLine(QStringLiteral("/etc/machine-id")).left(64));
}

QString MachineIdentity::bootId()
{
    return QString::fromLatin1(readFirstLine(QStringLiteral("/proc/sys/kernel/random/boot_id")).left(64));
}

qint64 MachineIdentity::bootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Ends on an empty read; a blank line would still hold its newline. "btime 1234" gives 1234.
    for (QByteArray line = stat.readLine(); !line.isEmpty(); line = stat.readLine())
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

qint64 MachineIdentity::secondsSinceBoot()
{
    struct timespec now = {};
    // This clock also counts time spent suspended; fractions of a second are dropped.
    return ::clock_gettime(CLOCK_BOOTTIME, &now) == 0 ? qint64(now.tv_sec) : 0;
}

QString MachineIdentity::processNamespace()
{
    char target[128];
    // readlink writes no terminating zero, so the text is built from the length it returns.
    const ssize_t n = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    return n > 0 ? QString::fromLatin1(target, int(n)) : QString();
}

qint64 processPhysicalFootprint()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    // The second field counts resident pages: 2500 pages of 4096 bytes give 10240000.
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace platform
