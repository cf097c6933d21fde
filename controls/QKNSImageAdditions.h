#pragma once
// Raster forms of an image. A QImage stands for the image; its size in points is its device-independent
// size (pixels divided by its device pixel ratio). The receiving image is never changed.
#include "platform/graphics/PixelBuffer.h"

#include <QImage>
#include <QSizeF>

namespace QKNSImageAdditions {

// A new premultiplied ARGB32 bitmap of the pixel size (each dimension truncated) whose size in points
// is `size`, holding the whole image drawn over the whole bitmap, upright, source-over at full opacity
// with smooth scaling; pixels the image leaves uncovered are transparent. Null for a null image, when the
// pixel size truncates below 1, or when the memory cannot be had.
QImage asBitmapImageRepWithSize(const QImage& image, const QSizeF& size, const QSizeF& pixelSize);

// A pixel buffer of the image's size in points, truncated (one pixel per point), holding the image
// drawn at its unrounded size from the lower-left corner over opaque black, so a fraction of a column
// on the right and of a row at the top falls outside. Null when the image is less than one point wide
// or high, or the memory cannot be had. Safe on any thread.
platform::PixelBuffer asCVPixelBuffer(const QImage& image);

} // namespace QKNSImageAdditions
