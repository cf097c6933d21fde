/*
 * Builds chapter names from a pattern and the renaming options, and measures them without joining
 * the pieces. The chapter-in-book functions first find the chapter's position, add the start
 * number, and put the sum into a copy of the settings; the settings-based functions then expand
 * the pattern. Name and length go through the same walk over the same replacements, so they agree
 * on what a pattern yields. An empty optional means the chapter is not in the book, whereas an
 * empty name can also come from an empty pattern or one whose result is too long.
 */
#include "projectwindow/LYRChapterNameFromRenameSettings.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace {

// printf's "%0*d": zeros after the sign up to the width, which the sign counts towards.
QString paddedNumber(qint64 number, qint64 width)
{
    // The sign is cut from the text rather than the number negated, so the lowest 64-bit value
    // works too. For -7 at width 4, one sign and one digit leave two zeros: "-007". A number wider
    // than the width is kept whole.
    const QString sign = number < 0 ? QStringLiteral("-") : QString();
    QString digits = QString::number(number).mid(sign.size());
    const qint64 zeros = width - sign.size() - digits.size();
    if (zeros > 0)
        digits.prepend(QString(zeros, u'0'));
    return sign + digits;
}

// The text is owned here because walkPattern() hands out views into it; the array has to outlive
// the walk.
struct Replacement {
    const QString& token;
    QString text;
};

// The four tokens with what each stands for in this name.
std::array<Replacement, 4> replacements(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                        const QVariantMap& settings)
{
    // Width 0 means no padding. A stored -5 becomes 0 and 1000 becomes 255, before any zeros are
    // made.
    const qint64 width = settings.value(LYRChapterRenameNumberLengthEnabledKey).toBool()
                             ? std::clamp<qint64>(settings.value(LYRChapterRenameNumberLengthKey).toLongLong(), 0,
                                                  LYRChapterRenameMaximumNumberLength)
                             : 0;
    const qint64 number = settings.value(LYRChapterRenameNumberKey).toLongLong();
    const qint64 count = book ? book->chapters().size() : 0;
    return {{
        {LYRChapterRenameChapterNumberToken, paddedNumber(number, width)},
        {LYRChapterRenameChapterCountToken, paddedNumber(count, width)},
        {LYRChapterRenameChapterNameToken, chapter ? chapter->name() : QString()},
        {LYRChapterRenameTitleToken, book ? book->title() : QString()},
    }};
}

// Walks the pattern once, handing each literal run and each token's text to `take` in order; stops
// early when `take` answers false. Text a token brings is never searched for tokens again.
template <typename Take>
void walkPattern(const QString& pattern, const std::array<Replacement, 4>& tokens, Take take)
{
    // For "Ch %c#: %cn" with number text "07", the pieces are "Ch ", "07", ": " and the chapter's
    // name. The literal run starts at 0, then at 6 after the first token, and at 11 after the
    // second, where the pattern ends with no tail left.
    qsizetype literalStart = 0;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const Replacement* found = nullptr;
        // Matching respects case, and a "%" that starts no token stays in the literal run. No
        // token is the beginning of another, so their order does not affect the match.
        if (pattern[i] == u'%')
            for (const Replacement& r : tokens)
                if (QStringView(pattern).mid(i).startsWith(r.token)) {
                    found = &r;
                    break;
                }
        if (!found) {
            ++i;
            continue;
        }
        if (i > literalStart && !take(QStringView(pattern).mid(literalStart, i - literalStart)))
            return;
        if (!take(QStringView(found->text)))
            return;
        // The walk goes on behind the token in the pattern, not in the inserted text, so it always
        // ends.
        i += found->token.size();
        literalStart = i;
    }
    if (i > literalStart)
        take(QStringView(pattern).mid(literalStart, i - literalStart));
}

} // namespace

qint64 LYRChapterNameLengthFromRenameSettings(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                              const QVariantMap& settings)
{
    const QString pattern = settings.value(LYRChapterRenameFormatKey).toString();
    qint64 length = 0;
    // No limit applies here, so a caller can see how far a name would exceed the maximum. The unit
    // is QString's size, the same as in the check below.
    walkPattern(pattern, replacements(chapter, book, settings), [&length](QStringView piece) {
        length += piece.size();
        return true;
    });
    return length;
}

QString LYRChapterNameFromRenameSettings(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                         const QVariantMap& settings)
{
    const QString pattern = settings.value(LYRChapterRenameFormatKey).toString();
    QString name;
    walkPattern(pattern, replacements(chapter, book, settings), [&name](QStringView piece) {
        // The check comes before the append, so the name never grows past the limit: 990 plus 10
        // is kept, 990 plus 11 clears it. Clearing avoids handing back a truncated name.
        if (name.size() + piece.size() > LYRChapterRenameMaximumNameLength) {
            name.clear();
            return false;
        }
        name += piece;
        return true;
    });
    return name;
}

LYRChapterPositions LYRChapterPositionsInBook(const LYRAudioBook* book)
{
    // The keys are plain pointers that own nothing, so the map must not be used once chapters have
    // been freed or moved. A null book gives an empty map, in which no chapter is found.
    LYRChapterPositions positions;
    if (!book)
        return positions;
    const auto& chapters = book->chapters();
    positions.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i)
        positions.insert(chapters.at(i).get(), i);
    return positions;
}

namespace {

// The chapter's position among the book's chapters and the start number; nothing for a chapter that is
// not one of the book's.
std::optional<std::pair<qint64, qint64>> positionAndStart(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                          const QVariantMap& settings, const LYRChapterPositions* positions)
{
    if (!chapter || !book)
        return std::nullopt;
    const qint64 start = settings.value(LYRChapterRenameNumbersStartKey).toLongLong();
    // A given map is used without comparing it with the book, so an outdated one yields outdated
    // numbers.
    if (positions) {
        const auto found = positions->constFind(chapter);
        if (found == positions->cend())
            return std::nullopt;
        return std::make_pair(*found, start);
    }
    const auto& chapters = book->chapters();
    // This scan runs once per call, so naming all chapters without a map takes quadratic time.
    const auto found = std::find_if(chapters.cbegin(), chapters.cend(),
                                    [chapter](const LYRAudioBookChapterPtr& c) { return c.get() == chapter; });
    if (found == chapters.cend())
        return std::nullopt;
    return std::make_pair(qint64(found - chapters.cbegin()), start);
}

} // namespace

std::optional<qint64> LYRChapterRenameNumberForChapter(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                       const QVariantMap& settings, const LYRChapterPositions* positions)
{
    const auto numbering = positionAndStart(chapter, book, settings, positions);
    if (!numbering)
        return std::nullopt;
    // A start at the very top of the range keeps its last number rather than wrapping round.
    qint64 number = 0;
    // With start 5, the third chapter has position 2 and gets 7. With the start at the maximum,
    // the first chapter gets the maximum and the second would overflow, so it gets the same
    // number. Positions are not negative, so only the top can be passed.
    if (__builtin_add_overflow(numbering->first, numbering->second, &number))
        number = std::numeric_limits<qint64>::max();
    return number;
}

bool LYRChapterRenameNumberOverflows(const LYRAudioBookChapter* chapter, const LYRAudioBook* book, const QVariantMap& settings,
                                     const LYRChapterPositions* positions)
{
    const auto numbering = positionAndStart(chapter, book, settings, positions);
    qint64 number = 0;
    // A missing position ends the test before it is read. Since the sum grows with the position,
    // checking the last chapter to be named answers for those before it.
    return numbering && __builtin_add_overflow(numbering->first, numbering->second, &number);
}

std::optional<QString> LYRChapterNameForChapterInBook(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                      const QVariantMap& settings, const LYRChapterPositions* positions)
{
    const std::optional<qint64> number = LYRChapterRenameNumberForChapter(chapter, book, settings, positions);
    if (!number)
        return std::nullopt;
    // The number goes into a copy, so the caller's settings stay unchanged; a number already there
    // is replaced.
    QVariantMap numbered = settings;
    numbered.insert(LYRChapterRenameNumberKey, *number);
    return LYRChapterNameFromRenameSettings(chapter, book, numbered);
}

std::optional<qint64> LYRChapterNameLengthForChapterInBook(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                           const QVariantMap& settings, const LYRChapterPositions* positions)
{
    const std::optional<qint64> number = LYRChapterRenameNumberForChapter(chapter, book, settings, positions);
    if (!number)
        return std::nullopt;
    // The number has to be set for measuring too, since its digits count: 9 takes one place and 10
    // takes two when padding is off.
    QVariantMap numbered = settings;
    numbered.insert(LYRChapterRenameNumberKey, *number);
    return LYRChapterNameLengthFromRenameSettings(chapter, book, numbered);
}
