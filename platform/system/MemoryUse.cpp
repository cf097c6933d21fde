#include "platform/system/MemoryUse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepLargeBlocksMappedOnTheirOwn()
{
#if defined(__GLIBC__)
    // The library's own starting threshold, fixed: setting it turns the raising off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void giveFreePagesBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace platform
