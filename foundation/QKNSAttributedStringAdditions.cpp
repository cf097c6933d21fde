#include "foundation/QKNSAttributedStringAdditions.h"

#include "foundation/QKNSMutableAttributedStringAdditions.h"
#include "platform/core/StringFormat.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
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
    QKNSMutableAttributedStringAdditions::postProcessHTMLConversion(*document);
    return document;
}

QVariant attribute(const QTextDocument& document, int property)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(property))
                return it.fragment().charFormat().property(property);
    return {};
}

} // namespace QKNSAttributedStringAdditions
