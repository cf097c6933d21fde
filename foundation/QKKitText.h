#pragma once
// The kit's display texts (byte counts, durations as clock text and in words), shortening of texts to a
// width with "...", and the orders in which the program sorts names and paths.
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <memory>

namespace platform {
class XMLTree;
}
class QTextCharFormat;
class QObject;
class QTextDocument;

// "%i bytes", "%.1fKB", "%.1fMB" or "%.1fGB"; the count is rounded to a 32-bit float first.
QString QKStringFromByteCount(quint64 byteCount);
// "%02i:%02i:%02i" of the duration rounded to whole seconds; hours are not wrapped at 24.
QString QKFormatTimeHMS(double seconds);
// "1 day, 2 hours, 3 minutes", "1 minute, 1 second"; seconds are left out from one day on;
// "--:--:--:--" when every part is 0.
QString QKFormatTimeInWords(double seconds);

// Shortens the control's "text" property in place ("first characters..."), measured with its "font"
// property, until it fits width - 4; a text that fits stays as it is. Works for labels, buttons and line
// edits; the engine knows them only by their properties.
void QKTruncateControlStringToWidth(QObject* control, float width);
// A shortened copy of a rich text whose last characters give way to "..." (with the attributes of the
// character it replaces) until the text fits width - 4; nullptr for nullptr.
std::unique_ptr<QTextDocument> QKTruncatedAttributedString(const QTextDocument* string, double width);
// The characters of QKTruncatedAttributedString of the string in those attributes; a null string for a
// null string.
QString QKTruncatedString(const QString& string, const QTextCharFormat& attributes, double width);

// -1, 0 or 1 in the file browser's order: case- and width-insensitive, punctuation significant, digit
// runs compared as numbers ("Track 2" before "Track 10"), in the user's collation locale (English
// when that is C/POSIX, whose collation knows no numeric order). 0 when either string is null.
int QKFinderCompareStrings(const QString& a, const QString& b);
// QKFinderCompareStrings of the two URLs' paths.
int QKFinderCompareURLs(const QUrl& a, const QUrl& b);
// A code-unit comparison that ignores case and compares digit runs by value (name9 before name10);
// 0 when either string is null.
int QKCompareStringsNumerically(const QString& a, const QString& b);

// The node reached from the tree by following the path's components ("/" separated, empty ones skipped)
// as element names, each the first element child of that name; the tree itself for a null or empty path
// or "/"; nullptr for a null tree or when a component has no such child. The answer points into the tree.
const platform::XMLTree* QKXMLTreeChildAtPath(const platform::XMLTree* tree, const QString& path);
