/*
 * Finds free names on disk and in lists, cleans names meant for files, compares and sorts strings,
 * and supplies rounding and powers. The functions keep no changing state between calls, so they
 * can be called in whatever order suits the caller. The longest path is the search for a free
 * path: it tests the wanted path first, then splits the name into base and extension and has a
 * helper build numbered candidates, shortened to the length limit, until one is free. That search
 * only reports a path; creating the item is left to the caller.
 */
#include "foundation/QKKitUtilities.h"

#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/Bundle.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The limit is inclusive and applies to the last component alone, not to the whole path.
constexpr qsizetype kMaxNameLength = 255;

// The longer of the name's UTF-16 and UTF-8 lengths: the platform counts the one, Linux file systems
// the other.
qsizetype nameLength(const QString& name)
{
    // 200 letters "é" are 200 UTF-16 units but 400 UTF-8 bytes, so they count as 400 and are too
    // long.
    return std::max(name.size(), qsizetype(name.toUtf8().size()));
}

bool somethingExistsAt(const QString& path)
{
    // lstat looks at a link itself instead of its target. Whatever makes it fail, such as a folder
    // that may not be searched, reads as nothing being there.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Cuts the base so that the candidate fits; never splits a surrogate pair.
QString candidateName(QString base, int index, const QString& extension)
{
    const auto build = [&](const QString& b) {
        return extension.isEmpty() ? QStringLiteral("%1 %2").arg(b).arg(index)
                                   : QStringLiteral("%1 %2.%3").arg(b).arg(index).arg(extension);
    };
    QString candidate = build(base);
    if (nameLength(candidate) <= kMaxNameLength)
        return candidate;
    // The surplus in UTF-16 units goes in one cut: 300 ASCII letters with index 1 and no extension
    // make 302, so 47 are cut and the result has exactly 255. When only the UTF-8 form is too long
    // the count is negative, chop does nothing, and the loop below trims unit by unit.
    base.chop(std::min(base.size(), candidate.size() - kMaxNameLength));
    while (!base.isEmpty() && nameLength(build(base)) > kMaxNameLength)
        base.chop(1);
    // A high surrogate at the end has lost its low half to the cuts above, so it has to go too.
    if (!base.isEmpty() && base.back().isHighSurrogate())
        base.chop(1);
    return build(base);
}

} // namespace

// --- Paths, names and identifiers ---------------------------------------------------------------------

QString QKUniquePathForPath(const QString& path, bool keepExtensionApart)
{
    return QKUniquePathForPath(path, keepExtensionApart, nullptr);
}

// Returns the path exactly as given when it is free and its name fits; otherwise tries numbers
// from 1 upwards. With "Song.mp3" taken the next candidate is "Song 1.mp3", or "Song.mp3 1" when
// the extension is not kept apart. An overlong name is numbered even if nothing has it yet.
QString QKUniquePathForPath(const QString& path, bool keepExtensionApart, const std::function<bool(const QString& path)>& alsoTaken)
{
    const auto taken = [&alsoTaken](const QString& candidate) {
        // The disk is asked first; the callback runs only for candidates that are free there, and
        // an empty function is skipped.
        return somethingExistsAt(candidate) || (alsoTaken && alsoTaken(candidate));
    };
    if (path.isEmpty())
        return {};
    const QStringList components = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    // "/" counts as a component of an absolute path.
    if (components.size() + (QDir::isAbsolutePath(path) ? 1 : 0) < 2)
        return {};
    const QString name = components.last();
    if (!taken(path) && nameLength(name) <= kMaxNameLength)
        return path;
    // Cleaning removes a trailing slash; without that, "/a/b/" would give "/a/b" as its folder
    // instead of "/a".
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = info.path();
    if (!TAVOFileManager_Category::isDirectoryAtPath(folder))
        return {};
    QString base = name;
    QString extension;
    if (keepExtensionApart) {
        const qsizetype dot = name.lastIndexOf(u'.');
        // A full stop at either end separates no extension, so ".profile" and "name." stay whole,
        // while "a.tar.gz" splits into "a.tar" and "gz".
        if (dot > 0 && dot < name.size() - 1) {
            base = name.left(dot);
            extension = name.mid(dot + 1);
        }
        // An extension that leaves no room for a numbered base is numbered with the rest of the name.
        if (nameLength(extension) + 16 > kMaxNameLength) {
            base = name;
            extension.clear();
        }
    }
    const QDir dir(folder);
    for (int i = 1; i < INT_MAX; ++i) {
        const QString candidate = dir.filePath(candidateName(base, i, extension));
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

QString QKFileNameWithoutDeceptiveCharacters(const QString& name)
{
    // All of them lie in the Basic Multilingual Plane: the UTF-16 units are tested one by one, and
    // surrogate pairs pass untouched.
    const auto deceptive = [](QChar c) {
        const char16_t u = c.unicode();
        // The control category also takes in tabs and line breaks, so a name spread over several
        // lines becomes one.
        return c.category() == QChar::Other_Control || u == 0x061C || u == 0x200E || u == 0x200F
            || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    };
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name)
        if (!deceptive(c))
            kept.append(c);
    return kept;
}

QString QKVisibleFileName(const QString& name)
{
    if (!name.startsWith(u'.'))
        return name;
    return u'_' + name.mid(1);
}

QString QKNewUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray QKNewUUIDBytes()
{
    return QUuid::createUuid().toRfc4122();
}

bool QKUUIDBytesEqual(const QByteArray& a, const QByteArray& b)
{
    // Only the first 16 bytes count. Shorter data equals nothing, not even identical short data.
    return a.size() >= 16 && b.size() >= 16 && a.left(16) == b.left(16);
}

QString QKCommonPrefixOfStrings(const QStringList& strings)
{
    if (strings.isEmpty())
        return {};
    QString prefix = strings.first();
    // Each round can only shorten the prefix: "Abc" followed by "ABd" leaves "AB". The first round
    // compares the first string with itself and changes nothing.
    for (const QString& s : strings) {
        qsizetype n = 0;
        const qsizetype limit = std::min(s.size(), prefix.size());
        while (n < limit && s.at(n).toCaseFolded() == prefix.at(n).toCaseFolded())
            ++n;
        prefix = s.left(n);
    }
    return prefix;
}

QString QKRealHomeDirectory()
{
    // The entry lives in storage that a later getpwuid call may overwrite, so its text is
    // converted at once. The HOME variable plays no part.
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir)
        return {};
    return QFile::decodeName(QByteArray(entry->pw_dir));
}

QString QKCheckMarkString()
{
    static const QString mark(QChar(0x2713));
    return mark;
}

QString QKUniqueNameAmongNames(const QString& name, const QStringList& names)
{
    if (name.isNull())
        return {};
    QString base = name;
    qint64 counter = 1;
    const qsizetype space = name.lastIndexOf(u' ');
    const QString lastWord = name.mid(space + 1);
    const bool numbered = !lastWord.isEmpty()
                          && std::all_of(lastWord.cbegin(), lastWord.cend(), [](QChar c) { return c.isDigit(); });
    // A name ending in a number goes on counting from it: with "Track 2" taken, the first
    // candidate is "Track 2" again, which fails, and then "Track 3" is tried.
    if (numbered) {
        base = space >= 0 ? name.left(space) : QString();
        counter = lastWord.toLongLong();
    }
    QString candidate = name;
    for (;;) {
        const bool taken = std::any_of(names.cbegin(), names.cend(), [&](const QString& n) {
            return n.compare(candidate, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            return candidate;
        candidate = QStringLiteral("%1 %2").arg(base).arg(counter++);
    }
}

int QKCompareStringsWithSystemLocale(const QString& a, const QString& b)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int r = collator.compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void QKSortAndUniqueStrings(QStringList& strings)
{
    QKSortAndUniqueStringsWithOptions(strings, Qt::CaseInsensitive);
}

void QKSortAndUniqueStringsWithOptions(QStringList& strings, Qt::CaseSensitivity uniqueness)
{
    // Sorting ignores case whatever the uniqueness option says. Being stable, it keeps strings
    // that differ only in case in their input order, and the loop below keeps the last of each
    // equal run: "b", "A", "a" becomes "a", "b" when case is ignored.
    std::stable_sort(strings.begin(), strings.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList kept;
    for (qsizetype i = 0; i < strings.size(); ++i)
        if (i + 1 >= strings.size() || strings[i].compare(strings[i + 1], uniqueness) != 0)
            kept.append(strings[i]);
    strings = kept;
}

bool QKPathsHaveSameFileNumber(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_ino == sb.st_ino;
}

// --- Texts ---------------------------------------------------------------------------------------------

QString QKStringFromBool(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

QString QKLocalizedStringFromBool(bool value)
{
    return platform::Bundle::main().localizedString(QKStringFromBool(value), QString());
}

qint64 QKIntegerFromHexString(const QString& text)
{
    QStringView s = QStringView(text).trimmed();
    if (s.startsWith(u"0x", Qt::CaseInsensitive))
        s = s.mid(2);
    quint64 value = 0;
    bool any = false;
    for (QChar c : s) {
        const int digit = c.isDigit() ? c.digitValue()
                          : (c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - u'a' + 10 : -1;
        if (digit < 0)
            break;
        any = true;
        // The scanner answers the largest value on overflow.
        if (value > (~quint64(0) >> 4)) {
            // Once at the maximum the value stays there, since it exceeds the limit for every
            // further digit; the signed result is then -1.
            value = ~quint64(0);
            continue;
        }
        value = value * 16 + quint64(digit);
    }
    return any ? qint64(value) : 0;
}

QString QKStringFromEdgeInsets(const QMarginsF& insets)
{
    return QString::asprintf("left:  %.4f, top:  %.4f, right:  %.4f, bottom:  %.4f", insets.left(), insets.top(),
                             insets.right(), insets.bottom());
}

QString QKStringFromAffineTransform(const QTransform& t)
{
    return QString::asprintf("%.4f\t%.4f\t0\n%.4f\t%.4f\t0\n%.4f\t%.4f\t1\n", t.m11(), t.m12(), t.m21(), t.m22(), t.dx(),
                             t.dy());
}

// --- Numbers ----------------------------------------------------------------------------------------------

double QKFloatRemainder(double x, double y)
{
    // The result takes the sign of x: 7.5 and 2 give 3.75, whose fraction 0.75 times 2 is 1.5. A y
    // of 0 gives NaN.
    const double q = x / y;
    return (q - std::trunc(q)) * y;
}

double QKSnapToZero(double x)
{
    return (x > -0.001 && x < 0.001) ? 0.0 : x;
}

double QKRoundToHundredths(double x)
{
    // Half a hundredth is added away from zero before truncating, so 1.236 becomes 1.24 and -1.236
    // becomes -1.24.
    return std::trunc((x >= 0 ? x + 0.005 : x - 0.005) * 100.0) * 0.01;
}

double QKRoundToDecimalPlaces(double x, int places)
{
    if (places < 1)
        return std::round(x);
    // The power is computed in 64 bits, which hold 10 to the 19th at most; places must not exceed
    // 19.
    const double p = double(QKIntegerPower(10, unsigned(places)));
    const double half = 0.5 / p;
    return std::trunc((x >= 0 ? x + half : x - half) * p) * (1.0 / p);
}

double QKTruncateToDecimalPlaces(double x, int places)
{
    // Places must be 0 or more, or p truncates to 0. With 2 places, 2.349 becomes 234.9, then 234,
    // then 2.34.
    const double p = std::trunc(std::pow(10.0, places));
    return std::trunc(x * p) / p;
}

namespace {
// Repeated squaring; power 0 gives 1.
template <typename T>
T power(T base, unsigned exponent)
{
    T result = 1;
    while (exponent) {
        // Each set bit of the exponent multiplies in the current square: 3 to the 5th (binary 101)
        // takes 3 and 81, giving 243. For quint64 the product wraps modulo 2 to the 64th.
        if (exponent & 1)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}
} // namespace

quint64 QKIntegerPower(quint64 base, unsigned exponent) { return power(base, exponent); }

double QKDoublePower(double base, unsigned exponent) { return power(base, exponent); }

qint64 QKRoundToMultiple(qint64 value, qint64 multiple)
{
    if (multiple == 0 || multiple == 1)
        return value;
    // Halves go away from zero: with multiple 10, 5 gives 10 and -5 gives -10. The early return
    // also keeps 0 out of the remainder below.
    const qint64 t = value >= 0 ? value + multiple / 2 : value - multiple / 2;
    return t - t % multiple;
}

qint64 QKRoundUpToMultiple(qint64 value, qint64 multiple)
{
    if (multiple == 0 || multiple == 1)
        return value;
    // The remainder truncates towards zero, which already rounds negatives up: with multiple 5,
    // -11 gives -10, while 11 needs the addition to reach 15.
    const qint64 t = value >= 0 ? value + multiple - 1 : value;
    return t - t % multiple;
}

qint64 QKRoundDownToMultiple(qint64 value, qint64 multiple)
{
    if (multiple == 0 || multiple == 1)
        return value;
    // The mirror case: only negatives need the shift, so with multiple 5, -11 becomes -15 and 11
    // becomes 10.
    const qint64 t = value >= 0 ? value : value - multiple + 1;
    return t - t % multiple;
}
