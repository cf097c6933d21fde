#pragma once
// Property lists to and from QVariant: XML and binary in, XML (or binary) out. Strings, integers,
// reals, booleans, dates, data, arrays and dictionaries; anything else cannot be written.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

class PropertyList {
public:
    enum class Format { XML, Binary };

    // Parses XML or binary property-list data. An invalid QVariant and a filled error on failure.
    static QVariant fromData(const QByteArray& data, Error* error = nullptr, Format* format = nullptr);
    // Serialises a value; an empty array and a filled error when the value holds an unsupported type.
    static QByteArray toData(const QVariant& value, Format format = Format::XML, Error* error = nullptr);

    static QVariant readFile(const QString& path, Error* error = nullptr, Format* format = nullptr);
    // Written atomically: the file is replaced only when the whole text was written.
    static bool writeFile(const QString& path, const QVariant& value, Format format = Format::XML, Error* error = nullptr);

    // True when every value inside can be written to a property list.
    static bool isValidPropertyList(const QVariant& value);
};

} // namespace platform
