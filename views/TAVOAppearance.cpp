/*
 * Judges darkness by the window colour's lightness and keeps the answer until the palette's cache
 * key changes; systems before 10.14 always count as light.
 */
#include "views/TAVOAppearance.h"

#include "platform/system/SystemVersion.h"

#include <QApplication>
#include <QPalette>

namespace TAVOAppearance {

bool isDarkMode()
{
    if (!platform::SystemVersion::isAtLeast(10, 14, 0))
        return false;
    static qint64 rememberedKey = -1;
    static bool rememberedAnswer = false;
    const QPalette palette = QApplication::palette();
    if (palette.cacheKey() == rememberedKey)
        return rememberedAnswer;
    rememberedKey = palette.cacheKey();
    // Lightness runs from 0 to 255: 127 is dark, 128 is not.
    rememberedAnswer = palette.color(QPalette::Window).lightness() < 128;
    return rememberedAnswer;
}

} // namespace TAVOAppearance
