#pragma once
// Raster forms of an image. A QImage stands for the image; its size in points is its device-independent
// size (pixels divided by its device pixel ratio). The receiving image is never changed.
#include "platform/graphics/PixelBuffer.h"

#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

class QPainter;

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

// Bitmap format flags (the platform's values) of the long form.
enum BitmapFormat : quint64 {
    AlphaFirst = 1 << 0,          // alpha before the colour samples
    AlphaNonpremultiplied = 1 << 1,
    FloatingPointSamples = 1 << 2,
};

// The long form: a bitmap of the pixel size with these sample properties, holding the image drawn as
// the short form draws it. Supported layouts: 8 bits per sample with 4 samples and alpha (premultiplied
// or not, alpha first or last, 32 bits per pixel), 3 samples without alpha (24 bits per pixel), 1 sample
// without alpha (grey), and 16 bits per sample with 4 samples and alpha. `bytesPerRow` 0 lets Qt choose;
// another value must hold a row. Null for anything else, as for the short form's failures.
QImage asBitmapImageRepWithSize(const QImage& image, const QSizeF& size, const QSizeF& pixelSize, qint64 bitsPerSample,
                                qint64 samplesPerPixel, bool hasAlpha, const QString& colorSpaceName,
                                quint64 bitmapFormat, qint64 bytesPerRow, qint64 bitsPerPixel);

// The bounding rectangle of the pixels whose alpha is not zero, rows counted from the top, in points
// (pixels divided by the image's device pixel ratio); empty for an image with no visible pixel.
QRectF visiblePixelsFrame(const QImage& image);
// The image with every alpha that is not zero made full, colours kept.
QImage asFullAlphaMask(const QImage& image);
// Of the representations, the first whose pixel size is the given one; else the largest (a later one
// replaces the choice when neither its width nor its height is smaller); null for none.
QImage bestRepresentationForPixelSize(const QList<QImage>& representations, const QSize& pixelSize);
// Pixels per point of the image; 1 for a null image.
float backingScaleFactor(const QImage& image);
// A new image: the image scaled to fit `size` with its proportions kept (enlarged too), at `scale`
// pixels per point.
QImage scaledToSize(const QImage& image, const QSizeF& size, double scale = 1.0);
// A new image of the first image's size onto which every image is drawn whole, scaled to fit (enlarging
// too), centred and rounded to whole points; null for an empty list.
QImage imageByCompositingImages(const QList<QImage>& images);
// Draws the source rect of the image into the destination as nine slices: corners unscaled (each where
// both its insets are positive), edges stretched along their edge (where their inset is positive), the
// centre stretched both ways; no smoothing. The insets are at the left, top (maximum y), right and
// bottom (minimum y) sides.
void drawInRectCapInsets(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& source,
                         double opacity, const QMarginsF& capInsets);
// Flipped styles: 1 mirrors left to right, 2 top to bottom; both may be set.
enum FlippedStyle : qint64 { FlipHorizontally = 1, FlipVertically = 2 };
void drawInRectFlippedStyle(QPainter& painter, const QImage& image, const QRectF& destination, qint64 flippedStyle);

} // namespace QKNSImageAdditions
