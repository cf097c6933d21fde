/*
 * Keeps a font and its bold face at the same index of two parallel lists held in one
 * function-local static, so each insertion or removal has to touch both.
 */
#include "foundation/QKBoldFontCache.h"

#include "foundation/QKNSFontAdditions.h"

namespace {

struct Cache {
    QList<QFont> fonts;
    QList<QFont> boldFaces;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

} // namespace

void QKBoldFontCache::load()
{
    cache() = Cache();
}

QList<QFont> QKBoldFontCache::fonts()
{
    return cache().fonts;
}

QFont QKBoldFontCache::cachedBoldFontForFont(const QFont& font)
{
    Cache& c = cache();
    const qsizetype i = c.fonts.indexOf(font);
    if (i >= 0) {
        const QFont bold = c.boldFaces[i];
        // The two last places of a full cache are recent enough.
        if (i < kCapacity - 2) {
            // Appending first leaves `i` valid, since the new pair lands behind it: a hit at 5
            // among 21 ends at 20.
            c.boldFaces.append(bold);
            c.fonts.append(font);
            c.boldFaces.removeAt(i);
            c.fonts.removeAt(i);
        }
        return bold;
    }
    const QFont bold = QKNSFontAdditions::boldFace(font);
    if (c.fonts.size() >= kCapacity) {
        c.boldFaces.removeFirst();
        c.fonts.removeFirst();
    }
    c.boldFaces.append(bold);
    c.fonts.append(font);
    return bold;
}
