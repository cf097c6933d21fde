#pragma once
// Changes over the whole of a styled text, in place; a QTextDocument stands for the mutable attributed
// string and a character-format property for an attribute. Every other property of every run is kept.
#include <QVariant>

class QTextDocument;

namespace QKNSMutableAttributedStringAdditions {

// With a value, every character carries the property with that value; with no value (an invalid
// QVariant) the property is removed wherever it is; with no property (-1) nothing changes.
void replaceAttribute(QTextDocument& document, int property, const QVariant& value);
// Every run that has a font gets that font's bold face from the bold-font cache; runs without a font
// keep having none.
void boldFace(QTextDocument& document);
// The last step of reading HTML: list items indented after their font size, ceil(s × 0.75) + 11 + s
// for a font of s points or pixels (13 without one), and every numbered-list marker ending in a period.
void postProcessHTMLConversion(QTextDocument& document);

} // namespace QKNSMutableAttributedStringAdditions
