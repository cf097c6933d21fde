/*
 * Builds, reads, changes and draws styled text held in QTextDocument objects. HTML fragments are
 * wrapped in a head with a body style, parsed by Qt, given explicit fonts run by run and then
 * post-processed, in that order. Tables are inserted into a new document and filled through the
 * single-cell function, which can also be used on an existing table. Trimming and font
 * substitution work on a clone, so the source document stays untouched. Functions that answer a
 * unique_ptr hand ownership to the caller, and a QTextTable belongs to the document it was
 * inserted into.
 */
#include "foundation/QKNSAttributedStringAdditions.h"

#include "foundation/QKGeometry.h"
#include "foundation/QKNSMutableAttributedStringAdditions.h"
#include "platform/core/CharacterSet.h"
#include "platform/core/StringFormat.h"
#include "platform/graphics/GraphicsContext.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <cmath>

namespace QKNSAttributedStringAdditions {

namespace {

// The extra family is placed directly before the fixed family list, so it must be empty or bring
// its own trailing comma and space.
QString headWithStyle(const QString& extraFamily, const QString& sizeText)
{
    return QStringLiteral("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head>"
                          "<style>body {font-family: ") +
           extraFamily +
           QStringLiteral("-apple-system, system-ui, \"Helvetica Neue\", \"Lucida Grande\"; font-size:") + sizeText +
           QStringLiteral("px; line-height:normal;}</style>");
}

// The body style reaches only text inside a body element, and a document's default font does not
// travel with its text: every run without a size or family of its own is given the body's.
void applyBodyFont(QTextDocument& document, const QString& family, int pixelSize)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QTextCharFormat missing;
            // A relative size adjustment counts as a size of its own; adding a pixel size to such
            // a run would override it.
            if (!format.hasProperty(QTextFormat::FontPixelSize) && !format.hasProperty(QTextFormat::FontPointSize) &&
                !format.hasProperty(QTextFormat::FontSizeAdjustment)) {
                missing.setProperty(QTextFormat::FontPixelSize, pixelSize);
            }
            if (!format.hasProperty(QTextFormat::FontFamilies))
                missing.setFontFamilies({family});
            if (missing.properties().isEmpty())
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // Merging sets only the properties present in the given format, so bold, colour, links
            // and the rest of the run's formatting stay.
            cursor.mergeCharFormat(missing);
        }
    }
}

} // namespace

QString htmlDocumentForFragment(const QString& fragment, float fontSize)
{
    // "%f" writes six decimals, so a size of 14 appears in the style as "14.000000px".
    const QString head = headWithStyle(QString(), platform::stringWithFormat(QStringLiteral("%f"), double(fontSize)));
    return platform::stringWithFormat(QStringLiteral("%@\n\n%@"), head, fragment);
}

std::unique_ptr<QTextDocument> attributedStringWithHTMLString(const QString& html, float fontSize)
{
    // Qt's style-sheet reader takes whole pixel sizes only and knows no "system" family name: the head
    // it reads names the system font's family first and the size in whole pixels.
    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QString family = systemFont.family();
    // The name is put between double quotes in the style below, and a quote inside it would end
    // the CSS string early.
    family.remove(u'"');
    // Rounds to the nearest whole pixel and never goes below 1: 13.5 gives 14 and 0.2 gives 1.
    const int pixelSize = int(std::max(1L, std::lround(fontSize)));
    const QString head = headWithStyle(u'"' + family + QStringLiteral("\", "), QString::number(pixelSize));
    auto document = std::make_unique<QTextDocument>();
    QFont defaultFont = systemFont;
    defaultFont.setPixelSize(pixelSize);
    document->setDefaultFont(defaultFont);
    // The fragment is passed as an argument and not as part of the format, so a percent sign in
    // it, as in a width of 50%, is not read as a placeholder.
    document->setHtml(platform::stringWithFormat(QStringLiteral("%@\n\n%@"), head, html));
    // Has to follow setHtml, which replaces the document's whole content; formats merged earlier
    // would be lost.
    applyBodyFont(*document, family, pixelSize);
    QKNSMutableAttributedStringAdditions::postProcessHTMLConversion(*document);
    return document;
}

QVariant attribute(const QTextDocument& document, int property)
{
    // Walks blocks and their runs in document order and stops at the first run that has the
    // property, even if later runs hold other values.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(property))
                return it.fragment().charFormat().property(property);
    return {};
}

std::unique_ptr<QTextDocument> attributedStringWithLink(const QString& text, const QUrl& url)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCharFormat format;
    // Colour and underline are set by hand because the anchor properties alone do not change how
    // the inserted text looks.
    format.setForeground(QColor(Qt::blue));
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    format.setAnchor(true);
    format.setAnchorHref(url.toString());
    QTextCursor(document.get()).insertText(text, format);
    return document;
}

namespace {

QTextTable* insertTable(QTextDocument& document, int rows, int columns, const QColor& backgroundColor,
                        const QColor& borderColor)
{
    QTextTableFormat format;
    if (backgroundColor.isValid())
        format.setBackground(backgroundColor);
    if (borderColor.isValid()) {
        format.setBorder(1);
        format.setBorderBrush(borderColor);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    } else {
        // A QTextTableFormat starts with a border of 1, so having no border must be stated
        // explicitly.
        format.setBorder(0);
    }
    QTextCursor cursor(&document);
    return cursor.insertTable(rows, columns, format);
}

} // namespace

std::unique_ptr<QTextDocument> tableAttributedStringWithNumberOfColumns(int, const QColor&, const QColor&)
{
    return std::make_unique<QTextDocument>();
}

std::unique_ptr<QTextDocument> tableAttributedStringWithRows(const QList<QStringList>& rows,
                                                             const QColor& backgroundColor, const QColor& borderColor)
{
    auto document = std::make_unique<QTextDocument>();
    const qsizetype columns = rows.isEmpty() ? 0 : rows.constFirst().size();
    if (columns == 0)
        return document;
    QTextTable* table = insertTable(*document, int(rows.size()), int(columns), backgroundColor, borderColor);
    // value() answers an empty string past the end of a row: the rows {a, b} and {c} make a table
    // of two by two whose last cell is empty.
    for (int row = 0; row < rows.size(); ++row) {
        // Every cell gets the colours; a row's missing strings are empty cells.
        for (int column = 0; column < columns; ++column)
            tableCellAttributedStringWithString(rows.at(row).value(column), table, backgroundColor, borderColor, column,
                                                row);
    }
    return document;
}

QTextTableCell tableCellAttributedStringWithString(const QString& string, QTextTable* table,
                                                   const QColor& backgroundColor, const QColor& borderColor,
                                                   int column, int row)
{
    if (!table || row < 0 || column < 0 || row >= table->rows() || column >= table->columns())
        return {};
    QTextTableCell cell = table->cellAt(row, column);
    // cellAt answers the merged cell covering a position, so its row() and column() may lie before
    // the ones asked for. If one cell spans columns 0 and 1, asking for column 1 finds the cell at
    // column 0, and the split starts there.
    if (cell.rowSpan() != 1 || cell.columnSpan() != 1)
        table->splitCell(cell.row(), cell.column(), 1, 1);
    // Fetched again because after a split the position may belong to a different cell from the one
    // found above.
    cell = table->cellAt(row, column);
    // Starts from the cell's present format, so an invalid background or border colour leaves that
    // part as it was.
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    if (backgroundColor.isValid())
        format.setBackground(backgroundColor);
    if (borderColor.isValid()) {
        format.setBorder(1);
        format.setBorderBrush(borderColor);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    }
    cell.setFormat(format);
    QTextCursor cursor = cell.firstCursorPosition();
    // Selects the cell's whole content, so that insertText replaces old text instead of adding to
    // it.
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    cursor.insertText(string);
    return cell;
}

void drawTranslatedFromOriginInRect(const QTextDocument& string, const QRectF& rect)
{
    const std::shared_ptr<platform::GraphicsContext> context = platform::GraphicsContext::currentContext();
    if (!context)
        return;
    QPainter* painter = context->painter();
    // Saved before the translation, so that restore() puts the painter back for whoever draws next
    // in this context.
    painter->save();
    painter->translate(rect.topLeft());
    QKDrawAttributedStringInRect(string, QRectF(QPointF(0, 0), rect.size()));
    painter->restore();
}

std::unique_ptr<QTextDocument> attributedStringByTrimmingCharactersInSet(const QTextDocument& string,
                                                                         const platform::CharacterSet* set)
{
    std::unique_ptr<QTextDocument> copy(string.clone());
    QString text = string.toRawText();
    if (!set || text.isEmpty())
        return copy;
    // Both replacements swap one character for one, so offsets in this text still match cursor
    // positions in the document.
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    qsizetype start = 0;
    while (start < text.size()) {
        // The set is asked about whole code points, so a surrogate pair is decoded and skipped as
        // one unit; cutting between its halves would leave a broken character. A lone surrogate is
        // tested by its own value.
        const bool pair = start + 1 < text.size() && text.at(start).isHighSurrogate() &&
                          text.at(start + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1)) : char32_t(text.at(start).unicode());
        if (!set->contains(c))
            break;
        start += pair ? 2 : 1;
    }
    qsizetype end = text.size();
    // Stopping at start keeps the two ranges apart. When every character is in the set, start has
    // already reached the size, this loop does not run, and the removal at the front empties the
    // text.
    while (end > start) {
        const bool pair = end - 2 >= start && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1)) : char32_t(text.at(end - 1).unicode());
        if (!set->contains(c))
            break;
        end -= pair ? 2 : 1;
    }
    QTextCursor cursor(copy.get());
    // The tail goes first, because removing the front would shift the positions behind it. For two
    // spaces, "ab" and one space, start is 2 and end is 4: position 4 onward is removed, then 0 to
    // 2.
    if (end < text.size()) {
        cursor.setPosition(int(end));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (start > 0) {
        cursor.setPosition(0);
        cursor.setPosition(int(start), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    return copy;
}

std::unique_ptr<QTextDocument> attributedStringBySubstitutingFontFamily(const QTextDocument& string,
                                                                        const QString& family)
{
    std::unique_ptr<QTextDocument> copy(string.clone());
    struct Run {
        int position;
        int length;
        // True when the run sets a family, a size in points or pixels, or a weight; slant alone
        // does not count.
        bool namesAFont;
    };
    // Collected before anything is changed, since merging formats can split or join the fragments
    // being walked. The stored positions stay valid because a format change does not alter the
    // text's length.
    QList<Run> runs;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool namesAFont = format.hasProperty(QTextFormat::FontFamilies) ||
                                    format.hasProperty(QTextFormat::FontPointSize) ||
                                    format.hasProperty(QTextFormat::FontPixelSize) ||
                                    format.hasProperty(QTextFormat::FontWeight);
            runs.append({fragment.position(), fragment.length(), namesAFont});
        }
    for (const Run& run : runs) {
        QTextCharFormat change;
        change.setFontFamilies({family});
        // Must rely on the flag taken earlier, as the family is now being set on each run. A run
        // with only a weight keeps its missing size, while one naming no font gets 13 points.
        if (!run.namesAFont)
            change.setFontPointSize(13);
        QTextCursor cursor(copy.get());
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(change);
    }
    return copy;
}

} // namespace QKNSAttributedStringAdditions
