/*
 * Checks how HTML fragments become a styled document and then a QTextDocument at a given pixel
 * size. The first test pins the text of the wrapper exactly; the others read a fragment and
 * inspect the blocks, formats and lists that come out. Blocks are looked up by their text, so the
 * tests don't depend on block numbers. List items get special attention, because their indent is
 * expected in the block's left margin and has to follow the font size.
 */
#include "foundation/QKNSAttributedStringAdditions.h"

#include "support/QtPrinters.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <gtest/gtest.h>

using namespace QKNSAttributedStringAdditions;

namespace {

// Gives the first block whose whole text matches, or an invalid block if there is none. An invalid
// block has no list, so the asserts on textList() after a lookup also catch a text that was not
// found.
QTextBlock blockWithText(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text() == text)
            return block;
    return {};
}

// An empty block has no fragment to read from, so its block-wide character format stands in.
QTextCharFormat formatOfFirstRun(const QTextBlock& block)
{
    return block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
}

} // namespace

TEST(HTMLText, DocumentIsHeadTwoLineFeedsAndTheFragment)
{
    const QString head = QStringLiteral(
        "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head><style>body "
        "{font-family: -apple-system, system-ui, \"Helvetica Neue\", \"Lucida Grande\"; font-size:11.000000px; "
        "line-height:normal;}</style>");
    EXPECT_EQ(head.size(), 213 - 2 + 9);
    EXPECT_EQ(htmlDocumentForFragment(QStringLiteral("<b>x</b>"), 11), head + QStringLiteral("\n\n<b>x</b>"));
    // A null fragment still gets the full head. The size is written with six decimals, and 10.5 is
    // exact in binary, so no rounding shows.
    EXPECT_TRUE(htmlDocumentForFragment(QString(), 10.5f).contains(QStringLiteral("font-size:10.500000px;")));
}

TEST(HTMLText, ReadsStylesAtTheGivenSizeInTheSystemFamily)
{
    auto text = attributedStringWithHTMLString(QStringLiteral("<body><em>An <b>error</b></em><br>next</body>"), 10);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("An error\nnext"));
    QTextCursor cursor(text.get());
    // A cursor reports the format of the character before it. Position 1 therefore reads the "A",
    // italic only, and position 5 a letter of "error", which is bold as well.
    cursor.setPosition(1);
    EXPECT_TRUE(cursor.charFormat().fontItalic());
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(cursor.charFormat().intProperty(QTextFormat::FontPixelSize), 10);
    cursor.setPosition(5);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(cursor.charFormat().font().family(), text->defaultFont().family());
}

struct ListIndentCase {
    float fontSize;
    double indent;
};
// GoogleTest finds this by the argument's type and uses it to describe a failing case; otherwise
// it would dump the raw bytes.
void PrintTo(const ListIndentCase& c, std::ostream* os) { *os << c.fontSize << "px -> " << c.indent; }

class HTMLListIndent : public ::testing::TestWithParam<ListIndentCase> {};

TEST_P(HTMLListIndent, FirstLevelItemsFollowTheFontSize)
{
    auto text = attributedStringWithHTMLString(
        QStringLiteral("<ul><li>first</li><li>second<ul><li>inner</li></ul></li></ul>after"), GetParam().fontSize);
    const QTextBlock first = blockWithText(*text, QStringLiteral("first"));
    ASSERT_TRUE(first.isValid());
    ASSERT_NE(first.textList(), nullptr);
    // The list's own indent is 0 so that the margin alone sets the distance. Qt would add the
    // document's indent width for each list level on top of it.
    EXPECT_EQ(first.textList()->format().indent(), 0);
    EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin(), GetParam().indent);
    EXPECT_DOUBLE_EQ(blockWithText(*text, QStringLiteral("second")).blockFormat().leftMargin(), GetParam().indent);
    // A nested list keeps the indent the reading gave it.
    const QTextBlock inner = blockWithText(*text, QStringLiteral("inner"));
    ASSERT_NE(inner.textList(), nullptr);
    EXPECT_EQ(inner.textList()->format().indent(), 2);
    EXPECT_DOUBLE_EQ(inner.blockFormat().leftMargin(), 0);
    EXPECT_EQ(blockWithText(*text, QStringLiteral("after")).textList(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HTMLListIndent,
                         ::testing::Values(ListIndentCase{12, 32}, ListIndentCase{13, 34}, ListIndentCase{14, 36},
                                           ListIndentCase{10, 29}));

TEST(HTMLText, NumberedMarkersEndWithAPeriod)
{
    // The second list asks for ")" after its numbers, yet its marker must begin with "1." just
    // like that of a plain list.
    auto text = attributedStringWithHTMLString(
        QStringLiteral("<ol><li>one</li><li>two</li></ol>"
                       "<ol style=\"-qt-list-number-suffix: ')';\"><li>three</li></ol>"),
        12);
    const QTextBlock two = blockWithText(*text, QStringLiteral("two"));
    ASSERT_NE(two.textList(), nullptr);
    EXPECT_EQ(two.textList()->itemText(two), QStringLiteral("2."));
    const QTextBlock three = blockWithText(*text, QStringLiteral("three"));
    ASSERT_NE(three.textList(), nullptr);
    EXPECT_TRUE(three.textList()->itemText(three).startsWith(QStringLiteral("1.")))
        << three.textList()->itemText(three).toStdString();
}

TEST(HTMLText, ListIndentTravelsWithTheText)
{
    auto text = attributedStringWithHTMLString(QStringLiteral("<ul><li>item</li></ul>"), 14);
    QTextDocument other;
    // The margin belongs to the block format and is copied along with the fragment. An indent
    // width set on the source document would stay behind, and the item would lose its 36 pixels.
    QTextCursor(&other).insertFragment(QTextDocumentFragment(text.get()));
    const QTextBlock item = blockWithText(other, QStringLiteral("item"));
    ASSERT_TRUE(item.isValid());
    ASSERT_NE(item.textList(), nullptr);
    EXPECT_DOUBLE_EQ(item.blockFormat().leftMargin(), 36);
    EXPECT_EQ(formatOfFirstRun(item).intProperty(QTextFormat::FontPixelSize), 14);
}
