/*
 * Keeps inline pictures in a QTextDocument as object characters. Inserting one stores image and
 * offset as properties of its character format, so the cell object is not needed afterwards. The
 * handler registered with the document's layout reads those two properties to measure and paint,
 * and a cell is rebuilt from a format the same way.
 */
#include "views/TAVOTextAttachmentCell.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace {

enum Property { ImageProperty = QTextFormat::UserProperty + 140, OffsetProperty };

// The layout puts an object's bottom edge on the baseline; the object is made taller by a raise, and a
// picture that is lowered is drawn below that edge, into the line's descent.
class AttachmentHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // Only positive offsets enlarge the object: a 20 by 10 image with offset (4, 5) takes 24 by
    // 15, and with (0, -3) it stays 20 by 10. Sizes are device-independent, so 40 by 20 pixels at
    // ratio 2 also count as 20 by 10.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const QImage image = format.property(ImageProperty).value<QImage>();
        const QPointF offset = format.property(OffsetProperty).toPointF();
        const QSizeF size = image.deviceIndependentSize();
        return QSizeF(size.width() + qMax(0.0, offset.x()), size.height() + qMax(0.0, offset.y()));
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        const QImage image = format.property(ImageProperty).value<QImage>();
        const QPointF offset = format.property(OffsetProperty).toPointF();
        const QSizeF size = image.deviceIndependentSize();
        // For an image 10 high, y = 5 puts its top 15 above the bottom edge; y = -3 puts it 7
        // above, so the last 3 points hang below.
        const QPointF topLeft(rect.left() + offset.x(), rect.bottom() - size.height() - offset.y());
        painter->drawImage(QRectF(topLeft, size), image);
    }
};

} // namespace

void TAVOTextAttachmentCell::registerWithDocument(QTextDocument* document)
{
    if (!document)
        return;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    if (layout->handlerForObject(ObjectType))
        return;
    // The layout is the handler's parent and deletes it; a document given a new layout must be
    // registered again.
    layout->registerHandler(ObjectType, new AttachmentHandler(layout));
}

std::optional<TAVOTextAttachmentCell> TAVOTextAttachmentCell::attachmentCellInFormat(const QTextFormat& format)
{
    if (format.objectType() != ObjectType)
        return std::nullopt;
    TAVOTextAttachmentCell cell(format.property(ImageProperty).value<QImage>());
    cell.tavoSetCellBaselineOffset(format.property(OffsetProperty).toPointF());
    return cell;
}

void TAVOTextAttachmentCell::insertAtCursor(QTextCursor& cursor) const
{
    // Registered before the insertion, so that the layout can already measure the character when
    // it arrives.
    registerWithDocument(cursor.document());
    QTextCharFormat format;
    format.setObjectType(ObjectType);
    format.setProperty(ImageProperty, m_image);
    format.setProperty(OffsetProperty, m_offset);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

#include "TAVOTextAttachmentCell.moc"
