/*
 * Holds one process-wide emulated version behind a mutex. Readers work on a copy taken by
 * current(), so a setEmulated() on another thread cannot mix fields of two versions.
 */
#include "platform/system/SystemVersion.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
OSVersion g_version{14, 0, 0};
} // namespace

OSVersion SystemVersion::current()
{
    std::lock_guard lock(g_mutex);
    return g_version;
}

QString SystemVersion::buildString()
{
    const OSVersion v = current();
    // Darwin-style build identifier: major release number, minor as a letter, a fixed build number.
    const qint64 darwin = v.major >= 11 ? v.major + 9 : v.minor + 4;
    // From 11 on the minor number picks the letter, before that the patch: 14.0.0 gives "23A344",
    // 10.15.7 gives "19H344". The clamp keeps it within A to Z.
    const QChar letter = QChar(u'A' + int(std::clamp<qint64>(v.major >= 11 ? v.minor : v.patch, 0, 25)));
    return QStringLiteral("%1%2%3").arg(darwin).arg(letter).arg(344);
}

OSVersion SystemVersion::setEmulated(OSVersion v)
{
    std::lock_guard lock(g_mutex);
    const OSVersion previous = g_version;
    g_version = v;
    return previous;
}

bool SystemVersion::isAtLeast(qint64 major, qint64 minor, qint64 patch)
{
    const OSVersion v = current();
    if (v.major != major)
        return v.major > major;
    if (v.minor != minor)
        return v.minor > minor;
    return v.patch >= patch;
}

} // namespace platform
