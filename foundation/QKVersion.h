#pragma once
// Version values, the running system's version and the tests against it.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>

struct QKVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    bool operator==(const QKVersion&) const = default;
};
Q_DECLARE_METATYPE(QKVersion)

QKVersion QKMakeVersion(qint64 major, qint64 minor, qint64 patch);
// Parses the leading number of each punctuation-separated part; {0,0,0} for anything that is not a string.
QKVersion QKVersionFromString(const QVariant& object);
QKVersion QKVersionFromString(const QString& text);
QString QKStringFromVersion(QKVersion v);
int QKCompareVersions(QKVersion a, QKVersion b);
bool QKVersionIsAtLeast(QKVersion a, QKVersion b);
bool QKVersionIsLessThan(QKVersion a, QKVersion b);
bool QKVersionIsAtMost(QKVersion a, QKVersion b);
bool QKVersionIsGreaterThan(QKVersion a, QKVersion b);

QKVersion QKOperatingSystemVersion();
QString QKOperatingSystemVersionString();
QString QKOperatingSystemBuildString();
quint16 QKSystemVersionBCD();
qint64 QKTaskPhysicalFootprint();
bool LYRIsSandboxed();
QString QKMachineIdentifier();

// Boxing a version in the platform's value object.
namespace QKVersionAdditions {
QVariant valueWithVersion(QKVersion v);
QKVersion versionValue(const QVariant& value);
} // namespace QKVersionAdditions
