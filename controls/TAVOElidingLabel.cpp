/*
 * Draws a label's text on one line, shortened in the middle when it does not fit, with the full
 * text as tool tip. shownText measures against textRect, and painting and the tool tip both use
 * its result, so they agree on whether anything was cut. The tool tip is refreshed on painting,
 * resizing, font or style changes and just before it is shown.
 */
#include "controls/TAVOElidingLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TAVOElidingLabel::TAVOElidingLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

TAVOElidingLabel::TAVOElidingLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags) : QLabel(text, parent, flags) {}

namespace {

Qt::LayoutDirection textDirection(const QString& text)
{
    // Follows the text and not the widget, so a right-to-left name aligns by its own script in a
    // left-to-right window.
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace

QRect TAVOElidingLabel::textRect() const
{
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indent = this->indent();
    // QLabel's rule: no indent given, but a frame, indents by half an "x".
    if (indent < 0 && frameWidth())
        indent = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (indent > 0) {
        // Turns leading and trailing into real left and right first, so the indent lands on the
        // side where the text starts.
        const Qt::Alignment align = QStyle::visualAlignment(textDirection(text()), alignment());
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

QString TAVOElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textRect().width());
}

QSize TAVOElidingLabel::minimumSizeHint() const
{
    // A few characters' room besides the frame, margin and indent: the bar gives the rest when it has it.
    const QSize whole = QLabel::minimumSizeHint();
    // What the frame, margin and indent take. With that at 6 and an average character of 7, the
    // minimum is 8 × 7 + 6 = 62, or the whole text's width if smaller.
    const int around = width() - textRect().width();
    const int few = fontMetrics().averageCharWidth() * 8 + around;
    return {std::min(whole.width(), few), whole.height()};
}

bool TAVOElidingLabel::event(QEvent* event)
{
    // The text may have changed without a repaint since, so the tip is brought up to date before
    // QLabel shows it.
    if (event->type() == QEvent::ToolTip)
        updateToolTip();
    return QLabel::event(event);
}

void TAVOElidingLabel::paintEvent(QPaintEvent*)
{
    updateToolTip();
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::LayoutDirection direction = textDirection(text());
    const int flags = int(QStyle::visualAlignment(direction, alignment())) | Qt::TextSingleLine
                      | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, textRect(), flags, option.palette, isEnabled(), shownText(), foregroundRole());
}

void TAVOElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void TAVOElidingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

void TAVOElidingLabel::updateToolTip()
{
    // A tool tip a caller gave stays.
    if (!toolTip().isEmpty() && toolTip() != m_ownToolTip)
        return;
    const QString wanted = shownText() == text() ? QString() : text();
    // Remembered so that the next call can tell this tip from a caller's. It is empty when the
    // text fits, which also removes an earlier own tip.
    m_ownToolTip = wanted;
    if (toolTip() != wanted)
        setToolTip(wanted);
}
