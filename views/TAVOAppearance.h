#pragma once
// The appearance the windows draw for: whether it is dark, and the notification the application object
// posts when it changes. Below the application object, so that a window needs no more of it.
#include <QString>

inline const QString TAVOApplicationEffectiveAppearanceDidChange =
    QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange");

namespace TAVOAppearance {

// Dark when the application palette's window colour is dark (remembered per palette).
bool isDarkMode();

} // namespace TAVOAppearance
