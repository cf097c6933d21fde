#pragma once
// Fonts at another size or weight, and bold faces. Weights given as numbers are the desktop font
// manager's scale from 0 to 15 (5 regular, 9 bold).
#include <QFont>

namespace QKNSFontAdditions {

// The font itself when it is bold or heavier; otherwise the same font at the bold weight.
QFont boldFace(const QFont& font);
// The font itself when its point size is exactly `pointSize`; otherwise the same font at that size (the
// font itself for a size of 0 or less).
QFont QKfontWithSize(const QFont& font, double pointSize);
// The font itself when it has that weight already; otherwise the same font at that weight.
QFont fontWithWeight(const QFont& font, int fontManagerWeight);
// The weight a font-manager weight stands for.
QFont::Weight weightForFontManagerWeight(int fontManagerWeight);

// The system font at that point size, bold.
QFont boldUserFontOfSize(double pointSize);
// One weight step heavier: the lightest face of the family (same slant) heavier than the font; failing
// that the next heavier of Qt's named weights; the font itself when it is Black already.
QFont increaseWeight(const QFont& font);
// One weight step lighter, the same way down; the font itself when it is Thin already.
QFont decreaseWeight(const QFont& font);
// The font at that size and font-manager weight; QKfontWithSize of the size when the weight is the
// font's own.
QFont fontWithSize(const QFont& font, double pointSize, int fontManagerWeight);
// How far below the baseline an underline goes in laid-out text, in points: the font's underline
// position, moved down by as much as a text line puts the baseline below the font's ascent.
double adjustedUnderlinePosition(const QFont& font);

} // namespace QKNSFontAdditions
