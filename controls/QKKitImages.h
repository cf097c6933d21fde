#pragma once
// The controls' own small glyphs from the bundle's images folder ("popupknob_small", "popoverindicator",
// "chiseledPopUpDownArrow"): black shapes on transparency, stored at twice their size in points so that
// they stay sharp on high-density screens, tinted by the code that draws them. Loaded once per name;
// a null image for a name the bundle does not hold. Main thread only.
#include <QImage>
#include <QString>

QImage QKKitImageNamed(const QString& name);
