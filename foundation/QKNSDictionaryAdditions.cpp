/*
 * Turns property-list dictionaries into bytes or files and back, and copies or merges them. A
 * write checks permissions, serialises the whole dictionary, and only then touches the disk,
 * either directly or through a temporary file that moveItem puts in place. The deep copies all
 * come down to QKNSArrayAdditions::deepCopyOfValue, and the merging functions change the caller's
 * map in place. Nothing is kept between calls.
 */
#include "foundation/QKNSDictionaryAdditions.h"

#include "foundation/QKXMLDictionaryFactory.h"

#include "foundation/QKKitUtilities.h"
#include "foundation/QKNSArrayAdditions.h"
#include "foundation/QKTemporaryFilePath.h"
#include "platform/core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

bool writable(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

// rename(2), or a copy and a removal when the two paths lie on different volumes.
bool moveItem(const QString& from, const QString& to, platform::Error* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // EXDEV is the one failure that a copy can get round; for other codes the move ends here and
    // `from` stays where it was.
    if (errno != EXDEV) {
        platform::setError(error, platform::Error::fromErrno(errno, to));
        return false;
    }
    // QFile::copy refuses to overwrite, unlike rename, so on this branch `to` must not exist yet.
    if (!QFile::copy(from, to)) {
        platform::setError(error, platform::Error::make(platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError,
                                                        QStringLiteral("The file couldn’t be saved."), to));
        return false;
    }
    QFile::remove(from);
    return true;
}

} // namespace

namespace QKNSDictionaryAdditions {

std::optional<QVariantMap> initWithData(const QByteArray& bytes)
{
    const QVariant value = platform::PropertyList::fromData(bytes);
    // An array or scalar at the root, or an invalid value, gives nullopt, while an empty
    // dictionary gives an engaged optional holding an empty map.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QByteArray data(const QVariantMap& dictionary)
{
    return platform::PropertyList::toData(dictionary);
}

bool writeToFile2(const QVariantMap& dictionary, const QString& path, bool atomically, platform::Error* error)
{
    platform::resetError(error);
    const QFileInfo target(path);
    // The folder must be writable even for a direct write to an existing file. A file that does
    // not exist yet is judged by its folder alone.
    if ((target.exists() && !writable(path)) || !writable(target.absolutePath())) {
        platform::setError(error, platform::Error::fromErrno(EACCES, path));
        return false;
    }
    // A local error tells a failed serialisation apart even when the caller passed no error
    // pointer. The old file is still untouched here.
    platform::Error inner;
    const QByteArray bytes = platform::PropertyList::toData(dictionary, platform::PropertyList::Format::XML, &inner);
    if (!inner.isNull()) {
        platform::setError(error, inner);
        return false;
    }
    const auto writeTo = [&](const QString& file) {
        QFile out(file);
        // The flush pushes out buffered bytes, so that a full disk, say, shows up as a failure
        // here and not unseen when the file closes. EIO stands in when errno is 0, so the reported
        // code is not 0.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
            platform::setError(error, platform::Error::fromErrno(errno ? errno : EIO, file));
            return false;
        }
        return true;
    };
    if (!atomically)
        return writeTo(path);

    // Removed on every way out of this function.
    QKTemporaryFilePath temporary(QKNewUUIDString());
    // The target has not been touched yet, so a failure here needs no undoing.
    if (!writeTo(temporary.filePath()))
        return false;
    QString setAside;
    // The old file makes way first because the copying branch of moveItem cannot overwrite it. Its
    // new name lies in the same folder, which keeps this step a plain rename, and the UUID avoids
    // a clash with a neighbour.
    if (target.exists()) {
        setAside = QDir(target.absolutePath()).filePath(QKNewUUIDString());
        if (!moveItem(path, setAside, error))
            return false;
    }
    // Putting the old file back passes no error pointer, so the caller gets the reason for the
    // move that failed first.
    if (!moveItem(temporary.filePath(), path, error)) {
        if (!setAside.isEmpty())
            moveItem(setAside, path, nullptr);
        return false;
    }
    if (!setAside.isEmpty())
        QFile::remove(setAside);
    return true;
}

QVariantMap deepCopy(const QVariantMap& dictionary)
{
    return QKNSArrayAdditions::deepCopyOfValue(dictionary).toMap();
}

// A QVariantMap has no separate immutable form, so both kinds of deep copy are the same.
QVariantMap deepMutableCopy(const QVariantMap& dictionary) { return deepCopy(dictionary); }

} // namespace QKNSDictionaryAdditions

namespace QKNSMutableDictionaryAdditions {

QVariantMap initXMLDictionaryWithContentsOfURL(const QUrl& url)
{
    return QKXMLDictionaryFactory::dictionaryWithContentsOfURL(url);
}

QVariantMap deepCopy(const QVariantMap& dictionary) { return QKNSDictionaryAdditions::deepCopy(dictionary); }

void addEntriesFromDictionary(QVariantMap& dictionary, const QVariantMap& other, unsigned options)
{
    const bool existingOnly = options & QKUpdateExistingKeysOnly;
    // The mutable-copy option counts only together with the existing-keys one: 1 + 512 copies
    // deeply, 512 alone inserts the values as they are, and 256 copies deeply with or without 1.
    const bool deep = (options & QKDeepCopyValues) || ((options & QKDeepMutableCopyValues) && existingOnly);
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        if (existingOnly && !dictionary.contains(it.key()))
            continue;
        dictionary.insert(it.key(), deep ? QKNSArrayAdditions::deepCopyOfValue(it.value()) : it.value());
    }
}

void addEntries(QVariantMap& dictionary, const QStringList& keys, const QVariantMap& fromDictionary)
{
    // The test keeps a key that the source lacks from overwriting the dictionary's entry with an
    // invalid QVariant.
    for (const QString& key : keys)
        if (fromDictionary.contains(key))
            dictionary.insert(key, fromDictionary.value(key));
}

void deepCopyEntries(QVariantMap& dictionary, const QStringList& keys, const QVariantMap& fromDictionary)
{
    for (const QString& key : keys)
        if (fromDictionary.contains(key))
            dictionary.insert(key, QKNSArrayAdditions::deepCopyOfValue(fromDictionary.value(key)));
}

void deepMutableCopyEntries(QVariantMap& dictionary, const QStringList& keys, const QVariantMap& fromDictionary)
{
    deepCopyEntries(dictionary, keys, fromDictionary);
}

} // namespace QKNSMutableDictionaryAdditions
