/*
 * Formats byte counts and durations, shortens text to a width, orders strings and finds XML
 * elements by path. Truncation measures the text, cuts one character from the end and measures
 * again; the plain-string form builds a document and goes through the document form. URL
 * comparison hands paths to the collator comparison, while the numeric comparison walks the
 * characters itself and uses no locale. The collator, one per thread, is the only state these
 * functions keep between calls.
 */
#include "foundation/QKKitText.h"

#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/XMLTree.h"

#include <QCollator>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <limits>

using platform::stringWithFormat;

namespace {

qint64 roundedSeconds(double seconds)
{
    // std::llround has no defined result for a value outside qint64, so non-finite and huge values
    // are settled first; 9.2e18 lies just below the limit of about 9.22e18. Halves round away from
    // zero.
    if (!std::isfinite(seconds))
        return 0;
    if (std::fabs(seconds) >= 9.2e18)
        return seconds > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return std::llround(seconds);
}

QString kitText(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english), QString(), QStringLiteral("QuorilKit"));
}

QString unitText(qint64 count, const char* singular, const char* plural)
{
    return kitText(count == 1 ? singular : plural);
}

// The widest line of a text laid out without wrapping.
double naturalWidth(QTextDocument& document)
{
    // Removes the wrapping width and leaves it removed, so callers pass a copy or a document of
    // their own.
    document.setTextWidth(-1);
    document.size(); // lays the whole document out
    double width = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        // One block can hold several lines even without wrapping, when it contains line
        // separators.
        for (int i = 0; i < layout->lineCount(); ++i)
            width = std::max(width, layout->lineAt(i).naturalTextWidth());
    }
    return width;
}

QLocale collationLocale()
{
    const QLocale user = QLocale::system();
    // The C locale carries no language's sorting rules, so US English stands in.
    if (user.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return user;
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// ASCII only, because the numeric comparison strips u'0' and compares digits by character code,
// which would not hold across the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString QKStringFromByteCount(quint64 byteCount)
{
    // A float holds 24 significant bits, so large counts are rounded before the unit is chosen:
    // 1073741823 becomes 1073741824 and reads "1.0GB".
    const float count = static_cast<float>(byteCount);
    if (count < 1024.0f)
        return stringWithFormat(QStringLiteral("%i bytes"), qint64(count));
    if (count < 1048576.0f)
        return stringWithFormat(QStringLiteral("%.1fKB"), double(count) / 1024.0);
    if (count < 1073741824.0f)
        return stringWithFormat(QStringLiteral("%.1fMB"), double(count) / 1048576.0);
    return stringWithFormat(QStringLiteral("%.1fGB"), double(count) / 1073741824.0);
}

QString QKFormatTimeHMS(double seconds)
{
    const qint64 s = roundedSeconds(seconds);
    // Hours are not wrapped at a day: 3725.4 gives 01:02:05 and 90000 gives 25:00:00.
    return stringWithFormat(QStringLiteral("%02i:%02i:%02i"), s / 3600, (s / 60) % 60, s % 60);
}

QString QKFormatTimeInWords(double seconds)
{
    const qint64 s = roundedSeconds(seconds);
    const qint64 day = 86400;
    QString text;
    if (s >= 2 * day)
        text += stringWithFormat(QStringLiteral("%i %@"), s / day, kitText("days"));
    else if (s >= day)
        text += stringWithFormat(QStringLiteral("%i %@"), 1, kitText("day"));

    // 93784 seconds is 1 day, 2 hours, 3 minutes and 4 seconds; the seconds are dropped from one
    // day upwards. Each part writes a leading comma only if an earlier part was written.
    const qint64 h = (s / 3600) % 24;
    if (h >= 1)
        text += stringWithFormat(s < day ? QStringLiteral("%i %@") : QStringLiteral(", %i %@"), h,
                                 unitText(h, "hour", "hours"));
    const qint64 m = (s / 60) % 60;
    if (m >= 1)
        text += stringWithFormat(s >= day || h != 0 ? QStringLiteral(", %i %@") : QStringLiteral("%i %@"), m,
                                 unitText(m, "minute", "minutes"));
    const qint64 sec = s % 60;
    if (s < day && sec >= 1)
        text += stringWithFormat(h != 0 || m != 0 ? QStringLiteral(", %i %@") : QStringLiteral("%i %@"), sec,
                                 unitText(sec, "second", "seconds"));
    // Nothing was written for values that round to zero, for negative ones, whose parts are never
    // 1 or more, and for non-finite ones.
    return text.isEmpty() ? QStringLiteral("--:--:--:--") : text;
}

void QKTruncateControlStringToWidth(QObject* control, float width)
{
    if (!control)
        return;
    const QVariant property = control->property("text");
    if (!property.isValid())
        return;
    const QString text = property.toString();
    const QFontMetricsF metrics(control->property("font").value<QFont>());
    const double limit = double(width) - 4.0;
    if (metrics.horizontalAdvance(text) <= limit)
        return;
    // Starts one character short, since the full text did not fit. At n = 0 only the dots remain,
    // and they stay even if they are too wide.
    for (qsizetype n = text.size() - 1; n >= 0; --n) {
        // Never cut a character in half: a surrogate pair stays whole or goes.
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            continue;
        const QString shortened = stringWithFormat(QStringLiteral("%@..."), text.left(n));
        control->setProperty("text", shortened);
        if (metrics.horizontalAdvance(shortened) <= limit)
            break;
    }
}

std::unique_ptr<QTextDocument> QKTruncatedAttributedString(const QTextDocument* string, double width)
{
    if (!string)
        return nullptr;
    std::unique_ptr<QTextDocument> copy(string->clone());
    const double limit = width - 4.0;
    // The last position holds the closing paragraph separator; characters lie before it.
    const int length = copy->characterCount() - 1;
    if (length <= 0 || naturalWidth(*copy) <= limit)
        return copy;

    // Selects the character that ends at `end`; a surrogate pair counts as one character.
    const auto selectCharacterBefore = [](QTextCursor& cursor, int end) {
        cursor.setPosition(end - 1);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // The character just selected is the second half of a pair, so the selection is widened to
        // both halves.
        if (end >= 2 && cursor.selectedText().at(0).isLowSurrogate()) {
            cursor.setPosition(end - 2);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
    };
    QTextCursor last(copy.get());
    selectCharacterBefore(last, length);
    const QTextCharFormat format = last.charFormat();
    // Replaces the selected last character, so "abcdef" becomes "abcde...", with the dots in that
    // character's format.
    last.insertText(QStringLiteral("..."), format);
    // The dots are the last three characters, so each pass removes the one before them. Below four
    // characters only the dots are left and the loop ends, whatever their width.
    while (naturalWidth(*copy) > limit && copy->characterCount() - 1 >= 4) {
        QTextCursor before(copy.get());
        selectCharacterBefore(before, copy->characterCount() - 1 - 3);
        before.removeSelectedText();
    }
    return copy;
}

QString QKTruncatedString(const QString& string, const QTextCharFormat& attributes, double width)
{
    if (string.isNull())
        return QString();
    QTextDocument document;
    document.setDocumentMargin(0);
    QTextCursor(&document).insertText(string, attributes);
    return QKTruncatedAttributedString(&document, width)->toPlainText();
}

int QKFinderCompareStrings(const QString& a, const QString& b)
{
    if (a.isNull() || b.isNull())
        return 0;
    // One collator per thread: collators are not safe to share between threads.
    thread_local QCollator collator = [] {
        // The locale is read at a thread's first comparison and kept from then on. Numeric mode
        // puts "file 9" before "file 10".
        QCollator c(collationLocale());
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return sign(collator.compare(a, b));
}

int QKFinderCompareURLs(const QUrl& a, const QUrl& b)
{
    // Only paths are compared, so remote URLs that differ just in host compare as equal.
    return QKFinderCompareStrings(a.isLocalFile() ? a.toLocalFile() : a.path(),
                                  b.isLocalFile() ? b.toLocalFile() : b.path());
}

int QKCompareStringsNumerically(const QString& a, const QString& b)
{
    if (a.isNull() || b.isNull())
        return 0;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            // Compare the two digit runs by value: without leading zeros, the longer run is larger.
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && isAsciiDigit(a.at(ei)))
                ++ei;
            while (ej < b.size() && isAsciiDigit(b.at(ej)))
                ++ej;
            qsizetype si = i;
            qsizetype sj = j;
            // Stops at the last digit, so "000" still counts as "0".
            while (si + 1 < ei && a.at(si) == u'0')
                ++si;
            while (sj + 1 < ej && b.at(sj) == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (; si < ei; ++si, ++sj)
                if (a.at(si) != b.at(sj))
                    return a.at(si) < b.at(sj) ? -1 : 1;
            // Runs of equal value are passed over whatever their zeros, so "a007" and "a7" compare
            // as equal.
            i = ei;
            j = ej;
            continue;
        }
        const char16_t ca = a.at(i).toCaseFolded().unicode();
        const char16_t cb = b.at(j).toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // With everything before it equal, the string with text left over is the larger: "file" comes
    // before "file2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

const platform::XMLTree* QKXMLTreeChildAtPath(const platform::XMLTree* tree, const QString& path)
{
    if (!tree)
        return nullptr;
    const platform::XMLTree* current = tree;
    // Empty parts are skipped, so extra slashes do not matter and an empty path answers the tree
    // itself. The first matching child is taken for good: if it lacks the next component, later
    // siblings of the same name are not tried.
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        const platform::XMLTree* found = nullptr;
        for (const platform::XMLTree& child : current->children())
            if (child.isElement() && child.name() == component) {
                found = &child;
                break;
            }
        if (!found)
            return nullptr;
        current = found;
    }
    return current;
}
