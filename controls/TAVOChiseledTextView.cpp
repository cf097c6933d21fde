/*
 * Shows read-only text by painting the QTextEdit's own document engraved. The value setters,
 * window state changes and palette changes end in syncTextColorAndShadow(), which recolours that
 * document at once; there is no pending flag, so painting just draws it at the scroll position.
 * While scrolling is off, the view is held at the start of its text.
 */
#include "controls/TAVOChiseledTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

using namespace TAVOChiseledText;

TAVOChiseledTextView::TAVOChiseledTextView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    activate();
}

QColor TAVOChiseledTextView::currentTextColor() const { return m_isActive ? activeColor() : inactiveColor(); }
QColor TAVOChiseledTextView::currentShadowColor() const
{
    return m_isActive ? shadowActiveColor() : shadowInactiveColor();
}
TAVOChiseledText::Shadow TAVOChiseledTextView::currentShadow() const
{
    return TAVOChiseledText::Shadow{currentShadowColor(), m_shadowOffset, m_shadowBlurRadius};
}

void TAVOChiseledTextView::setScrollingEnabled(bool enabled)
{
    m_scrollingEnabled = enabled;
    setVerticalScrollBarPolicy(enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

std::unique_ptr<QTextDocument> TAVOChiseledTextView::syncTextColorAndShadow()
{
    recolor(*document(), currentTextColor(), currentShadow());
    viewport()->update();
    return std::unique_ptr<QTextDocument>(document()->clone());
}

void TAVOChiseledTextView::setAttributedStringValue(const QTextDocument& text)
{
    // The contents are replaced inside the same document, so the zero margin set by the
    // constructor stays.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertFragment(QTextDocumentFragment(&text));
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::setStringValue(const QString& text)
{
    QTextDocument plain;
    plain.setPlainText(text);
    setAttributedStringValue(plain);
}

void TAVOChiseledTextView::setObjectValue(const QVariant& value)
{
    const QString text = value.canConvert<QString>() ? value.toString() : QString();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor); // the first character's look
    // Read before the insertion replaces the old text. If the old first character is bold, the
    // whole new text becomes bold.
    const QTextCharFormat first = cursor.charFormat();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text, first);
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        syncTextColorAndShadow();
}

QRectF TAVOChiseledTextView::adjustScroll(const QRectF& proposed) const
{
    if (m_scrollingEnabled)
        return proposed;
    // Drops the proposed position and keeps the size: (0, 40, 200, 100) becomes (0, 0, 200, 100).
    return QRectF(QPointF(0, 0), proposed.size());
}

void TAVOChiseledTextView::scrollContentsBy(int dx, int dy)
{
    // A setValue(0) that moves a bar calls back into this method. Once both bars are at 0 this
    // test fails and the base class does the scrolling, so the recursion ends.
    if (!m_scrollingEnabled && (horizontalScrollBar()->value() != 0 || verticalScrollBar()->value() != 0)) {
        // Keep the text at its start: put the bars back, which scrolls the contents back too.
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        return;
    }
    QTextEdit::scrollContentsBy(dx, dy);
}

void TAVOChiseledTextView::sizeToFit()
{
    // The width has to be set before the height is read, since wrapping depends on it. Text 33.6
    // high without a frame gives 34 + 1 = 35, the extra point leaving room for the shadow.
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height())) + 1 + frameWidth() * 2;
    resize(width(), height);
}

void TAVOChiseledTextView::activate()
{
    m_isActive = true;
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::deactivate()
{
    m_isActive = false;
    syncTextColorAndShadow();
}

bool TAVOChiseledTextView::event(QEvent* e)
{
    followWindowEvent(e);
    if (e->type() == QEvent::PaletteChange)
        syncTextColorAndShadow();
    return QTextEdit::event(e);
}

// Takes the place of QTextEdit's painting, which isn't called, so its cursor and selection aren't
// drawn. Scrolled down by 40, the document starts at y = -40.
void TAVOChiseledTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPointF origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    drawEngraved(painter, *document(), origin);
}
