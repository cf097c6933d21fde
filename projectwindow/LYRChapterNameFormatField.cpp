/*
 * Shows a rename pattern as editable text in which tokens appear as chips, and takes drops of
 * plain text. One static table ties each token to its title and tag, and both lookups read it. The
 * widget is its own delegate, so chips the base class asks for and chips from foreign drops come
 * from the same maker. During a foreign drag each move works out a character index and a mark,
 * which paintEvent() draws; the drop works out the index anew before inserting. Drags whose source
 * is the field itself go to the base class.
 */
#include "projectwindow/LYRChapterNameFormatField.h"

#include "platform/core/Bundle.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <cmath>

namespace {

// The token is held by reference, which works because the header's constants live for the whole
// run; a temporary string must not be put here. The title is the key for the localized text,
// looked up when a chip is made.
struct Token {
    const QString& token;
    const char* title;
    qint64 tag;
};

const QList<Token>& tokens()
{
    // Tags have to stay distinct, since tokenForTag() answers with the first match.
    static const QList<Token> table = {
        {LYRChapterRenameChapterNumberToken, "Chapter #", 20},
        {LYRChapterRenameChapterCountToken, "Chapter Count", 30},
        {LYRChapterRenameChapterNameToken, "Chapter Name", 10},
        {LYRChapterRenameTitleToken, "Title", 40},
    };
    return table;
}

} // namespace

LYRChapterNameFormatField::LYRChapterNameFormatField(QWidget* parent) : QKPopUpButtonTextAttachmentAwareTextView(parent)
{
    setFieldEditor(true);
    setDelegate(this);
    // A view with hidden bars can still be scrolled, so the drop code below keeps applying their
    // values.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(chipFont());
    document()->setDefaultFont(chipFont());
    setAcceptDrops(true);
    // sizeHint() depends on the width of the contents, so the layout has to ask again after each
    // change.
    connect(this, &QTextEdit::textChanged, this, [this] { updateGeometry(); });
}

std::optional<QKPopUpButtonTextAttachmentCell> LYRChapterNameFormatField::attachmentCellForString(const QString& string)
{
    for (const Token& t : tokens()) {
        // The whole string has to be the token: "%CN" matches, "%cn" followed by a space does not.
        if (string.compare(t.token, Qt::CaseInsensitive) != 0)
            continue;
        QKPopUpButtonTextAttachmentCell cell;
        cell.setTitle(platform::Bundle::main().localizedString(QString::fromLatin1(t.title)));
        cell.setFont(chipFont());
        cell.setTag(t.tag);
        // The table's spelling is stored, so a chip made from "%CN" hands out "%cn"; the renaming
        // code matches tokens with case respected.
        cell.setPasteboardString(t.token);
        return cell;
    }
    return std::nullopt;
}

QString LYRChapterNameFormatField::tokenForTag(qint64 tag)
{
    for (const Token& t : tokens())
        if (t.tag == tag)
            return t.token;
    // No token is empty, so this answer cannot be mistaken for one.
    return {};
}

std::optional<QKPopUpButtonTextAttachmentCell> LYRChapterNameFormatField::textViewAttachmentCellForString(
    QKPopUpButtonTextAttachmentAwareTextView*, const QString& string)
{
    return attachmentCellForString(string);
}

std::optional<QStringList> LYRChapterNameFormatField::textViewWritablePasteboardTypesForCell(
    QKPopUpButtonTextAttachmentAwareTextView*, const QKPopUpButtonTextAttachmentCell&, int)
{
    return QStringList{QStringLiteral("text/plain")};
}

bool LYRChapterNameFormatField::textViewWriteCell(QKPopUpButtonTextAttachmentAwareTextView*,
                                                  const QKPopUpButtonTextAttachmentCell& cell, int, QMimeData* pasteboard,
                                                  const QString&)
{
    // The type is not looked at, because text/plain is the only one offered above.
    cell.writeToPasteboard(pasteboard);
    return true;
}

QSize LYRChapterNameFormatField::sizeHint() const
{
    const int margin = int(std::ceil(document()->documentMargin()));
    // As tall as a line of text with a chip in it, as the document lays it out.
    QTextDocument sample;
    // The margin is left out of the sample because it is added for top and bottom in the returned
    // height.
    sample.setDocumentMargin(0);
    sample.setDefaultFont(font());
    QKPopUpButtonTextAttachmentCell::registerWithDocument(&sample, nullptr);
    QTextCursor sampleCursor(&sample);
    sampleCursor.insertText(QStringLiteral("Ag"));
    // The optional is used unchecked, which relies on this token having its row in the table.
    attachmentCellForString(LYRChapterRenameChapterCountToken)->insertAtCursor(sampleCursor);
    const int line = std::max(fontMetrics().height(), int(std::ceil(sample.size().height())));
    // Wide enough for the pattern it holds, within reason.
    QTextDocument measure;
    // Measuring a copy gives the width of the unwrapped text; the field's own document is laid out
    // to the width the widget has now.
    measure.setDocumentMargin(document()->documentMargin());
    QKPopUpButtonTextAttachmentCell::registerWithDocument(&measure, nullptr);
    QTextCursor(&measure).insertFragment(QTextDocumentFragment(document()));
    const int natural = int(std::ceil(measure.size().width())) + 2 * frameWidth() + cursorWidth() + 2;
    // A natural width of 200 gives 360, 450 stays 450, and 900 gives 600.
    const int width = std::clamp(natural, 360, 600);
    return QSize(width, line + 2 * margin + 2 * frameWidth());
}

QSize LYRChapterNameFormatField::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

int LYRChapterNameFormatField::insertionCharacterIndexAt(const QPoint& viewportPoint) const
{
    // The count includes the closing paragraph separator: "abc" counts 4, so its last insertion
    // index is 3.
    const int length = document()->characterCount() - 1;
    const QTextBlock block = document()->firstBlock();
    const QTextLayout* layout = block.layout();
    if (length <= 0 || !layout || layout->lineCount() == 0)
        return 0;
    // Line rectangles are in document coordinates, so the scroll offset is added to the point
    // before comparing.
    const QPointF point(viewportPoint.x() + horizontalScrollBar()->value(), viewportPoint.y() + verticalScrollBar()->value());
    QRectF text;
    for (int i = 0; i < layout->lineCount(); ++i)
        text |= layout->lineAt(i).naturalTextRect();
    text.translate(layout->position());
    // cursorForPosition() expects viewport coordinates, hence the unscrolled point.
    if (text.contains(point))
        return cursorForPosition(viewportPoint).position();
    // Height plays no part here: a point above the text but left of its edge still gives 0.
    return point.x() < text.left() ? 0 : length;
}

QRect LYRChapterNameFormatField::insertionPointRect(int index) const
{
    const QTextBlock block = document()->findBlock(index);
    const QTextLayout* layout = block.layout();
    // Lines count from the start of their block, while the index counts from the start of the
    // document.
    const QTextLine line = layout ? layout->lineForTextPosition(index - block.position()) : QTextLine();
    // Without a laid-out line, the mark falls back to the caret's place at the start of the
    // document.
    if (!line.isValid()) {
        const QRect caret = cursorRect(QTextCursor(document()));
        return QRect(caret.x(), caret.y(), 1, caret.height());
    }
    const QPointF origin = layout->position();
    const int x = int(origin.x() + line.cursorToX(index - block.position())) - horizontalScrollBar()->value();
    const QRectF lineRect = line.rect().translated(origin);
    return QRect(x, int(lineRect.top()) - verticalScrollBar()->value(), 1, int(std::ceil(lineRect.height())));
}

void LYRChapterNameFormatField::setInsertionMark(const QRect& rect)
{
    if (rect == m_lastInsertionPointRect)
        return;
    // The old place is invalidated before the member is overwritten; otherwise the previous mark
    // would stay on screen.
    viewport()->update(m_lastInsertionPointRect);
    m_lastInsertionPointRect = rect;
    viewport()->update(rect);
}

bool LYRChapterNameFormatField::isOwnDrag(const QDropEvent* event) const
{
    // A drag from another application has no source widget and so counts as foreign.
    return event->source() == this;
}

// Only plain strings are taken from elsewhere, and always as a copy.
void LYRChapterNameFormatField::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnDrag(event))
        return QKPopUpButtonTextAttachmentAwareTextView::dragEnterEvent(event);
    if (!event->mimeData() || !event->mimeData()->hasText() || !viewport()->rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    // Copy is set explicitly so that a source proposing a move does not delete its own text
    // afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LYRChapterNameFormatField::dragMoveEvent(QDragMoveEvent* event)
{
    if (isOwnDrag(event))
        return QKPopUpButtonTextAttachmentAwareTextView::dragMoveEvent(event);
    const QPoint point = event->position().toPoint();
    if (!event->mimeData() || !event->mimeData()->hasText() || !viewport()->rect().contains(point)) {
        setInsertionMark(QRect());
        event->ignore();
        return;
    }
    m_insertionCharacterIndex = insertionCharacterIndexAt(point);
    setInsertionMark(insertionPointRect(m_insertionCharacterIndex));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LYRChapterNameFormatField::dragLeaveEvent(QDragLeaveEvent* event)
{
    setInsertionMark(QRect());
    QKPopUpButtonTextAttachmentAwareTextView::dragLeaveEvent(event);
}

void LYRChapterNameFormatField::dropEvent(QDropEvent* event)
{
    if (isOwnDrag(event))
        return QKPopUpButtonTextAttachmentAwareTextView::dropEvent(event);
    // A drop is not followed by a leave event, so the mark has to go here, even when the drop is
    // then refused.
    setInsertionMark(QRect());
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_insertionCharacterIndex = insertionCharacterIndexAt(event->position().toPoint());
    const QString string = event->mimeData()->text();
    QTextCursor cursor(document());
    cursor.setPosition(m_insertionCharacterIndex);
    if (const auto cell = attachmentCellForString(string)) {
        cell->insertAtCursor(cursor);
    } else {
        // The attributes of the character at the drop point, of the last one at the end, none when empty.
        QTextCharFormat format;
        const int length = document()->characterCount() - 1;
        if (length > 0) {
            QTextCursor neighbour(document());
            // A cursor reports the format of the character before it, hence the step of one. In
            // "abc", index 1 reads position 2, the format of "b"; index 3 is held to 3, the format
            // of "c".
            neighbour.setPosition(std::min(m_insertionCharacterIndex + 1, length));
            format = neighbour.charFormat();
            // The neighbour may be a chip, and its object type must not pass to plain text.
            format.clearProperty(QTextFormat::ObjectType);
        }
        cursor.insertText(insertablePlainText(string), format);
    }
    setTextCursor(cursor);
    setFocus(Qt::OtherFocusReason);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LYRChapterNameFormatField::paintEvent(QPaintEvent* event)
{
    // The base paints first so that the mark lies on top of the text.
    QKPopUpButtonTextAttachmentAwareTextView::paintEvent(event);
    if (m_lastInsertionPointRect.isEmpty())
        return;
    QPainter painter(viewport());
    painter.fillRect(m_lastInsertionPointRect, palette().color(QPalette::Text));
}
