#pragma once
// The colour string that user defaults hold for a colour: "red,green,blue,alpha", each written "%.5f"
// with a period whatever the locale. QColor stands for the calibrated RGB colour; it keeps 16 bits per
// component (half floats outside 0...1), so a component read back may differ in the fifth decimal.
#include <QColor>
#include <QString>

namespace TAVONSColorAdditions {

// Opaque black for a null string or one of fewer than four comma-separated parts (empty parts count);
// else the first four parts, each read as a leading decimal number (0 when there is none), unclamped
// but for what QColor can hold: alpha within 0...1, the others within ±65504 (its largest finite).
QColor colorFromCalibratedRGBString(const QString& string);

// The near-black text colour of list rows: grey 0.01, opaque. Every call answers the same object.
const QColor& almostBlackColor();

// The colour's RGB components and alpha as "%.5f,%.5f,%.5f,%.5f"; an invalid colour gives four zeros,
// an infinite component ±65504 and one not a number 0, so the text is always one the reader takes back.
QString asCalibratedRGBString(const QColor& color);

} // namespace TAVONSColorAdditions

// --- Contrast, as the web's accessibility guidelines measure it ------------------------------------------
namespace TAVONSColorAdditions {

// The colour as it shows over an opaque background (alpha blended); opaque.
QColor opaqueColorOver(const QColor& color, const QColor& background);
// Relative luminance of the colour's sRGB components, 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05) of two opaque colours: 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
// The colour over the background, moved towards black or white (whichever the background lets reach
// further) just enough to stand `ratio` : 1 against it; unchanged when it already does. Opaque.
QColor colorWithContrast(const QColor& color, const QColor& background, double ratio);

} // namespace TAVONSColorAdditions
