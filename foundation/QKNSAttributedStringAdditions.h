#pragma once
// Additions for styled text. A QTextDocument stands in for the attributed string: the caller owns the
// answer and may insert it elsewhere as a QTextDocumentFragment.
#include <QString>
#include <QVariant>
#include <memory>

class QTextDocument;

namespace QKNSAttributedStringAdditions {

// The HTML document that the conversion reads: a head declaring UTF-8, a body style in the system
// font at the given pixel size with normal line height, two line feeds, then the fragment.
QString htmlDocumentForFragment(const QString& fragment, float fontSize);

// The first value of the character-format property found walking the runs from the start; nothing when
// no run has it (and for an empty text).
QVariant attribute(const QTextDocument& document, int property);

// A new styled text read from an HTML fragment at the given font size in pixels, with its list
// paragraphs indented after the font size and every numbered-list marker ending in a period.
std::unique_ptr<QTextDocument> attributedStringWithHTMLString(const QString& html, float fontSize);

} // namespace QKNSAttributedStringAdditions
