#pragma once
// Additions for styled text. A QTextDocument stands in for the attributed string: the caller owns the
// answer and may insert it elsewhere as a QTextDocumentFragment.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <memory>

class QTextDocument;
class QTextTable;
class QTextTableCell;
namespace platform {
class CharacterSet;
}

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

// The text in blue, underlined once, as a link to the URL.
std::unique_ptr<QTextDocument> attributedStringWithLink(const QString& text, const QUrl& url);
// An empty text, whatever the arguments: a table needs its rows (tableAttributedStringWithRows).
std::unique_ptr<QTextDocument> tableAttributedStringWithNumberOfColumns(int columns, const QColor& backgroundColor,
                                                                        const QColor& borderColor);
// One text table holding the strings row by row, one cell each, each cell made by
// tableCellAttributedStringWithString, in the background colour, with a border of 1 point in the border
// colour when that is valid. The first row sets the columns: a shorter row leaves its last cells empty,
// and a string past the first row's count has no cell. An empty text without rows, or when the first row
// is empty.
std::unique_ptr<QTextDocument> tableAttributedStringWithRows(const QList<QStringList>& rows,
                                                             const QColor& backgroundColor, const QColor& borderColor);
// Writes the string into the table's cell at (row, column), one row and one column wide, in the background
// colour, with a border of 1 point in the border colour when that is valid; answers the cell (an invalid one,
// and nothing written, outside the table).
QTextTableCell tableCellAttributedStringWithString(const QString& string, QTextTable* table,
                                                   const QColor& backgroundColor, const QColor& borderColor,
                                                   int column, int row);

// Draws the text into the calling thread's current graphics context: the transform moves to the
// rectangle's origin, the text is drawn into a rectangle of the same size at (0, 0) as
// QKDrawAttributedStringInRect draws it, and the transform is put back.
void drawTranslatedFromOriginInRect(const QTextDocument& string, const QRectF& rect);
// A copy without the leading and trailing characters of the set (a paragraph break counts as a line feed),
// the rest with its attributes; an unchanged copy without a set; an empty text when every character is in it.
std::unique_ptr<QTextDocument> attributedStringByTrimmingCharactersInSet(const QTextDocument& string,
                                                                         const platform::CharacterSet* set);
// A copy in which every run's font is of the family (size, weight and slant kept); runs that name no font
// at all get the family at 13 points.
std::unique_ptr<QTextDocument> attributedStringBySubstitutingFontFamily(const QTextDocument& string,
                                                                        const QString& family);

} // namespace QKNSAttributedStringAdditions
