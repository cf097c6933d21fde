/*
 * Gives list code one character to switch on for the named keys, whatever text the event itself
 * carries, so that handleListKey can compare the result with the same constants.
 */
#include "views/TAVOKeyCharacters.h"

#include <QKeyEvent>

namespace TAVOKeyCharacters {

QString charactersOfEvent(const QKeyEvent* event)
{
    if (!event)
        return QString();
    auto one = [](char16_t c) { return QString(QChar(c)); };
    switch (event->key()) {
    case Qt::Key_Return: return one(kReturn);
    case Qt::Key_Enter: return one(kEnter);
    case Qt::Key_Backspace: return one(kBackspace);
    case Qt::Key_Delete: return one(kDelete);
    case Qt::Key_Escape: return one(kEscape);
    case Qt::Key_Up: return one(kUpArrow);
    case Qt::Key_Down: return one(kDownArrow);
    case Qt::Key_Left: return one(kLeftArrow);
    case Qt::Key_Right: return one(kRightArrow);
    case Qt::Key_PageUp: return one(kPageUp);
    case Qt::Key_PageDown: return one(kPageDown);
    case Qt::Key_Home: return one(kHome);
    case Qt::Key_End: return one(kEnd);
    // Pressing a modifier alone, such as Shift, can give empty text, so a caller must check the
    // result before reading its first character.
    default: return event->text();
    }
}

} // namespace TAVOKeyCharacters
