#pragma once
// The pattern field of the Rename Chapters window: one line of text and token chips. A pasted or
// dropped token becomes its chip (case ignored); every chip copies and drags as its token. A drop
// from elsewhere inserts at the character boundary nearest the pointer, marked while the drag moves.
#include "controls/QKPopUpButtonTextAttachmentAwareTextView.h"

#include <QRect>

class LYRChapterNameFormatField : public QKPopUpButtonTextAttachmentAwareTextView,
                                  public QKPopUpButtonTextAttachmentAwareTextViewDelegate {
    Q_OBJECT
public:
    explicit LYRChapterNameFormatField(QWidget* parent = nullptr);

    // A new chip for one of the four tokens ("%c#", "%cc", "%cn", "%bt", case ignored): its localized
    // title, the chip font, its tag (20, 30, 10, 40) and the token as its pasteboard string; nothing
    // for any other string.
    static std::optional<QKPopUpButtonTextAttachmentCell> attachmentCellForString(const QString& string);
    // The token of a chip's tag; empty for any other tag.
    static QString tokenForTag(qint64 tag);

    // Delegate answers, given alike by the window's controller: tokens become chips, and a chip alone
    // writes itself (its token) as plain text.
    std::optional<QKPopUpButtonTextAttachmentCell> textViewAttachmentCellForString(
        QKPopUpButtonTextAttachmentAwareTextView* view, const QString& string) override;
    std::optional<QStringList> textViewWritablePasteboardTypesForCell(QKPopUpButtonTextAttachmentAwareTextView* view,
                                                                     const QKPopUpButtonTextAttachmentCell& cell,
                                                                     int index) override;
    bool textViewWriteCell(QKPopUpButtonTextAttachmentAwareTextView* view, const QKPopUpButtonTextAttachmentCell& cell,
                           int index, QMimeData* pasteboard, const QString& type) override;

    // Where a drop at a point of the viewport inserts: before or after the character under the point
    // (whichever half it lies in), 0 left of the text, the end anywhere else.
    int insertionCharacterIndexAt(const QPoint& viewportPoint) const;
    // The drop mark drawn last (viewport coordinates); empty when none is shown.
    QRect lastInsertionPointRect() const { return m_lastInsertionPointRect; }
    int insertionCharacterIndex() const { return m_insertionCharacterIndex; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect insertionPointRect(int index) const;
    void setInsertionMark(const QRect& rect);
    bool isOwnDrag(const QDropEvent* event) const;

    QRect m_lastInsertionPointRect;
    qint32 m_insertionCharacterIndex = 0;
};
