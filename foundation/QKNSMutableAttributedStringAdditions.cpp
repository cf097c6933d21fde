#include "foundation/QKNSMutableAttributedStringAdditions.h"

#include "foundation/QKBoldFontCache.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <cmath>
#include <functional>

namespace QKNSMutableAttributedStringAdditions {

namespace {

// Gives every run the format the change makes of its own. The runs are taken before any is changed,
// so that runs merging as they become alike are each still reached once.
void changeRuns(QTextDocument& document, const std::function<bool(QTextCharFormat&)>& change)
{
    struct Run {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            runs.append({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
    for (Run& run : runs) {
        if (!change(run.format))
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
}

bool hasFont(const QTextCharFormat& format)
{
    return format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize) ||
           format.hasProperty(QTextFormat::FontPixelSize);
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
} // namespace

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


void replaceAttribute(QTextDocument& document, int property, const QVariant& value)
{
    if (property < 0)
        return;
    changeRuns(document, [property, &value](QTextCharFormat& format) {
        if (value.isValid()) {
            format.setProperty(property, value);
            return true;
        }
        if (!format.hasProperty(property))
            return false;
        format.clearProperty(property);
        return true;
    });
}

void boldFace(QTextDocument& document)
{
    changeRuns(document, [](QTextCharFormat& format) {
        if (!hasFont(format))
            return false;
        format.setFont(QKBoldFontCache::cachedBoldFontForFont(format.font()), QTextCharFormat::FontPropertiesSpecifiedOnly);
        return true;
    });
}

} // namespace QKNSMutableAttributedStringAdditions
