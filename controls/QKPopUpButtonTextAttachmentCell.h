#pragma once
// A token chip inside styled text: one object character drawn as a small rounded pop-up button with the
// token's title, filled with the text-selection colour. It can be selected and dragged as that one
// character, and it writes a plain string of its own choosing to the pasteboard, so that copying a
// chip gives the token's text form. A QTextDocument stands for the attributed string; the chip travels
// in the character format of its object character.
//
// Geometry is in points with y downwards; the baseline offset follows the text convention, y upwards.
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextFormat>
#include <optional>

class QMimeData;
class QPainter;
class QTextCursor;
class QTextDocument;
class QWidget;

class QKPopUpButtonTextAttachmentCell {
public:
    static constexpr int ObjectType = QTextFormat::UserObject + 15;

    // An empty title in the application font, tag 0, no pasteboard string.
    QKPopUpButtonTextAttachmentCell();

    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }
    void setFont(const QFont& font) { m_font = font; }
    QFont font() const { return m_font; }
    void setTag(qint64 tag) { m_tag = tag; }
    qint64 tag() const { return m_tag; }
    // What the chip writes to the pasteboard; nothing (the default) writes the title.
    void setPasteboardString(const std::optional<QString>& string) { m_pasteboardString = string; }
    std::optional<QString> pasteboardString() const { return m_pasteboardString; }

    // The title's own size (w, h) widened to w + h + 4: room for the rounded ends.
    QSizeF cellSize() const;
    // (0, y) with y the font's descender rounded away from zero, downwards, to whole points: the chip's
    // bottom edge sits on the descender line, so that its title stands on the text's baseline. (0, 0)
    // for an empty title or a font without descender.
    QPointF cellBaselineOffset() const;
    // The cell's frame relative to the baseline (y upwards): origin the baseline offset, size cellSize.
    QRectF cellFrame() const { return QRectF(cellBaselineOffset(), cellSize()); }

    // Writes the pasteboard string, or the title, as the plain text of the data; no other type.
    void writeToPasteboard(QMimeData* data) const;

    // Without the character index the chip cannot know whether it is selected: nothing is drawn.
    void drawWithFrame(QPainter*, const QRectF&, QWidget*) const {}
    // Draws the chip in `frame` (y downwards, top-left of the cell size). `view` is the text view or a
    // widget inside one, whose window's palette, focus and selection decide the look: the chip counts as selected
    // while the application and the view's window are active, the view has the focus and the index lies
    // in its selection; a selected chip is filled with the strong selection colour and titled white, any
    // other with the pale text-selection colour and titled in the text colour.
    void drawWithFrame(QPainter* painter, const QRectF& frame, QWidget* view, int characterIndex) const;

    // --- In text ------------------------------------------------------------------------------------
    // The character format of an object character that holds this chip.
    QTextCharFormat format() const;
    // The chip held by a character format; nothing when the format holds none.
    static std::optional<QKPopUpButtonTextAttachmentCell> fromFormat(const QTextFormat& format);
    // Inserts the chip at the cursor as one object character (replacing the cursor's selection).
    void insertAtCursor(QTextCursor& cursor) const;
    // Teaches a document to lay out and draw chips, with `view` (may be null) deciding palette and
    // selection; registering again replaces the view.
    static void registerWithDocument(QTextDocument* document, QWidget* view);

    // The pale text-selection colour of a palette: its highlight mixed into its base.
    static QColor selectedTextBackgroundColor(const QPalette& palette);
    // The same colour with its brightness multiplied by 0.7.
    static QColor outlineColor(const QColor& fill);

private:
    QString m_title;
    QFont m_font;
    qint64 m_tag = 0;
    std::optional<QString> m_pasteboardString;
};
