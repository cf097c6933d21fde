#pragma once
// Plain geometry and image-drawing functions of the kit's drawing code. Rectangles are origin and size in
// points, in a y-up user space (origin at the lower left) wherever a drawing is involved. An image is a
// QImage whose size in points is its device-independent size; "nil" is a null image or an invalid colour.
// The drawing functions paint into the calling thread's current graphics context
// (platform::GraphicsContext) and do nothing without one. Main thread, except the pure geometry.
#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QFont;
class QTextDocument;

// --- Rectangles and points -----------------------------------------------------------------------------

// The rectangle at (0, 0) with that size.
QRectF QKRectFromSize(double width, double height);

// The rectangle with its origin kept and its size multiplied by the smaller of container width / width
// and container height / height: enlarged as well as shrunk, never moved. A side of length 0 stays 0
// and leaves the choice of scale to the other side; a rectangle with no length on either side is
// answered unchanged.
QRectF QKRectScaledToFitRect(const QRectF& rect, const QRectF& container);
// The same scale, but only for a rectangle wider or taller than the container: never enlarges.
QRectF QKRectScaledDownToFitRect(const QRectF& rect, const QRectF& container);

// A rectangle of the first one's size with the container's centre: origin = container origin + half the
// difference of the sizes, so a larger rectangle overhangs both sides equally.
QRectF QKCenterRectInRect(const QRectF& rect, const QRectF& container);

// x, y, width and height each rounded to the nearest whole number, halves to the even neighbour; the
// rounded right edge is the rounded x plus the rounded width.
QRectF QKRoundRect(const QRectF& rect);
QPointF QKRoundPoint(const QPointF& point);

// The point with x pinned to x .. x + width and y to y .. y + height of the rectangle.
QPointF QKPointConstrainedToRect(const QPointF& point, const QRectF& rect);

// The rectangle's size placed in the enclosing one (y-up): 0, 1, 2 along the top (left, centre, right),
// 3, 4, 5 through the middle, 6, 7, 8 along the bottom; any other position answers the rectangle as it is.
QRectF QKAlignRectInRect(const QRectF& rect, const QRectF& enclosing, int position);

// value − (value mod step) + step when the remainder (sign of the value, quotient truncated) is at least
// step / 2 truncated: 12 of 25 rounds up, a negative value never rounds away from zero. The step must
// be positive.
qint64 QKRoundToNearestMultiple(qint64 value, qint64 step);

// --- Text ---------------------------------------------------------------------------------------------

// The height of the styled text laid out at that width without padding, at most 10000 points. One text
// layout is kept for the life of the process and reused on every call (main thread only).
float QKHeightOfAttributedString(const QTextDocument& string, float width);
// The height of a one-line text cell showing "Xy" in that font.
float QKHeightOfTextCellWithFont(const QFont& font);
// Draws the styled text laid out at the rectangle's width into the rectangle, its first line along the
// rectangle's top; lines below the rectangle are cut off.
void QKDrawAttributedStringInRect(const QTextDocument& string, const QRectF& rect);
// The characters (start, length) whose lines lie wholly inside the rectangle when the text is laid out
// at its width.
struct QKTextRange {
    int location = 0;
    int length = 0;
};
QKTextRange QKRangeOfAttributedStringFittingRect(const QTextDocument& string, const QRectF& rect);

// --- Images ---------------------------------------------------------------------------------------------

// An image offered at several pixel densities: one bitmap per representation.
using QKImageRepresentations = QList<QImage>;

// Draws the image stretched into `rect` as a start cap and an end cap of `cap` points at their natural
// length along the run and a middle piece stretched between them, horizontally or vertically, each with
// that compositing and opacity. The image is first rasterised at the context's device scale, and the
// context's interpolation is turned off (and left off) so that caps and middle stay sharp.
void QKDrawThreePartImage(const QImage& image, const QRectF& rect, double cap, bool vertical,
                          QPainter::CompositionMode operation, double fraction);

// The image's shape filled with the colour: the colour (over white when it is not opaque) kept only
// where, and as strongly as, the image is opaque. One bitmap per representation, of the same pixel size.
// Null for a nil image or colour.
QImage QKColorizedImage(const QImage& image, const QColor& color);
QKImageRepresentations QKColorizedImage(const QKImageRepresentations& image, const QColor& color);

// Fills the image's rectangle at `point` with the colour and keeps it where the image has coverage
// (destination-atop). Nothing for a nil image or colour, nor for a fully transparent colour.
void QKDrawImageTintedWithColor(const QImage& image, const QColor& color, const QPointF& point);
// A new image of the image's size holding QKDrawImageTintedWithColor at (0, 0).
QImage QKImageTintedWithColor(const QImage& image, const QColor& color);

// A new image of the image's size: the image with the colour filled over it where it has coverage.
QImage QKImageFilledWithColor(const QImage& image, const QColor& color);

// The overlay tinted with the colour inside the image's rectangle at `point`, then the image over it.
// Nothing for a nil image or colour; a transparent colour leaves only the image.
void QKDrawImageOverTintedImageAtPoint(const QImage& image, const QImage& overlay, const QColor& color,
                                       const QPointF& point);
void QKDrawImageOverTintedImage(const QImage& image, const QImage& overlay, const QColor& color);
QImage QKImageOverTintedImage(const QImage& image, const QImage& overlay, const QColor& color);
// The same per representation of the image, each over the overlay's representation nearest its pixel
// size. Empty when any argument is nil.
QKImageRepresentations QKImageOverTintedImageByRepresentation(const QKImageRepresentations& image,
                                                              const QKImageRepresentations& overlay,
                                                              const QColor& color);

// The image drawn as a 3 × 3 grid into a new image of `size`: corners a third of the source (whole
// points) unscaled, edges stretched along their edge, the centre both ways. Null for a nil image.
QImage QKImageResizedInNineParts(const QImage& image, const QSizeF& size);
// The base with the image, resized in nine parts to the base's size, over it. Null when either is nil.
QImage QKImageCompositedOverImage(const QImage& image, const QImage& base);
// The base, then the middle image (colourised first when a colour is given), then the top image; each
// skipped when nil. Null for a nil base.
QImage QKLayeredImage(const QImage& base, const QImage& top, const QColor& color, const QImage& middle);
// Every image of the list over the others, each scaled to fit the first one's size, centred and rounded.
// Null for an empty list.
QImage QKImageFromImageArray(const QList<QImage>& images);
// The base with the overlay at its own size placed by QKAlignRectInRect.
QImage QKImageWithOverlayAtPosition(const QImage& base, const QImage& overlay, int position);
