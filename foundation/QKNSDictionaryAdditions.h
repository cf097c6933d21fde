#pragma once
// Additions to dictionaries (QVariantMap).
#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace QKNSDictionaryAdditions {

// The dictionary of a property list's data; std::nullopt when the data holds anything else.
std::optional<QVariantMap> initWithData(const QByteArray& data);
// The XML property-list form.
QByteArray data(const QVariantMap& dictionary);
// Writes the XML property-list form. False when the file exists and is not writable, when its folder is
// not writable, or when writing fails. Atomically: written aside in the per-run temporary folder and
// then moved into place; the old file is restored when the move fails.
bool writeToFile2(const QVariantMap& dictionary, const QString& path, bool atomically,
                  platform::Error* error = nullptr);
QVariantMap deepCopy(const QVariantMap& dictionary);
QVariantMap deepMutableCopy(const QVariantMap& dictionary);

} // namespace QKNSDictionaryAdditions

namespace QKNSMutableDictionaryAdditions {

// The dictionary that the kit's XML dictionary reader makes of the document at the URL.
QVariantMap initXMLDictionaryWithContentsOfURL(const QUrl& url);

enum : unsigned {
    QKUpdateExistingKeysOnly = 1,
    QKDeepCopyValues = 256,
    QKDeepMutableCopyValues = 512, // with QKUpdateExistingKeysOnly and without QKDeepCopyValues
};

QVariantMap deepCopy(const QVariantMap& dictionary);
void addEntriesFromDictionary(QVariantMap& dictionary, const QVariantMap& other, unsigned options);
// For each listed key that `fromDictionary` has: its value, unchanged or as a deep (mutable) copy.
void addEntries(QVariantMap& dictionary, const QStringList& keys, const QVariantMap& fromDictionary);
void deepCopyEntries(QVariantMap& dictionary, const QStringList& keys, const QVariantMap& fromDictionary);
void deepMutableCopyEntries(QVariantMap& dictionary, const QStringList& keys, const QVariantMap& fromDictionary);

} // namespace QKNSMutableDictionaryAdditions
