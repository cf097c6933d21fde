#pragma once
// Additions to mutable arrays: changes in place.
#include <QList>
#include <QSet>
#include <QVariantList>
#include <algorithm>

namespace QKNSMutableArrayAdditions {

QVariantList deepCopy(const QVariantList& array);
// Inserts the elements at the index; nothing when the index is past the end.
void insertObjects(QVariantList& array, const QVariantList& objects, qsizetype atIndex);
// Replaces the first element equal to `object`.
void replaceObject(QVariantList& array, const QVariant& object, const QVariant& withObject);
QVariantList subarrayFromIndex(const QVariantList& array, qsizetype index);
// Keeps, in order and without duplicates, the elements that are not in `other`.
void minusArray(QVariantList& array, const QVariantList& other);

// Removal of the given objects by identity. The four variants differ only in how they search.
template <typename T>
void removeObjectsInArray_Optimized_Original(QList<T*>& array, const QList<T*>& objects)
{
    array.removeIf([&](T* element) { return objects.contains(element); });
}

template <typename T>
void removeObjectsInArray_Optimized3(QList<T*>& array, const QList<T*>& objects)
{
    removeObjectsInArray_Optimized_Original(array, objects);
}

template <typename T>
void removeObjectsInArray_Optimized2(QList<T*>& array, const QList<T*>& objects)
{
    const QSet<const T*> identities(objects.cbegin(), objects.cend());
    array.removeIf([&](T* element) { return identities.contains(element); });
}

template <typename T>
void removeObjectsInArray_Optimized(QList<T*>& array, const QList<T*>& objects)
{
    if (objects.size() < 10) {
        removeObjectsInArray_Optimized_Original(array, objects);
        return;
    }
    QList<const T*> sorted(objects.cbegin(), objects.cend());
    std::sort(sorted.begin(), sorted.end(), std::less<const T*>());
    array.removeIf([&](T* element) {
        return std::binary_search(sorted.cbegin(), sorted.cend(), static_cast<const T*>(element), std::less<const T*>());
    });
}

} // namespace QKNSMutableArrayAdditions
