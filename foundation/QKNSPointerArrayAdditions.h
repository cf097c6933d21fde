#pragma once
// Additions to arrays of raw pointers.
#include <QList>
#include <limits>

namespace QKNSPointerArrayAdditions {

// The platform's not-found index.
inline constexpr qint64 NSNotFound = std::numeric_limits<qint64>::max();

inline qint64 QK_indexOfPointer(const QList<const void*>& array, const void* pointer)
{
    const qsizetype index = array.indexOf(pointer);
    return index < 0 ? NSNotFound : qint64(index);
}

inline bool QK_containsPointer(const QList<const void*>& array, const void* pointer)
{
    return array.contains(pointer);
}

} // namespace QKNSPointerArrayAdditions
