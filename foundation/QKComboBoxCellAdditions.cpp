/*
 * Works on text in two layers: helpers in an unnamed namespace do much of the scanning, and many
 * of the public functions just pick one and set its options. Text becomes a list of code points
 * wherever a character set is consulted, so a surrogate pair counts as one character there, while
 * paths, ranges and separated values are walked in UTF-16 units. Finding record ranges and reading
 * fields both run through readRecord(), which keeps them agreed on where a record ends. Nothing is
 * stored between calls, but answers can depend on HOME, the password database, the default locale
 * and random().
 */
#include "foundation/QKComboBoxCellAdditions.h"

#include "platform/core/StringValues.h"

#include "foundation/QKNSCharacterSetAdditions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <cstdlib>
#include <limits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using platform::CharacterSet;

namespace QKComboBoxCellAdditions {

namespace {

// --- home folders ------------------------------------------------------------------------------

QString homeFromPasswordEntry(const char* name)
{
    // sysconf() answers -1 when the system names no size; the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    const int rc = name ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &result)
                        : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    // An unknown user is no error: the call answers 0 and leaves `result` null, so both are
    // tested.
    if (rc != 0 || !result || !result->pw_dir)
        return {};
    // The entry's strings lie inside `buffer`, so the path is copied out before the buffer goes.
    return QString::fromLocal8Bit(result->pw_dir);
}

// The user's home in the password database, whatever HOME says; empty when the user has no entry.
QString realHomeDirectory()
{
    return homeFromPasswordEntry(nullptr);
}

QString withoutTrailingSlashes(QString path)
{
    // Stops at one character so that the root survives: "/a//" becomes "/a", but "//" becomes "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString joinPath(const QString& folder, const QString& rest)
{
    QString base = withoutTrailingSlashes(folder);
    if (rest.isEmpty())
        return base;
    // Only the root still ends in a slash at this point; "/" and "a" give "/a", not "//a".
    if (!base.endsWith(u'/'))
        base.append(u'/');
    return base + rest;
}

// `path` with a leading `home` folder replaced by `mark`; only whole path components match.
std::optional<QString> abbreviated(const QString& path, const QString& home, const QString& mark)
{
    const QString folder = withoutTrailingSlashes(home);
    // With the root as home every absolute path would match, so such a home abbreviates nothing.
    if (folder.isEmpty() || folder == u"/")
        return std::nullopt;
    if (path == folder)
        return mark;
    // Equal paths have returned above, so a path that starts with the folder is longer and the
    // index is in range. The slash test keeps "/home/anna" from matching "/home/ann".
    if (path.startsWith(folder) && path.at(folder.size()) == u'/')
        return mark + path.mid(folder.size());
    return std::nullopt;
}

// "~" and "~/..." by the platform's home (HOME), "~name/..." by that user's home.
QString expandingTilde(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // A length of -1 takes the rest of the text. In "~ann/x" the slash is at 4, so the user is the
    // 3 characters "ann" and the rest is "x".
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash + 1);
    const QString home = user.isEmpty() ? QDir::homePath() : homeFromPasswordEntry(user.toLocal8Bit().constData());
    return home.isEmpty() ? path : joinPath(home, rest);
}

QString expandingMarkWithRealHome(const QString& path, QChar mark)
{
    // A mark without a slash behind it, such as "~" alone or "~ann", is left as it is, unlike in
    // expandingTilde().
    if (path.size() < 2 || path.at(0) != mark || path.at(1) != u'/')
        return path;
    const QString home = realHomeDirectory();
    return home.isEmpty() ? path : joinPath(home, path.mid(2));
}

// --- code points -------------------------------------------------------------------------------

using CodePoints = QList<uint>; // as QString::toUcs4() answers them

QString fromCodePoints(const CodePoints& cps, qsizetype from = 0, qsizetype to = -1)
{
    if (to < 0)
        to = cps.size();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()) + from, to - from);
}

QString fromCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Empty words are never stored, whatever the run of white space, so callers can take first() of a
// word without a check.
QList<CodePoints> words(const QString& s)
{
    const CharacterSet& space = CharacterSet::whitespaceAndNewlineCharacterSet();
    QList<CodePoints> result;
    CodePoints word;
    for (char32_t c : s.toUcs4()) {
        if (space.contains(c)) {
            if (!word.isEmpty())
                result.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        result.append(word);
    return result;
}

// The first character is left to the caller, which judges it by its own rule.
bool hasUppercaseAfterFirst(const CodePoints& word)
{
    const CharacterSet& upper = CharacterSet::uppercaseLetterCharacterSet();
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (upper.contains(word.at(i)))
            return true;
    }
    return false;
}

// --- numbers -----------------------------------------------------------------------------------

bool isDecimalDigit(char32_t c)
{
    return CharacterSet::decimalDigitCharacterSet().contains(c);
}

// The value of a run of decimal digits (of any script), saturating at the largest 64-bit integer.
qint64 digitsValue(const CodePoints& cps, qsizetype from, qsizetype to)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (qsizetype i = from; i < to; ++i) {
        const int d = QChar::digitValue(cps.at(i));
        // This is value * 10 + d > kMax rearranged so that nothing overflows. The largest value
        // ends in ...5807: after ...580 a 7 still fits exactly, while an 8 lowers the bound to
        // ...579 and saturates.
        if (value > (kMax - d) / 10)
            return kMax;
        value = value * 10 + d;
    }
    return value;
}

// Compares digit runs by their numeric value and every other character by its code point.
int compareNumerically(const CodePoints& a, const CodePoints& b)
{
    // Both indexes move through equal text together, but may drift apart over leading zeros. "b10"
    // against "b9" passes the "b", then finds runs of 2 and 1 digits and answers 1.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDecimalDigit(a.at(i)) && isDecimalDigit(b.at(j))) {
            // Skip leading zeros, then the longer run is the larger number; equal lengths compare digit by digit.
            while (i < a.size() && isDecimalDigit(a.at(i)) && QChar::digitValue(a.at(i)) == 0)
                ++i;
            while (j < b.size() && isDecimalDigit(b.at(j)) && QChar::digitValue(b.at(j)) == 0)
                ++j;
            // A run made only of zeros has length 0 by now, so "0" and "00" count as equal.
            qsizetype ia = i;
            qsizetype jb = j;
            while (ia < a.size() && isDecimalDigit(a.at(ia)))
                ++ia;
            while (jb < b.size() && isDecimalDigit(b.at(jb)))
                ++jb;
            if (ia - i != jb - j)
                return ia - i < jb - j ? -1 : 1;
            for (; i < ia; ++i, ++j) {
                const int da = QChar::digitValue(a.at(i));
                const int db = QChar::digitValue(b.at(j));
                if (da != db)
                    return da < db ? -1 : 1;
            }
            // Equal lengths put both indexes just past their runs, so the scan goes on with the
            // text behind the numbers.
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // With everything before it equal, the side with characters left is the larger: "rc" sorts
    // before "rc1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

QList<CodePoints> versionComponents(const QString& s)
{
    const CharacterSet& separators = QKNSCharacterSetAdditions::nonAlphanumericCharacterSet();
    // Starting with one empty part makes last() valid at once. Neighbouring separators leave an
    // empty part between them, so "1..2" gives "1", "" and "2".
    QList<CodePoints> parts(1);
    for (char32_t c : s.toUcs4()) {
        if (separators.contains(c))
            parts.append(CodePoints());
        else
            parts.last().append(c);
    }
    return parts;
}

// Comparing by value lets "00" pass for zero, whatever its number of digits.
bool anyDiffersFromZero(const QList<CodePoints>& parts, qsizetype from)
{
    const CodePoints zero{U'0'};
    for (qsizetype i = from; i < parts.size(); ++i) {
        if (compareNumerically(parts.at(i), zero) != 0)
            return true;
    }
    return false;
}

QStringList splitByString(const QString& s, const QString& separator)
{
    // split() with an empty separator would cut between all characters; here the text stays one
    // component.
    if (separator.isEmpty())
        return {s};
    return s.split(separator);
}

// --- separated values --------------------------------------------------------------------------

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isQuotationMark(QChar c)
{
    return c == u'"' || c == QChar(0x201C) || c == QChar(0x201D);
}

// Swallows a whole run, so CR LF needs no case of its own and blank lines between records yield
// nothing.
qsizetype skipLineBreaks(const QString& s, qsizetype i, qsizetype end)
{
    while (i < end && isLineBreak(s.at(i)))
        ++i;
    return i;
}

// Reads one record from `from` up to `end`; answers its fields and sets `recordEnd` to the index of
// the line break that ends it (or `end`).
QStringList readRecord(const QString& s, qsizetype from, qsizetype end, QChar separator, qsizetype* recordEnd)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    qsizetype i = from;
    while (i < end) {
        const QChar c = s.at(i);
        if (quoted) {
            if (isQuotationMark(c)) {
                // The second mark of a doubled pair is the one kept, and both are stepped over.
                // The field "b ""c""" reads as b "c", the last mark closing it. Any of the three
                // marks can close a field that another one opened.
                if (i + 1 < end && isQuotationMark(s.at(i + 1))) {
                    field.append(s.at(i + 1));
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                field.append(c);
            }
        } else if (isLineBreak(c)) {
            // The line break is not consumed, so `recordEnd` points at it and the caller skips it.
            break;
        } else if (c == separator) {
            fields.append(field);
            field.clear();
        } else if (isQuotationMark(c)) {
            // Marks only switch the mode and do not bound the field: ab"c,d"e reads as the one
            // field abc,de.
            quoted = true;
        } else {
            field.append(c);
        }
        ++i;
    }
    // No separator closes the last field, so it is stored here: "a," gives "a" and "". A quote
    // still open at `end` also finishes here, with the line breaks it held kept in the field.
    fields.append(field);
    if (recordEnd)
        *recordEnd = i;
    return fields;
}

// Answers how many units the terminator at `i` takes: 2 for CR LF, 1 for a single one, 0 for none.
// `i` must lie inside the text.
qsizetype lineTerminatorAt(const QString& s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c == u'\r')
        return i + 1 < s.size() && s.at(i + 1) == u'\n' ? 2 : 1;
    if (c == u'\n' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029))
        return 1;
    return 0;
}

QList<Range> lineRangesOf(const QString& s, bool withTerminators)
{
    QList<Range> ranges;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype terminator = lineTerminatorAt(s, i);
        if (terminator == 0) {
            ++i;
            continue;
        }
        // For "a", CR LF, "b" the first range is {0, 3} with terminators and {0, 1} without; the
        // next starts at 3 either way.
        ranges.append({start, i - start + (withTerminators ? terminator : 0)});
        i += terminator;
        start = i;
    }
    // Text that ends with a terminator gets no empty range after it, and empty text gets no range
    // at all.
    if (start < s.size())
        ranges.append({start, s.size() - start});
    return ranges;
}

// --- file names --------------------------------------------------------------------------------

struct SplitName {
    QString path;      // without trailing slashes
    qsizetype dot = -1; // index of the extension's full stop in `path`, -1 when there is none
};

// The extension is what follows the last full stop of the last path component; a name that only
// starts with a full stop has none.
SplitName splitExtension(const QString& s)
{
    SplitName split{withoutTrailingSlashes(s)};
    const qsizetype slash = split.path.lastIndexOf(u'/');
    const qsizetype dot = split.path.lastIndexOf(u'.');
    // A missing slash is -1, which lets one test serve both forms. In "/a/.rc" the slash is at 2
    // and the stop at 3, not past 3, so there is no extension; a stop in an earlier folder lies
    // before the slash and fails too.
    if (dot > slash + 1)
        split.dot = dot;
    return split;
}

} // namespace

// --- home folders ------------------------------------------------------------------------------

QString stringByExpandingTildeInPathWithRealHomeDirectory(const QString& s)
{
    return expandingMarkWithRealHome(s, u'~');
}

QString stringByExpandingExclamationMarkInPathWithRealHomeDirectory(const QString& s)
{
    return expandingMarkWithRealHome(s, u'!');
}

QString stringByAbbreviatingWithExclamationMarkInPath(const QString& s)
{
    if (s.startsWith(u"~/"))
        return s;
    return abbreviated(s, realHomeDirectory(), QStringLiteral("!")).value_or(s);
}

QString stringByExpandingTildeOrExclamationMarkInPath(const QString& s)
{
    // Just "!/" selects the real home; a bare "!" falls through and comes back unchanged.
    if (s.startsWith(u"!/"))
        return expandingMarkWithRealHome(s, u'!');
    return expandingTilde(s);
}

QString stringByAbbreviatingWithTildeOrExclamationMarkInPath(const QString& s)
{
    // The platform's home is tried first, so "!" appears only for a path that lies outside it but
    // inside the real home.
    if (auto path = abbreviated(s, QDir::homePath(), QStringLiteral("~")))
        return *path;
    return abbreviated(s, realHomeDirectory(), QStringLiteral("!")).value_or(s);
}

QString stringByAbbreviatingAnyHomeDirectoryWithTildeInPath(const QString& s)
{
    if (auto path = abbreviated(s, QDir::homePath(), QStringLiteral("~")))
        return *path;
    // Both homes get the same mark, so the answer no longer tells them apart: when HOME differs
    // from the real home, expandingTilde() can lead to another folder.
    return abbreviated(s, realHomeDirectory(), QStringLiteral("~")).value_or(s);
}

// --- case ------------------------------------------------------------------------------------------

bool isOnlyFirstWordCapitalized(const QString& s)
{
    const CharacterSet& letters = CharacterSet::letterCharacterSet();
    const CharacterSet& upper = CharacterSet::uppercaseLetterCharacterSet();
    bool first = true;
    for (const CodePoints& word : words(s)) {
        if (!letters.contains(word.first()))
            continue;
        // `first` is also the case expected of the word: uppercase for the first one, not
        // uppercase after that. "Hello big" passes and "Hello Big" fails. Words skipped above
        // leave it set, so "3 Apples" passes as well.
        if (upper.contains(word.first()) != first || hasUppercaseAfterFirst(word))
            return false;
        first = false;
    }
    return true;
}

bool isEveryWordCapitalized(const QString& s)
{
    const CharacterSet& letters = CharacterSet::letterCharacterSet();
    const CharacterSet& upper = CharacterSet::uppercaseLetterCharacterSet();
    for (const CodePoints& word : words(s)) {
        if (!letters.contains(word.first()))
            continue;
        if (!upper.contains(word.first()) || hasUppercaseAfterFirst(word))
            return false;
    }
    return true;
}

QString stringByRandomizingCase(const QString& s)
{
    const QLocale locale;
    QString result;
    for (char32_t c : locale.toLower(s).toUcs4()) {
        // Each code point is uppercased as a string because the result can be longer, as when "ß"
        // becomes "SS".
        const QString character = fromCodePoint(c);
        result.append(random() % 2 == 1 ? locale.toUpper(character) : character);
    }
    return result;
}

QString stringByCapitalizingOnlyFirstWord(const QString& s)
{
    const QLocale locale;
    const CodePoints cps = locale.toLower(s).toUcs4();
    // An empty list must not reach fromCodePoints(cps, 1): its count would be -1, which makes
    // fromUcs4() search for a terminating zero.
    if (cps.isEmpty())
        return s;
    return locale.toUpper(fromCodePoint(cps.first())) + fromCodePoints(cps, 1);
}

QString stringByCapitalizingEveryWord(const QString& s)
{
    const QLocale locale;
    const CharacterSet& space = CharacterSet::whitespaceAndNewlineCharacterSet();
    QString result;
    bool wordStart = true;
    for (char32_t c : locale.toLower(s).toUcs4()) {
        const QString character = fromCodePoint(c);
        result.append(wordStart ? locale.toUpper(character) : character);
        // Set after the character is added, so it describes the one before the next. Punctuation
        // starts no word: "a-b c" becomes "A-b C".
        wordStart = space.contains(c);
    }
    return result;
}

// --- characters --------------------------------------------------------------------------------

QString stringByReplacingCharactersInSet(const QString& s, const CharacterSet& set, const QString& withString)
{
    QString result;
    // Each matching code point gets its own replacement and runs are not merged: "a--b" with "-"
    // replaced by "+" gives "a++b".
    for (char32_t c : s.toUcs4())
        result.append(set.contains(c) ? withString : fromCodePoint(c));
    return result;
}

QString withoutCharactersInSet(const QString& s, const CharacterSet& set)
{
    return stringByReplacingCharactersInSet(s, set, QString());
}

QString stringByReversingString(const QString& s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    QList<qsizetype> boundaries{0};
    // The finder answers -1 past the end, which stops the loop. An "e", a combining accent and an
    // "x" give the boundaries 0, 2 and 3, so the "x" is copied first and then the accented letter
    // whole.
    while (finder.toNextBoundary() > 0)
        boundaries.append(finder.position());
    QString result;
    result.reserve(s.size());
    for (qsizetype i = boundaries.size() - 1; i > 0; --i)
        result.append(QStringView(s).mid(boundaries.at(i - 1), boundaries.at(i) - boundaries.at(i - 1)));
    return result;
}

// --- names and affixes -------------------------------------------------------------------------

QString fileExtension(const QString& s)
{
    const SplitName split = splitExtension(s);
    if (split.dot < 0)
        return QStringLiteral("");
    const QString extension = split.path.mid(split.dot + 1);
    // "photo.jpeg" passes with 4 units, while "main.c" and "page.html5" count as having no
    // extension.
    if (extension.size() < 3 || extension.size() > 4)
        return QStringLiteral("");
    const CharacterSet& alphanumeric = CharacterSet::alphanumericCharacterSet();
    for (char32_t c : extension.toUcs4()) {
        if (!alphanumeric.contains(c))
            return QStringLiteral("");
    }
    return extension;
}

QString stringByDeletingFileExtension(const QString& s)
{
    if (fileExtension(s).isEmpty())
        return s;
    // The test above has proved that a full stop exists, so `dot` is a valid index. The cut is
    // made in the trimmed path, so "a/b.txt/" becomes "a/b", without its slash.
    const SplitName split = splitExtension(s);
    return split.path.left(split.dot);
}

QString stringByDeletingPrefix(const QString& s, const QString& prefix)
{
    return !prefix.isEmpty() && s.startsWith(prefix) ? s.mid(prefix.size()) : s;
}

QString stringByDeletingSuffix(const QString& s, const QString& suffix)
{
    return !suffix.isEmpty() && s.endsWith(suffix) ? s.chopped(suffix.size()) : s;
}

bool hasPrefix(const QString& s, const QString& prefix, bool caseInsensitive)
{
    return s.startsWith(prefix, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool hasSuffix(const QString& s, const QString& suffix, bool caseInsensitive)
{
    return s.endsWith(suffix, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

QString substringToString(const QString& s, const QString& other)
{
    // indexOf() finds an empty text at 0, which would cut everything away; -1 keeps the whole text
    // instead.
    const qsizetype index = other.isEmpty() ? -1 : s.indexOf(other);
    return index < 0 ? s : s.left(index);
}

QString stringByTruncatingToByteLength(const QString& s, qint64 length, QStringConverter::Encoding encoding)
{
    if (length < 0 || s.size() < 2)
        return s;
    auto bytes = [&](qsizetype n) {
        // An encoder carries state from one call to the next, so each measurement starts with a
        // new one.
        QStringEncoder encoder(encoding);
        return qint64(QByteArray(encoder.encode(QStringView(s).left(n))).size());
    };
    const qint64 total = bytes(s.size());
    if (total <= length)
        return s;
    // True when a cut before index `n` would part a surrogate pair; the bounds keep both at()
    // calls inside the text.
    auto splitsPair = [&](qsizetype n) {
        return n > 0 && n < s.size() && s.at(n - 1).isHighSurrogate() && s.at(n).isLowSurrogate();
    };
    // Start from an estimate by the average bytes per character, then step to the exact length.
    const qint64 perCharacter = qMax<qint64>(1, total / s.size());
    // Five "é" take 10 bytes in UTF-8, 2 each, so a limit of 7 starts at 3 characters. These take
    // 6 bytes and a fourth would make 8, so 3 stays.
    qsizetype n = qMin<qsizetype>(s.size(), qsizetype(float(length) / float(perCharacter)));
    if (splitsPair(n))
        --n;
    // Rounding the average down can make the estimate too long, so it shrinks until it fits. Only
    // then may the next loop grow it, as that one assumes a prefix within the limit. A limit too
    // small for the first character ends at 0.
    while (n > 0 && bytes(n) > length) {
        --n;
        if (splitsPair(n))
            --n;
    }
    while (n < s.size()) {
        qsizetype next = n + 1;
        if (splitsPair(next))
            ++next;
        if (bytes(next) > length)
            break;
        n = next;
    }
    return s.left(n);
}

// --- delimited text ----------------------------------------------------------------------------

QString stringByFormattingAsDataFieldWithDelimiter(const QString& s, QChar delimiter)
{
    QString field = s;
    const bool hadQuotes = field.contains(u'"');
    if (hadQuotes)
        field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    if (hadQuotes || field.contains(delimiter) || field.contains(u'\n') || field.contains(u'\r'))
        return u'"' + field + u'"';
    return field;
}

QString stringWithLineComponents(const QVariantList& fields, QChar fieldDelimiter)
{
    QString line;
    for (const QVariant& field : fields) {
        if (field.typeId() == QMetaType::QString)
            line.append(stringByFormattingAsDataFieldWithDelimiter(field.toString(), fieldDelimiter));
        // Added for each field, a skipped one too, so later columns keep their places: "a", 5 and
        // "b" with a comma give "a,,b".
        line.append(fieldDelimiter);
    }
    // Drops the delimiter behind the last field; the line is empty here only when there were no
    // fields.
    if (!line.isEmpty())
        line.chop(1);
    return line;
}

QString stringWithLinesWithComponents(const QList<QVariantList>& lines, QChar fieldDelimiter, QChar lineDelimiter)
{
    QString text;
    for (const QVariantList& line : lines) {
        text.append(stringWithLineComponents(line, fieldDelimiter));
        text.append(lineDelimiter);
    }
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

// --- lines and separated values ----------------------------------------------------------------

QList<Range> lineRanges(const QString& s)
{
    return lineRangesOf(s, true);
}

QList<Range> lineRangesWithoutLineTerminators(const QString& s)
{
    return lineRangesOf(s, false);
}

QList<Range> separatedValuesLineRangesWithValueSeparator(const QString& s, QChar valueSeparator)
{
    QList<Range> ranges;
    qsizetype i = skipLineBreaks(s, 0, s.size());
    while (i < s.size()) {
        qsizetype end = i;
        // The fields are discarded; the call is made for `end`, because only the reader knows
        // which line breaks lie inside quotes. The text at `i` is no line break, so each pass
        // moves forward.
        readRecord(s, i, s.size(), valueSeparator, &end);
        ranges.append({i, end - i});
        i = skipLineBreaks(s, end, s.size());
    }
    return ranges;
}

QStringList separatedValuesLineComponentsInRange(const QString& s, Range range, QChar valueSeparator)
{
    if (range.location < 0 || range.length < 0 || range.end() > s.size())
        return {};
    const qsizetype start = skipLineBreaks(s, range.location, range.end());
    // A range of nothing but line breaks has no record, whereas readRecord() would answer one
    // empty field.
    if (start >= range.end())
        return {};
    return readRecord(s, start, range.end(), valueSeparator, nullptr);
}

QStringList separatedValuesLineComponentsWithValueSeparator(const QString& s, QChar valueSeparator)
{
    return separatedValuesLineComponentsInRange(s, {0, s.size()}, valueSeparator);
}

QList<QStringList> separatedValuesWithValueSeparator(const QString& s, QChar valueSeparator)
{
    QList<QStringList> records;
    // Each range starts at a record, outside quotes, so this second reading splits it just as the
    // first one did.
    for (const Range& range : separatedValuesLineRangesWithValueSeparator(s, valueSeparator))
        records.append(readRecord(s, range.location, range.end(), valueSeparator, nullptr));
    return records;
}

QList<QVariantMap> separatedValuesWithValueSeparator(const QString& s, QChar valueSeparator,
                                                     const std::optional<QStringList>& valueNames)
{
    const QList<QStringList> records = separatedValuesWithValueSeparator(s, valueSeparator);
    QStringList names;
    if (valueNames)
        names = *valueNames;
    else if (!records.isEmpty())
        names = records.first();
    if (names.isEmpty())
        return {};
    QList<QVariantMap> result;
    for (const QStringList& record : records) {
        if (record.size() != names.size())
            return {};
        QVariantMap map;
        // A name given twice is one key and the later column wins: names "a", "a" with the values
        // "1", "2" leave only "2".
        for (qsizetype i = 0; i < names.size(); ++i)
            map.insert(names.at(i), record.at(i));
        result.append(map);
    }
    return result;
}

QList<qint64> componentsAsIntegerNumbersSeparatedByString(const QString& s, const QString& separator)
{
    QList<qint64> numbers;
    // Each component yields one number, so the indexes of the two lists match.
    for (const QString& component : splitByString(s, separator))
        numbers.append(platform::integerValue(component));
    return numbers;
}

QList<double> componentsAsDoubleNumbersSeparatedByString(const QString& s, const QString& separator)
{
    QList<double> numbers;
    for (const QString& component : splitByString(s, separator))
        numbers.append(platform::doubleValue(component));
    return numbers;
}

// --- hashing and versions ----------------------------------------------------------------------

QByteArray SHA1(const QString& s)
{
    return QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha1);
}

qint64 compareToVersionString(const QString& s, const QString& other)
{
    // Only null means no version; an empty text is compared as a single component of value 0.
    if (other.isNull())
        return 1;
    const QList<CodePoints> a = versionComponents(s);
    const QList<CodePoints> b = versionComponents(other);
    const CharacterSet& nonDigits = QKNSCharacterSetAdditions::nonDecimalDigitCharacterSet();
    // Finds where the leading number ends: 2 for "12b3", which splits into 12 and "b3", and 0 for
    // a component without one.
    auto suffixStart = [&](const CodePoints& part) {
        qsizetype i = 0;
        while (i < part.size() && !nonDigits.contains(part.at(i)))
            ++i;
        return i;
    };
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
        const CodePoints& pa = a.at(i);
        const CodePoints& pb = b.at(i);
        const qsizetype sa = suffixStart(pa);
        const qsizetype sb = suffixStart(pb);
        const qint64 na = digitsValue(pa, 0, sa);
        const qint64 nb = digitsValue(pb, 0, sb);
        // The number decides before any suffix is looked at, so "1.2b1" is newer than "1.1".
        if (na != nb)
            return na < nb ? -1 : 1;
        const bool suffixA = sa < pa.size();
        const bool suffixB = sb < pb.size();
        // With equal numbers, the component with a suffix is the older one: "1.0b2" comes before
        // "1.0".
        if (suffixA != suffixB)
            return suffixA ? -1 : 1;
        if (suffixA) {
            // Suffixes compare with their digits as numbers, so "b10" is newer than "b9".
            const int order = compareNumerically(pa.mid(sa), pb.mid(sb));
            if (order != 0)
                return order;
        }
    }
    if (a.size() == b.size())
        return 0;
    // All shared components are equal here, so only the extra ones of the longer version count:
    // "1.2" equals "1.2.0" but is older than "1.2.1".
    if (b.size() > a.size())
        return anyDiffersFromZero(b, a.size()) ? -1 : 0;
    return anyDiffersFromZero(a, b.size()) ? 1 : 0;
}

qint64 compareToVersionString_Reversed(const QString& s, const QString& other)
{
    // No version is older than any version, in this order too.
    if (other.isNull())
        return -1;
    // Swapping the arguments reverses the order; a null `s` then meets the null test of the other
    // function and answers 1.
    return compareToVersionString(other, s);
}

} // namespace QKComboBoxCellAdditions
