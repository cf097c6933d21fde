/*
 * Keeps one process-wide set of service pointers, which reset() overwrites in place.
 */
#include "platform/apps/DesktopServices.h"

namespace platform {

DesktopServices& DesktopServices::shared()
{
    static DesktopServices services;
    return services;
}

void DesktopServices::reset()
{
    shared() = DesktopServices();
}

} // namespace platform
