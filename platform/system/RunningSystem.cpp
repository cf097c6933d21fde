/*
 * Passes on the name Qt reads for the running system.
 */
#include "platform/system/RunningSystem.h"

#include <QSysInfo>

namespace platform::RunningSystem {

QString productName()
{
    return QSysInfo::prettyProductName();
}

} // namespace platform::RunningSystem
