/*
 * Computes rectangle and point geometry, and measures or draws rich text through QTextDocument
 * layouts. The rectangle functions return new values and leave their arguments as they are. The
 * functions that take a document do not lay out the caller's own: they copy its content into
 * another document of the wanted width, a shared one for measuring heights and a fresh one for
 * drawing and fitting. Because of the shared one, heights must be measured by one thread at a
 * time.
 */
#include "foundation/QKGeometry.h"

#include "platform/graphics/GraphicsContext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

QRectF QKRectFromSize(double width, double height) { return QRectF(0, 0, width, height); }

namespace {

// The fitting scale; nullopt when neither side has a length.
std::optional<double> scaleToFit(const QRectF& rect, const QRectF& container)
{
    // A zero side would give an infinite or undefined ratio (and 0 × infinity a size that is not a
    // number), whatever the scale it stays 0, so only the other side decides.
    std::optional<double> widthRatio, heightRatio;
    if (rect.width() != 0)
        widthRatio = container.width() / rect.width();
    if (rect.height() != 0)
        heightRatio = container.height() / rect.height();
    if (!widthRatio && !heightRatio)
        return std::nullopt;
    if (!widthRatio)
        return *heightRatio;
    if (!heightRatio)
        return *widthRatio;
    // The smaller ratio lets both sides fit: 200 by 100 in 100 by 100 gives 0.5 and 1, so the
    // result is 100 by 50.
    return *heightRatio < *widthRatio ? *heightRatio : *widthRatio;
}

QRectF scaled(const QRectF& rect, double scale)
{
    return QRectF(rect.x(), rect.y(), rect.width() * scale, rect.height() * scale);
}

} // namespace

QRectF QKRectScaledToFitRect(const QRectF& rect, const QRectF& container)
{
    const std::optional<double> scale = scaleToFit(rect, container);
    return scale ? scaled(rect, *scale) : rect;
}

QRectF QKRectScaledDownToFitRect(const QRectF& rect, const QRectF& container)
{
    // A rectangle that fits is never enlarged. Otherwise one side is too long and its ratio below
    // 1 wins: 50 by 200 in 100 by 100 gives 2 and 0.5, hence 25 by 100.
    if (rect.width() <= container.width() && rect.height() <= container.height())
        return rect;
    return QKRectScaledToFitRect(rect, container);
}

QRectF QKCenterRectInRect(const QRectF& rect, const QRectF& container)
{
    return QRectF(container.x() + (container.width() - rect.width()) * 0.5,
                  container.y() + (container.height() - rect.height()) * 0.5, rect.width(), rect.height());
}

QRectF QKRoundRect(const QRectF& rect)
{
    // nearbyint rounds halves to the even neighbour under the default rounding mode.
    return QRectF(std::nearbyint(rect.x()), std::nearbyint(rect.y()), std::nearbyint(rect.width()),
                  std::nearbyint(rect.height()));
}

QPointF QKRoundPoint(const QPointF& point)
{
    return QPointF(std::nearbyint(point.x()), std::nearbyint(point.y()));
}

QPointF QKPointConstrainedToRect(const QPointF& point, const QRectF& rect)
{
    // The edges count as inside. std::clamp needs its low bound not above the high one, so a
    // negative side is taken as 0.
    return QPointF(std::clamp(point.x(), rect.x(), rect.x() + std::max(0.0, rect.width())),
                   std::clamp(point.y(), rect.y(), rect.y() + std::max(0.0, rect.height())));
}

QRectF QKAlignRectInRect(const QRectF& rect, const QRectF& enclosing, int position)
{
    if (position < 0 || position > 8)
        return rect;
    // Positions run row by row, three to a row: 5 is column 2, row 1, so 20 by 10 in 100 by 100 at
    // the origin lands at x 80, y 45.
    const int column = position % 3;
    const int row = position / 3;
    const double x = enclosing.x() + (enclosing.width() - rect.width()) * (column * 0.5);
    // Row 0 is the top: the enclosing rectangle's maximum y in a y-up space.
    const double y = enclosing.y() + (enclosing.height() - rect.height()) * (1.0 - row * 0.5);
    return QRectF(x, y, rect.width(), rect.height());
}

qint64 QKRoundToNearestMultiple(qint64 value, qint64 step)
{
    const qint64 remainder = value % step; // C++ truncates the quotient: the sign of the value
    const qint64 half = step / 2;
    // For positive values, step 10 takes 14 to 10 and 15 to 20. The step must not be 0, as the
    // remainder is then undefined.
    return value - remainder + (remainder >= half ? step : 0);
}

// --- Text ---------------------------------------------------------------------------------------------

namespace {

// The one layout of QKHeightOfAttributedString, made on first use and kept.
QTextDocument& sharedTextStorage()
{
    static QTextDocument* storage = [] {
        auto* document = new QTextDocument;
        // Qt's default document margin would otherwise be added to the height.
        document->setDocumentMargin(0);
        return document;
    }();
    return *storage;
}

void replaceContent(QTextDocument& target, const QTextDocument& source)
{
    target.clear();
    // Text without a font of its own is laid out in the document's default font, which a fragment
    // does not carry.
    target.setDefaultFont(source.defaultFont());
    QTextCursor cursor(&target);
    cursor.insertFragment(QTextDocumentFragment(&source));
}

} // namespace

float QKHeightOfAttributedString(const QTextDocument& string, float width)
{
    constexpr double kContainerHeight = 10000.0;
    QTextDocument& storage = sharedTextStorage();
    storage.setTextWidth(double(width));
    replaceContent(storage, string);
    const double used = storage.documentLayout()->documentSize().height();
    return float(std::min(used, kContainerHeight));
}

float QKHeightOfTextCellWithFont(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return float(metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Xy")).height());
}

namespace {

std::unique_ptr<QTextDocument> layoutAtWidth(const QTextDocument& string, double width)
{
    auto copy = std::make_unique<QTextDocument>();
    copy->setDocumentMargin(0);
    copy->setTextWidth(width);
    replaceContent(*copy, string);
    copy->documentLayout()->documentSize(); // lays it out
    return copy;
}

} // namespace

void QKDrawAttributedStringInRect(const QTextDocument& string, const QRectF& rect)
{
    const std::shared_ptr<platform::GraphicsContext> context = platform::GraphicsContext::currentContext();
    if (!context || rect.isEmpty())
        return;
    const std::unique_ptr<QTextDocument> text = layoutAtWidth(string, rect.width());
    QPainter* painter = context->painter();
    painter->save();
    // Text stands upright: turn the y-up space back to y-down from the rectangle's top.
    painter->translate(rect.left(), rect.bottom());
    // Local y 0 is now the rectangle's largest y and grows downwards: for y 20 and height 30,
    // local 0 is 50 and local 30 is 20.
    painter->scale(1, -1);
    // Set after the transform, so in local coordinates; intersecting keeps a clip that was already
    // in force.
    painter->setClipRect(QRectF(0, 0, rect.width(), rect.height()), Qt::IntersectClip);
    text->drawContents(painter, QRectF(0, 0, rect.width(), rect.height()));
    painter->restore();
}

QKTextRange QKRangeOfAttributedStringFittingRect(const QTextDocument& string, const QRectF& rect)
{
    QKTextRange range;
    if (rect.width() <= 0 || rect.height() <= 0)
        return range;
    const std::unique_ptr<QTextDocument> text = layoutAtWidth(string, rect.width());
    const QAbstractTextDocumentLayout* layout = text->documentLayout();
    int end = 0;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        bool stop = false;
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // A line counts only when its whole height fits; line rectangles are relative to their
            // block, and the small tolerance absorbs rounding for a line that ends exactly at the
            // edge.
            if (blockRect.top() + line.rect().bottom() > rect.height() + 1e-6) {
                stop = true;
                break;
            }
            end = block.position() + line.textStart() + line.textLength();
            // The block's separator belongs to its last line.
            if (i == lines->lineCount() - 1 && block.next().isValid())
                end += 1;
        }
        if (stop)
            break;
    }
    // characterCount() includes the final paragraph separator, which is not text: for "ab" and
    // "cd" in two paragraphs it is 6, the lines end at 3 and 5, and the length is 5.
    range.length = std::min(end, std::max(0, text->characterCount() - 1));
    return range;
}
