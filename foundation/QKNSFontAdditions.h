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

} // namespace QKNSFontAdditions
