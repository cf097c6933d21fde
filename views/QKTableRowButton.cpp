/*
 * Tab is caught in event() because QWidget uses it there for its own focus chain, before
 * keyPressEvent; focus that the cell may not have is handed back in focusInEvent.
 */
#include "views/QKTableRowButton.h"

#include "views/QKTableRowControl.h"
#include "views/TAVOListView.h"

#include <QAbstractItemView>
#include <QKeyEvent>

QKTableRowButton::QKTableRowButton(QWidget* parent) : TAVOButton(parent) {}

bool QKTableRowButton::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // When the list finds no next control, the key falls through to Qt's usual handling.
        const int movement = QKTableRowControl::movementForKey(static_cast<QKeyEvent*>(event));
        // Only Tab and Backtab: Return and Space press the button.
        if ((movement == TAVOTextMovementTab || movement == TAVOTextMovementBacktab) &&
            QKTableRowControl::didEndEditing(this, movement))
            return true;
    }
    return TAVOButton::event(event);
}

void QKTableRowButton::focusInEvent(QFocusEvent* event)
{
    if (QKTableRowControl::refuseFocusUnlessAccepted(this))
        return;
    TAVOButton::focusInEvent(event);
}
