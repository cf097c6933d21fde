/*
 * Paints the text elided to the contents' width while text() keeps the whole, and works the tool
 * tip out again after setText(), a resize or a font change.
 */
#include "projectwindow/LYRElidingLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

void LYRElidingLabel::setText(const QString& text)
{
    QLabel::setText(text);
    updateToolTip();
}

QString LYRElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize LYRElidingLabel::minimumSizeHint() const
{
    // A few characters' room: the bar gives the rest when it has it.
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // With characters 7 pixels wide and no margins this is 56: a label whose own hint is 200 may
    // shrink to 56, one whose hint is 30 keeps 30.
    const int few = fontMetrics().averageCharWidth() * 8 + margins.left() + margins.right();
    return {std::min(whole.width(), few), whole.height()};
}

void LYRElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shownText(),
                          foregroundRole());
}

void LYRElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void LYRElidingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateToolTip();
}

void LYRElidingLabel::updateToolTip()
{
    // An empty string means no tool tip, so a text that fits whole shows none.
    setToolTip(shownText() == text() ? QString() : text());
}
