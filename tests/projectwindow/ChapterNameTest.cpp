// Names made from rename patterns: the substitution as a table of patterns, chapter positions, start
// numbers and paddings; tokens a name brings, hostile patterns and the number's range.
#include "ChapterRenameFixtures.h"

#include <limits>

namespace {

// Checks the names that rename settings give to a book's chapters: tables cover the ordinary
// cases, separate tests the refusals, limits and missing input. Each test builds its book with
// makeNamedBook, fills a QVariantMap with pattern and number settings, and checks what the naming
// functions return for them. A chapter's number is the start value plus its zero-based position.
// Naming a chapter that is not in the book returns no value, while an empty pattern or a name that
// is too long gives an empty string, so EXPECT_FALSE and a comparison with QString() test
// different outcomes.
struct NameCase {
    const char* name;
    const char* pattern;
    int position;   // in a book of 12 chapters named "Name 1" ...
    int start;
    int width;      // 0: padding off
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChapterNameFromSettings : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChapterNameFromSettings, Name)
{
    const NameCase& c = GetParam();
    auto book = makeNamedBook(12);
    // A width of 0 turns padding off through the enabled flag; the length itself is still stored,
    // as 0.
    QVariantMap settings{
        {LYRChapterRenameFormatKey, QString::fromUtf8(c.pattern)},
        {LYRChapterRenameNumbersStartKey, c.start},
        {LYRChapterRenameNumberLengthEnabledKey, c.width > 0},
        {LYRChapterRenameNumberLengthKey, c.width},
    };
    // The position must be below 12, the size of the book. The raw pointer stays good because the
    // book keeps the chapter for the rest of the test.
    const LYRAudioBookChapter* chapter = book->chapters().at(c.position).get();
    EXPECT_EQ(LYRChapterNameForChapterInBook(chapter, book.get(), settings), QString::fromUtf8(c.expected));
}

// Padding applies to the count as well as the number: with width 3, "%cc" gives "012". The width
// is a minimum that includes the minus sign, so -5 at width 3 becomes "-05", while 100 + 11 at
// width 2 stays "111". In EveryToken, position 6 from start 1 is 7, padded to "07". The case names
// become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    PatternsPositionsStartsPaddings, ChapterNameFromSettings,
    ::testing::Values(
        NameCase{"ChapterFirst", "Chapter %c#", 0, 1, 0, "Chapter 1"},
        NameCase{"ChapterSecond", "Chapter %c#", 1, 1, 0, "Chapter 2"},
        NameCase{"ChapterTenthUnpadded", "Chapter %c#", 9, 1, 0, "Chapter 10"},
        NameCase{"StartZeroPaddedThree", "%c#", 0, 0, 3, "000"},
        NameCase{"CountPaddedThree", "%cc", 0, 0, 3, "012"},
        NameCase{"PositionTwoFromOne", "%c# of %cc", 2, 1, 0, "3 of 12"},
        NameCase{"PositionFourFromOne", "%c# of %cc", 4, 1, 0, "5 of 12"},
        NameCase{"StartHundred", "%c#", 3, 100, 0, "103"},
        NameCase{"WidthOnePadsNothing", "%c#", 3, 1, 1, "4"},
        NameCase{"WidthShorterThanNumber", "%c#", 11, 100, 2, "111"},
        NameCase{"NegativeSignCountsTowardsWidth", "%c#", 0, -5, 3, "-05"},
        NameCase{"NegativeWideWidth", "%c#", 0, -5, 5, "-0005"},
        NameCase{"NegativeUnpadded", "%c#", 2, -5, 0, "-3"},
        NameCase{"EveryToken", "%bt - %c# of %cc: %cn", 6, 1, 2, "The Book - 07 of 12: Name 7"},
        NameCase{"RepeatedTokens", "%c#%c# %cn/%cn", 0, 1, 0, "11 Name 1/Name 1"},
        NameCase{"OnlyText", "Interlude", 5, 1, 0, "Interlude"},
        NameCase{"EmptyPattern", "", 5, 1, 0, ""},
        NameCase{"CapitalTokenStaysText", "%C# %CN %Bt", 0, 1, 0, "%C# %CN %Bt"},
        NameCase{"HalfTokens", "%c %b% #", 0, 1, 0, "%c %b% #"},
        NameCase{"RightToLeftText", "\u05E4\u05E8\u05E7 %c#", 1, 1, 0, "\u05E4\u05E8\u05E7 2"},
        NameCase{"CombiningMarkAfterToken", "%c#\u0301 e\u0301", 0, 1, 0, "1\u0301 e\u0301"},
        NameCase{"SurrogatePairs", "\U0001F4D6 %c#", 0, 1, 0, "\U0001F4D6 1"}),
    [](const auto& param) { return std::string(param.param.name); });

// Substitution has to be a single pass over the pattern. Replacing one token after another in the
// growing result would expand the "%bt" and "%c#" that the chapter name brings in.
TEST(ChapterName, WhatATokenBringsIsNotReadForTokens)
{
    auto book = makeNamedBook(3, QStringLiteral("Title with %c# and %cn"));
    book->chapters()[0]->setName(QStringLiteral("Name with %bt and %c#"));
    QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("%cn")}, {LYRChapterRenameNumbersStartKey, 1}};
    EXPECT_EQ(LYRChapterNameForChapterInBook(book->chapters()[0].get(), book.get(), settings),
              QStringLiteral("Name with %bt and %c#"));
    settings.insert(LYRChapterRenameFormatKey, QStringLiteral("%bt: %cn"));
    EXPECT_EQ(LYRChapterNameForChapterInBook(book->chapters()[0].get(), book.get(), settings),
              QStringLiteral("Title with %c# and %cn: Name with %bt and %c#"));
}

// A stored pattern of thousands of "%cn" over chapter names of repeated "%bt": each name once grew
// by orders of magnitude per token. The name is refused at its length, counted without being made.
TEST(ChapterName, AHostilePatternIsRefusedAtTheLongestName)
{
    // The title is longer than "%bt", so a length that wrongly expanded the tokens inside the
    // names would differ from the one expected below.
    auto book = makeNamedBook(2, QStringLiteral("The Book"));
    for (const LYRAudioBookChapterPtr& chapter : book->chapters())
        chapter->setName(QStringLiteral("%bt").repeated(3334));
    const QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("%cn").repeated(3334)},
                               {LYRChapterRenameNumbersStartKey, 1}};
    const LYRAudioBookChapter* chapter = book->chapters()[0].get();
    // 3334 tokens each bring a name of 3334 * 3 = 10002 characters, 33346668 in all.
    EXPECT_EQ(LYRChapterNameLengthForChapterInBook(chapter, book.get(), settings), qint64(3334) * 3334 * 3);
    EXPECT_EQ(LYRChapterNameForChapterInBook(chapter, book.get(), settings), QString());
    EXPECT_FALSE(LYRChapterRenameController::refusalForChapter(chapter, book.get(), settings).isEmpty());
    // A refusal makes nameChapters return false, and the first chapter still has its old name
    // afterwards.
    EXPECT_FALSE(LYRChapterRenameController::nameChapters(book.get(), book->chapters(), settings));
    EXPECT_EQ(book->chapters()[0]->name(), QStringLiteral("%bt").repeated(3334));

    // At the longest name exactly it is made; one character more is refused.
    book->chapters()[0]->setName(QString(LYRChapterRenameMaximumNameLength - 1, u'x'));
    // The number is the single digit "1", which fills the one character left free by the name. The
    // "!" added further down goes one past the limit.
    const QVariantMap fits{{LYRChapterRenameFormatKey, QStringLiteral("%cn%c#")}, {LYRChapterRenameNumbersStartKey, 1}};
    EXPECT_EQ(LYRChapterNameForChapterInBook(chapter, book.get(), fits)->size(), LYRChapterRenameMaximumNameLength);
    EXPECT_TRUE(LYRChapterRenameController::refusalForChapter(chapter, book.get(), fits).isEmpty());
    QVariantMap over = fits;
    over.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn%c#!"));
    EXPECT_FALSE(LYRChapterRenameController::refusalForChapter(chapter, book.get(), over).isEmpty());
    EXPECT_FALSE(LYRChapterRenameController::nameChapters(book.get(), {book->chapters()[0]}, over));
}

struct NumberCase {
    const char* name;
    qint64 start;
    int position;
    const char* expected;
};

// Serves NumberCase as the overload above serves NameCase.
void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChapterNumberRange : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ChapterNumberRange, NumbersAre64Bit)
{
    const NumberCase& c = GetParam();
    auto book = makeNamedBook(12);
    // With no padding keys in the settings, numbers come out unpadded.
    const QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("Chapter %c#")},
                               {LYRChapterRenameNumbersStartKey, c.start}};
    EXPECT_EQ(LYRChapterNameForChapterInBook(book->chapters()[c.position].get(), book.get(), settings),
              QString::fromLatin1(c.expected));
}

// Starts around the 32-bit limits show that nothing is narrowed on the way: 2147483647 + 11 gives
// 2147483658. At the 64-bit maximum the sum is held there instead of wrapping, so position 11 gets
// the same number as position 0.
INSTANTIATE_TEST_SUITE_P(
    Starts, ChapterNumberRange,
    ::testing::Values(NumberCase{"Int32MaxPlusEleven", std::numeric_limits<qint32>::max(), 11, "Chapter 2147483658"},
                      NumberCase{"Int32MaxPlusOne", qint64(1) << 31, 0, "Chapter 2147483648"},
                      NumberCase{"Int32MinMinusOne", -(qint64(1) << 31) - 1, 0, "Chapter -2147483649"},
                      NumberCase{"Int64Max", std::numeric_limits<qint64>::max(), 0, "Chapter 9223372036854775807"},
                      NumberCase{"Int64MaxStaysAtTheTop", std::numeric_limits<qint64>::max(), 11, "Chapter 9223372036854775807"},
                      NumberCase{"Int64Min", std::numeric_limits<qint64>::min(), 0, "Chapter -9223372036854775808"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ChapterName, HostilePaddingIsHeldToAFileNameLength)
{
    auto book = makeNamedBook(1);
    const QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("%c#")},
                               {LYRChapterRenameNumbersStartKey, 1},
                               {LYRChapterRenameNumberLengthEnabledKey, true},
                               {LYRChapterRenameNumberLengthKey, std::numeric_limits<qint32>::max()}};
    // Padding to the requested width would need a string of about two thousand million characters.
    // The width is capped instead, and the digit must survive at the end of the zeros.
    const auto name = LYRChapterNameForChapterInBook(book->chapters()[0].get(), book.get(), settings);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), LYRChapterRenameMaximumNumberLength);
    EXPECT_TRUE(name->endsWith(u'1'));
    QVariantMap negative = settings;
    // A negative width pads nothing, even with padding enabled.
    negative.insert(LYRChapterRenameNumberLengthKey, -7);
    EXPECT_EQ(LYRChapterNameForChapterInBook(book->chapters()[0].get(), book.get(), negative), QStringLiteral("1"));
}

TEST(ChapterName, MissingPiecesCountAsEmpty)
{
    auto book = makeNamedBook(2);
    // LYRChapterNameFromRenameSettings reads the finished number from LYRChapterRenameNumberKey;
    // it does not work it out from a start and a position.
    const QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("[%cn|%bt|%c#|%cc]")},
                               {LYRChapterRenameNumberKey, 4}};
    // Without a chapter and a book, the name and title are empty and the count is 0.
    EXPECT_EQ(LYRChapterNameFromRenameSettings(nullptr, nullptr, settings), QStringLiteral("[||4|0]"));
    EXPECT_EQ(LYRChapterNameFromRenameSettings(nullptr, nullptr, {}), QString());
    // A chapter that is not one of the book's has no number and no new name.
    LYRAudioBookChapter stranger;
    EXPECT_FALSE(LYRChapterRenameNumberForChapter(&stranger, book.get(), settings));
    EXPECT_FALSE(LYRChapterNameForChapterInBook(&stranger, book.get(), settings));
}

TEST(ChapterName, PlacesFoundOnceNameLikeASearchOfTheBook)
{
    auto book = makeNamedBook(12);
    const QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("%c# of %cc: %cn")},
                               {LYRChapterRenameNumbersStartKey, 3},
                               {LYRChapterRenameNumberLengthEnabledKey, true},
                               {LYRChapterRenameNumberLengthKey, 3}};
    // The positions are gathered once and passed to each call, and must lead to the same names and
    // lengths as calls without them.
    const LYRChapterPositions positions = LYRChapterPositionsInBook(book.get());
    for (const LYRAudioBookChapterPtr& chapter : book->chapters()) {
        EXPECT_EQ(LYRChapterNameForChapterInBook(chapter.get(), book.get(), settings, &positions),
                  LYRChapterNameForChapterInBook(chapter.get(), book.get(), settings));
        EXPECT_EQ(LYRChapterNameLengthForChapterInBook(chapter.get(), book.get(), settings, &positions),
                  LYRChapterNameLengthForChapterInBook(chapter.get(), book.get(), settings));
    }
    // Position 4 from start 3 is 7. A literal is needed here because the loop would also pass if
    // both ways were wrong alike.
    EXPECT_EQ(LYRChapterNameForChapterInBook(book->chapters()[4].get(), book.get(), settings, &positions),
              QStringLiteral("007 of 012: Name 5"));
    LYRAudioBookChapter stranger;
    // A chapter absent from the positions has no number, and so none that could overflow.
    EXPECT_FALSE(LYRChapterRenameNumberForChapter(&stranger, book.get(), settings, &positions));
    EXPECT_FALSE(LYRChapterRenameNumberOverflows(&stranger, book.get(), settings, &positions));
    EXPECT_TRUE(LYRChapterPositionsInBook(nullptr).isEmpty());
}

TEST(ChapterName, LongNamesAreKeptWhole)
{
    auto book = makeNamedBook(1);
    // The result is 402 characters long: the cap on a number's padding must not shorten the text
    // around it.
    const QString longName(400, u'x');
    book->chapters()[0]->setName(longName);
    const QVariantMap settings{{LYRChapterRenameFormatKey, QStringLiteral("%c# %cn")}, {LYRChapterRenameNumbersStartKey, 1}};
    EXPECT_EQ(LYRChapterNameForChapterInBook(book->chapters()[0].get(), book.get(), settings), QStringLiteral("1 ") + longName);
}

} // namespace
