// Token chips inside text: their size and baseline, their look when selected, how they are pasted,
// copied, clicked and typed after, and the selection background that stops at them.
#include "controls/QKNSPasteboardAdditions.h"
#include "controls/QKPopUpButtonTextAttachmentAwareTextView.h"
#include "platform/core/PropertyList.h"
#include "support/Contrast.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Builds a cell in the chip font. Leaving out the pasteboard string is not the same as passing an
// empty one: without it the chip writes its title, with an empty one it writes nothing.
QKPopUpButtonTextAttachmentCell chip(const QString& title, qint64 tag = 0, std::optional<QString> pasteboard = {})
{
    QKPopUpButtonTextAttachmentCell cell;
    cell.setTitle(title);
    cell.setFont(QKPopUpButtonTextAttachmentAwareTextView::chipFont());
    cell.setTag(tag);
    cell.setPasteboardString(pasteboard);
    return cell;
}

// Recognises "%x" (any case) as a chip titled "Token".
class TokenDelegate : public QKPopUpButtonTextAttachmentAwareTextViewDelegate {
public:
    std::optional<QKPopUpButtonTextAttachmentCell> textViewAttachmentCellForString(QKPopUpButtonTextAttachmentAwareTextView*,
                                                                                  const QString& string) override
    {
        // The whole string has to match: "%X" becomes a chip, while "plain %x text" stays text.
        if (string.compare(QStringLiteral("%x"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return chip(QStringLiteral("Token"), 7, QStringLiteral("%x"));
    }
    // No value means the delegate leaves the copying to the view; a list makes the view ask
    // textViewWriteCell for the data of the type named.
    std::optional<QStringList> textViewWritablePasteboardTypesForCell(QKPopUpButtonTextAttachmentAwareTextView*,
                                                                     const QKPopUpButtonTextAttachmentCell&, int) override
    {
        if (!writesCells)
            return std::nullopt;
        return QStringList{QStringLiteral("text/plain")};
    }
    bool textViewWriteCell(QKPopUpButtonTextAttachmentAwareTextView*, const QKPopUpButtonTextAttachmentCell& cell, int,
                           QMimeData* pasteboard, const QString& type) override
    {
        // The prefix marks data written here, so that a test can tell it from the title the view
        // would write itself.
        pasteboard->setData(type, (QStringLiteral("cell ") + cell.title()).toUtf8());
        return true;
    }
    // Off at first, so the copy test sees the view's own writing before the delegate takes over.
    bool writesCells = false;
};

// The text with every chip written as {title|tag}.
QString describe(const QTextDocument* document)
{
    // Walks the blocks and, inside each, the fragments, which are runs of characters sharing one
    // format. Blocks are joined without a separator, so a line break does not show in the result.
    QString out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(it.fragment().charFormat());
            for (const QChar c : it.fragment().text()) {
                // Both conditions are needed: an object character whose format holds no cell is
                // written out as it is, and so makes a comparison fail instead of vanishing.
                if (c == QChar::ObjectReplacementCharacter && cell)
                    out += QStringLiteral("{%1|%2}").arg(cell->title()).arg(cell->tag());
                else
                    out += c;
            }
        }
    }
    return out;
}

// A shown, active window holding one text view with the focus.
struct Fixture {
    // The window is declared first because the initialisers of the view and the other field take
    // its address as their parent. As children of the window they are deleted with it.
    QWidget window;
    QKPopUpButtonTextAttachmentAwareTextView* view = new QKPopUpButtonTextAttachmentAwareTextView(&window);
    QLineEdit* other = new QLineEdit(&window);
    TokenDelegate delegate;
    Fixture()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(other);
        view->setDelegate(&delegate);
        window.resize(400, 160);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The view needs the focus because a selected chip is drawn in its strong colour only
        // there. Tests for the other look move the focus to the second field.
        view->setFocus();
    }
    // "ab", a chip, "cd".
    void fillWithChip(const QKPopUpButtonTextAttachmentCell& cell = chip(QStringLiteral("Chip"), 1, QStringLiteral("%c")))
    {
        // A chip takes up one position: "a" is 0, "b" 1, the chip 2, "c" 3 and "d" 4, and the text
        // ends at 5. The tests count on the chip being at 2.
        fill(QStringLiteral("ab"), cell, QStringLiteral("cd"));
    }
    // The first position becomes the anchor and the second the caret. Equal positions leave
    // nothing selected, which is how a test clears a selection.
    void select(int from, int to)
    {
        QTextCursor cursor(view->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
    // Replaces the text with `before`, a chip and `after`.
    void fill(const QString& before, const QKPopUpButtonTextAttachmentCell& cell, const QString& after = QString())
    {
        view->clear();
        QTextCursor cursor(view->document());
        cursor.insertText(before);
        cell.insertAtCursor(cursor);
        cursor.insertText(after);
    }
    // The viewport rectangle of the character at a position (the chip's whole cell for a chip).
    QRectF characterRect(int position) const
    {
        // A layout counts from the start of its block, so the block's position is subtracted
        // first. The character's cell runs from its own x to that of the next position, and the
        // layout's position is added last because a line's coordinates are relative to its layout.
        const QTextBlock block = view->document()->findBlock(position);
        const QTextLayout* layout = block.layout();
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        const double x1 = line.cursorToX(position - block.position());
        const double x2 = line.cursorToX(position - block.position() + 1);
        return QRectF(x1, line.y(), x2 - x1, line.height()).translated(layout->position());
    }
    // Adds up the top of the layout, the top of the line within it and the line's ascent, which
    // gives the y of the baseline in the same coordinates as characterRect.
    double baseline(int position) const
    {
        const QTextBlock block = view->document()->findBlock(position);
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        return block.layout()->position().y() + line.y() + line.ascent();
    }
};

TEST(Chip, SizeAndBaselineFollowItsFont)
{
    const QKPopUpButtonTextAttachmentCell cell = chip(QStringLiteral("Chapter Name"));
    const QFontMetricsF metrics(cell.font());
    const double w = metrics.horizontalAdvance(QStringLiteral("Chapter Name"));
    const double h = metrics.height();
    // The width is the title's advance plus the height plus 4, that is half the height and 2
    // pixels on either side. A title 80 wide in a font 16 high gives a cell of 100 by 16, with the
    // title starting 10 from the left.
    EXPECT_DOUBLE_EQ(cell.cellSize().width(), w + h + 4);
    EXPECT_DOUBLE_EQ(cell.cellSize().height(), h);
    // Here y counts upwards from the baseline: a descent of 3.4 is rounded up and gives -4, so the
    // cell reaches 4 pixels below the line the letters stand on.
    EXPECT_EQ(cell.cellBaselineOffset(), QPointF(0, -std::ceil(metrics.descent())));
    EXPECT_EQ(cell.cellFrame(), QRectF(cell.cellBaselineOffset(), cell.cellSize()));
    // With no title the offset is zero, whatever the font's descent.
    EXPECT_EQ(chip(QString()).cellBaselineOffset(), QPointF(0, 0));
}

TEST(Chip, WritesItsPasteboardStringElseItsTitle)
{
    QMimeData written;
    chip(QStringLiteral("Chapter #"), 20, QStringLiteral("%c#")).writeToPasteboard(&written);
    EXPECT_EQ(written.text(), QStringLiteral("%c#"));
    // Plain text is the only format written; nothing else is offered to a program that pastes it.
    EXPECT_EQ(written.formats(), QStringList{QStringLiteral("text/plain")});
    QMimeData untitled;
    chip(QStringLiteral("Chapter #"), 20).writeToPasteboard(&untitled);
    EXPECT_EQ(untitled.text(), QStringLiteral("Chapter #"));
    QMimeData empty;
    // A null string passed in the optional still counts as a pasteboard string, so the result is
    // empty and the title does not step in.
    chip(QStringLiteral("Chapter #"), 20, QString()).writeToPasteboard(&empty);
    EXPECT_EQ(empty.text(), QString());
}

// The chip has no object of its own in the document: title, tag, pasteboard string and font must
// all come back from the character format alone, or editing and copying would lose them.
TEST(Chip, TravelsInItsCharacterFormat)
{
    const QKPopUpButtonTextAttachmentCell cell = chip(QStringLiteral("Title"), 40, QStringLiteral("%bt"));
    const auto back = QKPopUpButtonTextAttachmentCell::fromFormat(cell.format());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), QStringLiteral("Title"));
    EXPECT_EQ(back->tag(), 40);
    EXPECT_EQ(back->pasteboardString(), QStringLiteral("%bt"));
    EXPECT_EQ(back->font(), cell.font());
    // An ordinary format yields no cell, which is what lets describe tell text from chips.
    EXPECT_FALSE(QKPopUpButtonTextAttachmentCell::fromFormat(QTextCharFormat()));
}

TEST(Chip, DrawnInTheStrongColourOnlyWhileSelectedInTheFocusedView)
{
    Fixture f;
    f.fillWithChip(chip(QStringLiteral("Chip")));
    const QRectF cell = f.characterRect(2);
    // Inside the pill, left of the centred title.
    const QPoint fill(int(cell.left() + 7), int(cell.center().y()));
    const QPalette palette = f.window.palette();
    const QColor strong = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor pale = QKPopUpButtonTextAttachmentCell::selectedTextBackgroundColor(palette);
    // Finds the greatest lightness, from 0 to 255, inside the chip. The margins of 3 rows and 8
    // columns keep the pill's edge and the field around it out of the search, as a light field
    // would otherwise pass for a white title.
    const auto lightestIn = [&](const QImage& image, const QRectF& area) {
        int best = 0;
        for (int y = int(area.top()) + 3; y < int(area.bottom()) - 3; ++y)
            for (int x = int(area.left()) + 8; x < int(area.right()) - 8; ++x)
                best = std::max(best, QColor(image.pixel(x, y)).lightness());
        return best;
    };

    // The chip alone is selected and the view has the focus, the one state of the three tried here
    // that gives the strong colour.
    f.select(2, 3);
    QImage image = f.view->viewport()->grab().toImage();
    EXPECT_EQ(image.pixel(fill), strong.rgb());
    // The limit is 250 and not 255, to allow for the smoothing of thin strokes.
    EXPECT_GE(lightestIn(image, cell), 250) << "white title";

    // The view keeps the focus but the selection covers only the "a": a selection elsewhere does
    // not make the chip strong.
    f.select(0, 1);
    image = f.view->viewport()->grab().toImage();
    EXPECT_EQ(image.pixel(fill), pale.rgb());

    f.select(2, 3);
    // The chip is selected again and the window stays active, so the focus is all that separates
    // this picture from the first.
    f.other->setFocus();
    image = f.view->viewport()->grab().toImage();
    EXPECT_EQ(image.pixel(fill), pale.rgb());
}

// The parameter is true for the dark palette and false for the light one.
class ChipPalettes : public ::testing::TestWithParam<bool> {};

// The title reads on the chip in the light and the dark palette, selected or not.
TEST_P(ChipPalettes, TitleReadsOnItsFill)
{
    Fixture f;
    f.window.setPalette(GetParam() ? Contrast::darkPalette() : Contrast::lightPalette());
    f.fillWithChip(chip(QStringLiteral("Chapter Name")));
    const QRectF cell = f.characterRect(2);
    // Cuts the cell down to the title: half the height and 2 pixels off either side, 3 rows off
    // the top and bottom. For a cell of 100 by 16 that leaves x from 10 to 90, so the field
    // outside the pill cannot supply the contrast.
    const QRect title = cell.adjusted(cell.height() / 2 + 2, 3, -cell.height() / 2 - 2, -3).toRect();
    const QPoint fill(int(cell.left() + 7), int(cell.center().y()));
    for (const bool selected : {false, true}) {
        // The unselected round passes two equal positions, which leaves a caret at 0 and no
        // selection.
        f.select(selected ? 2 : 0, selected ? 3 : 0);
        const QImage image = f.view->viewport()->grab().toImage();
        // Looks for the pixel that contrasts most with the fill, because the smoothed edges of
        // letters are fainter than the middle of their strokes.
        const double contrast = Contrast::highest(image, title, image.pixel(fill));
        EXPECT_GE(contrast, selected ? 3.0 : 4.5) << (selected ? "selected" : "unselected");
        // The chip stands out from the field around it.
        EXPECT_GT(Contrast::ratio(image.pixel(fill), f.view->viewport()->palette().color(QPalette::Base).rgb()), 1.2);
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ChipPalettes, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });

TEST(Chip, TitleStandsOnTheTextsBaseline)
{
    Fixture f;
    f.fill(QStringLiteral("H"), chip(QStringLiteral("H")));
    // Without the focus the view draws no caret, which could otherwise be taken for part of a
    // letter in the picture.
    f.other->setFocus();
    const QImage image = f.view->viewport()->grab().toImage();
    // The pill reaches down to the descender line.
    const QRectF cell = f.characterRect(1);
    // Runs down one column 7 pixels inside the pill, left of the title, and keeps the last row in
    // the pale colour. It stays -1 if there is none, which is caught before the value is relied on
    // for the title.
    int pillBottom = -1;
    const QColor pale = QKPopUpButtonTextAttachmentCell::selectedTextBackgroundColor(f.window.palette());
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(int(cell.left() + 7), y) == pale.rgb())
            pillBottom = y;
    const double descent = std::ceil(QFontMetricsF(QKPopUpButtonTextAttachmentAwareTextView::chipFont()).descent());
    // The last row is one less than the edge: with the baseline at 20 and a descent of 4 the pill
    // fills rows 20 to 23 below it. The tolerance covers a baseline between two pixels.
    EXPECT_NEAR(pillBottom, f.baseline(1) + descent - 1, 1.5);
    // A glyph's lowest row: the last one above `below` where a pixel of the columns differs from the
    // background. Not the rows of the text's own colour: a font drawn without hinting (as CJK fonts
    // often are) spreads its stems over two columns, none of them in the text's colour.
    const auto lowestInkRow = [&](double left, double right, int below, QRgb background) {
        // Stays -1 when nothing differs from the background. Later rows overwrite earlier ones, so
        // the lowest row is the one that remains.
        int lowest = -1;
        for (int y = 0; y < below; ++y)
            for (int x = int(std::ceil(left)); x < int(right); ++x)
                if (Contrast::ratio(image.pixel(x, y), background) > 1.1)
                    lowest = y;
        return lowest;
    };
    const QRectF typedH = f.characterRect(0);
    // The typed letter lies on the field, so it is compared with the field's colour; the chip's
    // title is compared with the pale fill.
    const int typed = lowestInkRow(typedH.left(), typedH.right(), image.height(), f.view->viewport()->palette().color(QPalette::Base).rgb());
    ASSERT_GE(typed, 0);
    // The chip's title, centred in the pill, above the pill's lower edge.
    const double titleWidth = QFontMetricsF(QKPopUpButtonTextAttachmentAwareTextView::chipFont()).horizontalAdvance(QStringLiteral("H"));
    ASSERT_GT(pillBottom, 0);
    // An "H" has no descender, so equal lowest rows mean equal baselines. The search ends at the
    // pill's last row, because the field below differs from the pale fill and would count as ink.
    // The field above the pill counts too, but the letter's rows come after it and replace it.
    EXPECT_EQ(lowestInkRow(cell.center().x() - titleWidth / 2 + 1, cell.center().x() + titleWidth / 2 - 1, pillBottom + 1, pale.rgb()), typed);
}

// A chip is drawn whole whether or not it is selected, alone on its line (a source to drag from) or
// between text: its line holds all of it, so the selection's drawing, clipped to the line, cuts
// nothing off.
class ChipLines : public ::testing::TestWithParam<bool> {};

TEST_P(ChipLines, AChipIsDrawnWholeWhenSelected)
{
    const bool alone = GetParam();
    Fixture f;
    f.view->setFrameShape(QFrame::NoFrame);
    // With the view's own selection background off, and no frame, whatever differs from the base
    // colour in the chip's columns was drawn by the chip.
    f.view->setDrawsSelectedTextBackground(false);
    f.view->document()->setDocumentMargin(2);
    const QKPopUpButtonTextAttachmentCell cell = chip(QStringLiteral("Title"));
    f.fill(alone ? QString() : QStringLiteral("ab"), cell, alone ? QString() : QStringLiteral("cd"));
    const int position = alone ? 0 : 2;
    if (alone)
        f.view->setFixedSize(int(std::ceil(cell.cellSize().width())) + 6, int(std::ceil(cell.cellSize().height())) + 6);
    f.other->setFocus();
    // Lets the new size and the change of focus take effect before the chip's place is measured.
    QCoreApplication::processEvents();
    const QRect columns = f.characterRect(position).toAlignedRect();
    const QColor base = f.view->viewport()->palette().color(QPalette::Base);
    // Returns the first and last rows that differ from the base colour, within columns drawn in a
    // little from the cell's sides. An empty picture gives -1 for both, which the assertion on the
    // top row catches.
    const auto drawnRows = [&](const QImage& image) {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = columns.left() + 2; x < columns.right() - 2; ++x)
                if (image.pixelColor(x, y) != base) {
                    // The top is set once, at the first differing row; the bottom moves on with
                    // every later one.
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        return std::pair{top, bottom};
    };
    const QImage unselected = f.view->viewport()->grab().toImage();
    const auto [top, bottom] = drawnRows(unselected);
    ASSERT_GE(top, 0);
    // Counts the rows from top to bottom, both included. A cell 16.4 high must show at least 15,
    // one less than its whole pixels, to allow for a faint edge row.
    EXPECT_GE(bottom - top + 1, int(cell.cellSize().height()) - 1) << "the chip is not drawn whole even unselected";

    f.select(position, position + 1);
    // The pill, without the letters' edges beside it, which Qt clips at the selection.
    const QRect pill(columns.left() + 2, 0, columns.width() - 4, unselected.height());
    EXPECT_TRUE(f.view->viewport()->grab().toImage().copy(pill) == unselected.copy(pill))
        << "selected in a view without the focus, the chip looks the same";
    f.view->setFocus();
    // With the focus the chip changes colour, so the pictures can no longer be compared pixel by
    // pixel; the same first and last rows show that nothing was cut off.
    EXPECT_EQ(drawnRows(f.view->viewport()->grab().toImage()), std::pair(top, bottom)) << "the selected chip lost an edge";
}

INSTANTIATE_TEST_SUITE_P(AloneAndBetweenText, ChipLines, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? std::string("Alone") : std::string("BetweenText"); });

TEST(ChipTextView, SelectionBackgroundCoversTheLettersButNotTheChip)
{
    Fixture f;
    // The positions are x 0 and 1, "a" 2, "b" 3, the chip 4, "c" 5, "d" 6 and x 7 and 8. The
    // selection from 2 to 7 thus takes in two letters on either side of the chip and leaves the
    // outer ones out.
    f.fill(QStringLiteral("xxab"), chip(QStringLiteral("Chip")), QStringLiteral("cdxx"));
    f.select(2, 7);
    const QPainterPath path = f.view->selectedTextBackgroundPath();
    for (const int letter : {2, 3, 5, 6})
        EXPECT_TRUE(path.contains(f.characterRect(letter).center())) << letter;
    const QRectF chipCell = f.characterRect(4);
    // The chip's cell is shrunk by a pixel all round, since it shares its sides with the
    // neighbouring letters and a touching edge is not an overlap.
    EXPECT_FALSE(path.intersects(chipCell.adjusted(1, 1, -1, -1)));
    for (const int outside : {0, 1, 7, 8})
        EXPECT_FALSE(path.contains(f.characterRect(outside).center())) << outside;
    // Each letter's cell once: the letters' cells and nothing more.
    double letters = 0;
    for (const int letter : {2, 3, 5, 6})
        letters += f.characterRect(letter).width();
    EXPECT_NEAR(path.boundingRect().height() * letters, [&] {
        double area = 0;
        for (const QPolygonF& polygon : path.toFillPolygons())
            area += polygon.boundingRect().width() * polygon.boundingRect().height();
        return area;
    }(), 1.0);

    // On screen: the chip's corner keeps the view's background, a letter's cell has the pale colour.
    const QImage image = f.view->viewport()->grab().toImage();
    const QColor base = f.view->viewport()->palette().color(QPalette::Base);
    // A pixel in from the cell's corner lies outside the pill's rounded end, so a selection
    // background drawn behind the chip would show here.
    EXPECT_EQ(image.pixel(int(chipCell.left()) + 1, int(chipCell.top()) + 1), base.rgb());
    const QColor pale = QKPopUpButtonTextAttachmentCell::selectedTextBackgroundColor(f.window.palette());
    EXPECT_EQ(image.pixel(int(f.characterRect(2).left()) + 1, int(f.characterRect(2).top()) + 1), pale.rgb());
}

// One paste: `fill` puts the formats on offer into the data, `fieldEditor` sets the mode the view
// pastes in, and `expected` is the whole text afterwards in the notation of describe.
struct PasteCase {
    const char* name;
    std::function<void(QMimeData&)> fill;
    bool fieldEditor;
    const char* expected; // after pasting over "SEL" in "xSELy"
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// in place of the raw bytes of the struct.
void PrintTo(const PasteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Encodes the item as a property list, the form in which the view reads a chip from the
// pasteboard.
QByteArray chipItem(const QVariant& item)
{
    return platform::PropertyList::toData(item);
}

class ChipTextViewPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(ChipTextViewPaste, ReplacesTheSelection)
{
    const PasteCase& c = GetParam();
    Fixture f;
    f.view->setFieldEditor(c.fieldEditor);
    f.view->setPlainText(QStringLiteral("xSELy"));
    // Selects "SEL" and leaves "x" and "y" standing, so the result shows both that the selection
    // was replaced and that its neighbours were not touched.
    f.select(1, 4);
    QMimeData data;
    c.fill(data);
    // The clipboard is shared with the rest of the session, so its contents are put aside before
    // the test writes to it and handed back straight after the paste.
    auto saved = QKNSPasteboardAdditions::save();
    QApplication::clipboard()->setMimeData(new QMimeData);
    // The clipboard takes ownership of the object it is given, so the local data cannot be passed
    // on; its formats are copied one by one into an object on the heap.
    QMimeData* onClipboard = new QMimeData;
    for (const QString& type : data.formats())
        onClipboard->setData(type, data.data(type));
    QApplication::clipboard()->setMimeData(onClipboard);
    f.view->paste();
    QKNSPasteboardAdditions::restore(std::move(saved));
    EXPECT_EQ(describe(f.view->document()), QString::fromUtf8(c.expected));
    // A pasted chip is set in the chip font.
    QTextCursor at(f.view->document());
    // A cursor reports the format of the character before it, so position 2 gives that of the
    // first pasted character, after the "x". In the cases that paste text there is no cell and the
    // check is skipped.
    at.setPosition(2);
    if (const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(at.charFormat())) {
        EXPECT_EQ(cell->font(), QKPopUpButtonTextAttachmentAwareTextView::chipFont());
    }
}

const auto kChipType = QKPopUpButtonTextAttachmentCellPasteboardType;

// A chip item keeps its tag whether it is a number or text; a tag of another kind, or none,
// becomes 0, and a missing title becomes empty. In a field editor each line break turns into one
// space, "\r\n" included, and so does a tab, while the other control characters are dropped.
INSTANTIATE_TEST_SUITE_P(
    Pasteboards, ChipTextViewPaste,
    ::testing::Values(
        PasteCase{"ChipItem", [](QMimeData& d) { d.setData(kChipType, chipItem(QVariantMap{{"title", "Chapter Name"}, {"tag", 3}})); }, false,
                  "x{Chapter Name|3}y"},
        PasteCase{"ChipItemTagAsText", [](QMimeData& d) { d.setData(kChipType, chipItem(QVariantMap{{"title", "Chapter Name"}, {"tag", "3"}})); }, false,
                  "x{Chapter Name|3}y"},
        PasteCase{"ChipItemWithoutTitleOrTag", [](QMimeData& d) { d.setData(kChipType, chipItem(QVariantMap{{"other", 1}})); }, false,
                  "x{|0}y"},
        PasteCase{"ChipItemTagWithoutInteger", [](QMimeData& d) { d.setData(kChipType, chipItem(QVariantMap{{"title", "T"}, {"tag", QVariantList{1}}})); }, false,
                  "x{T|0}y"},
        PasteCase{"ChipItemNotADictionary", [](QMimeData& d) { d.setData(kChipType, chipItem(QVariantList{QStringLiteral("title")})); }, false,
                  "x{|0}y"},
        PasteCase{"ChipItemBeforePlainText", [](QMimeData& d) {
                      // Both forms are offered and would give different chips: the text alone
                      // would become {Token|7}, so the result shows that the item is preferred.
                      d.setData(kChipType, chipItem(QVariantMap{{"title", "From Item"}, {"tag", 9}}));
                      d.setText(QStringLiteral("%x"));
                  }, false, "x{From Item|9}y"},
        PasteCase{"RecognisedString", [](QMimeData& d) { d.setText(QStringLiteral("%X")); }, false, "x{Token|7}y"},
        PasteCase{"OtherString", [](QMimeData& d) { d.setText(QStringLiteral("plain %x text")); }, false, "xplain %x texty"},
        PasteCase{"StyledTextAsCharacters", [](QMimeData& d) {
                      // The HTML is offered beside the plain text, and only the characters arrive.
                      d.setHtml(QStringLiteral("<b>bold</b>"));
                      d.setText(QStringLiteral("bold"));
                  }, false, "xboldy"},
        PasteCase{"LineBreaksInAFieldEditor", [](QMimeData& d) { d.setText(QStringLiteral("a\nb\r\nc")); }, true, "xa b cy"},
        PasteCase{"ControlCharactersInAFieldEditor", [](QMimeData& d) { d.setText(QStringLiteral("a\tb\u0001c") + QChar(0) + QStringLiteral("d\u007F")); }, true, "xa bcdy"},
        PasteCase{"StrayObjectCharacterDropped", [](QMimeData& d) { d.setText(QStringLiteral("a\uFFFCb")); }, false, "xaby"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ChipTextView, CopiesChipsAsTheStringsTheyWrite)
{
    Fixture f;
    auto saved = QKNSPasteboardAdditions::save();
    f.fillWithChip(chip(QStringLiteral("Chip"), 1, QStringLiteral("%c")));
    f.select(0, 5);
    f.view->copy();
    // "ab", then the chip's string "%c", then "cd".
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab%ccd"));
    // Without HTML on the clipboard, a program that prefers rich text also has to take the plain
    // strings.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());

    // This chip has no pasteboard string, so its title stands in for it between "b" and "c".
    f.fillWithChip(chip(QStringLiteral("Chip"), 1));
    f.select(1, 4);
    f.view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bChipc"));

    // A chip alone is written by the delegate when it offers to.
    f.select(2, 3);
    f.view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Chip"));
    f.delegate.writesCells = true;
    // The same selection is copied again with only the delegate's switch changed, so the new text
    // can come only from textViewWriteCell.
    f.view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cell Chip"));
    QKNSPasteboardAdditions::restore(std::move(saved));
}

TEST(ChipTextView, ClickingAChipSelectsItAndReleasingLeavesItSelected)
{
    Fixture f;
    f.fillWithChip();
    const QPoint onChip = f.characterRect(2).center().toPoint();
    // The index is the chip's position in the text, not its number among the chips; over a letter
    // it is -1.
    EXPECT_EQ(f.view->chipIndexAt(onChip), 2);
    EXPECT_EQ(f.view->chipIndexAt(f.characterRect(0).center().toPoint()), -1);
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, onChip);
    // The click selects the chip's single position, from 2 to 3, and the release that mouseClick
    // also sends must not collapse it to a caret.
    EXPECT_EQ(f.view->textCursor().selectionStart(), 2);
    EXPECT_EQ(f.view->textCursor().selectionEnd(), 3);
    // A click on text places the caret as usual.
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.characterRect(4).center().toPoint() + QPoint(3, 0));
    EXPECT_FALSE(f.view->textCursor().hasSelection());
}

TEST(ChipTextView, TextTypedAfterAChipIsText)
{
    Fixture f;
    // Nothing comes before or after the chip, so the caret at the end can take its format only
    // from the chip, the case in which typed letters could inherit it.
    f.fill(QString(), chip(QStringLiteral("Chip")));
    f.view->moveCursor(QTextCursor::End);
    QTest::keyClicks(f.view, QStringLiteral("zz"));
    EXPECT_EQ(describe(f.view->document()), QStringLiteral("{Chip|0}zz"));
    QTextCursor typed(f.view->document());
    // Reads the format of the first "z", the character before position 2. This needs its own check
    // because describe looks at a character's format only when it is an object character, and
    // would write the letters the same way either way.
    typed.setPosition(2);
    EXPECT_NE(typed.charFormat().objectType(), QKPopUpButtonTextAttachmentCell::ObjectType);
}

TEST(ChipTextView, AFieldEditorLeavesReturnToTheWindow)
{
    Fixture f;
    f.view->setFieldEditor(true);
    f.view->setPlainText(QStringLiteral("one"));
    f.view->moveCursor(QTextCursor::End);
    QTest::keyClick(f.view, Qt::Key_Return);
    QTest::keyClick(f.view, Qt::Key_Enter);
    // Neither the Return key nor the one on the keypad has added a line break.
    EXPECT_EQ(f.view->toPlainText(), QStringLiteral("one"));
    // In a field editor Tab moves on to the next field and is not inserted as a character.
    QTest::keyClick(f.view, Qt::Key_Tab);
    EXPECT_TRUE(f.other->hasFocus());
}

} // namespace
