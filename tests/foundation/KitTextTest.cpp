/*
 * Checks the kit's text helpers: byte counts and durations written for people, two comparisons
 * that order names with numbers in them, and truncation to a width. The first two are driven by
 * tables, where a case struct pairs an input with its expected text and PrintTo shows it on
 * failure. The comparison tests fix the results -1, 0 and 1, and one passes the sign to std::sort.
 * The truncation tests avoid depending on an exact font by measuring the width or by checking only
 * the ends and length of the result. No state is shared between tests.
 */
#include "foundation/QKKitText.h"

#include <QFontMetricsF>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

struct ByteCountCase {
    quint64 count;
    const char* text;
};
void PrintTo(const ByteCountCase& c, std::ostream* os) { *os << c.count << " -> " << c.text; }

class ByteCountText : public ::testing::TestWithParam<ByteCountCase> {};

TEST_P(ByteCountText, WritesTheUnit)
{
    EXPECT_EQ(QKStringFromByteCount(GetParam().count), QString::fromUtf8(GetParam().text));
}

// The unit is chosen before rounding to one decimal: 1048575 is still below a megabyte, and
// 1048575 / 1024 = 1023.999 is written as 1024.0KB. 1073741823 has too many digits for a float and
// becomes 1073741824, which already counts as a gigabyte. The last case is 5 * 1024^3, beyond 32
// bits, hence the ull suffix.
INSTANTIATE_TEST_SUITE_P(Examples, ByteCountText,
                         ::testing::Values(ByteCountCase{0, "0 bytes"}, ByteCountCase{1023, "1023 bytes"},
                                           ByteCountCase{1024, "1.0KB"}, ByteCountCase{1536, "1.5KB"},
                                           ByteCountCase{1048575, "1024.0KB"}, ByteCountCase{1048576, "1.0MB"},
                                           ByteCountCase{1073741823, "1.0GB"}, // rounded up as a float
                                           ByteCountCase{5368709120ull, "5.0GB"}));

// One length of time with both of its spellings, so the clock and the words are checked against
// the same rounding.
struct DurationCase {
    double seconds;
    const char* clock;
    const char* words;
};
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.seconds << " -> " << c.clock << " / " << c.words; }

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, WritesClockAndWords)
{
    EXPECT_EQ(QKFormatTimeHMS(GetParam().seconds), QString::fromUtf8(GetParam().clock));
    EXPECT_EQ(QKFormatTimeInWords(GetParam().seconds), QString::fromUtf8(GetParam().words));
}

// Seconds are rounded first: 59.6 becomes 60 and reads as a minute, while 0.4 becomes 0 and gives
// the placeholder in words. Units that are zero are left out, and seconds are dropped once there
// is a day: 90061 = 86400 + 3600 + 60 + 1 reads "1 day, 1 hour, 1 minute". The clock has no days,
// so its hours run past 24, here to 25:01:01.
INSTANTIATE_TEST_SUITE_P(
    Examples, DurationText,
    ::testing::Values(DurationCase{0, "00:00:00", "--:--:--:--"}, DurationCase{0.4, "00:00:00", "--:--:--:--"},
                      DurationCase{1, "00:00:01", "1 second"}, DurationCase{59.6, "00:01:00", "1 minute"},
                      DurationCase{60, "00:01:00", "1 minute"}, DurationCase{61, "00:01:01", "1 minute, 1 second"},
                      DurationCase{3599.4, "00:59:59", "59 minutes, 59 seconds"},
                      DurationCase{3600, "01:00:00", "1 hour"}, DurationCase{3602, "01:00:02", "1 hour, 2 seconds"},
                      DurationCase{3725, "01:02:05", "1 hour, 2 minutes, 5 seconds"},
                      DurationCase{7260, "02:01:00", "2 hours, 1 minute"},
                      DurationCase{86400, "24:00:00", "1 day"},
                      DurationCase{86401, "24:00:01", "1 day"},
                      DurationCase{90061, "25:01:01", "1 day, 1 hour, 1 minute"},
                      DurationCase{93784, "26:03:04", "1 day, 2 hours, 3 minutes"},
                      DurationCase{86400 + 180, "24:03:00", "1 day, 3 minutes"},
                      DurationCase{172800, "48:00:00", "2 days"},
                      DurationCase{3 * 86400 + 3600, "73:00:00", "3 days, 1 hour"}));

TEST(FinderOrder, ComparesDigitsAsNumbersAndIgnoresCase)
{
    EXPECT_EQ(QKFinderCompareStrings(QStringLiteral("Track 2"), QStringLiteral("Track 10")), -1);
    EXPECT_EQ(QKFinderCompareStrings(QStringLiteral("Track 10"), QStringLiteral("Track 2")), 1);
    EXPECT_EQ(QKFinderCompareStrings(QStringLiteral("track 2"), QStringLiteral("Track 2")), 0);
    EXPECT_EQ(QKFinderCompareStrings(QStringLiteral("a"), QStringLiteral("B")), -1);
    EXPECT_EQ(QKFinderCompareStrings(QStringLiteral("Chapter 9.m4a"), QStringLiteral("Chapter 10.m4a")), -1);
    // A null string on either side gives 0, so it counts as equal to "x" and is not sorted before
    // it.
    EXPECT_EQ(QKFinderCompareStrings(QString(), QStringLiteral("x")), 0);
    EXPECT_EQ(QKFinderCompareStrings(QStringLiteral("x"), QString()), 0);
    EXPECT_EQ(QKFinderCompareURLs(QUrl::fromLocalFile(QStringLiteral("/b/Track 2.mp3")),
                                  QUrl::fromLocalFile(QStringLiteral("/b/Track 10.mp3"))),
              -1);
}

TEST(FinderOrder, SortsAListLikeTheFileBrowser)
{
    QStringList names{QStringLiteral("Track 10"), QStringLiteral("track 1"), QStringLiteral("Track 2"),
                      QStringLiteral("Intro"), QStringLiteral("Track 100")};
    // The test for < 0 makes equal names compare false both ways, as std::sort requires. std::sort
    // does not keep the order of equal items, so the list has no two names that differ only in
    // case.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QKFinderCompareStrings(a, b) < 0; });
    EXPECT_EQ(names, (QStringList{QStringLiteral("Intro"), QStringLiteral("track 1"), QStringLiteral("Track 2"),
                                  QStringLiteral("Track 10"), QStringLiteral("Track 100")}));
}

TEST(NumericOrder, ComparesDigitRunsByValue)
{
    EXPECT_EQ(QKCompareStringsNumerically(QStringLiteral("name9"), QStringLiteral("name10")), -1);
    EXPECT_EQ(QKCompareStringsNumerically(QStringLiteral("Name10"), QStringLiteral("name9")), 1);
    EXPECT_EQ(QKCompareStringsNumerically(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    // Both digit runs have the value 7, so leading zeros make no difference and 0 does not mean
    // identical text.
    EXPECT_EQ(QKCompareStringsNumerically(QStringLiteral("a007"), QStringLiteral("a7")), 0);
    EXPECT_EQ(QKCompareStringsNumerically(QStringLiteral("a"), QStringLiteral("ab")), -1);
    EXPECT_EQ(QKCompareStringsNumerically(QStringLiteral("x"), QString()), 0);
}

namespace {

// The advance width in the given font, used to derive a limit from the text that should fit.
double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

} // namespace

TEST(Truncation, AttributedStringKeepsTheReplacedCharactersAttributes)
{
    EXPECT_EQ(QKTruncatedAttributedString(nullptr, 10), nullptr);
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The change of format falls between two words, so the last characters of a shortened copy
    // show which run they were taken from.
    cursor.insertText(QStringLiteral("Plain start "), plain);
    cursor.insertText(QStringLiteral("and a bold end of the text"), bold);

    auto same = QKTruncatedAttributedString(&document, 100000);
    EXPECT_EQ(same->toPlainText(), document.toPlainText());

    QFont boldFont = document.defaultFont();
    boldFont.setBold(true);
    // Room for the plain run and roughly "and a..." in bold, so that the cut falls inside the bold
    // run. The check below asks only for "and", which leaves a little play for the font's metrics.
    const double width = textWidth(document.defaultFont(), QStringLiteral("Plain start ")) +
                         textWidth(boldFont, QStringLiteral("and a...")) + 4 + 0.5;
    auto shortened = QKTruncatedAttributedString(&document, width);
    const QString text = shortened->toPlainText();
    EXPECT_TRUE(text.endsWith(QStringLiteral("..."))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Plain start and"))) << text.toStdString();
    QTextCursor end(shortened.get());
    // At the end of the document charFormat() is that of the character before the cursor, the last
    // dot. Bold there means the dots took over the format of the text they replaced.
    end.movePosition(QTextCursor::End);
    EXPECT_EQ(end.charFormat().fontWeight(), QFont::Bold);
    // The original is untouched.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Plain start and a bold end of the text"));
}

TEST(Truncation, PlainStringInAttributes)
{
    EXPECT_TRUE(QKTruncatedString(QString(), QTextCharFormat(), 10).isNull());
    QTextCharFormat format;
    EXPECT_EQ(QKTruncatedString(QStringLiteral("Short"), format, 10000), QStringLiteral("Short"));
    // Even the dots are wider than 1, yet they are returned, so a result can exceed the width
    // asked for.
    EXPECT_EQ(QKTruncatedString(QStringLiteral("Longer text"), format, 1), QStringLiteral("..."));
    const QString cut = QKTruncatedString(QStringLiteral("Chapter one of the book"), format, 60);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("..."))) << cut.toStdString();
    // The full text has 23 characters, so the result must be shorter even with its three dots
    // counted.
    EXPECT_LT(cut.size(), 23);
}
