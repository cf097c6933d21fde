/*
 * Builds, parses, prints and compares three-part versions, and reports facts about the running
 * system, process and machine. The four comparison tests rest on one three-way comparison, and the
 * system version's text and packed forms start from the same fresh reading. The sandbox test and
 * the machine identifier are instead worked out on first use and kept for the life of the process.
 */
#include "foundation/QKVersion.h"

#include "foundation/QKLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringValues.h"
#include "platform/system/MachineIdentity.h"
#include "platform/system/SystemVersion.h"

#include <QDir>
#include <algorithm>

QKVersion QKMakeVersion(qint64 major, qint64 minor, qint64 patch)
{
    return QKVersion{major, minor, patch};
}

namespace {
bool isPunctuation(QChar c)
{
    return c.isPunct();
}
} // namespace

QKVersion QKVersionFromString(const QString& text)
{
    QKVersion v;
    qint64* fields[3] = {&v.major, &v.minor, &v.patch};
    int part = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size() && part < 3; ++i) {
        // The end of the text acts as a last separator so that the final part is stored too.
        // "10.15.7" gives {10, 15, 7}, "10.4" leaves patch at 0, and a fourth part is not read. A
        // hyphen is punctuation as well, so it separates parts and is not taken as a minus sign.
        if (i == text.size() || isPunctuation(text.at(i))) {
            *fields[part++] = platform::integerValue(QStringView(text).mid(start, i - start));
            start = i + 1;
        }
    }
    return v;
}

QKVersion QKVersionFromString(const QVariant& object)
{
    // Without this test toString would turn a boxed number into text and parse it.
    if (object.typeId() != QMetaType::QString)
        return {};
    return QKVersionFromString(object.toString());
}

QString QKStringFromVersion(QKVersion v)
{
    // A patch of 0 is left out: {10, 15, 0} prints as "10.15".
    if (v.patch > 0)
        return QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch);
    return QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
}

int QKCompareVersions(QKVersion a, QKVersion b)
{
    // Parts compare as numbers, the first difference deciding, so 10.9 is below 10.10.
    if (a.major != b.major)
        return a.major > b.major ? 1 : -1;
    if (a.minor != b.minor)
        return a.minor > b.minor ? 1 : -1;
    if (a.patch != b.patch)
        return a.patch > b.patch ? 1 : -1;
    return 0;
}

bool QKVersionIsAtLeast(QKVersion a, QKVersion b) { return QKCompareVersions(a, b) >= 0; }
bool QKVersionIsLessThan(QKVersion a, QKVersion b) { return QKCompareVersions(a, b) < 0; }
bool QKVersionIsAtMost(QKVersion a, QKVersion b) { return QKCompareVersions(a, b) <= 0; }
bool QKVersionIsGreaterThan(QKVersion a, QKVersion b) { return QKCompareVersions(a, b) > 0; }

QKVersion QKOperatingSystemVersion()
{
    // The emulated version can change under test, so it is asked every time rather than cached.
    const platform::OSVersion v = platform::SystemVersion::current();
    return QKVersion{v.major, v.minor, v.patch};
}

QString QKOperatingSystemVersionString()
{
    return QKStringFromVersion(QKOperatingSystemVersion());
}

QString QKOperatingSystemBuildString()
{
    return platform::SystemVersion::buildString();
}

quint16 QKSystemVersionBCD()
{
    // 10.15.7 gives 0x10F7: the major's two decimal digits take one hex digit each, and minor and
    // patch take four bits each. The clamp to 15 keeps a large minor from spilling into the major.
    const QKVersion v = QKOperatingSystemVersion();
    const auto major = quint16(((v.major / 10) % 10) * 16 + v.major % 10);
    const auto minor = quint16(std::clamp<qint64>(v.minor, 0, 15));
    const auto patch = quint16(std::clamp<qint64>(v.patch, 0, 15));
    return quint16((major << 8) | (minor << 4) | patch);
}

qint64 QKTaskPhysicalFootprint()
{
    return platform::processPhysicalFootprint();
}

bool LYRIsSandboxed()
{
    static const bool sandboxed = [] {
        const QString identifier = platform::Bundle::main().bundleIdentifier();
        // The empty test is needed because every string contains the empty string.
        return !identifier.isEmpty() && QDir::homePath().contains(identifier);
    }();
    return sandboxed;
}

QString QKMachineIdentifier()
{
    static const QString identifier = [] {
        const QByteArray address = platform::MachineIdentity::primaryEthernetAddress();
        if (address.size() < 6)
            return platform::MachineIdentity::hostName();
        QString text;
        // Bytes are written without padding, so 0x0A adds just "A" and the length can vary. The
        // quint8 cast keeps bytes from 0x80 up from turning negative.
        for (int i = 0; i < 6; ++i)
            text += QString::number(quint8(address.at(i)), 16).toUpper();
        return text;
    }();
    return identifier;
}

namespace QKVersionAdditions {
QVariant valueWithVersion(QKVersion v) { return QVariant::fromValue(v); }
// A QVariant that holds no version gives {0, 0, 0}.
QKVersion versionValue(const QVariant& value) { return value.value<QKVersion>(); }
} // namespace QKVersionAdditions
