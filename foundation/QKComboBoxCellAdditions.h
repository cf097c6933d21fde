#pragma once
// General string utilities: delimited text for copied list rows, version comparison, file
// extensions, character removal, home-folder paths, case, separated-values parsing and hashing.
// Every function takes the receiving text first and answers a new value; nothing is changed in place.
// Lengths, indexes and ranges count UTF-16 units.
#include "platform/core/CharacterSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace QKComboBoxCellAdditions {

// A range of a text: start index and length in UTF-16 units.
struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

// --- home folders ------------------------------------------------------------------------------
// The real home folder is the user's entry in the password database; the platform's home is the
// one that "~" expands to (HOME). "!" abbreviates the real home folder, "~" the platform's.
QString stringByExpandingTildeInPathWithRealHomeDirectory(const QString& s);
QString stringByExpandingExclamationMarkInPathWithRealHomeDirectory(const QString& s);
QString stringByAbbreviatingWithExclamationMarkInPath(const QString& s);
QString stringByExpandingTildeOrExclamationMarkInPath(const QString& s);
QString stringByAbbreviatingWithTildeOrExclamationMarkInPath(const QString& s);
QString stringByAbbreviatingAnyHomeDirectoryWithTildeInPath(const QString& s);

// --- case ------------------------------------------------------------------------------------------
// Words are split at white space and newlines; only words that start with a letter are looked at.
// Sentence case: the first such word starts uppercase, later ones do not, no uppercase letter follows
// inside a word. True for text without words.
bool isOnlyFirstWordCapitalized(const QString& s);
// Title case: every such word starts uppercase and has no further uppercase letter.
bool isEveryWordCapitalized(const QString& s);
// Lowercase text with each character uppercased when random() answers an odd number.
QString stringByRandomizingCase(const QString& s);
// Lowercase text with its first character uppercased.
QString stringByCapitalizingOnlyFirstWord(const QString& s);
// Lowercase text with the first character and each one after white space or a newline uppercased.
QString stringByCapitalizingEveryWord(const QString& s);

// --- characters --------------------------------------------------------------------------------
QString stringByReplacingCharactersInSet(const QString& s, const platform::CharacterSet& set,
                                         const QString& withString);
QString withoutCharactersInSet(const QString& s, const platform::CharacterSet& set);
// The grapheme clusters in reverse order.
QString stringByReversingString(const QString& s);

// --- names and affixes -------------------------------------------------------------------------
// The path extension when it has 3 or 4 characters, all letters or digits (any script); else "".
QString fileExtension(const QString& s);
// Without the extension when fileExtension() is not empty; else the text unchanged.
QString stringByDeletingFileExtension(const QString& s);
QString stringByDeletingPrefix(const QString& s, const QString& prefix);
QString stringByDeletingSuffix(const QString& s, const QString& suffix);
bool hasPrefix(const QString& s, const QString& prefix, bool caseInsensitive);
bool hasSuffix(const QString& s, const QString& suffix, bool caseInsensitive);
// The text before the first occurrence of `other`; the whole text when it does not occur (or is empty).
QString substringToString(const QString& s, const QString& other);
// The longest prefix whose encoded form takes at most `length` bytes; surrogate pairs stay whole.
// The whole text when `length` is negative, the text fits or it has fewer than two characters.
QString stringByTruncatingToByteLength(const QString& s, qint64 length, QStringConverter::Encoding encoding);

// --- delimited text ----------------------------------------------------------------------------
// The text as one field: quotation marks doubled, and the whole wrapped in quotation marks when a mark
// was doubled or it holds the delimiter, a line feed or a carriage return.
QString stringByFormattingAsDataFieldWithDelimiter(const QString& s, QChar delimiter);
// One line of fields joined by the delimiter; fields that are not strings stay empty.
QString stringWithLineComponents(const QVariantList& fields, QChar fieldDelimiter);
// Lines of fields, each line followed by the line delimiter except the last.
QString stringWithLinesWithComponents(const QList<QVariantList>& lines, QChar fieldDelimiter, QChar lineDelimiter);

// --- lines and separated values ----------------------------------------------------------------
// Lines end at LF, CR, CR LF, U+0085, U+2028 or U+2029.
QList<Range> lineRanges(const QString& s);
QList<Range> lineRangesWithoutLineTerminators(const QString& s);
// Separated values: a record ends at CR or LF outside quotes, the separator ends a field outside
// quotes; ", “ and ” open quoting, a doubled mark inside quotes is literal; line breaks before a
// record are skipped.
QList<QStringList> separatedValuesWithValueSeparator(const QString& s, QChar valueSeparator);
// One map per record keyed by `valueNames`; without names (std::nullopt) by the first record's
// fields, the first record included. A record with a different field count, or an empty name list,
// makes the answer empty.
QList<QVariantMap> separatedValuesWithValueSeparator(const QString& s, QChar valueSeparator,
                                                     const std::optional<QStringList>& valueNames);
// The fields of the first record in a range; empty when the range is not inside the text.
QStringList separatedValuesLineComponentsInRange(const QString& s, Range range, QChar valueSeparator);
QStringList separatedValuesLineComponentsWithValueSeparator(const QString& s, QChar valueSeparator);
// The ranges of all records, without their line breaks.
QList<Range> separatedValuesLineRangesWithValueSeparator(const QString& s, QChar valueSeparator);
// Leading integer (or double) value of each component; 0 where none scans.
QList<qint64> componentsAsIntegerNumbersSeparatedByString(const QString& s, const QString& separator);
QList<double> componentsAsDoubleNumbersSeparatedByString(const QString& s, const QString& separator);

// --- hashing and versions ----------------------------------------------------------------------
// The 20-byte SHA-1 digest of the UTF-8 bytes.
QByteArray SHA1(const QString& s);
// -1, 0 or 1: `s` is an older, the same or a newer version than `other`. A null `other` (no
// version) answers 1. Components split at every non-alphanumeric character; a numeric prefix
// compares as a number, and a component with a suffix ("0b2") is older than the bare number.
qint64 compareToVersionString(const QString& s, const QString& other);
// compareToVersionString(other, s); -1 for a null `other`.
qint64 compareToVersionString_Reversed(const QString& s, const QString& other);

} // namespace QKComboBoxCellAdditions
