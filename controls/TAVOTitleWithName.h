#pragma once
// A title that names something the desktop names (a player's "Go to %1", "Add %1 Selection"): a name
// too long for a menu item or a button shows shortened in the middle, so that the title stays short
// and its words around the name stay whole; the tool tip then gives the whole title.
#include <QFont>
#include <QString>

struct TAVOTitleWithName {
    QString title;
    // Empty when the name shows whole.
    QString toolTip;
};

// `pattern` holds "%1" where the name goes; the name takes at most `characters` average characters
// of the font.
TAVOTitleWithName TAVOMakeTitleWithName(const QString& pattern, const QString& name, const QFont& font, int characters = 32);
