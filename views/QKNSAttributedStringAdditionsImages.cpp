/*
 * Builds a one-picture document: the image is padded on the right if asked, wrapped in an
 * attachment cell with a centring offset, and inserted through a cursor.
 */
#include "views/QKNSAttributedStringAdditionsImages.h"

#include "views/TAVOTextAttachmentCell.h"

#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace QKNSAttributedStringAdditions {

std::unique_ptr<QTextDocument> attributedStringWithImage(const QImage& image, double lineHeight, double trailingSpace)
{
    auto document = std::make_unique<QTextDocument>();
    if (image.isNull())
        return document;
    QImage shown = image;
    if (trailingSpace > 0) {
        const double ratio = image.devicePixelRatio();
        // Space is in points, the width in pixels: 4 points at ratio 2 add 8 pixels.
        shown = QImage(image.width() + int(std::lround(trailingSpace * ratio)), image.height(),
                       QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised pixels.
        shown.fill(Qt::transparent);
        QPainter painter(&shown);
        painter.drawImage(QPointF(0, 0), image);
    }
    TAVOTextAttachmentCell cell(shown);
    // An image 12 points high on a line of 20 gets an offset of -4.
    cell.tavoSetCellBaselineOffset(QPointF(0, -(lineHeight - image.deviceIndependentSize().height()) / 2));
    QTextCursor cursor(document.get());
    cell.insertAtCursor(cursor);
    return document;
}

} // namespace QKNSAttributedStringAdditions
