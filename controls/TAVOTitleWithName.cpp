/*
 * Measures the name in pixels against the average character width times the character count, and
 * compares the result with the original to decide whether a tool tip is needed.
 */
#include "controls/TAVOTitleWithName.h"

#include <QFontMetrics>

TAVOTitleWithName TAVOMakeTitleWithName(const QString& pattern, const QString& name, const QFont& font, int characters)
{
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(name, Qt::ElideMiddle, metrics.averageCharWidth() * characters);
    TAVOTitleWithName made{pattern.arg(shown), QString()};
    if (shown != name)
        made.toolTip = pattern.arg(name);
    return made;
}
