/*
 * Helper functions on QVariantList values: property-list conversion, lookup by equality or index,
 * joining into text, deep copying, and filtering file paths by MIME type. Those in
 * QKNSArrayAdditions leave their input alone and answer new values; those in
 * QKNSMutableArrayAdditions partly forward to them and partly change the caller's list in place.
 * The joining functions share one helper, and deepCopy and deepCopyOfValue call each other to walk
 * nested containers. No state is kept between calls.
 */
#include "foundation/QKNSArrayAdditions.h"
#include "foundation/QKNSMutableArrayAdditions.h"

#include "platform/core/PropertyList.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace QKNSArrayAdditions {

std::optional<QVariantList> initWithData(const QByteArray& bytes)
{
    const QVariant value = platform::PropertyList::fromData(bytes);
    // A list made only of strings may arrive as a QStringList; toList() below turns either type
    // into a QVariantList.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toList();
}

QByteArray data(const QVariantList& array)
{
    return platform::PropertyList::toData(array);
}

QList<qsizetype> indexesOfObjects(const QVariantList& array, const QVariantList& objects)
{
    QList<qsizetype> indexes;
    for (const QVariant& object : objects) {
        // indexOf finds the first equal element only, and an index already found is not added
        // again: for the array [a, b, a] and the objects [a, a] the answer is [0].
        const qsizetype index = array.indexOf(object);
        if (index >= 0 && !indexes.contains(index))
            indexes.append(index);
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

QVariantList objectsAtIndexes(const QVariantList& array, const QList<qsizetype>& indexes)
{
    QList<qsizetype> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first. The indexes
    // [2, 0, 2, 9] on three elements give elements 0 and 2.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QVariantList objects;
    for (qsizetype i : sorted)
        if (i >= 0 && i < array.size())
            objects.append(array.at(i));
    return objects;
}

QVariantList subarrayFromIndex(const QVariantList& array, qsizetype index)
{
    return index < 0 || index >= array.size() ? QVariantList() : array.mid(index);
}

QVariantList mutableSubarrayFromIndex(const QVariantList& array, qsizetype index)
{
    return subarrayFromIndex(array, index);
}

QVariantList minusArray(const QVariantList& array, const QVariantList& other)
{
    QVariantList result;
    // Checking the result as well as the other list removes duplicates: [1, 2, 1, 3] minus [3]
    // gives [1, 2]. Both checks are linear searches, so the cost grows quickly with long lists.
    for (const QVariant& v : array)
        if (!other.contains(v) && !result.contains(v))
            result.append(v);
    return result;
}

bool containsObjectTest(const QVariantList& array, const QVariant& object)
{
    const QVariantList copy = array;
    return copy.contains(object);
}

namespace {
// The platform's integer value of a number or text: fractions are cut off, a text is read up to its
// first character that is not part of a leading integer.
qint64 integerValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        // A leading sign is kept and digits are taken up to the first other character: "-12.7" is
        // cut to "-12". Text without leading digits, or with a number too large for 64 bits,
        // converts to 0.
        qsizetype end = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        return text.left(end).toLongLong();
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qint64(v.toDouble());
    return v.toLongLong();
}

QString joined(const QVariantList& array, const QString& separator, const std::function<QString(const QVariant&)>& text)
{
    QStringList parts;
    parts.reserve(array.size());
    for (const QVariant& v : array)
        parts.append(text(v));
    // Only a null separator becomes a comma; one that is empty but not null joins the parts with
    // nothing between them.
    return parts.join(separator.isNull() ? QStringLiteral(",") : separator);
}
} // namespace

QString componentsJoinedAsIntegerNumbersSeparatedByString(const QVariantList& array, const QString& separator)
{
    // With a null separator, the values 1, 2.9 and "-3x" give "1,2,-3".
    return joined(array, separator, [](const QVariant& v) { return QString::number(integerValue(v)); });
}

QString componentsJoinedAsDoubleNumbersSeparatedByString(const QVariantList& array, const QString& separator)
{
    // "%f" writes six decimals, so 1.5 becomes "1.500000"; a value that does not convert to a
    // number becomes "0.000000".
    return joined(array, separator, [](const QVariant& v) { return QString::asprintf("%f", v.toDouble()); });
}

QString componentsWithBlock(const QVariantList& array, const std::function<QString(const QVariant&)>& block,
                            const QString& joinedByString)
{
    // The block runs once for each element, in order. It must hold a function unless the array is
    // empty, since calling an empty std::function throws.
    return joined(array, joinedByString, block);
}

QVariant deepCopyOfValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap copy;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            copy.insert(it.key(), deepCopyOfValue(it.value()));
        return copy;
    }
    // deepCopy calls back into this function for each element, so the recursion goes as deep as
    // the nesting.
    if (value.typeId() == QMetaType::QVariantList)
        return deepCopy(value.toList());
    // Building from pointer and length copies the characters, where a plain assignment would share
    // the buffer. The temporary strings live until the whole expression is evaluated, so the
    // pointer stays valid during the copy.
    if (value.typeId() == QMetaType::QString)
        return QString(value.toString().constData(), value.toString().size()); // a string of its own
    if (value.typeId() == QMetaType::QByteArray)
        return QByteArray(value.toByteArray().constData(), value.toByteArray().size());
    return value;
}

QVariantList deepCopy(const QVariantList& array)
{
    QVariantList copy;
    copy.reserve(array.size());
    for (const QVariant& v : array)
        copy.append(deepCopyOfValue(v));
    return copy;
}

QVariantList deepMutableCopy(const QVariantList& array)
{
    return deepCopy(array);
}

QStringList pathsMatchingTypes(const QStringList& paths, const QStringList& types)
{
    QStringList matching;
    if (types.isEmpty())
        return matching;
    const QMimeDatabase mime;
    for (const QString& path : paths) {
        // Checked first because a type could still be guessed from the name of a file that is not
        // there.
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const QMimeType type = mime.mimeTypeForFile(path);
        // The default type means that the file was not recognised, so such a file is left out
        // whatever types are wanted.
        if (!type.isValid() || type.isDefault())
            continue;
        for (const QString& wanted : types) {
            if (type.inherits(wanted)) {
                matching.append(path);
                // One match is enough; going on could add the same path again for a second
                // matching type.
                break;
            }
        }
    }
    return matching;
}

QStringList URLsMatchingTypes(const QStringList& urls, const QStringList& types)
{
    return pathsMatchingTypes(urls, types);
}

QVariantList arrayWithObjectsInArrays(const QList<QVariantList>& arrays)
{
    QVariantList all;
    // Joins one level only: [[1, 2], [3]] becomes [1, 2, 3], and a list nested deeper stays a
    // single element.
    for (const QVariantList& a : arrays)
        all.append(a);
    return all;
}

} // namespace QKNSArrayAdditions

namespace QKNSMutableArrayAdditions {

QVariantList deepCopy(const QVariantList& array) { return QKNSArrayAdditions::deepCopy(array); }

void insertObjects(QVariantList& array, const QVariantList& objects, qsizetype atIndex)
{
    // An index equal to the size is allowed and appends; anything outside that range leaves the
    // array unchanged.
    if (atIndex < 0 || atIndex > array.size())
        return;
    for (qsizetype i = 0; i < objects.size(); ++i)
        array.insert(atIndex + i, objects.at(i));
}

void replaceObject(QVariantList& array, const QVariant& object, const QVariant& withObject)
{
    // Only the first equal element is replaced; later ones stay, and without a match nothing
    // changes.
    const qsizetype index = array.indexOf(object);
    if (index >= 0)
        array[index] = withObject;
}

QVariantList subarrayFromIndex(const QVariantList& array, qsizetype index)
{
    return QKNSArrayAdditions::subarrayFromIndex(array, index);
}

void minusArray(QVariantList& array, const QVariantList& other)
{
    // Besides removing the other list's elements, this also drops duplicates from the caller's
    // array.
    array = QKNSArrayAdditions::minusArray(array, other);
}

} // namespace QKNSMutableArrayAdditions
