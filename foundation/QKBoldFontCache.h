#pragma once
// The bold faces of recently used fonts: at most 21 pairs of a font and its bold face, the most
// recently placed last. A hit moves its pair to the end unless it already sits in one of the last two
// places; a miss computes the bold face and, when the cache is full, drops the pair at the front.
// Main thread only.
#include <QFont>
#include <QList>

class QKBoldFontCache {
public:
    static constexpr qsizetype kCapacity = 21;

    // The bold face of the font (the font itself when it is already bold).
    static QFont cachedBoldFontForFont(const QFont& font);
    // The fonts asked for, least recently placed first.
    static QList<QFont> fonts();
    // Empties the cache.
    static void load();
};
