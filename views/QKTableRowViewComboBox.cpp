/*
 * Draws an editable combo box in two halves, since its text belongs to a child line edit:
 * paintEvent paints the arrow, and eventFilter takes over the line edit's painting. Both ask
 * shouldHighlight, which needs a base value, no focus and a highlighted row. The tool tip depends
 * on the same answer, so updateExpansionToolTip runs again when the text, size or row selection
 * changes and when focus is lost.
 */
#include "views/QKTableRowViewComboBox.h"

#include "views/QKTableRowControl.h"
#include "views/TAVOListView.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>

QKTableRowViewComboBox::QKTableRowViewComboBox(QWidget* parent) : QKComboBox(parent)
{
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, &QKTableRowViewComboBox::updateExpansionToolTip);
    QKTableRowControl::followRowSelection(this, [this] {
        lineEdit()->update();
        updateExpansionToolTip();
    });
}

void QKTableRowViewComboBox::setAttributedStringValue(const QString& value)
{
    // Stored before the text goes in: setEditText can fire textChanged, and the tool tip then asks
    // shouldHighlight, which reads this value. Later typing leaves it unchanged.
    m_baseAttributedStringValue = value;
    setEditText(value);
    // The start of a long text shows, not its end.
    lineEdit()->setCursorPosition(0);
    lineEdit()->update();
}

void QKTableRowViewComboBox::paintEvent(QPaintEvent* event)
{
    if (!shouldHighlight()) {
        QKComboBox::paintEvent(event);
        return;
    }
    // Over the row's selection only the arrow is drawn, white like the text.
    QPainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    arrow.palette.setColor(QPalette::ButtonText, Qt::white);
    arrow.palette.setColor(QPalette::WindowText, Qt::white);
    arrow.palette.setColor(QPalette::Text, Qt::white);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

bool QKTableRowViewComboBox::shouldHighlight() const
{
    // Never while being edited: the typed text stays as typed.
    return m_baseAttributedStringValue && !hasFocus() && QKTableRowControl::shouldHighlight(this);
}

void QKTableRowViewComboBox::updateExpansionToolTip()
{
    // The highlighted font is measured when it is in use, because bold text can be cut off where
    // plain text still fits. The insets match those in eventFilter: a line edit 100 wide leaves
    // 96.
    const QFont font = shouldHighlight() ? QKTableRowControl::highlightedFont(this->font()) : this->font();
    const QRect title = lineEdit()->geometry().adjusted(2, 0, -2, 0);
    setToolTip(QKCellExpansionToolTip(currentText(), font, title).value_or(QString()));
}

bool QKTableRowViewComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::Paint && shouldHighlight()) {
        QPainter painter(lineEdit());
        QKTableRowControl::drawHighlightedText(painter, lineEdit()->rect().adjusted(2, 0, -2, 0),
                                               *m_baseAttributedStringValue, font(), Qt::AlignLeft | Qt::AlignVCenter);
        // True keeps the line edit from painting its own text over this.
        return true;
    }
    return QKComboBox::eventFilter(watched, event);
}

bool QKTableRowViewComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !menuIsVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int movement = QKTableRowControl::movementForKey(key);
        if (movement != TAVOTextMovementOther) {
            // Editing ends before the list is told of the movement. If the list does not take the
            // key, it goes on to the base class below.
            endEditing();
            if (QKTableRowControl::didEndEditing(this, movement))
                return true;
        }
    }
    const bool handled = QKComboBox::event(event);
    // After the base class, so that the new geometry and the lost focus are already in effect.
    if (event->type() == QEvent::Resize || event->type() == QEvent::FocusOut)
        updateExpansionToolTip();
    return handled;
}

void QKTableRowViewComboBox::focusInEvent(QFocusEvent* event)
{
    if (QKTableRowControl::refuseFocusUnlessAccepted(this))
        return;
    QKComboBox::focusInEvent(event);
}

// A row that is already selected is left as it is, so a click keeps a selection of several rows.
void QKTableRowViewComboBox::mousePressEvent(QMouseEvent* event)
{
    // A click in an unselected row selects that row alone first.
    if (const auto place = QKTableRowControl::placeOf(this); place && place->row >= 0 && !place->list->isRowSelected(place->row))
        place->list->itemView()->selectionModel()->select(place->list->indexAtRow(place->row, 0),
                                                          QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    QKComboBox::mousePressEvent(event);
}
