/*
 * Normalises lists of row numbers into ascending, distinct indexes and groups such indexes into
 * runs.
 */
#include "foundation/QKNSIndexSetAdditions.h"

#include <algorithm>

namespace QKNSIndexSetAdditions {

QList<qsizetype> indexSetFromRowNumbers(const QVariantList& numbers)
{
    QList<qsizetype> set;
    for (const QVariant& n : numbers)
        set.append(qsizetype(n.toLongLong()));
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

QList<Range> asRanges(const QList<qsizetype>& indexSet)
{
    QList<qsizetype> sorted = indexSet;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<Range> ranges;
    for (qsizetype index : sorted) {
        // The last run grows while the index directly follows its end: 7, 3, 4, 5, 3 becomes {3,
        // 3} and {7, 1}.
        if (!ranges.isEmpty() && ranges.last().location + ranges.last().length == index)
            ++ranges.last().length;
        else
            ranges.append({index, 1});
    }
    return ranges;
}

} // namespace QKNSIndexSetAdditions
