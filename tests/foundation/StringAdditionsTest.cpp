/*
 * Checks string helpers that quote and parse delimited text, compare versions, split lines,
 * truncate to a byte length, change case and shorten home paths. Where many inputs share one
 * assertion, a case struct holds an input and its expected answer, a value-parameterized fixture
 * hands it to the test bodies, and the instantiation below them lists the rows; a PrintTo overload
 * names the failing row. Adding a row there is enough to run it through every body of that
 * fixture. One-off behaviour sits in plain tests, and the home folder tests share a fixture that
 * skips them when the two homes cannot be told apart.
 */
#include "foundation/QKComboBoxCellAdditions.h"
#include "foundation/QKNSCharacterSetAdditions.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <limits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace S = QKComboBoxCellAdditions;
using Range = QKComboBoxCellAdditions::Range;

namespace QKComboBoxCellAdditions {
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload sits in the namespace of
// Range and not in the anonymous one below. A failed comparison then shows {5, 7}, location before
// length, instead of raw bytes.
inline void PrintTo(const Range& r, std::ostream* os)
{
    *os << '{' << r.location << ", " << r.length << '}';
}
} // namespace QKComboBoxCellAdditions

namespace {

// --- delimited text ----------------------------------------------------------------------------

struct FieldCase {
    QString field;
    QChar delimiter;
    QString expected;
};

// Any delimiter but a tab is reported as a comma, so a row with a third delimiter needs another
// branch here.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    PrintTo(c.field, os);
    *os << (c.delimiter == u'\t' ? " tab" : " comma");
}

class DataField : public ::testing::TestWithParam<FieldCase> {};

// A field is quoted when it holds the delimiter in use, a quotation mark, a line feed or a
// carriage return. That is why a,b stays bare between tabs but is quoted between commas. Quotation
// marks inside are doubled: a field of two marks becomes four, plus the enclosing pair, which
// makes six.
TEST_P(DataField, IsQuotedOnlyWhenNeeded)
{
    EXPECT_EQ(S::stringByFormattingAsDataFieldWithDelimiter(GetParam().field, GetParam().delimiter),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataField, ::testing::Values(
    FieldCase{QStringLiteral("plain"), u'\t', QStringLiteral("plain")},
    FieldCase{QStringLiteral(""), u'\t', QStringLiteral("")},
    FieldCase{QStringLiteral("a\tb"), u'\t', QStringLiteral("\"a\tb\"")},
    FieldCase{QStringLiteral("say \"hi"), u'\t', QStringLiteral("\"say \"\"hi\"")},
    FieldCase{QStringLiteral("\"\""), u'\t', QStringLiteral("\"\"\"\"\"\"")},
    FieldCase{QStringLiteral("line\nbreak"), u'\t', QStringLiteral("\"line\nbreak\"")},
    FieldCase{QStringLiteral("carriage\rreturn"), u'\t', QStringLiteral("\"carriage\rreturn\"")},
    FieldCase{QStringLiteral("a,b"), u'\t', QStringLiteral("a,b")},
    FieldCase{QStringLiteral("a,b"), u',', QStringLiteral("\"a,b\"")}));

TEST(DelimitedText, NonStringFieldsStayEmpty)
{
    // The number contributes no text but keeps its place between two tabs, so the columns after it
    // do not shift.
    EXPECT_EQ(S::stringWithLineComponents({QStringLiteral("a"), 5, QStringLiteral("b")}, u'\t'),
              QStringLiteral("a\t\tb"));
    EXPECT_EQ(S::stringWithLineComponents({QStringLiteral("a"), 5}, u'\t'), QStringLiteral("a\t"));
    // QString compares null and empty as equal, so this and the next check accept either. They
    // also show that no fields and a single non-string field give the same empty line.
    EXPECT_EQ(S::stringWithLineComponents({}, u'\t'), QString());
    EXPECT_EQ(S::stringWithLineComponents({5}, u'\t'), QString());
}

TEST(DelimitedText, LinesAreJoinedWithoutATrailingDelimiter)
{
    const QList<QVariantList> lines{{QStringLiteral("Title"), QStringLiteral("Duration")},
                                    {QStringLiteral("Part\t1"), QStringLiteral("1:00")},
                                    {QStringLiteral("He said \"go\""), QStringLiteral("")}};
    // The tab at the very end belongs to the last record: it separates the quoted field from the
    // empty one after it. No line feed follows, because line delimiters stand only between
    // records.
    EXPECT_EQ(S::stringWithLinesWithComponents(lines, u'\t', u'\n'),
              QStringLiteral("Title\tDuration\n\"Part\t1\"\t1:00\n\"He said \"\"go\"\"\"\t"));
    EXPECT_EQ(S::stringWithLinesWithComponents({}, u'\t', u'\n'), QString());
}

TEST(DelimitedText, FormattedLinesParseBackToTheirFields)
{
    // Three of the four fields hold a character that forces quoting. The line break is the hardest
    // one, since the parser answers only the first record and would stop at the break if the
    // quotes were lost.
    const QStringList fields{QStringLiteral("a\tb"), QStringLiteral("say \"hi\""), QStringLiteral("two\nlines"),
                             QStringLiteral("plain")};
    const QString line = S::stringWithLineComponents(QVariantList(fields.begin(), fields.end()), u'\t');
    EXPECT_EQ(S::separatedValuesLineComponentsWithValueSeparator(line, u'\t'), fields);
}

// --- versions ----------------------------------------------------------------------------------

struct VersionCase {
    QString a;
    QString b; // null: no version
    // 1 when a is the later version, -1 when b is, 0 when they rank the same. The tests compare
    // for equality, so an answer with the right sign but another magnitude fails.
    qint64 expected;
};

void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.a.toStdString() << " vs " << (c.b.isNull() ? std::string("nil") : c.b.toStdString());
}

class VersionComparison : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionComparison, Compares)
{
    EXPECT_EQ(S::compareToVersionString(GetParam().a, GetParam().b), GetParam().expected);
}

TEST_P(VersionComparison, ReversedAnswersTheOtherSide)
{
    if (GetParam().b.isNull())
        EXPECT_EQ(S::compareToVersionString_Reversed(GetParam().a, GetParam().b), -1);
    else
        EXPECT_EQ(S::compareToVersionString_Reversed(GetParam().b, GetParam().a), GetParam().expected);
}

// Runs of digits compare by value, so 1.10 is later than 1.9 and 007 equals 7, and missing parts
// count as zero, so 1.2 equals 1.2.0.0. A letter after the number ranks before the bare number
// (1.0a before 1.0), while a further nonzero number ranks after it (2.0.1 after 2.0). The kind of
// separator does not matter: 1-2 equals 1.2. The twenty digits of the last row exceed the range of
// qint64 and must still rank above 1 and not wrap around.
INSTANTIATE_TEST_SUITE_P(Cases, VersionComparison, ::testing::Values(
    VersionCase{QStringLiteral("1.2"), QString(), 1},
    VersionCase{QStringLiteral("1.2"), QStringLiteral("1.2"), 0},
    VersionCase{QStringLiteral("1.2"), QStringLiteral("1.2.0"), 0},
    VersionCase{QStringLiteral("1.2"), QStringLiteral("1.2.0.0"), 0},
    VersionCase{QStringLiteral("1.2.0.0"), QStringLiteral("1.2"), 0},
    VersionCase{QStringLiteral("1.2"), QStringLiteral("1.2.1"), -1},
    VersionCase{QStringLiteral("1.2.1"), QStringLiteral("1.2"), 1},
    VersionCase{QStringLiteral("10.0"), QStringLiteral("9.9"), 1},
    VersionCase{QStringLiteral("1.10"), QStringLiteral("1.9"), 1},
    VersionCase{QStringLiteral("1.0a"), QStringLiteral("1.0"), -1},
    VersionCase{QStringLiteral("1.0"), QStringLiteral("1.0a"), 1},
    VersionCase{QStringLiteral("1.0a"), QStringLiteral("1.0b"), -1},
    VersionCase{QStringLiteral("2.0b1"), QStringLiteral("2.0"), -1},
    VersionCase{QStringLiteral("2.0b2"), QStringLiteral("2.0b10"), -1},
    VersionCase{QStringLiteral("2.0b10"), QStringLiteral("2.0b2"), 1},
    VersionCase{QStringLiteral("2.0b02"), QStringLiteral("2.0b2"), 0},
    VersionCase{QStringLiteral("2.0.1"), QStringLiteral("2.0"), 1},
    VersionCase{QStringLiteral("2.0 (383)"), QStringLiteral("2.0 (400)"), -1},
    VersionCase{QStringLiteral("1-2"), QStringLiteral("1.2"), 0},
    VersionCase{QStringLiteral("007"), QStringLiteral("7"), 0},
    VersionCase{QStringLiteral("1.2.00"), QStringLiteral("1.2"), 0},
    VersionCase{QStringLiteral("99999999999999999999"), QStringLiteral("1"), 1}));

// --- file extensions ---------------------------------------------------------------------------

struct ExtensionCase {
    QString name;
    QString extension;
    // Equal to name in each row whose extension is empty, since an unrecognised extension must be
    // left in place.
    QString withoutExtension;
};

void PrintTo(const ExtensionCase& c, std::ostream* os)
{
    PrintTo(c.name, os);
}

class FileExtension : public ::testing::TestWithParam<ExtensionCase> {};

// Length and characters both count: ab is too short, abcde too long, and m-4 has the right length
// but holds a hyphen. Letters need not be ASCII, as 日本語 shows, and the case is kept as written. A
// dot in a folder name does not start an extension.
TEST_P(FileExtension, IsThreeOrFourLettersOrDigits)
{
    EXPECT_EQ(S::fileExtension(GetParam().name), GetParam().extension);
}

// Uses the same rows as the test above, so both helpers must agree on what an extension is. Were
// any text after the last dot cut off, the title Chapter 1.25 would shrink to Chapter 1.
TEST_P(FileExtension, IsDeletedOnlyWhenRecognised)
{
    EXPECT_EQ(S::stringByDeletingFileExtension(GetParam().name), GetParam().withoutExtension);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileExtension, ::testing::Values(
    ExtensionCase{QStringLiteral("song.mp3"), QStringLiteral("mp3"), QStringLiteral("song")},
    ExtensionCase{QStringLiteral("Book.M4B"), QStringLiteral("M4B"), QStringLiteral("Book")},
    ExtensionCase{QStringLiteral("track.flac"), QStringLiteral("flac"), QStringLiteral("track")},
    ExtensionCase{QStringLiteral("/Music/a.b/track.aiff"), QStringLiteral("aiff"), QStringLiteral("/Music/a.b/track")},
    ExtensionCase{QStringLiteral("name.日本語"), QStringLiteral("日本語"), QStringLiteral("name")},
    ExtensionCase{QStringLiteral("file.ab"), QString(), QStringLiteral("file.ab")},
    ExtensionCase{QStringLiteral("file.abcde"), QString(), QStringLiteral("file.abcde")},
    ExtensionCase{QStringLiteral("file.m-4"), QString(), QStringLiteral("file.m-4")},
    ExtensionCase{QStringLiteral("file.a b"), QString(), QStringLiteral("file.a b")},
    ExtensionCase{QStringLiteral("Chapter 1.5"), QString(), QStringLiteral("Chapter 1.5")},
    ExtensionCase{QStringLiteral("Chapter 1.25"), QString(), QStringLiteral("Chapter 1.25")},
    ExtensionCase{QStringLiteral("Vol. 2"), QString(), QStringLiteral("Vol. 2")},
    ExtensionCase{QStringLiteral("noextension"), QString(), QStringLiteral("noextension")},
    ExtensionCase{QStringLiteral("/folder.name/file"), QString(), QStringLiteral("/folder.name/file")},
    ExtensionCase{QStringLiteral(".hidden"), QString(), QStringLiteral(".hidden")},
    ExtensionCase{QStringLiteral(""), QString(), QStringLiteral("")}));

// --- separated values --------------------------------------------------------------------------

struct RecordsCase {
    // A label for failure output only; no assertion reads it.
    const char* name;
    QString text;
    QChar separator;
    QList<QStringList> records;
};

void PrintTo(const RecordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SeparatedValues : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(SeparatedValues, ParseIntoRecords)
{
    EXPECT_EQ(S::separatedValuesWithValueSeparator(GetParam().text, GetParam().separator), GetParam().records);
}

// Parsing by ranges must agree with parsing in one go: each range is cut out and split by itself,
// and has to give the record at the same index. This catches a range that ends at a line break
// inside quotes or takes in part of a neighbouring record.
TEST_P(SeparatedValues, RangesSliceTheSameRecords)
{
    const QList<Range> ranges = S::separatedValuesLineRangesWithValueSeparator(GetParam().text, GetParam().separator);
    // Fatal on purpose, because the loop below indexes records by the position of the range and
    // would read past its end if there were more ranges than records.
    ASSERT_EQ(ranges.size(), GetParam().records.size());
    for (qsizetype i = 0; i < ranges.size(); ++i)
        EXPECT_EQ(S::separatedValuesLineComponentsInRange(GetParam().text, ranges.at(i), GetParam().separator),
                  GetParam().records.at(i));
}

// Quotation marks switch quoting on and off anywhere in a field, so ab"c,d"e,f gives abc,de and f.
// Inside quotes a doubled mark stands for one; with a typographic closing and opening pair the
// second of the two is kept. A trailing separator opens one more empty field, so a,,b, has four
// fields. Blank lines, in contrast, give no record at all, and text made only of line breaks gives
// an empty list.
INSTANTIATE_TEST_SUITE_P(Cases, SeparatedValues, ::testing::Values(
    RecordsCase{"plain", QStringLiteral("a,b,c\n1,2,3"), u',',
                {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}}},
    RecordsCase{"line breaks before and between records are skipped", QStringLiteral("\n\r\na,b\r\n\r\nc,d\n"), u',',
                {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
    RecordsCase{"separator inside quotes", QStringLiteral("\"x,y\",z"), u',',
                {{QStringLiteral("x,y"), QStringLiteral("z")}}},
    RecordsCase{"line break inside quotes", QStringLiteral("\"line1\nline2\",b\nc,d"), u',',
                {{QStringLiteral("line1\nline2"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
    RecordsCase{"doubled quotation marks", QStringLiteral("\"he said \"\"hi\"\"\",2"), u',',
                {{QStringLiteral("he said \"hi\""), QStringLiteral("2")}}},
    RecordsCase{"typographic quotation marks", QStringLiteral("\u201Cone, two\u201D,x"), u',',
                {{QStringLiteral("one, two"), QStringLiteral("x")}}},
    RecordsCase{"doubled typographic mark yields the second", QStringLiteral("\u201Ca\u201D\u201Cb\u201D"), u',',
                {{QStringLiteral("a\u201Cb")}}},
    RecordsCase{"quotes in the middle of a field", QStringLiteral("ab\"c,d\"e,f"), u',',
                {{QStringLiteral("abc,de"), QStringLiteral("f")}}},
    RecordsCase{"empty fields", QStringLiteral("a,,b,"), u',',
                {{QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}}},
    RecordsCase{"tab separator", QStringLiteral("a\tb,c\n"), u'\t', {{QStringLiteral("a"), QStringLiteral("b,c")}}},
    RecordsCase{"unterminated quote runs to the end", QStringLiteral("\"abc\ndef"), u',',
                {{QStringLiteral("abc\ndef")}}},
    RecordsCase{"empty text", QString(), u',', {}},
    RecordsCase{"only line breaks", QStringLiteral("\r\n\n"), u',', {}}));

TEST(SeparatedValuesRanges, LeaveOutLineBreaksAndKeepQuotedOnes)
{
    const QString text = QStringLiteral("\na,b\n\"c\nd\",e\r\n");
    // Index 0 is the leading line break, a,b fills 1 to 3 and the break at 4 is left out. The
    // second record starts with its quotation mark at 5 and runs through the quoted break at 7 to
    // the e at 11, seven characters; the final carriage return and line feed are left out.
    EXPECT_EQ(S::separatedValuesLineRangesWithValueSeparator(text, u','), (QList<Range>{{1, 3}, {5, 7}}));
}

TEST(SeparatedValuesRanges, ComponentsOfARangeOutsideTheTextAreEmpty)
{
    const QString text = QStringLiteral("a,b");
    // The text has three characters, so a range from 2 with length 5 would end at 7. It is refused
    // as a whole and not clipped, or the answer would be b, as it is for the range below that ends
    // exactly at the text's end.
    EXPECT_TRUE(S::separatedValuesLineComponentsInRange(text, {2, 5}, u',').isEmpty());
    EXPECT_TRUE(S::separatedValuesLineComponentsInRange(text, {-1, 1}, u',').isEmpty());
    EXPECT_EQ(S::separatedValuesLineComponentsInRange(text, {2, 1}, u','), QStringList{QStringLiteral("b")});
}

TEST(SeparatedValuesRanges, ComponentsOfTheWholeTextAreTheFirstRecord)
{
    // The leading line break is skipped and does not count as an empty first record, and z is
    // dropped because it belongs to the second.
    EXPECT_EQ(S::separatedValuesLineComponentsWithValueSeparator(QStringLiteral("\nx;y\nz"), u';'),
              (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(SeparatedValuesByName, FirstRecordNamesTheFieldsAndIsReturnedToo)
{
    // With std::nullopt the names come from the first record, which still appears in the result,
    // mapping each name to itself. One row of data therefore gives two maps, and a caller who
    // wants only the data has to skip index 0.
    const auto maps = S::separatedValuesWithValueSeparator(QStringLiteral("title,author\nBook,Me"), u',', std::nullopt);
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(maps.at(0).value(QStringLiteral("title")), QStringLiteral("title"));
    EXPECT_EQ(maps.at(1).value(QStringLiteral("title")), QStringLiteral("Book"));
    EXPECT_EQ(maps.at(1).value(QStringLiteral("author")), QStringLiteral("Me"));
}

TEST(SeparatedValuesByName, GivenNamesKeyEveryRecord)
{
    // Here the names come from the caller, so the first record is ordinary data and Book is found
    // under t at index 0.
    const auto maps = S::separatedValuesWithValueSeparator(QStringLiteral("Book,Me\nOther,You"), u',',
                                                           QStringList{QStringLiteral("t"), QStringLiteral("a")});
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(maps.at(0).value(QStringLiteral("t")), QStringLiteral("Book"));
    EXPECT_EQ(maps.at(1).value(QStringLiteral("a")), QStringLiteral("You"));
}

TEST(SeparatedValuesByName, AFieldCountMismatchOrNoNamesAnswersNothing)
{
    // One bad record empties the whole answer: the names a and b fit the first record, but the
    // second has three fields, and not even the first is returned.
    EXPECT_TRUE(S::separatedValuesWithValueSeparator(QStringLiteral("a,b\n1,2,3"), u',', std::nullopt).isEmpty());
    EXPECT_TRUE(S::separatedValuesWithValueSeparator(QStringLiteral("a,b"), u',', QStringList{QStringLiteral("x")})
                    .isEmpty());
    // An empty list of names is not the same as std::nullopt: it does not fall back to the first
    // record and answers nothing.
    EXPECT_TRUE(S::separatedValuesWithValueSeparator(QStringLiteral("a,b"), u',', QStringList{}).isEmpty());
    EXPECT_TRUE(S::separatedValuesWithValueSeparator(QString(), u',', std::nullopt).isEmpty());
}

// --- lines -------------------------------------------------------------------------------------

TEST(LineRanges, EveryTerminatorEndsALine)
{
    const QString text = QStringLiteral("a\nb\r\nc\rd\u2028e\u0085f");
    EXPECT_EQ(S::lineRanges(text), (QList<Range>{{0, 2}, {2, 3}, {5, 2}, {7, 2}, {9, 2}, {11, 1}}));
    EXPECT_EQ(S::lineRangesWithoutLineTerminators(text),
              (QList<Range>{{0, 1}, {2, 1}, {5, 1}, {7, 1}, {9, 1}, {11, 1}}));
}

TEST(LineRanges, EmptyLinesCountButNoLineFollowsTheLastTerminator)
{
    EXPECT_EQ(S::lineRanges(QStringLiteral("a\n")), (QList<Range>{{0, 2}}));
    // Two terminators give two lines, each holding just its own terminator. No third, empty line
    // starts at index 2.
    EXPECT_EQ(S::lineRanges(QStringLiteral("\n\n")), (QList<Range>{{0, 1}, {1, 1}}));
    EXPECT_EQ(S::lineRangesWithoutLineTerminators(QStringLiteral("\n\n")), (QList<Range>{{0, 0}, {1, 0}}));
    EXPECT_TRUE(S::lineRanges(QString()).isEmpty());
}

// --- truncation --------------------------------------------------------------------------------

struct TruncationCase {
    QString text;
    // Counted in bytes of the text once encoded, not in characters. The row with -1 expects the
    // text back unchanged.
    qint64 limit;
    QStringConverter::Encoding encoding;
    QString expected;
};

void PrintTo(const TruncationCase& c, std::ostream* os)
{
    PrintTo(c.text, os);
    *os << " to " << c.limit << " bytes";
}

class TruncationToByteLength : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(TruncationToByteLength, AnswersTheLongestFittingPrefix)
{
    EXPECT_EQ(S::stringByTruncatingToByteLength(GetParam().text, GetParam().limit, GetParam().encoding),
              GetParam().expected);
}

constexpr auto kUtf8 = QStringConverter::Utf8;

// In UTF-8 é takes two bytes, so a limit of 5 keeps two of them: the third would need 6. € takes
// three: after six letters a limit of 8 has no room for it, while 9 fits exactly. The emoji takes
// four, so a limit of 3 leaves only the a before it. In UTF-16 each letter takes two bytes and no
// byte order mark is counted, so a limit of 5 keeps ab.
INSTANTIATE_TEST_SUITE_P(Cases, TruncationToByteLength, ::testing::Values(
    TruncationCase{QStringLiteral("abcdef"), 3, kUtf8, QStringLiteral("abc")},
    TruncationCase{QStringLiteral("abc"), 10, kUtf8, QStringLiteral("abc")},
    TruncationCase{QStringLiteral("abc"), 3, kUtf8, QStringLiteral("abc")},
    TruncationCase{QStringLiteral("abc"), -1, kUtf8, QStringLiteral("abc")},
    TruncationCase{QStringLiteral("a"), 0, kUtf8, QStringLiteral("a")},
    TruncationCase{QStringLiteral("abc"), 0, kUtf8, QString()},
    TruncationCase{QStringLiteral("ééé"), 4, kUtf8, QStringLiteral("éé")},
    TruncationCase{QStringLiteral("ééé"), 5, kUtf8, QStringLiteral("éé")},
    TruncationCase{QStringLiteral("aaaaéééé"), 7, kUtf8, QStringLiteral("aaaaé")},
    TruncationCase{QStringLiteral("ééééaaaa"), 6, kUtf8, QStringLiteral("ééé")},
    // The estimate falls short; lengthening takes an exact fit too.
    TruncationCase{QStringLiteral("aaaaaa€€€€€€"), 8, kUtf8, QStringLiteral("aaaaaa")},
    TruncationCase{QStringLiteral("aaaaaa€€€€€€"), 9, kUtf8, QStringLiteral("aaaaaa€")},
    // A surrogate pair is never split.
    TruncationCase{QStringLiteral("a\U0001F600b"), 3, kUtf8, QStringLiteral("a")},
    TruncationCase{QStringLiteral("a\U0001F600b"), 5, kUtf8, QStringLiteral("a\U0001F600")},
    TruncationCase{QStringLiteral("abcdef"), 5, QStringConverter::Utf16, QStringLiteral("ab")},
    TruncationCase{QStringLiteral("abcdef"), 4, QStringConverter::Latin1, QStringLiteral("abcd")}));

// --- case --------------------------------------------------------------------------------------

struct CapitalizationCase {
    QString text;
    // Not the opposite of everyWord: text with a single word, or with none, satisfies both, and
    // hello world satisfies neither.
    bool onlyFirstWord;
    bool everyWord;
};

void PrintTo(const CapitalizationCase& c, std::ostream* os)
{
    PrintTo(c.text, os);
}

class Capitalization : public ::testing::TestWithParam<CapitalizationCase> {};

TEST_P(Capitalization, IsOnlyFirstWordCapitalized)
{
    EXPECT_EQ(S::isOnlyFirstWordCapitalized(GetParam().text), GetParam().onlyFirstWord);
}

TEST_P(Capitalization, IsEveryWordCapitalized)
{
    EXPECT_EQ(S::isEveryWordCapitalized(GetParam().text), GetParam().everyWord);
}

// A second capital inside a word, as in HEllo or WOrld, fails both questions. The number in 123
// Abc is passed over, so Abc counts as the first word, and 3rd does not stand in the way of Hello
// 3rd world having only its first word capitalized. Empty and blank text answers true to both.
INSTANTIATE_TEST_SUITE_P(Cases, Capitalization, ::testing::Values(
    CapitalizationCase{QStringLiteral("Hello world"), true, false},
    CapitalizationCase{QStringLiteral("Hello World"), false, true},
    CapitalizationCase{QStringLiteral("hello world"), false, false},
    CapitalizationCase{QStringLiteral("HEllo world"), false, false},
    CapitalizationCase{QStringLiteral("Hello WOrld"), false, false},
    CapitalizationCase{QStringLiteral("Hello"), true, true},
    CapitalizationCase{QStringLiteral("Hello 3rd\nworld"), true, false},
    CapitalizationCase{QStringLiteral("123 Abc"), true, true},
    CapitalizationCase{QStringLiteral("123 abc"), false, false},
    CapitalizationCase{QStringLiteral("Élan vital"), true, false},
    CapitalizationCase{QString(), true, true},
    CapitalizationCase{QStringLiteral("  \t "), true, true}));

TEST(CaseChanges, CapitalizeFirstOrEveryWord)
{
    // Capitalizing also lowers the remaining letters, so hELLO becomes Hello. The calls for every
    // word further down must keep the white space as it is, including the tab, the line feed and
    // the double space.
    EXPECT_EQ(S::stringByCapitalizingOnlyFirstWord(QStringLiteral("hELLO wORLD")), QStringLiteral("Hello world"));
    EXPECT_EQ(S::stringByCapitalizingOnlyFirstWord(QString()), QString());
    EXPECT_EQ(S::stringByCapitalizingEveryWord(QStringLiteral("hELLO wORLD\tfoo\nbar")),
              QStringLiteral("Hello World\tFoo\nBar"));
    EXPECT_EQ(S::stringByCapitalizingEveryWord(QStringLiteral("élan  vital")), QStringLiteral("Élan  Vital"));
}

// The case follows the user's language (a Turkish i becomes İ), so the letters are compared by its rules.
TEST(CaseChanges, RandomizedCaseFollowsRandomAndKeepsTheLetters)
{
    const QLocale locale;
    const QString text = QStringLiteral("The Quick Brown Fox Jumps Over The Lazy Dog");
    // Seeding again with the same number before the second call must give the same text, which
    // holds only while the helper draws its choices from random().
    srandom(42);
    const QString first = S::stringByRandomizingCase(text);
    srandom(42);
    EXPECT_EQ(S::stringByRandomizingCase(text), first);
    EXPECT_EQ(locale.toLower(first), locale.toLower(text));
    // Together with the next line this shows that the result really mixes both cases; an
    // implementation that lowered or raised all the letters would pass the checks above. The fixed
    // seed keeps the outcome repeatable.
    EXPECT_NE(first, locale.toLower(text));
    EXPECT_NE(first, locale.toUpper(text));
}

// --- characters --------------------------------------------------------------------------------

TEST(CharacterRemoval, RemovesEveryMember)
{
    using platform::CharacterSet;
    EXPECT_EQ(S::withoutCharactersInSet(QStringLiteral("a1b22c3"), CharacterSet::decimalDigitCharacterSet()),
              QStringLiteral("abc"));
    // The emoji is a surrogate pair in UTF-16, so it has to be matched as one code point. Testing
    // its two halves separately would find neither in the set.
    EXPECT_EQ(S::withoutCharactersInSet(QStringLiteral("x\U0001F600y"), CharacterSet::fromString(QStringLiteral("\U0001F600"))),
              QStringLiteral("xy"));
    EXPECT_EQ(S::withoutCharactersInSet(QStringLiteral("abc"), QKNSCharacterSetAdditions::emptyCharacterSet()),
              QStringLiteral("abc"));
}

TEST(CharacterRemoval, ReplacementIsNotScannedAgain)
{
    const auto dashes = platform::CharacterSet::fromString(QStringLiteral("-"));
    // The replacement holds a member of the set itself. Scanning must go on after the inserted
    // text, or its dashes would be replaced again.
    EXPECT_EQ(S::stringByReplacingCharactersInSet(QStringLiteral("a-b-c"), dashes, QStringLiteral("--")),
              QStringLiteral("a--b--c"));
    EXPECT_EQ(S::stringByReplacingCharactersInSet(QStringLiteral("a-b"), dashes, QString()), QStringLiteral("ab"));
}

TEST(Reversing, KeepsComposedCharactersWhole)
{
    EXPECT_EQ(S::stringByReversingString(QStringLiteral("abc")), QStringLiteral("cba"));
    // The combining accent has to stay behind its e. Reversing single UTF-16 units would move it
    // onto the x, and would turn the surrogate pair in the next check into invalid text.
    EXPECT_EQ(S::stringByReversingString(QStringLiteral("e\u0301x")), QStringLiteral("xe\u0301"));
    EXPECT_EQ(S::stringByReversingString(QStringLiteral("a\U0001F600b")), QStringLiteral("b\U0001F600a"));
    EXPECT_EQ(S::stringByReversingString(QString()), QString());
}

// --- affixes, substrings, numbers, hashing -----------------------------------------------------

TEST(Affixes, DeletePrefixAndSuffixOnlyWhenPresent)
{
    EXPECT_EQ(S::stringByDeletingPrefix(QStringLiteral("prefix-name"), QStringLiteral("prefix-")), QStringLiteral("name"));
    EXPECT_EQ(S::stringByDeletingPrefix(QStringLiteral("name"), QStringLiteral("prefix-")), QStringLiteral("name"));
    EXPECT_EQ(S::stringByDeletingSuffix(QStringLiteral("name.part"), QStringLiteral(".part")), QStringLiteral("name"));
    EXPECT_EQ(S::stringByDeletingSuffix(QStringLiteral("name"), QStringLiteral(".part")), QStringLiteral("name"));
    // A null suffix removes nothing.
    EXPECT_EQ(S::stringByDeletingSuffix(QStringLiteral("name"), QString()), QStringLiteral("name"));
}

TEST(Affixes, CaseInsensitiveTestsOnlyWithTheFlag)
{
    // The last argument set to true ignores case. A suffix longer than the text, as in the check
    // of mp3 against .mp3, is simply absent, and a prefix counts only at the very start, so A CD
    // does not begin with cd.
    EXPECT_TRUE(S::hasSuffix(QStringLiteral("Track.MP3"), QStringLiteral(".mp3"), true));
    EXPECT_FALSE(S::hasSuffix(QStringLiteral("Track.MP3"), QStringLiteral(".mp3"), false));
    EXPECT_TRUE(S::hasSuffix(QStringLiteral("Track.mp3"), QStringLiteral(".mp3"), false));
    EXPECT_FALSE(S::hasSuffix(QStringLiteral("mp3"), QStringLiteral(".mp3"), true));
    EXPECT_TRUE(S::hasPrefix(QStringLiteral("CD Track"), QStringLiteral("cd "), true));
    EXPECT_FALSE(S::hasPrefix(QStringLiteral("CD Track"), QStringLiteral("cd "), false));
    EXPECT_FALSE(S::hasPrefix(QStringLiteral("A CD"), QStringLiteral("cd"), true));
}

TEST(Substrings, TextBeforeTheFirstOccurrence)
{
    // The search stops at the first occurrence. If there is none the whole text comes back, so an
    // empty answer for nonempty text means that the separator stood at its start.
    EXPECT_EQ(S::substringToString(QStringLiteral("key: value: more"), QStringLiteral(": ")), QStringLiteral("key"));
    EXPECT_EQ(S::substringToString(QStringLiteral("no separator"), QStringLiteral(":")), QStringLiteral("no separator"));
    EXPECT_EQ(S::substringToString(QStringLiteral(":start"), QStringLiteral(":")), QString());
}

TEST(Numbers, ComponentsScanTheirLeadingValue)
{
    // Each part is scanned from its start after white space, and whatever follows the number is
    // ignored: 4.9 gives 4 and +5z gives 5. A part without a number gives 0 and is not dropped, so
    // positions are kept. A value too large for qint64 is held at the maximum, as the next check
    // shows.
    EXPECT_EQ(S::componentsAsIntegerNumbersSeparatedByString(QStringLiteral("1, 2,x,-3,4.9,+5z"), QStringLiteral(",")),
              (QList<qint64>{1, 2, 0, -3, 4, 5}));
    EXPECT_EQ(S::componentsAsIntegerNumbersSeparatedByString(QStringLiteral("99999999999999999999"), QStringLiteral(",")),
              (QList<qint64>{std::numeric_limits<qint64>::max()}));
    // In -7e no digits follow the e, so it is not read as an exponent and the value stays -7.
    EXPECT_EQ(S::componentsAsDoubleNumbersSeparatedByString(QStringLiteral("1.5; 2e3;.25;abc;-7e;3.0x"), QStringLiteral(";")),
              (QList<double>{1.5, 2000, 0.25, 0, -7, 3}));
}

TEST(Hashing, SHA1OfUtf8Bytes)
{
    EXPECT_EQ(S::SHA1(QStringLiteral("abc")).toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(S::SHA1(QString()).toHex(), QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    // é is the two bytes C3 A9 in UTF-8 but one byte in Latin-1, so this check fails if the text
    // is hashed in another encoding. The ASCII sample above could not tell the two apart.
    EXPECT_EQ(S::SHA1(QStringLiteral("é")), QCryptographicHash::hash(QByteArray("\xc3\xa9"), QCryptographicHash::Sha1));
}

// --- home folders ------------------------------------------------------------------------------

// The test main points HOME at a fresh folder, so the platform's home and the real one differ.
class HomeFolders : public ::testing::Test {
protected:
    // Runs before each test of the fixture; a skip here also keeps the test body from running, so
    // the bodies can rely on two distinct, usable homes.
    void SetUp() override
    {
        const passwd* entry = getpwuid(getuid());
        // A home shorter than two characters is empty or just a slash. With a slash as home every
        // absolute path would lie inside it, and the expectations below would make no sense.
        if (!entry || !entry->pw_dir || QString::fromLocal8Bit(entry->pw_dir).size() < 2)
            GTEST_SKIP() << "no usable password entry";
        // Copied at once, because getpwuid returns a pointer to storage that a later call may
        // overwrite.
        real = QString::fromLocal8Bit(entry->pw_dir);
        platformHome = QDir::homePath();
        // If one home lay inside the other, a path could belong to both and the choice between
        // tilde and exclamation mark would be ambiguous. The added slash makes this a test for
        // whole folder names: /home/a does not contain /home/ab.
        if (real == platformHome || platformHome.startsWith(real + u'/') || real.startsWith(platformHome + u'/'))
            GTEST_SKIP() << "the real home and HOME overlap";
    }
    // The home from the password database, which does not depend on the HOME variable.
    QString real;
    QString platformHome;
};

TEST_F(HomeFolders, ExpandTildeAndExclamationMarkWithTheRealHome)
{
    EXPECT_EQ(S::stringByExpandingTildeInPathWithRealHomeDirectory(QStringLiteral("~/Music/x")), real + QStringLiteral("/Music/x"));
    // The trailing slash disappears together with the tilde. The checks below show that a mark
    // counts only at the start of the path and that each helper leaves the other's mark alone.
    EXPECT_EQ(S::stringByExpandingTildeInPathWithRealHomeDirectory(QStringLiteral("~/")), real);
    EXPECT_EQ(S::stringByExpandingTildeInPathWithRealHomeDirectory(QStringLiteral("/tmp/~/x")), QStringLiteral("/tmp/~/x"));
    EXPECT_EQ(S::stringByExpandingTildeInPathWithRealHomeDirectory(QStringLiteral("!/x")), QStringLiteral("!/x"));
    EXPECT_EQ(S::stringByExpandingExclamationMarkInPathWithRealHomeDirectory(QStringLiteral("!/Music")), real + QStringLiteral("/Music"));
    EXPECT_EQ(S::stringByExpandingExclamationMarkInPathWithRealHomeDirectory(QStringLiteral("~/Music")), QStringLiteral("~/Music"));
}

TEST_F(HomeFolders, AbbreviateTheRealHomeWithAnExclamationMark)
{
    EXPECT_EQ(S::stringByAbbreviatingWithExclamationMarkInPath(real + QStringLiteral("/Music")), QStringLiteral("!/Music"));
    // The home folder itself becomes the bare mark, with no slash after it.
    EXPECT_EQ(S::stringByAbbreviatingWithExclamationMarkInPath(real), QStringLiteral("!"));
    EXPECT_EQ(S::stringByAbbreviatingWithExclamationMarkInPath(QStringLiteral("~/Music")), QStringLiteral("~/Music"));
    // A folder whose name only begins like the home folder is another folder.
    EXPECT_EQ(S::stringByAbbreviatingWithExclamationMarkInPath(real + QStringLiteral("x/Music")), real + QStringLiteral("x/Music"));
}

TEST_F(HomeFolders, TildeMeansThePlatformHomeAndExclamationMarkTheRealOne)
{
    // One call handles both marks, and the mark alone decides which home is put in. Abbreviating,
    // further down, makes the same choice the other way round, and paths outside both homes pass
    // through unchanged.
    EXPECT_EQ(S::stringByExpandingTildeOrExclamationMarkInPath(QStringLiteral("~/a")), platformHome + QStringLiteral("/a"));
    EXPECT_EQ(S::stringByExpandingTildeOrExclamationMarkInPath(QStringLiteral("~")), platformHome);
    EXPECT_EQ(S::stringByExpandingTildeOrExclamationMarkInPath(QStringLiteral("!/a")), real + QStringLiteral("/a"));
    EXPECT_EQ(S::stringByExpandingTildeOrExclamationMarkInPath(QStringLiteral("/a")), QStringLiteral("/a"));

    EXPECT_EQ(S::stringByAbbreviatingWithTildeOrExclamationMarkInPath(platformHome + QStringLiteral("/a")), QStringLiteral("~/a"));
    EXPECT_EQ(S::stringByAbbreviatingWithTildeOrExclamationMarkInPath(real + QStringLiteral("/b")), QStringLiteral("!/b"));
    EXPECT_EQ(S::stringByAbbreviatingWithTildeOrExclamationMarkInPath(QStringLiteral("/elsewhere")), QStringLiteral("/elsewhere"));
}

TEST_F(HomeFolders, AnyHomeAbbreviatesWithTilde)
{
    EXPECT_EQ(S::stringByAbbreviatingAnyHomeDirectoryWithTildeInPath(platformHome + QStringLiteral("/a")), QStringLiteral("~/a"));
    // Both homes shorten to the same tilde here, so the result no longer tells which one was
    // meant. Expanding ~/b again with the helper for both marks would lead to the platform home
    // and not to the real one.
    EXPECT_EQ(S::stringByAbbreviatingAnyHomeDirectoryWithTildeInPath(real + QStringLiteral("/b")), QStringLiteral("~/b"));
    EXPECT_EQ(S::stringByAbbreviatingAnyHomeDirectoryWithTildeInPath(QStringLiteral("/elsewhere")), QStringLiteral("/elsewhere"));
}

TEST_F(HomeFolders, ExpansionRoundTripsAbbreviation)
{
    // One path for each outcome: the first shortens to ~/Books/a.m4b, the second to !/Music/b.m4b,
    // and the third lies outside both homes and stays as it is. Each has to come back exactly,
    // which works only because the two homes get different marks.
    for (const QString& path : {platformHome + QStringLiteral("/Books/a.m4b"), real + QStringLiteral("/Music/b.m4b"), QStringLiteral("/srv/c.m4b")}) {
        const QString abbreviated = S::stringByAbbreviatingWithTildeOrExclamationMarkInPath(path);
        EXPECT_EQ(S::stringByExpandingTildeOrExclamationMarkInPath(abbreviated), path);
    }
}

} // namespace
