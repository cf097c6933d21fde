/*
 * Checks conversion between bytes and text for encodings chosen by number. Both directions return
 * an optional, empty when the bytes or characters do not fit the encoding or the number is
 * unknown.
 */
#include "platform/core/TextEncoding.h"

#include <gtest/gtest.h>

using platform::TextEncoding;

TEST(TextEncoding, DecodesByPlatformNumber)
{
    EXPECT_EQ(TextEncoding::decode("caf\xe9", TextEncoding::ISOLatin1), QStringLiteral("café"));
    EXPECT_EQ(TextEncoding::decode("caf\xc3\xa9", TextEncoding::UTF8), QStringLiteral("café"));
    EXPECT_EQ(TextEncoding::decode("caf\x8e", TextEncoding::MacOSRoman), QStringLiteral("café"));
    EXPECT_EQ(TextEncoding::decode("\x80", TextEncoding::WindowsCP1252), QStringLiteral("€"));
    EXPECT_EQ(TextEncoding::decode("\xcf\xf0\xe8", 11), QStringLiteral("При"));
    EXPECT_EQ(TextEncoding::decode("\x82\xa0", 8), QStringLiteral("あ"));
    // In UTF-8, 0xE9 opens a three-byte sequence, so alone at the end it is malformed and the
    // whole decode fails.
    EXPECT_FALSE(TextEncoding::decode("caf\xe9", TextEncoding::UTF8).has_value());
    EXPECT_FALSE(TextEncoding::decode("abc", 999).has_value());
    // Empty input is a success: the optional holds an empty text.
    EXPECT_EQ(TextEncoding::decode(QByteArray(), TextEncoding::UTF8), QString());
}

TEST(TextEncoding, EncodesAndNamesEveryListedEncoding)
{
    for (const platform::TextEncodingInfo& info : TextEncoding::availableEncodings()) {
        EXPECT_FALSE(info.name.isEmpty());
        const auto bytes = TextEncoding::encode(QStringLiteral("abc"), info.number);
        // Stops here on failure, since the next line dereferences the optional.
        ASSERT_TRUE(bytes.has_value()) << info.iconv;
        EXPECT_EQ(TextEncoding::decode(*bytes, info.number), QStringLiteral("abc")) << info.iconv;
    }
    // ISO Latin 1 has no euro sign; encoding fails instead of putting in a substitute.
    EXPECT_FALSE(TextEncoding::encode(QStringLiteral("€"), TextEncoding::ISOLatin1).has_value());
    EXPECT_EQ(TextEncoding::localizedName(5), QStringLiteral("Western (ISO Latin 1)"));
}
