#include "controls/QKNSAttributedStringAdditions.h"

#include "platform/core/StringFormat.h"

#include <QFontDatabase>
#include <QSet>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <cmath>

namespace QKNSAttributedStringAdditions {

namespace {

QString headWithStyle(const QString& extraFamily, const QString& sizeText)
{
    return QStringLiteral("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head>"
                          "<style>body {font-family: ") +
           extraFamily +
           QStringLiteral("-apple-system, system-ui, \"Helvetica Neue\", \"Lucida Grande\"; font-size:") + sizeText +
           QStringLiteral("px; line-height:normal;}</style>");
}

// The size the run's font gives a list item's indent: its pixel size, else its point size, truncated;
// 13 without either.
int fontSizeOfBlock(const QTextBlock& block)
{
    QTextCharFormat format = block.charFormat();
    const QTextBlock::iterator first = block.begin();
    if (!first.atEnd())
        format = first.fragment().charFormat();
    if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        return format.intProperty(QTextFormat::FontPixelSize);
    if (format.fontPointSize() > 0)
        return int(format.fontPointSize());
    return 13;
}

// Qt's reading of HTML lays a first-level list item out at a fixed indent of one indent step (40
// pixels) whatever the font size. The item's text instead starts where a marker of that font size
// and a gap leave room: ceil(s × 0.75) + 11 + s. The indent moves from the list into the paragraph so
// that it stays with the text when the text is inserted into another document.
void postProcessHTMLConversion(QTextDocument& document)
{
    QSet<QTextList*> adjusted;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (!list || adjusted.contains(list))
            continue;
        adjusted.insert(list);
        QTextListFormat listFormat = list->format();
        // Numbered markers end with a period: Qt writes one unless a suffix of its own was given.
        if (listFormat.style() == QTextListFormat::ListDecimal && !listFormat.numberSuffix().isEmpty() &&
            !listFormat.numberSuffix().startsWith(u'.')) {
            listFormat.setNumberSuffix(u'.' + listFormat.numberSuffix());
        }
        if (listFormat.indent() == 1) {
            const int s = fontSizeOfBlock(block);
            const double indent = std::ceil(s * 0.75) + 11 + s;
            listFormat.setIndent(0);
            for (int i = 0; i < list->count(); ++i) {
                QTextBlock item = list->item(i);
                QTextBlockFormat blockFormat = item.blockFormat();
                if (blockFormat.indent() != 0)
                    continue;
                blockFormat.setLeftMargin(indent);
                QTextCursor(item).setBlockFormat(blockFormat);
            }
        }
        list->setFormat(listFormat);
    }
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
            cursor.mergeCharFormat(missing);
        }
    }
}

} // namespace

QString htmlDocumentForFragment(const QString& fragment, float fontSize)
{
    const QString head = headWithStyle(QString(), platform::stringWithFormat(QStringLiteral("%f"), double(fontSize)));
    return platform::stringWithFormat(QStringLiteral("%@\n\n%@"), head, fragment);
}

std::unique_ptr<QTextDocument> attributedStringWithHTMLString(const QString& html, float fontSize)
{
    // Qt's style-sheet reader takes whole pixel sizes only and knows no "system" family name: the head
    // it reads names the system font's family first and the size in whole pixels.
    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QString family = systemFont.family();
    family.remove(u'"');
    const int pixelSize = int(std::max(1L, std::lround(fontSize)));
    const QString head = headWithStyle(u'"' + family + QStringLiteral("\", "), QString::number(pixelSize));
    auto document = std::make_unique<QTextDocument>();
    QFont defaultFont = systemFont;
    defaultFont.setPixelSize(pixelSize);
    document->setDefaultFont(defaultFont);
    document->setHtml(platform::stringWithFormat(QStringLiteral("%@\n\n%@"), head, html));
    applyBodyFont(*document, family, pixelSize);
    postProcessHTMLConversion(*document);
    return document;
}

} // namespace QKNSAttributedStringAdditions
