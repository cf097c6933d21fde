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

    // Reads a regular file only: a FIFO or device is refused, never waited on. Data nested too deeply
    // for the parser is refused before it is parsed.
    static QVariant readFile(const QString& path, Error* error = nullptr, Format* format = nullptr);
    // Written atomically through FileManager::writeData: the file is replaced only when the whole text
    // reached the disk. With `insideFolder`, a file that lies outside that folder once links are
    // resolved is refused.
    static bool writeFile(const QString& path, const QVariant& value, Format format = Format::XML, Error* error = nullptr,
                          const QString& insideFolder = QString());

    // True when every value inside can be written to a property list.
    static bool isValidPropertyList(const QVariant& value);

    // The text without the characters an XML document cannot hold: control characters other than tab,
    // line feed and carriage return (NUL among them), U+FFFE, U+FFFF and unpaired surrogates. Every
    // string and key is written so, in either format, so that a list reads back the same both ways.
    static QString storableText(const QString& text);
    static bool isStorableText(const QString& text);
};

} // namespace platform
