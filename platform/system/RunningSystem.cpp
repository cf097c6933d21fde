#include "platform/system/RunningSystem.h"

#include <QSysInfo>

namespace platform::RunningSystem {

QString name()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return kernel.isEmpty() ? QStringLiteral("Unknown") : kernel;
}

QString version()
{
    const QString release = QSysInfo::kernelVersion();
    return release.isEmpty() ? QStringLiteral("0") : release;
}

} // namespace platform::RunningSystem
