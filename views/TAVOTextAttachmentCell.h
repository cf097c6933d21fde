#pragma once
// The cell of an inline picture in styled text, with a baseline offset set by its creator: (0, -3) puts
// the picture 3 points lower than it sits on the baseline with (0, 0).
#include <QImage>
#include <QPointF>
#include <QTextFormat>
#include <optional>

class QTextCursor;
class QTextDocument;

class TAVOTextAttachmentCell {
public:
    static constexpr int ObjectType = QTextFormat::UserObject + 14;

    TAVOTextAttachmentCell() = default;
    explicit TAVOTextAttachmentCell(const QImage& image) : m_image(image) {}

    void setImage(const QImage& image) { m_image = image; }
    QImage image() const { return m_image; }

    // x to the right, y upwards, in points.
    QPointF cellBaselineOffset() const { return m_offset; }
    void tavoSetCellBaselineOffset(QPointF offset) { m_offset = offset; }

    // Inserts the picture at the cursor as one object character; the document learns to lay it out.
    void insertAtCursor(QTextCursor& cursor) const;
    // The cell that an object character of this format shows; nothing for any other format.
    static std::optional<TAVOTextAttachmentCell> attachmentCellInFormat(const QTextFormat& format);
    // Teaches a document to lay out and draw attachment cells (done by insertAtCursor).
    static void registerWithDocument(QTextDocument* document);

private:
    QImage m_image;
    QPointF m_offset;
};
