/*
 * Range-checks 64-bit sizes before narrowing them to QImage's int dimensions, then fills the
 * pixels, which QImage leaves uninitialized on allocation.
 */
#include "platform/graphics/PixelBuffer.h"

#include <limits>

namespace platform {

PixelBuffer pixelBufferCreate(qint64 width, qint64 height)
{
    if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return PixelBuffer();
    PixelBuffer buffer(int(width), int(height), QImage::Format_RGB32);
    if (!buffer.isNull())
        buffer.fill(0xff000000u);
    return buffer;
}

} // namespace platform
