#pragma once
// The pixel buffer that video inputs take: 32-bit pixels whose alpha byte is skipped
// (QImage::Format_RGB32, words 0xffRRGGBB), the first row in memory the picture's top row, one pixel
// per point. The image owns its memory; a null image stands for "no buffer".
#include <QImage>

namespace platform {

using PixelBuffer = QImage;

// A buffer of whole pixels, cleared to opaque black; null for a width or height below 1, or when the
// memory cannot be had.
PixelBuffer pixelBufferCreate(qint64 width, qint64 height);

} // namespace platform
