/*
 * Checks printf-style formatting with the added %@ conversion, which takes texts, C strings and
 * variants, and what becomes of missing arguments and an unfinished conversion.
 */
#include "platform/core/StringFormat.h"

#include <gtest/gtest.h>

using platform::stringWithFormat;

TEST(StringFormat, Conversions)
{
    EXPECT_EQ(stringWithFormat("%@:  %@", QStringLiteral("Label"), QStringLiteral("value")), QStringLiteral("Label:  value"));
    EXPECT_EQ(stringWithFormat("%@ %i", "Part", 3), QStringLiteral("Part 3"));
    EXPECT_EQ(stringWithFormat("0x%08x", 255), QStringLiteral("0x000000ff"));
    EXPECT_EQ(stringWithFormat("%.5f,%.5f", 1.0, 0.5), QStringLiteral("1.00000,0.50000"));
    // %% uses up no argument, so the second value still belongs to %lld.
    EXPECT_EQ(stringWithFormat("%ld%% of %lld", qint64(50), qint64(1) << 40), QStringLiteral("50% of 1099511627776"));
    EXPECT_EQ(stringWithFormat("%03d|%-4d|", 7, 7), QStringLiteral("007|7   |"));
    EXPECT_EQ(stringWithFormat("%X", 10), QStringLiteral("A"));
    EXPECT_EQ(stringWithFormat("%@", QVariant()), QStringLiteral("(null)"));
    // A conversion without an argument prints as null instead of reading past the list.
    EXPECT_EQ(stringWithFormat("%@ and %@", QStringLiteral("one")), QStringLiteral("one and (null)"));
    EXPECT_EQ(stringWithFormat("trailing %"), QStringLiteral("trailing %"));
}
