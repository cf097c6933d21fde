// Styled texts made as links, tables and pictures, trimmed, set in another family, and drawn moved to a
// rectangle's origin.
#include "DrawingSupport.h"
#include "foundation/QKGeometry.h"
#include "foundation/QKNSAttributedStringAdditions.h"
#include "foundation/QKNSBitmapImageRepAdditions.h"
#include "platform/core/CharacterSet.h"
#include "platform/graphics/GraphicsContext.h"
#include "views/QKNSAttributedStringAdditionsImages.h"
#include "views/TAVOTextAttachmentCell.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

using namespace QKNSAttributedStringAdditions;

// QTextCursor::charFormat() describes the character before the cursor, so the cursor is placed one
// behind the wanted character. The const_cast is needed because a cursor takes a mutable document;
// it is used for reading only.
QTextCharFormat formatAt(const QTextDocument& document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Looks at the direct children of the root frame only, so a table nested in another is not found.
// Returns null if there is none, which is how the tests recognise a text without a table.
QTextTable* firstTable(const QTextDocument& document)
{
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    return nullptr;
}

QString cellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    // Selects from the cell's first to its last position, so an empty cell gives an empty string.
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

TEST(StyledTextLink, IsBlueUnderlinedOnceAndPointsAtTheURL)
{
    const QUrl url(QStringLiteral("https://example.org/help?page=2"));
    const auto link = attributedStringWithLink(QStringLiteral("Help"), url);
    EXPECT_EQ(link->toPlainText(), QStringLiteral("Help"));
    // Checks all four letters of "Help", since a format could cover only part of the text.
    for (int position = 0; position < 4; ++position) {
        const QTextCharFormat format = formatAt(*link, position);
        EXPECT_EQ(format.foreground().color(), QColor(Qt::blue));
        EXPECT_EQ(format.underlineStyle(), QTextCharFormat::SingleUnderline);
        EXPECT_TRUE(format.isAnchor());
        // The address is read back from the format's string, so this also shows that its query
        // part was kept.
        EXPECT_EQ(QUrl(format.anchorHref()), url);
    }
}

// expectedColumns of 0 means that no table is expected; the expected cells are then not looked at.
struct TableCase {
    const char* name;
    QList<QStringList> rows;
    QColor border;
    int expectedColumns;
    QList<QStringList> expectedCells; // row by row, every column
};

class StyledTextTable : public ::testing::TestWithParam<TableCase> {
};

TEST_P(StyledTextTable, HoldsEveryStringInItsCellWithTheColours)
{
    const TableCase& c = GetParam();
    const QColor background(250, 240, 200);
    const auto document = tableAttributedStringWithRows(c.rows, background, c.border);
    QTextTable* table = firstTable(*document);
    // Without columns the document itself has to be empty too, not just free of tables.
    if (c.expectedColumns == 0) {
        EXPECT_EQ(table, nullptr);
        EXPECT_TRUE(document->isEmpty());
        return;
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), c.expectedColumns);
    EXPECT_EQ(table->rows(), c.expectedCells.size());
    EXPECT_EQ(table->format().background().color(), background);
    // An invalid colour stands for no border, so the width is then 0 and not 1 in some default
    // colour.
    EXPECT_EQ(table->format().border(), c.border.isValid() ? 1 : 0);
    for (int row = 0; row < c.expectedCells.size(); ++row)
        for (int column = 0; column < c.expectedColumns; ++column) {
            EXPECT_EQ(cellText(table, row, column), c.expectedCells.at(row).at(column)) << row << "," << column;
            const QTextTableCell cell = table->cellAt(row, column);
            // A short row has to be filled up with separate empty cells, not by stretching its
            // last cell over the rest.
            EXPECT_EQ(cell.rowSpan(), 1);
            EXPECT_EQ(cell.columnSpan(), 1);
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            EXPECT_EQ(format.background().color(), background);
            // The cells' own borders are checked only when a border colour was given.
            if (c.border.isValid()) {
                EXPECT_EQ(format.topBorder(), 1);
                EXPECT_EQ(format.topBorderBrush().color(), c.border);
            }
        }
}

// In "TheFirstRowSetsTheColumns" the first row has one string, so of {"b", "c", "d"} only "b" is
// kept and the empty third row still gives a row with one empty cell. An empty first row means no
// columns and thus no table, even when a later row has strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyledTextTable,
    ::testing::Values(
        TableCase{"TwoByTwoWithBorder", {{"a", "b"}, {"c", "d"}}, QColor(Qt::darkGray), 2, {{"a", "b"}, {"c", "d"}}},
        TableCase{"NoBorderColourNoBorder", {{"one", "two", "three"}}, QColor(), 3, {{"one", "two", "three"}}},
        // The first row sets the columns: shorter rows end in empty cells, a longer row's further
        // strings have none.
        TableCase{"ShorterRowsEndInEmptyCells", {{"a", "b", "c"}, {"d"}, {}}, QColor(Qt::black), 3,
                  {{"a", "b", "c"}, {"d", "", ""}, {"", "", ""}}},
        TableCase{"TheFirstRowSetsTheColumns", {{"a"}, {"b", "c", "d"}, {}}, QColor(Qt::black), 1,
                  {{"a"}, {"b"}, {""}}},
        TableCase{"NoRowsNoTable", {}, QColor(Qt::black), 0, {}},
        TableCase{"OnlyEmptyRowsNoTable", {{}, {}}, QColor(Qt::black), 0, {}},
        TableCase{"AnEmptyFirstRowNoTable", {{}, {"a", "b"}}, QColor(Qt::black), 0, {}}),
    [](const ::testing::TestParamInfo<TableCase>& testCase) { return std::string(testCase.param.name); });

TEST(StyledTextTable, ByColumnCountIsAnEmptyText)
{
    // The number of columns makes no difference: without rows there is no table, even for 3.
    for (int columns : {3, 1, 0}) {
        const auto document = tableAttributedStringWithNumberOfColumns(columns, QColor(Qt::white), QColor(Qt::black));
        EXPECT_EQ(firstTable(*document), nullptr) << columns;
        EXPECT_TRUE(document->isEmpty()) << columns;
    }
}

TEST(StyledTextTable, ACellOutsideTheTableIsNotWritten)
{
    // One row with two columns, so column 2 and row 1 are the first positions outside.
    const auto document = tableAttributedStringWithRows({{"a", "b"}}, QColor(Qt::white), QColor());
    QTextTable* table = firstTable(*document);
    ASSERT_NE(table, nullptr);
    const QString before = document->toPlainText();
    // The last two arguments are column and then row, the other way round from QTextTable::cellAt.
    // (2, 0) is outside on the right, (0, 1) is outside below, and a null table is refused as
    // well. Each refusal is reported by an invalid result.
    EXPECT_FALSE(tableCellAttributedStringWithString(QStringLiteral("x"), table, QColor(), QColor(), 2, 0).isValid());
    EXPECT_FALSE(tableCellAttributedStringWithString(QStringLiteral("x"), table, QColor(), QColor(), 0, 1).isValid());
    EXPECT_FALSE(tableCellAttributedStringWithString(QStringLiteral("x"), nullptr, QColor(), QColor(), 0, 0).isValid());
    EXPECT_EQ(document->toPlainText(), before);
    // A cell written again holds only the new string.
    EXPECT_TRUE(tableCellAttributedStringWithString(QStringLiteral("new"), table, QColor(), QColor(), 1, 0).isValid());
    // Column 1 of row 0 held "b", which has to be gone and not merely followed by the new string.
    EXPECT_EQ(cellText(table, 0, 1), QStringLiteral("new"));
}

// "<lead>" plain, "<middle>" red, "<trail>" plain.
std::unique_ptr<QTextDocument> threeParts(const QString& lead, const QString& middle, const QString& trail)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    cursor.insertText(lead, QTextCharFormat());
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    cursor.insertText(middle, red);
    // The plain format is passed explicitly, because the cursor would otherwise go on in red.
    cursor.insertText(trail, QTextCharFormat());
    return document;
}

// The text in three parts, the middle one red, so that the cases can trim within a part or across
// the border between two.
struct TrimCase {
    const char* name;
    QString lead, middle, trail;
    std::optional<QString> set; // nothing: no set
    QString expected;
};

class Trimming : public ::testing::TestWithParam<TrimCase> {
};

TEST_P(Trimming, DropsTheSetsCharactersAtBothEndsAndKeepsTheAttributes)
{
    const TrimCase& c = GetParam();
    const auto document = threeParts(c.lead, c.middle, c.trail);
    // Without a set, this default one only fills the variable: the function gets a null pointer,
    // which is expected to mean that nothing is trimmed.
    const platform::CharacterSet set = c.set ? platform::CharacterSet::fromString(*c.set) : platform::CharacterSet();
    const auto trimmed = attributedStringByTrimmingCharactersInSet(*document, c.set ? &set : nullptr);
    EXPECT_EQ(trimmed->toPlainText(), c.expected);
    // The red characters that are left are still red.
    const int redStart = int(c.expected.indexOf(c.middle));
    if (!c.middle.isEmpty() && redStart >= 0) {
        EXPECT_EQ(formatAt(*trimmed, redStart).foreground().color(), QColor(Qt::red));
    }
    // The receiver is left alone.
    EXPECT_EQ(document->toPlainText(), c.lead + c.middle + c.trail);
}

// One character made of two UTF-16 units. Trimming unit by unit could leave half of it behind.
const QString kSmile = QString::fromUcs4(U"\U0001F600");

// In "InsideCharactersStay" the x between a and b survives although it is in the set, because
// trimming stops at the first character outside the set from either end. In the last case the line
// feeds become paragraph breaks in the document, and the set's "\n" still has to match them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trimming,
    ::testing::Values(TrimCase{"Blanks", "  a", "b", "c \t", QStringLiteral(" \t"), "abc"},
                      TrimCase{"InsideCharactersStay", "xxa", "x", "bxx", QStringLiteral("x"), "axb"},
                      TrimCase{"EveryCharacterGivesEmpty", "  ", " ", " ", QStringLiteral(" "), ""},
                      TrimCase{"EmptyText", "", "", "", QStringLiteral(" "), ""},
                      TrimCase{"NoSetChangesNothing", "  a", "b", "  ", std::nullopt, "  ab  "},
                      TrimCase{"SurrogatePairsAsOneCharacter", kSmile + "a", "b", kSmile, kSmile, "ab"},
                      TrimCase{"RedCharactersTrimmedToo", "", " ab ", "", QStringLiteral(" "), "ab"},
                      TrimCase{"ParagraphBreaksCountAsLineFeeds", "\n", "ab", "\n\n", QStringLiteral("\n"), "ab"}),
    [](const ::testing::TestParamInfo<TrimCase>& testCase) { return std::string(testCase.param.name); });

TEST(FontFamilySubstitution, EveryRunTakesTheFamilyAndRunsWithoutAFontTake13Points)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    // The three runs differ in what their format states: the first has a size but no family, the
    // second a family but no size, the third nothing about a font.
    QTextCharFormat sized;
    sized.setFontPointSize(10);
    sized.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("one"), sized);
    QTextCharFormat family;
    family.setFontFamilies({QStringLiteral("DejaVu Sans")});
    family.setFontItalic(true);
    cursor.insertText(QStringLiteral("two"), family);
    cursor.insertText(QStringLiteral("three"), QTextCharFormat());

    const auto changed = attributedStringBySubstitutingFontFamily(*document, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(changed->toPlainText(), document->toPlainText());
    const QStringList serif{QStringLiteral("DejaVu Serif")};
    // The runs "one", "two" and "three" begin at positions 0, 3 and 6, so one character of each
    // stands for its run.
    EXPECT_EQ(formatAt(*changed, 0).fontFamilies().toStringList(), serif);
    EXPECT_EQ(formatAt(*changed, 0).fontPointSize(), 10);
    EXPECT_EQ(formatAt(*changed, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(*changed, 3).fontFamilies().toStringList(), serif);
    EXPECT_TRUE(formatAt(*changed, 3).fontItalic());
    // A run that names a family but no size is left without one. Only the run without any font
    // information receives 13 points, as checked at position 6.
    EXPECT_FALSE(formatAt(*changed, 3).hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(formatAt(*changed, 6).fontFamilies().toStringList(), serif);
    EXPECT_EQ(formatAt(*changed, 6).fontPointSize(), 13);
    // The receiver keeps its fonts.
    EXPECT_EQ(formatAt(*document, 3).fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Sans")});
}

// The image sizes are in pixels, while the line height, the trailing space and the offset are in
// points. The ratio is the number of pixels to a point.
struct ImageCase {
    const char* name;
    QSize pixels;
    double ratio;
    double lineHeight;
    double trailingSpace;
    QSize expectedPixels;
    double expectedYOffset;
};

class StyledTextImage : public ::testing::TestWithParam<ImageCase> {
};

TEST_P(StyledTextImage, IsOneAttachmentCentredOnTheLine)
{
    const ImageCase& c = GetParam();
    QImage image(c.pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    image.setDevicePixelRatio(c.ratio);
    const auto document = attributedStringWithImage(image, c.lineHeight, c.trailingSpace);
    // An attachment takes up one character in the text, the object replacement character, whose
    // format carries the cell.
    ASSERT_EQ(document->toPlainText(), QString(QChar::ObjectReplacementCharacter));
    const auto cell = TAVOTextAttachmentCell::attachmentCellInFormat(formatAt(*document, 0));
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->image().size(), c.expectedPixels);
    EXPECT_EQ(cell->image().devicePixelRatio(), c.ratio);
    // The offset is half of the image height minus the line height, in points. 8 points on a line
    // of 20 give (8 - 20) / 2 = -6, and a picture of 30 is taller than the line and gives (30 -
    // 20) / 2 = 5.
    EXPECT_EQ(cell->cellBaselineOffset(), QPointF(0, c.expectedYOffset));
    // The picture keeps its pixels at the left; the trailing space is transparent.
    EXPECT_EQ(cell->image().pixelColor(0, 0), QColor(Qt::red));
    // Without trailing space the last column belongs to the picture, so there is nothing
    // transparent to look for.
    if (c.expectedPixels.width() > c.pixels.width()) {
        EXPECT_EQ(cell->image().pixelColor(c.expectedPixels.width() - 1, 0).alpha(), 0);
    }
}

// Trailing space widens the image in pixels, so it is multiplied by the ratio. In the last case 3
// points at ratio 2 are 6 pixels, and 20 + 6 = 26. The height of 16 pixels is 8 points there,
// hence the offset (8 - 16) / 2 = -4.
INSTANTIATE_TEST_SUITE_P(Cases, StyledTextImage,
                         ::testing::Values(ImageCase{"NoTrailingSpace", {10, 8}, 1, 20, 0, {10, 8}, -6},
                                           ImageCase{"TrailingSpace", {10, 8}, 1, 20, 4, {14, 8}, -6},
                                           ImageCase{"TallerThanTheLine", {10, 30}, 1, 20, 2, {12, 30}, 5},
                                           ImageCase{"DoubleDensityInPoints", {20, 16}, 2, 16, 3, {26, 16}, -4}),
                         [](const ::testing::TestParamInfo<ImageCase>& testCase) { return std::string(testCase.param.name); });

TEST(StyledTextImage, NoImageNoAttachment)
{
    // A null image gives an empty document, not an attachment with nothing in it.
    EXPECT_TRUE(attributedStringWithImage(QImage(), 20, 4)->isEmpty());
}

// A bitmap in which a text drawn in black shows as dark pixels on white.
QImage whiteBitmap(QSizeF size)
{
    // Scale 1 makes one point one pixel, so the comparison below can go through the bitmap pixel
    // by pixel in whole points.
    QImage bitmap = QKNSBitmapImageRepAdditions::bitmapImageRepWithSize(size, 1);
    bitmap.fill(Qt::white);
    return bitmap;
}

TEST(DrawTranslated, DrawsAsAtTheOriginMovedToTheRectangleAndPutsTheTransformBack)
{
    QTextDocument text;
    QTextCharFormat format;
    format.setForeground(QColor(Qt::black));
    // A size in pixels keeps the letters independent of the screen's resolution, so that they fit
    // into the 40 by 20 rectangle.
    format.setProperty(QTextFormat::FontPixelSize, 16);
    QTextCursor(&text).insertText(QStringLiteral("MW"), format);

    QImage atOrigin = whiteBitmap(QSizeF(80, 40));
    QKNSBitmapImageRepAdditions::lockFocus(atOrigin);
    // The reference picture is drawn directly at the origin, without the function under test.
    QKDrawAttributedStringInRect(text, QRectF(0, 0, 40, 20));
    QKNSBitmapImageRepAdditions::unlockFocus(atOrigin);

    QImage moved = whiteBitmap(QSizeF(80, 40));
    QKNSBitmapImageRepAdditions::lockFocus(moved);
    QPainter* painter = platform::GraphicsContext::currentContext()->painter();
    // Taken after lockFocus, because the painter and its transform belong to the bitmap that is
    // current now.
    const QTransform before = painter->transform();
    drawTranslatedFromOriginInRect(text, QRectF(40, 20, 40, 20));
    // Checked before the focus is released, while the painter still belongs to the current
    // context. A transform left behind would move whatever is drawn next into the same context.
    EXPECT_EQ(painter->transform(), before);
    QKNSBitmapImageRepAdditions::unlockFocus(moved);

    // The lower-left quarter of the first is the upper-right quarter of the second; the rest stays white.
    int dark = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y) {
            // Adding 0.5 aims at pixel centres. As the move is by whole pixels, 40 to the right
            // and 20 up, even the smoothed edges of the letters have to match exactly.
            const QColor drawn = pixelAtPoint(atOrigin, x + 0.5, y + 0.5);
            EXPECT_EQ(pixelAtPoint(moved, x + 40.5, y + 20.5), drawn) << x << "," << y;
            EXPECT_EQ(pixelAtPoint(moved, x + 0.5, y + 0.5), QColor(Qt::white)) << x << "," << y;
            // Counts the dark pixels of the reference picture.
            dark += drawn.lightness() < 128;
        }
    // Two blank bitmaps would agree everywhere. More than 20 dark pixels among the 800 compared
    // show that a text was drawn at all.
    EXPECT_GT(dark, 20);
}

} // namespace
