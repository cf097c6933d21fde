/*
 * Shows a base value that the field paints itself, in titleRect, whenever shouldHighlight holds;
 * otherwise QKTextField does the painting. The same test picks the font for the tool tip, which is
 * worked out again when the text, size or row selection changes and when focus arrives. Keys that
 * move editing are offered to the list first and reach the base class only if it declines them.
 */
#include "views/QKTableRowViewTextField.h"

#include "views/QKTableRowControl.h"
#include "views/TAVOListView.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

QKTableRowViewTextField::QKTableRowViewTextField(QWidget* parent) : QKTextField(parent)
{
    connect(this, &QLineEdit::textChanged, this, &QKTableRowViewTextField::updateExpansionToolTip);
    QKTableRowControl::followRowSelection(this, [this] { updateExpansionToolTip(); });
}

void QKTableRowViewTextField::setAttributedStringValue(const QString& value)
{
    // Set first, since setText can fire textChanged and the tool tip then reads this through
    // shouldHighlight.
    m_baseAttributedStringValue = value;
    setText(value);
    // The start of a long text shows, not its end.
    setCursorPosition(0);
    update();
}

bool QKTableRowViewTextField::shouldHighlight() const
{
    return m_baseAttributedStringValue && !hasFocus() && QKTableRowControl::shouldHighlight(this);
}

QRect QKTableRowViewTextField::titleRect() const
{
    // A contents rect 100 wide with no text margins gives a title 96 wide; painting and the tool
    // tip's measure share it.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // QLineEdit's own horizontal margin around the text.
    return contents.marginsRemoved(margins).adjusted(2, 0, -2, 0);
}

void QKTableRowViewTextField::updateExpansionToolTip()
{
    const QFont font = shouldHighlight() ? QKTableRowControl::highlightedFont(this->font()) : this->font();
    setToolTip(QKCellExpansionToolTip(text(), font, titleRect()).value_or(QString()));
}

bool QKTableRowViewTextField::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int movement = QKTableRowControl::movementForKey(key);
        // Taken here because QWidget::event would turn Tab and Backtab into a focus change of its
        // own.
        if (movement != TAVOTextMovementOther && QKTableRowControl::didEndEditing(this, movement))
            return true;
    }
    return QKTextField::event(event);
}

void QKTableRowViewTextField::paintEvent(QPaintEvent* event)
{
    if (!shouldHighlight()) {
        QKTextField::paintEvent(event);
        return;
    }
    // shouldHighlight has made sure that the base value is set, so it can be dereferenced.
    QPainter painter(this);
    QKTableRowControl::drawHighlightedText(painter, titleRect(), *m_baseAttributedStringValue, font(),
                                           alignment() | Qt::AlignVCenter);
}

void QKTableRowViewTextField::focusInEvent(QFocusEvent* event)
{
    // Only where the list would let this cell be edited; elsewhere the list keeps the keyboard.
    if (QKTableRowControl::refuseFocusUnlessAccepted(this))
        return;
    QKTextField::focusInEvent(event);
    updateExpansionToolTip();
}

void QKTableRowViewTextField::resizeEvent(QResizeEvent* event)
{
    QKTextField::resizeEvent(event);
    updateExpansionToolTip();
}
