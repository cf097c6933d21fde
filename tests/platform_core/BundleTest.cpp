/*
 * Checks what Bundle::main() tells of the application: the values in its info dictionary, and its
 * resources looked up by name and type.
 */
#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

using platform::Bundle;

TEST(Bundle, InfoDictionaryHoldsTheBundleKeys)
{
    const Bundle& b = Bundle::main();
    EXPECT_EQ(b.name(), QStringLiteral("Lyrwell"));
    EXPECT_FALSE(b.shortVersion().isEmpty());
    // toInt() gives 0 for text that is not a number, so this also requires a whole number.
    EXPECT_GT(b.bundleVersion().toInt(), 0);
    EXPECT_EQ(b.objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString(), QStringLiteral("lyrwell"));
    EXPECT_FALSE(b.bundleIdentifier().isEmpty());
}

TEST(Bundle, ResourcesByNameAndType)
{
    const Bundle& b = Bundle::main();
    EXPECT_EQ(b.pathForResource(QStringLiteral("Info"), QStringLiteral("plist")), QStringLiteral(":/Info.plist"));
    // A resource that does not exist gives an empty result.
    EXPECT_TRUE(b.pathForResource(QStringLiteral("no-such-resource"), QStringLiteral("plist")).isEmpty());
    EXPECT_TRUE(b.dataForResource(QStringLiteral("no-such-resource"), QStringLiteral("plist")).isEmpty());
    EXPECT_EQ(b.localizedString(QStringLiteral("Chapter %c#"), QString()), QStringLiteral("Chapter %c#"));
}
