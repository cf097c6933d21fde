/*
 * Converts between QVariant trees and property lists through libplist, whose node trees live no
 * longer than a single call. Reading checks size, kind and nesting first, then parses under the C
 * locale and copies the nodes recursively into variants. Writing builds a node tree from the
 * variant, serialises it and copies the bytes out; one value that cannot be stored fails the whole
 * tree. The file functions put FileManager in front of or behind these two conversions.
 */
#include "platform/core/PropertyList.h"

#include "platform/core/FileManager.h"
#include "platform/core/PropertyListShape.h"

#include <QDateTime>
#include <QTimeZone>
#include <QFileInfo>
#include <locale.h>
#include <memory>
#include <plist/plist.h>

namespace platform {

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;

// plist_free releases a node with everything below it, so only a root may sit in a PlistPtr;
// children belong to their parents.
struct PlistDeleter {
    void operator()(plist_t p) const { if (p) plist_free(p); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// libplist reads and writes reals with the C library, which follows the calling thread's numeric
// locale: under a decimal-comma locale "<real>1.75</real>" would read as 1. The library runs under
// the C locale, for this thread only and for as long as this lives (setlocale would change every
// thread's).
class CLocaleForThisThread {
public:
    CLocaleForThisThread()
    {
        // Made once, on first use, and never freed, so later objects only switch to it. If it
        // cannot be made, the thread keeps its locale and m_previous stays null.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (c)
            m_previous = uselocale(c);
    }
    ~CLocaleForThisThread()
    {
        // uselocale answers a non-null handle even for a thread that had no locale of its own, so
        // null here means that no switch took place.
        if (m_previous)
            uselocale(m_previous);
    }
    // A copy would restore the old locale a second time, perhaps while the original still needs
    // the C locale.
    CLocaleForThisThread(const CLocaleForThisThread&) = delete;
    CLocaleForThisThread& operator=(const CLocaleForThisThread&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

// Copies a node and what lies below it into variants, calling itself for the items of arrays and
// dictionaries. The node stays the property of its tree. A null node, an unknown type or a depth
// beyond 512 gives an invalid variant in that place without failing the rest.
QVariant toVariant(plist_t node, int depth)
{
    if (!node || depth > 512)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return bool(v);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qint64(v); // negative integers are stored two's-complement
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        // libplist allocates this text for the caller, so it is freed once QString holds its own
        // copy; the data case works the same way.
        plist_get_string_val(node, &s);
        QString text = QString::fromUtf8(s);
        free(s);
        return text;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &d, &length);
        QByteArray bytes(d, qsizetype(length));
        free(d);
        return bytes;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds move to the Unix epoch before scaling: sec 1 and usec 500000 give 978307201 *
        // 1000 + 500 milliseconds. Anything finer than a millisecond is dropped.
        return QDateTime::fromMSecsSinceEpoch((qint64(sec) + kReferenceDateOffset) * 1000 + usec / 1000, QTimeZone::utc());
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The key is allocated for the caller and freed on each turn, while the value still
            // belongs to the dictionary. A null value marks the end.
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            // QVariantMap sorts by key, so the order of the entries in the document is not kept.
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        // A UID becomes a plain integer, so writing the result back yields an integer node and not
        // a UID.
        return qint64(v);
    }
    default:
        return {};
    }
}

bool isStorableCharacter(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    // A surrogate that gets here has no partner, as the callers deal with valid pairs themselves.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// Builds a new node tree that the caller owns. The answer is null when the value or anything
// inside it has an unsupported type, an invalid variant included, or lies deeper than 512.
plist_t fromVariant(const QVariant& v, int depth)
{
    if (depth > 512)
        return nullptr;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return plist_new_uint(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QString:
    case QMetaType::QChar:
        // storableText also drops NUL, so the C string passed on is not cut short at one.
        return plist_new_string(PropertyList::storableText(v.toString()).toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
        // Rounds down, also before 2001, so that the fraction is never negative: -1500 ms gives
        // -(2499 / 1000) = -2 seconds, and the remaining 500 ms become 500000 microseconds.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : v.toList()) {
            plist_t child = fromVariant(item, depth + 1);
            // The failed child left nothing to free; freeing the array also releases the items
            // appended so far, which it owns. Dictionaries do the same.
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = fromVariant(it.value(), depth + 1);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, PropertyList::storableText(it.key()).toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

// The refusals of fromData share this code and message, and only the reason tells them apart.
Error formatError(const QString& reason)
{
    return Error::make(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                       QStringLiteral("The data couldn’t be read because it isn’t in the correct format."), reason);
}

} // namespace

QVariant PropertyList::fromData(const QByteArray& data, Error* error, Format* format)
{
    resetError(error);
    // libplist takes the length as 32 bits, so larger data would be cut by the casts below.
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) {
        setError(error, formatError(QStringLiteral("The property list is empty.")));
        return {};
    }
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size())) != 0;
    // The XML parser wants to see a property-list document, not arbitrary text.
    if (!binary && !data.contains("<plist")) {
        setError(error, formatError(QStringLiteral("The text is not a property list.")));
        return {};
    }
    // The parser descends recursively: what would take it too deep never reaches it.
    if (const std::optional<QString> refusal =
            binary ? PropertyListShape::refusalOfBinary(data) : PropertyListShape::refusalOfXml(data)) {
        setError(error, formatError(*refusal));
        return {};
    }
    plist_t root = nullptr;
    const CLocaleForThisThread cLocale;
    if (binary)
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    else
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    // Takes ownership before the first return after parsing, so the tree is freed on each way out;
    // a null root is fine here.
    PlistPtr holder(root);
    if (!root) {
        setError(error, formatError(QStringLiteral("The property list could not be parsed.")));
        return {};
    }
    // Reached only after a successful parse; on failure the caller's format keeps its old value.
    if (format)
        *format = binary ? Format::Binary : Format::XML;
    return toVariant(root, 0);
}

QByteArray PropertyList::toData(const QVariant& value, Format format, Error* error)
{
    resetError(error);
    PlistPtr root(fromVariant(value, 0));
    if (!root) {
        setError(error, Error::make(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                    QStringLiteral("The value couldn’t be written as a property list."),
                                    QStringLiteral("It holds a value of a type that property lists cannot store.")));
        return {};
    }
    char* out = nullptr;
    uint32_t length = 0;
    QByteArray bytes;
    const CLocaleForThisThread cLocale;
    if (format == Format::XML) {
        plist_to_xml(root.get(), &out, &length);
        // The bytes are copied first, because the buffer belongs to libplist and goes back through
        // its matching free function.
        bytes = QByteArray(out, qsizetype(length));
        plist_to_xml_free(out);
    } else {
        plist_to_bin(root.get(), &out, &length);
        bytes = QByteArray(out, qsizetype(length));
        plist_to_bin_free(out);
    }
    return bytes;
}

QVariant PropertyList::readFile(const QString& path, Error* error, Format* format)
{
    resetError(error);
    Error readError;
    const std::optional<QByteArray> bytes = FileManager::contentsOfRegularFileAtPath(path, &readError);
    if (!bytes) {
        // Decides between "no such file" and "no permission", the code used for whatever exists
        // but could not be read. A path that starts with a colon may be a Qt resource, so
        // QFileInfo is asked as well.
        const bool missing = !FileManager::itemExistsAtPath(path) && !(path.startsWith(u':') && QFileInfo::exists(path));
        Error e = Error::make(NSCocoaErrorDomain, missing ? NSFileNoSuchFileError : NSFileReadNoPermissionError,
                              QStringLiteral("The file “%1” couldn’t be opened.").arg(path.section(u'/', -1)),
                              readError.localizedFailureReason(), {readError});
        e.setUserInfoValue(NSFilePathErrorKey, path);
        setError(error, e);
        return {};
    }
    const QVariant value = fromData(*bytes, error, format);
    if (error && !value.isValid())
        error->setUserInfoValue(NSFilePathErrorKey, path);
    return value;
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, Format format, Error* error,
                             const QString& insideFolder)
{
    resetError(error);
    const QByteArray bytes = toData(value, format, error);
    // Empty bytes mean that the conversion failed, so an existing file is left untouched.
    if (bytes.isEmpty())
        return false;
    return FileManager::writeData(bytes, path, true, error, insideFolder);
}

bool PropertyList::isStorableText(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is judged as the one code point it encodes: D83D DE00 is U+1F600 and
        // passes, while D83D alone falls to the other branch and is refused.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (!isStorableCharacter(QChar::surrogateToUcs4(c, text.at(i + 1))))
                return false;
            ++i;
        } else if (!isStorableCharacter(c.unicode())) {
            return false;
        }
    }
    return true;
}

QString PropertyList::storableText(const QString& text)
{
    if (isStorableText(text))
        return text;
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair encodes U+10000 or above, where isStorableCharacter refuses nothing, so it is
        // kept without asking.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(++i);
        } else if (isStorableCharacter(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

// Builds the complete node tree and throws it away, so the answer follows the same rules as
// toData, at the cost of a full conversion.
bool PropertyList::isValidPropertyList(const QVariant& value)
{
    PlistPtr root(fromVariant(value, 0));
    return root != nullptr;
}

} // namespace platform
