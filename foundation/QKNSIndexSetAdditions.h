#pragma once
// Additions to index sets. An index set is an ascending list of distinct indexes.
#include <QList>
#include <QVariantList>

namespace QKNSIndexSetAdditions {

// A run of indexes (or bytes): the first and how many.
struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const Range&) const = default;
};

// The index set of the numbers' integer values.
QList<qsizetype> indexSetFromRowNumbers(const QVariantList& numbers);
// Runs of consecutive indexes, in order.
QList<Range> asRanges(const QList<qsizetype>& indexSet);

} // namespace QKNSIndexSetAdditions
