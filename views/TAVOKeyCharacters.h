#pragma once
// The characters of a key event as the house lists name keys: Return 13, Enter 3, Backspace 8,
// Delete 127, Escape 27, space, the arrows U+F700 to U+F703, Page Up U+F72C, Page Down U+F72D, Home
// U+F729, End U+F72B; any other key its text.
#include <QString>

class QKeyEvent;

namespace TAVOKeyCharacters {

inline constexpr char16_t kEnter = 3, kBackspace = 8, kReturn = 13, kEscape = 27, kDelete = 127;
inline constexpr char16_t kUpArrow = 0xF700, kDownArrow = 0xF701, kLeftArrow = 0xF702, kRightArrow = 0xF703;
inline constexpr char16_t kPageUp = 0xF72C, kPageDown = 0xF72D, kHome = 0xF729, kEnd = 0xF72B;

QString charactersOfEvent(const QKeyEvent* event);

} // namespace TAVOKeyCharacters
