// Bold faces and their cache, fonts at another size or weight, changes over whole styled texts, the
// first value of an attribute, and saving and restoring the clipboard.
#include "foundation/QKBoldFontCache.h"
#include "foundation/QKNSAttributedStringAdditions.h"
#include "foundation/QKNSFontAdditions.h"
#include "foundation/QKNSMutableAttributedStringAdditions.h"
#include "controls/QKNSPasteboardAdditions.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Weight and slant stay at the defaults, so a bold result in a test can only come from the code
// under test.
QFont fontOfSize(double points)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// The cache is reached through static functions and outlives a single test, so it is loaded before
// and after each one. The index arithmetic in the tests relies on that starting state; pairs left
// by another test would shift it.
class BoldFontCache : public ::testing::Test {
protected:
    void SetUp() override { QKBoldFontCache::load(); }
    void TearDown() override { QKBoldFontCache::load(); }
    // Fills the cache with 21 fonts of sizes 1 to 21.
    static void fill()
    {
        // Ascending order puts size n at index n - 1 of a freshly loaded cache, so size 6 sits at
        // index 5.
        for (int size = 1; size <= 21; ++size)
            QKBoldFontCache::cachedBoldFontForFont(fontOfSize(size));
    }
    // Point sizes in the order of fonts(): the pair next to be dropped comes first, the latest one
    // last. The tests give each cached font a size of its own, so a size identifies its pair.
    static QList<double> sizes()
    {
        QList<double> sizes;
        for (const QFont& font : QKBoldFontCache::fonts())
            sizes.append(font.pointSizeF());
        return sizes;
    }
};

TEST_F(BoldFontCache, AnswersBoldFaces)
{
    const QFont bold = QKBoldFontCache::cachedBoldFontForFont(fontOfSize(13));
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_EQ(bold.pointSizeF(), 13);
    EXPECT_EQ(bold.family(), fontOfSize(13).family());
    // A font that is already bold comes back equal to itself.
    EXPECT_EQ(QKBoldFontCache::cachedBoldFontForFont(bold), bold);
}

TEST_F(BoldFontCache, HoldsTwentyOnePairsAndDropsTheOldest)
{
    fill();
    EXPECT_EQ(QKBoldFontCache::fonts().size(), 21);
    // One font more than the 21 held: size 1 drops out, leaving 2 to 22.
    QKBoldFontCache::cachedBoldFontForFont(fontOfSize(22));
    EXPECT_EQ(sizes().first(), 2);
    EXPECT_EQ(sizes().last(), 22);
    // The first font again is a miss: computed anew, and the second font's pair goes.
    QKBoldFontCache::cachedBoldFontForFont(fontOfSize(1));
    EXPECT_EQ(sizes().first(), 3);
    EXPECT_EQ(sizes().last(), 1);
    EXPECT_EQ(QKBoldFontCache::fonts().size(), 21);
}

// A hit reorders the list without adding to it. Sizes 1 to 21 become 1 to 5, 7 to 21, 6 once size
// 6 is asked for, which is why index 5 then holds 7.
TEST_F(BoldFontCache, AHitMovesToTheEndUnlessAmongTheLastTwo)
{
    fill();
    QKBoldFontCache::cachedBoldFontForFont(fontOfSize(6)); // index 5
    EXPECT_EQ(sizes().at(20), 6);
    EXPECT_EQ(sizes().at(5), 7);
    const QList<double> before = sizes();
    // Index 19 holds size 21, the last but one. A hit there must leave the whole order as it was,
    // so a move to the end would show up as 6 and 21 swapped.
    QKBoldFontCache::cachedBoldFontForFont(fontOfSize(before.at(19)));
    EXPECT_EQ(sizes(), before);
}

TEST(FontAdditions, SameSizeOrWeightAnswersTheFontItself)
{
    const QFont font = fontOfSize(12);
    EXPECT_EQ(QKNSFontAdditions::QKfontWithSize(font, 12), font);
    EXPECT_EQ(QKNSFontAdditions::QKfontWithSize(font, 15).pointSizeF(), 15);
    // A size of 0 means no change of size.
    EXPECT_EQ(QKNSFontAdditions::QKfontWithSize(font, 0), font);
    // The weight argument is not on QFont's scale: 5 matches Normal, 8 DemiBold and 9 Bold. A
    // number far past the top, such as 99, ends at Black.
    EXPECT_EQ(QKNSFontAdditions::fontWithWeight(font, 5), font);
    EXPECT_EQ(QKNSFontAdditions::fontWithWeight(font, 9).weight(), QFont::Bold);
    EXPECT_EQ(QKNSFontAdditions::fontWithWeight(font, 8).weight(), QFont::DemiBold);
    EXPECT_EQ(QKNSFontAdditions::fontWithWeight(font, 99).weight(), QFont::Black);
    const QFont bold = QKNSFontAdditions::boldFace(font);
    EXPECT_EQ(QKNSFontAdditions::boldFace(bold), bold);
}

// "one" in 10 points, "two" in 12 points red, "three" without a font.
std::unique_ptr<QTextDocument> threeRuns()
{
    // The runs cover positions 0 to 2, 3 to 5 and 6 to 10, so the probes at 0, 4 and 8 used below
    // fall one in each run.
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    QTextCharFormat one;
    one.setFontPointSize(10);
    cursor.insertText(QStringLiteral("one"), one);
    QTextCharFormat two;
    two.setFontPointSize(12);
    two.setForeground(Qt::red);
    cursor.insertText(QStringLiteral("two"), two);
    // The empty format is passed explicitly; without it the cursor would carry on with the size
    // and red of "two".
    cursor.insertText(QStringLiteral("three"), QTextCharFormat());
    return document;
}

// The format of the character at a zero-based position, which must lie before the end of the text.
QTextCharFormat formatAt(const QTextDocument& document, int position)
{
    // QTextCursor takes a non-const document; the cursor only reads here.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, hence the step of one: for position
    // 4 the cursor stands at 5 and reports the "w" of "two".
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(MutableAttributedString, ReplaceAttributeSetsItOverEveryRunAndKeepsTheRest)
{
    auto document = threeRuns();
    QKNSMutableAttributedStringAdditions::replaceAttribute(*document, QTextFormat::ForegroundBrush, QBrush(Qt::white));
    for (const int position : {0, 4, 8})
        EXPECT_EQ(formatAt(*document, position).foreground().color(), QColor(Qt::white)) << position;
    EXPECT_EQ(formatAt(*document, 0).fontPointSize(), 10);
    EXPECT_EQ(formatAt(*document, 4).fontPointSize(), 12);
    // The run that had no font size must not gain one from the change of colour.
    EXPECT_FALSE(formatAt(*document, 8).hasProperty(QTextFormat::FontPointSize));
}

// Formats alternate blue and red, and only the fourth run is underlined. Once all are green, the
// first three runs have equal formats and QTextDocument joins them into one fragment. A walk over
// fragments that are changed on the way could skip text, so all eight characters are checked.
TEST(MutableAttributedString, RunsThatMergeAreEachStillChanged)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    for (int i = 0; i < 4; ++i) {
        QTextCharFormat format;
        format.setForeground(i % 2 ? Qt::red : Qt::blue);
        format.setFontUnderline(i == 3);
        cursor.insertText(QStringLiteral("ab"), format);
    }
    QKNSMutableAttributedStringAdditions::replaceAttribute(*document, QTextFormat::ForegroundBrush, QBrush(Qt::green));
    for (int position = 0; position < 8; ++position)
        EXPECT_EQ(formatAt(*document, position).foreground().color(), QColor(Qt::green)) << position;
    // The underline sets the last run apart, so it also shows that the change merges into a format
    // instead of replacing it.
    EXPECT_TRUE(formatAt(*document, 7).fontUnderline());
}

TEST(MutableAttributedString, ReplaceWithoutValueRemovesAndWithoutNameDoesNothing)
{
    auto document = threeRuns();
    // An invalid QVariant takes the property out of the formats, leaving the others, such as the
    // size, in place.
    QKNSMutableAttributedStringAdditions::replaceAttribute(*document, QTextFormat::ForegroundBrush, QVariant());
    EXPECT_FALSE(formatAt(*document, 4).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(formatAt(*document, 4).fontPointSize(), 12);
    auto unchanged = threeRuns();
    // Property -1 plays the part of a missing attribute name; the red of the second run has to
    // survive.
    QKNSMutableAttributedStringAdditions::replaceAttribute(*unchanged, -1, QBrush(Qt::white));
    EXPECT_EQ(formatAt(*unchanged, 4).foreground().color(), QColor(Qt::red));
}

TEST(MutableAttributedString, BoldFaceOnlyWhereThereIsAFont)
{
    // This test is outside the BoldFontCache fixture, so it brings the cache to its starting state
    // itself.
    QKBoldFontCache::load();
    auto document = threeRuns();
    QKNSMutableAttributedStringAdditions::boldFace(*document);
    EXPECT_EQ(formatAt(*document, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(*document, 0).fontPointSize(), 10);
    EXPECT_EQ(formatAt(*document, 4).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(*document, 4).foreground().color(), QColor(Qt::red));
    // A run without a font has no face to make bold, so not even a weight property may appear on
    // it.
    EXPECT_FALSE(formatAt(*document, 8).hasProperty(QTextFormat::FontWeight));
    // Already bold stays the same face.
    QKNSMutableAttributedStringAdditions::boldFace(*document);
    EXPECT_EQ(formatAt(*document, 0).fontWeight(), QFont::Bold);
}

TEST(MutableAttributedString, EmptyTextIsLeftAlone)
{
    // A new document has one empty block and no text fragment, the case where a loop over runs
    // finds nothing to work on.
    QTextDocument document;
    QKNSMutableAttributedStringAdditions::replaceAttribute(document, QTextFormat::ForegroundBrush, QBrush(Qt::white));
    QKNSMutableAttributedStringAdditions::boldFace(document);
    QKNSMutableAttributedStringAdditions::postProcessHTMLConversion(document);
    EXPECT_TRUE(document.isEmpty());
}

TEST(AttributedString, FirstValueOfAnAttribute)
{
    QTextDocument empty;
    EXPECT_FALSE(QKNSAttributedStringAdditions::attribute(empty, QTextFormat::ForegroundBrush).isValid());
    QTextDocument document;
    QTextCursor cursor(&document);
    // This run has no foreground, so the search must go past it to the blue "x" instead of
    // answering from the first run alone. An attribute that no run has gives an invalid QVariant,
    // as an empty document does.
    cursor.insertText(QStringLiteral("plain "));
    QTextCharFormat last;
    last.setForeground(Qt::blue);
    cursor.insertText(QStringLiteral("x"), last);
    EXPECT_EQ(QKNSAttributedStringAdditions::attribute(document, QTextFormat::ForegroundBrush).value<QBrush>().color(),
              QColor(Qt::blue));
    EXPECT_FALSE(QKNSAttributedStringAdditions::attribute(document, QTextFormat::FontUnderline).isValid());
}

TEST(PasteboardAdditions, SavedDataComesBackWithEveryType)
{
    QClipboard* clipboard = QApplication::clipboard();
    // The clipboard is shared with the rest of the desktop, so its content is put aside first and
    // put back in the last step.
    auto original = QKNSPasteboardAdditions::save();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("kept"));
    data->setData(QStringLiteral("application/x-lyrwell-test"), QByteArray("raw"));
    // The clipboard takes ownership of the object; the test must not delete it.
    clipboard->setMimeData(data);
    auto saved = QKNSPasteboardAdditions::save();
    // New content replaces every type at once and the clipboard lets go of the earlier object, so
    // what was saved has to stand on its own.
    clipboard->setText(QStringLiteral("borrowed"));
    // The saved content is handed over by move and must not be used afterwards.
    QKNSPasteboardAdditions::restore(std::move(saved));
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("application/x-lyrwell-test")), QByteArray("raw"));
    // The checks above are EXPECTs, which do not end the test, so a failed one still gets here and
    // the earlier content returns.
    QKNSPasteboardAdditions::restore(std::move(original));
}

} // namespace
