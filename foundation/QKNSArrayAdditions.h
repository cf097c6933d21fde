#pragma once
// Additions to arrays (QVariantList, and QList of object pointers where identity matters).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

namespace QKNSArrayAdditions {

// The array of a property list's data; std::nullopt when the data holds anything else.
std::optional<QVariantList> initWithData(const QByteArray& data);
// The XML property-list form.
QByteArray data(const QVariantList& array);
// The ascending indexes of the given objects (by equality); objects not in the array add nothing.
QList<qsizetype> indexesOfObjects(const QVariantList& array, const QVariantList& objects);
// The elements at the indexes, in index order; indexes past the end are skipped.
QVariantList objectsAtIndexes(const QVariantList& array, const QList<qsizetype>& indexes);
QVariantList subarrayFromIndex(const QVariantList& array, qsizetype index);
QVariantList mutableSubarrayFromIndex(const QVariantList& array, qsizetype index);
// The array's elements, in order and without duplicates, that are not in `other`.
QVariantList minusArray(const QVariantList& array, const QVariantList& other);
bool containsObjectTest(const QVariantList& array, const QVariant& object);
// Null separator: ",".
QString componentsJoinedAsIntegerNumbersSeparatedByString(const QVariantList& array, const QString& separator);
QString componentsJoinedAsDoubleNumbersSeparatedByString(const QVariantList& array, const QString& separator);
QString componentsWithBlock(const QVariantList& array, const std::function<QString(const QVariant&)>& block,
                            const QString& joinedByString);
// Copies whose nested arrays and dictionaries are copies too (all values are mutable in Qt).
QVariantList deepCopy(const QVariantList& array);
QVariantList deepMutableCopy(const QVariantList& array);
QVariant deepCopyOfValue(const QVariant& value);
// The paths whose item's type (a MIME type name such as "audio/x-wav") is one of `types` or inherits
// from one; order kept; unreadable items are skipped.
QStringList pathsMatchingTypes(const QStringList& paths, const QStringList& types);
QStringList URLsMatchingTypes(const QStringList& urls, const QStringList& types);
QVariantList arrayWithObjectsInArrays(const QList<QVariantList>& arrays);

// Identity membership: that very object.
template <typename T>
bool containsObjectIdenticalTo(const QList<T*>& array, const T* object)
{
    for (const T* element : array)
        if (element == object)
            return true;
    return false;
}

// The same over a copy of the element list, so that the array may change meanwhile.
template <typename T>
bool containsObjectIdenticalToTest(const QList<T*>& array, const T* object)
{
    const QList<T*> copy = array;
    return containsObjectIdenticalTo(copy, object);
}

} // namespace QKNSArrayAdditions
