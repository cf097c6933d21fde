#pragma once
// Text encodings by the platform's string-encoding numbers, with conversion through iconv for every
// encoding beyond the ones Qt itself decodes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

struct TextEncodingInfo {
    quint32 number;    // the platform's string-encoding number
    QString name;      // localized display name
    const char* iconv; // glibc iconv name
};

class TextEncoding {
public:
    static constexpr quint32 ASCII = 1;
    static constexpr quint32 UTF8 = 4;
    static constexpr quint32 ISOLatin1 = 5;
    static constexpr quint32 UTF16 = 10;
    static constexpr quint32 WindowsCP1252 = 12;
    static constexpr quint32 MacOSRoman = 30;

    // Every encoding the program can convert, in no particular order.
    static const QList<TextEncodingInfo>& availableEncodings();
    static std::optional<TextEncodingInfo> info(quint32 number);
    static QString localizedName(quint32 number);
    // The encoding of C strings of this system.
    static quint32 defaultCStringEncoding();

    // Decodes the bytes; nothing when the encoding is unknown or the bytes are not valid in it.
    static std::optional<QString> decode(const QByteArray& bytes, quint32 number);
    // Encodes the text; nothing when a character cannot be represented.
    static std::optional<QByteArray> encode(const QString& text, quint32 number);
};

} // namespace platform
