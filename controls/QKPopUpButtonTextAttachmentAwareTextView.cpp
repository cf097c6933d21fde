/*
 * A text editor in which pop-up chips sit among plain text, each as one object replacement
 * character whose format carries the cell. Pasted and dropped data comes in through
 * readSelectionFromPasteboard, and copies and drags go out through createMimeDataFromSelection; a
 * delegate may step in on both ways. Qt's selection highlight is emptied in the palette, and
 * paintEvent fills a background of its own that leaves out the chips. The mouse handlers share
 * m_pressedChip, which is -1 unless a chip is held, and pass other presses to Qt. As a field
 * editor the view keeps inserted text to one line and lets Return through.
 */
#include "controls/QKPopUpButtonTextAttachmentAwareTextView.h"

#include "controls/QKStorableTextField.h"
#include "platform/core/PropertyList.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The 32-bit integer value of a property-list value, widened: numbers and booleans as they are, a text
// by its leading integer, anything else 0.
qint64 intValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Larger values keep their low 32 bits: 4294967297 gives 1.
        return qint32(value.toLongLong());
    case QMetaType::Double:
        // The fraction is cut off, not rounded: 3.9 gives 3.
        return qint32(qint64(value.toDouble()));
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
            ++end;
        // isDigit() also accepts digits of other scripts, hence the limit to ASCII. "12ab" gives
        // 12, while a text without leading digits, or with more than 64 bits hold, fails to
        // convert and gives 0.
        while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
            ++end;
        return qint32(text.left(end).toLongLong());
    }
    default:
        return 0;
    }
}

// Only the object type goes; the font, colour and other properties stay, so the text matches what
// surrounds it.
QTextCharFormat withoutChip(QTextCharFormat format)
{
    format.clearProperty(QTextFormat::ObjectType);
    return format;
}

} // namespace

QKPopUpButtonTextAttachmentAwareTextView::QKPopUpButtonTextAttachmentAwareTextView(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    QKPopUpButtonTextAttachmentCell::registerWithDocument(document(), this);
    // This runs on each cursor move, so the format is already right when the next character is
    // typed.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { dropChipFormatForTyping(); });
    // The chips' look follows the focus and the selection.
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    takeOverSelectionDrawing();
}

QPalette QKPopUpButtonTextAttachmentAwareTextView::inheritedPalette() const
{
    // The view's own palette cannot serve here, since its highlight has been emptied and its
    // selected-text colour replaced.
    return parentWidget() ? parentWidget()->palette() : QApplication::palette();
}

// Qt draws the selection from the palette's highlight; a highlight without a brush draws none (and
// no tint over chips), and selected text keeps its colour on the pale background drawn here.
void QKPopUpButtonTextAttachmentAwareTextView::takeOverSelectionDrawing()
{
    const QPalette inherited = inheritedPalette();
    QPalette own = palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (own.brush(group, QPalette::Highlight).style() != Qt::NoBrush) {
            own.setBrush(group, QPalette::Highlight, QBrush(Qt::NoBrush));
            changed = true;
        }
        const QBrush text = inherited.brush(group, QPalette::Text);
        if (own.brush(group, QPalette::HighlightedText) != text) {
            own.setBrush(group, QPalette::HighlightedText, text);
            changed = true;
        }
    }
    // setPalette() sends a PaletteChange that leads back here through changeEvent. The second pass
    // finds nothing to change and stops there; setting the palette unconditionally would recurse.
    if (changed)
        setPalette(own);
}

void QKPopUpButtonTextAttachmentAwareTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // A new parent matters as well, because the colours are taken from the parent's palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        takeOverSelectionDrawing();
}

void QKPopUpButtonTextAttachmentAwareTextView::setDrawsSelectedTextBackground(bool draws)
{
    // Switching this off does not bring Qt's highlight back: selected text then has no background
    // at all.
    m_drawsSelectedTextBackground = draws;
    viewport()->update();
}

// Collects one rectangle for each selected character, in document coordinates, and joins them;
// paintEvent applies the scroll offset. Without a selection the path is empty.
QPainterPath QKPopUpButtonTextAttachmentAwareTextView::selectedTextBackgroundPath() const
{
    QPainterPath path;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return path;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QString text = block.text();
        // Clips the selection to this block, in block-relative positions. With a selection from 3
        // to 8, a block of 4 characters at 0 gives 3 to 4, and a block of 10 at 5 gives 0 to 3.
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + int(text.size())) - block.position();
        for (int i = from; i < to; ++i) {
            // Chips get no background from here, so none shows behind them.
            if (text[i] == QChar::ObjectReplacementCharacter)
                continue;
            const QTextLine line = layout->lineForTextPosition(i);
            if (!line.isValid())
                continue;
            // In right-to-left text the next position lies to the left, so the rectangle below
            // uses the smaller x and the absolute width.
            const double x1 = line.cursorToX(i);
            const double x2 = line.cursorToX(i + 1);
            const QRectF lineRect = line.rect();
            path.addRect(QRectF(std::min(x1, x2), lineRect.top(), std::abs(x2 - x1), lineRect.height())
                             .translated(layout->position()));
        }
    }
    return path.simplified();
}

void QKPopUpButtonTextAttachmentAwareTextView::paintEvent(QPaintEvent* event)
{
    // The background goes down first, so that text and chips are drawn over it. The painter must
    // end with this block, because the base class opens its own on the same viewport.
    if (m_drawsSelectedTextBackground && textCursor().hasSelection()) {
        const QPalette window = inheritedPalette();
        const QColor background = hasFocus() ? QKPopUpButtonTextAttachmentCell::selectedTextBackgroundColor(window)
                                             : window.color(QPalette::Inactive, QPalette::Midlight);
        QPainter painter(viewport());
        // The path is in document coordinates: scrolled down by 40, a line at 100 is painted at
        // 60.
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        painter.fillPath(selectedTextBackgroundPath(), background);
    }
    QTextEdit::paintEvent(event);
}

QFont QKPopUpButtonTextAttachmentAwareTextView::chipFont()
{
    // The platform's regular control size is what 13 points are to the desktop the chips come from.
    return QApplication::font();
}

void QKPopUpButtonTextAttachmentAwareTextView::setFieldEditor(bool fieldEditor)
{
    // Text already in the view is not reworked; the mode acts on later insertions and on Return.
    m_fieldEditor = fieldEditor;
    setLineWrapMode(fieldEditor ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

// Text typed after a chip would take the chip's format: it takes the text format instead.
void QKPopUpButtonTextAttachmentAwareTextView::dropChipFormatForTyping()
{
    // A cursor's format is that of the character before it, so right after a chip it has the
    // chip's object type. A selection is left alone, since setting a format would rewrite the
    // selected characters, chips included.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.charFormat().objectType() != QKPopUpButtonTextAttachmentCell::ObjectType)
        return;
    // Setting the cursor could emit cursorPositionChanged and lead back here. The earlier blocking
    // state is restored afterwards, so a caller's own block stays in force.
    const bool blocked = blockSignals(true);
    cursor.setCharFormat(withoutChip(cursor.charFormat()));
    setTextCursor(cursor);
    blockSignals(blocked);
}

QString QKPopUpButtonTextAttachmentAwareTextView::insertablePlainText(QString text) const
{
    // In the document this character marks a chip's place; one from outside would stand there with
    // no cell behind it. It is removed in both modes.
    text.remove(QChar::ObjectReplacementCharacter);
    if (!m_fieldEditor)
        return text;
    // One line of text: breaks and tabs become spaces, other control characters (a NUL cuts a name short
    // where it is stored) are left out.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Each \r\n pair is one space by now, so "a\r\nb" becomes "a b" with a single space.
    QString line;
    line.reserve(text.size());
    bool leftOut = false;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            line += u' ';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            line += c;
        else
            leftOut = true;
    }
    // What a stored text cannot hold is left out too, and the field says so.
    const QString storable = platform::PropertyList::storableText(line);
    // The flag covers control characters dropped in the loop, the size comparison those that
    // storableText() took out. Breaks turned into spaces cause no notice.
    if (leftOut || storable.size() != line.size())
        QKShowUnstorableTextLeftOut(const_cast<QKPopUpButtonTextAttachmentAwareTextView*>(this), cursorRect().bottomLeft());
    return storable;
}

// Tries the chip's own format first, then the delegate, then plain text, and returns whether
// anything was taken. The chip format must come first, because the same data may also carry text,
// which would lose the tag.
bool QKPopUpButtonTextAttachmentAwareTextView::readSelectionFromPasteboard(const QMimeData* pasteboard)
{
    if (!pasteboard)
        return false;
    QTextCursor cursor = textCursor();
    if (pasteboard->hasFormat(QKPopUpButtonTextAttachmentCellPasteboardType)) {
        // Data that does not hold a map still inserts a chip, with an empty title and the tag 0.
        const QVariantMap item =
            platform::PropertyList::fromData(pasteboard->data(QKPopUpButtonTextAttachmentCellPasteboardType)).toMap();
        QKPopUpButtonTextAttachmentCell cell;
        cell.setTitle(item.value(QStringLiteral("title")).toString());
        cell.setFont(chipFont());
        cell.setTag(intValue(item.value(QStringLiteral("tag"))));
        cell.insertAtCursor(cursor);
        // textCursor() hands out a copy, so the view's cursor follows the insertion only once it
        // is set back.
        setTextCursor(cursor);
        return true;
    }
    if (!pasteboard->hasText())
        return false;
    const QString string = pasteboard->text();
    if (m_delegate) {
        // The delegate sees the text as it came, before any characters are replaced or left out. A
        // null answer lets it go in as plain text.
        if (const auto cell = m_delegate->textViewAttachmentCellForString(this, string)) {
            cell->insertAtCursor(cursor);
            setTextCursor(cursor);
            return true;
        }
    }
    // Right after a chip the cursor's format is still the chip's, and text inserted with it would
    // pass for one.
    QTextCharFormat format = withoutChip(cursor.charFormat());
    cursor.insertText(insertablePlainText(string), format);
    setTextCursor(cursor);
    return true;
}

bool QKPopUpButtonTextAttachmentAwareTextView::canInsertFromMimeData(const QMimeData* source) const
{
    // These are the two kinds readSelectionFromPasteboard can take; a new kind must be added in
    // both places.
    return source && (source->hasFormat(QKPopUpButtonTextAttachmentCellPasteboardType) || source->hasText());
}

// Qt calls this for both paste and drop, so the two insert in the same way.
void QKPopUpButtonTextAttachmentAwareTextView::insertFromMimeData(const QMimeData* source)
{
    readSelectionFromPasteboard(source);
}

// Writes the range from start up to but not including end, with a newline between blocks. For
// blocks "ab" at 0 and "cd" at 3, the range 1 to 5 gives "b", a newline and "cd".
QString QKPopUpButtonTextAttachmentAwareTextView::plainTextWithChipsWritten(const QTextDocument* document, int start,
                                                                           int end, const QString& otherAttachment)
{
    QString text;
    if (!document)
        return text;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        if (block.position() > start)
            text += u'\n';
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A fragment can reach past either end of the range, so it is clipped in document
            // positions and then shifted to its own start for mid().
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            const QString piece = fragment.text().mid(from - fragment.position(), to - from);
            const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(fragment.charFormat());
            // Characters of equal format share a fragment, so each replacement character in it
            // writes the cell again.
            for (const QChar c : piece) {
                if (c != QChar::ObjectReplacementCharacter) {
                    text += c;
                } else if (cell) {
                    // The cell writes to a scratch pasteboard and only its text is used, so the
                    // wording of a chip stays with the cell.
                    QMimeData written;
                    cell->writeToPasteboard(&written);
                    text += written.text();
                } else {
                    text += otherAttachment;
                }
            }
        }
    }
    return text;
}

// A selection of exactly one chip is offered to the delegate; anything else, or a chip the
// delegate does not write, goes out as text. The caller owns the result, which is null without a
// selection.
QMimeData* QKPopUpButtonTextAttachmentAwareTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return nullptr;
    auto* mime = new QMimeData;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (end - start == 1 && m_delegate) {
        QTextCursor one(document());
        // The cursor stands behind the character because charFormat() describes the one before it.
        one.setPosition(end);
        const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(one.charFormat());
        if (cell && document()->characterAt(start) == QChar::ObjectReplacementCharacter) {
            auto* self = const_cast<QKPopUpButtonTextAttachmentAwareTextView*>(this);
            if (const auto types = m_delegate->textViewWritablePasteboardTypesForCell(self, *cell, start)) {
                bool written = false;
                // The call stands left of the ||, so the delegate is asked for each type even
                // after one has succeeded. One success is enough to return this data.
                for (const QString& type : *types)
                    written = m_delegate->textViewWriteCell(self, *cell, start, mime, type) || written;
                if (written)
                    return mime;
            }
        }
    }
    mime->setText(plainTextWithChipsWritten(document(), start, end));
    return mime;
}

void QKPopUpButtonTextAttachmentAwareTextView::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event goes on to the parent widget, so Return can end the editing there
    // instead of breaking the line.
    if (m_fieldEditor && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// Returns the document position of the chip under a viewport point, or -1.
int QKPopUpButtonTextAttachmentAwareTextView::chipIndexAt(const QPoint& viewportPoint) const
{
    const QPointF point(viewportPoint.x() + horizontalScrollBar()->value(), viewportPoint.y() + verticalScrollBar()->value());
    const int boundary = cursorForPosition(viewportPoint).position();
    // The nearest cursor boundary can lie on either side of the chip: for a chip at 4, a point on
    // its left half gives 4 and one on its right half gives 5. Both neighbours are therefore
    // tried.
    for (const int index : {boundary - 1, boundary}) {
        if (index < 0 || document()->characterAt(index) != QChar::ObjectReplacementCharacter)
            continue;
        QTextCursor after(document());
        after.setPosition(index + 1);
        if (!QKPopUpButtonTextAttachmentCell::fromFormat(after.charFormat()))
            continue;
        const QTextBlock block = document()->findBlock(index);
        const QTextLayout* layout = block.layout();
        const QTextLine line = layout ? layout->lineForTextPosition(index - block.position()) : QTextLine();
        if (!line.isValid())
            continue;
        const QPointF origin = layout->position();
        const double left = origin.x() + line.cursorToX(index - block.position());
        const double right = origin.x() + line.cursorToX(index - block.position() + 1);
        const QRectF lineRect = line.rect().translated(origin);
        // cursorForPosition() snaps to the nearest text even from far away, so the point must
        // really lie in the chip's rectangle. The right edge is excluded, so that of two adjoining
        // chips only one claims it.
        if (point.x() >= std::min(left, right) && point.x() < std::max(left, right) && point.y() >= lineRect.top() &&
            point.y() < lineRect.bottom())
            return index;
    }
    return -1;
}

// Pressing a chip selects its one character; a move past the drag distance with the button held then
// drags it, and releasing without one leaves it selected. The view runs the chip's drag itself, start to
// end, so that nothing of a press outlives the drag: the text view's own drag would start from whichever
// later move found the press still recorded.
void QKPopUpButtonTextAttachmentAwareTextView::mousePressEvent(QMouseEvent* event)
{
    m_pressedChip = event->button() == Qt::LeftButton ? chipIndexAt(event->position().toPoint()) : -1;
    m_dragStarted = false;
    m_pressPoint = event->position().toPoint();
    if (m_pressedChip < 0) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    selectChip(m_pressedChip);
    // The base class does not see this press, so the focus is taken here, unless the policy
    // forbids it.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

void QKPopUpButtonTextAttachmentAwareTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedChip < 0) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // The button came up where the view did not see it: the press is over.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_pressedChip = -1;
        return;
    }
    // The distance must be exceeded: with a drag distance of 10, a move of 6 across and 4 down
    // does not start a drag, and one more point does.
    if (m_dragStarted || (event->position().toPoint() - m_pressPoint).manhattanLength() <= QApplication::startDragDistance())
        return;
    // Set before the drag, because exec() runs an event loop in which further moves could arrive
    // and start a second one.
    m_dragStarted = true;
    dragSelectedChip();
    // The drag normally takes the release for itself, so the press is ended here instead of in
    // mouseReleaseEvent.
    m_pressedChip = -1;
}

void QKPopUpButtonTextAttachmentAwareTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that went to the text view must get its release there too, or its own selecting
    // would not end.
    if (m_pressedChip < 0) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    if (!m_dragStarted && m_pressedChip < document()->characterCount())
        selectChip(m_pressedChip);
    m_pressedChip = -1;
    event->accept();
}

void QKPopUpButtonTextAttachmentAwareTextView::selectChip(int index)
{
    // The anchor goes before the chip and the cursor behind it, so a chip at 4 is selected as 4 to
    // 5. That length of one is what createMimeDataFromSelection looks for before asking the
    // delegate.
    QTextCursor cursor(document());
    cursor.setPosition(index);
    cursor.setPosition(index + 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// As the text view drags a selection: a copy from a read-only view, else a move that a drop elsewhere
// completes by taking the chip out here (a drop into this view moves it itself).
void QKPopUpButtonTextAttachmentAwareTextView::dragSelectedChip()
{
    QMimeData* dragged = createMimeDataFromSelection();
    if (!dragged)
        return;
    // The drag takes ownership of the data and is itself a child of the viewport.
    auto* drag = new QDrag(viewport());
    drag->setMimeData(dragged);
    const bool editable = !isReadOnly();
    const Qt::DropAction action =
        editable ? drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction) : drag->exec(Qt::CopyAction, Qt::CopyAction);
    // A drop in another application has no target widget and so counts as elsewhere; a cancelled
    // drag does not report a move and leaves the chip in place.
    if (editable && action == Qt::MoveAction && drag->target() != viewport()) {
        // What goes is whatever is selected now, so the chip must still be the selection when
        // exec() returns.
        QTextCursor cursor = textCursor();
        cursor.removeSelectedText();
    }
}
