/*
 * Checks how colours are written as text and read back: a comma-separated string becomes a QColor,
 * a QColor becomes four numbers with five decimals, and the two steps are chained. One table of
 * strings feeds two parameterised suites, so a row is checked first for the components it gives
 * and then for a stable round trip. A second table fixes the exact text for other colour models,
 * extended values, infinities and the invalid colour. The remaining tests cover the default
 * locale, a sweep of component values and the shared near-black. The default QLocale is the one
 * piece of global state changed here, and the test that changes it puts it back.
 */
#include "foundation/TAVONSColorAdditions.h"

#include "support/QtPrinters.h"

#include <QLocale>
#include <QRegularExpression>
#include <array>
#include <limits>
#include <gtest/gtest.h>

using namespace TAVONSColorAdditions;

namespace {

// QColor keeps 16 bits per component.
constexpr double kColorStep = 1.0 / 65535;

// The expected components stand in the order red, green, blue, alpha. The name becomes part of the
// test name, so it must be unique in the table and hold nothing but letters, digits and
// underscores.
struct ReadCase
{
    const char* name;
    QString text;
    std::array<double, 4> rgba;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ColorStringReading : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ColorStringReading, GivesTheComponents)
{
    const ReadCase& c = GetParam();
    float r, g, b, a;
    colorFromCalibratedRGBString(c.text).getRgbF(&r, &g, &b, &a);
    // One step is about 0.0000153. A value such as 0.1 has no exact 16-bit form (0.1 * 65535 =
    // 6553.5), so an exact comparison would fail.
    EXPECT_NEAR(r, c.rgba[0], kColorStep);
    EXPECT_NEAR(g, c.rgba[1], kColorStep);
    EXPECT_NEAR(b, c.rgba[2], kColorStep);
    EXPECT_NEAR(a, c.rgba[3], kColorStep);
}

// Fewer than four parts give opaque black, while with four or more each part is read by itself and
// a part without a number counts as 0. So ",," (three empty parts) expects alpha 1 but ",,,"
// (four) expects alpha 0. Alpha is limited, 25 becoming 1, but the colour components may leave 0
// to 1. They stop at 65504, the largest finite 16-bit float, which 70000, 1e39 (too big for a
// float) and 1e400 (too big for a double) all reach.
const ReadCase kReadCases[] = {
    ReadCase{"NoString", QString(), {0, 0, 0, 1}},
    ReadCase{"EmptyString", QStringLiteral(""), {0, 0, 0, 1}},
    ReadCase{"ThreeParts", QStringLiteral("1,0,0"), {0, 0, 0, 1}},
    ReadCase{"ThreeOtherParts", QStringLiteral("0.2,0.4,0.6"), {0, 0, 0, 1}},
    ReadCase{"ThreeCommasOnly", QStringLiteral(",,"), {0, 0, 0, 1}},
    ReadCase{"WrittenForm", QStringLiteral("0.25000,0.50000,0.75000,1.00000"), {0.25, 0.5, 0.75, 1}},
    ReadCase{"FifthPartIgnored", QStringLiteral("1,0,0,1,0.5"), {1, 0, 0, 1}},
    ReadCase{"SpacesAroundNumbers", QStringLiteral(" 0.5,0.25 ,\t1 ,\n1"), {0.5, 0.25, 1, 1}},
    ReadCase{"TrailingTextIgnored", QStringLiteral("0.5abc,1x,0.1.2,1"), {0.5, 1, 0.1, 1}},
    ReadCase{"FourPartsOfLetters", QStringLiteral("a,b,c,d"), {0, 0, 0, 0}},
    ReadCase{"FourEmptyParts", QStringLiteral(",,,"), {0, 0, 0, 0}},
    ReadCase{"EmptyPartBetweenCommas", QStringLiteral("1,,0,1"), {1, 0, 0, 1}},
    ReadCase{"SignsPeriodsAndExponents", QStringLiteral("+.5,5e-1,25E-2x,-.0"), {0.5, 0.5, 0.25, 0}},
    ReadCase{"LoneSignOrPeriodIsNoNumber", QStringLiteral("-,.,e1,1"), {0, 0, 0, 1}},
    ReadCase{"ExponentWithoutDigitsIsText", QStringLiteral("0.5e,0.5e+,1,1"), {0.5, 0.5, 1, 1}},
    ReadCase{"CommaIsNeverADecimalSeparator", QStringLiteral("0,5,0,0"), {0, 5, 0, 0}},
    ReadCase{"AlphaKeptWithinZeroAndOne", QStringLiteral("0,0,0,25"), {0, 0, 0, 1}},
    ReadCase{"NothingClamped", QStringLiteral("2,-1,0.5,1"), {2, -1, 0.5, 1}},
    ReadCase{"BeyondTheLargestComponentKeptFinite", QStringLiteral("1e39,70000,-1e39,1"), {65504, 65504, -65504, 1}},
    ReadCase{"OverflowingDoubleKeptFinite", QStringLiteral("1e400,-1e400,0,1"), {65504, -65504, 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColorStringReading, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A fixture of its own gives the round trip its own suite name, so the same rows can be
// instantiated a second time below.
class ColorStringRoundTrip : public ::testing::TestWithParam<ReadCase>
{
};

// Whatever was read, well-formed or not, is written in the written form and reads back as the same
// colour; writing that again gives the same text.
TEST_P(ColorStringRoundTrip, WritesTheWrittenFormAndReadsBackTheSameColour)
{
    // Anchored at both ends, so a plus sign, an exponent, a space or a fifth number fails the
    // match. It is static so that the pattern is built once for the whole table.
    static const QRegularExpression writtenForm(QStringLiteral("^-?\\d+\\.\\d{5}(,-?\\d+\\.\\d{5}){3}$"));
    const QColor read = colorFromCalibratedRGBString(GetParam().text);
    const QString written = asCalibratedRGBString(read);
    EXPECT_TRUE(writtenForm.match(written).hasMatch()) << written.toStdString();
    const QColor back = colorFromCalibratedRGBString(written);
    // Equality can be demanded here: five decimals are off by at most 0.000005, less than half a
    // 16-bit step (about 0.0000076), so rounding on reading lands on the same stored value.
    EXPECT_EQ(back, read) << written.toStdString();
    EXPECT_EQ(asCalibratedRGBString(back), written);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorStringRoundTrip, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct WriteCase
{
    const char* name;
    QColor color;
    QString text;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ColorStringWriting : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(ColorStringWriting, GivesTheWrittenForm)
{
    EXPECT_EQ(asCalibratedRGBString(GetParam().color), GetParam().text);
}

// The texts show the stored value, not the one passed in: 128 of 255 is 0.50196, and 0.123456 is
// kept as 8091 / 65535 = 0.1234607, written 0.12346. HSV and CMYK colours are converted to RGB
// first and keep their alpha.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorStringWriting,
    ::testing::Values(
        WriteCase{"OpaqueWhite", QColor(Qt::white), QStringLiteral("1.00000,1.00000,1.00000,1.00000")},
        WriteCase{"ShortDecimalsStayExact", QColor::fromRgbF(0.5f, 0.1f, 0.33f, 0.7071f),
                  QStringLiteral("0.50000,0.10000,0.33000,0.70710")},
        WriteCase{"EightBitValues", QColor(128, 1, 254), QStringLiteral("0.50196,0.00392,0.99608,1.00000")},
        WriteCase{"FiveDecimals", QColor::fromRgbF(0.123456f, 0, 1, 0.5f),
                  QStringLiteral("0.12346,0.00000,1.00000,0.50000")},
        WriteCase{"ExtendedRange", QColor::fromRgbF(1.25f, -1, 2, 1), QStringLiteral("1.25000,-1.00000,2.00000,1.00000")},
        WriteCase{"ExtendedRangeSmallNegative", QColor::fromRgbF(-0.01f, 0.5f, 0.1f, 1),
                  QStringLiteral("-0.01000,0.50000,0.10000,1.00000")},
        WriteCase{"HsvIsConverted", QColor::fromHsvF(0, 1, 1, 1), QStringLiteral("1.00000,0.00000,0.00000,1.00000")},
        WriteCase{"CmykIsConverted", QColor::fromCmykF(0, 0, 0, 1, 0.5f),
                  QStringLiteral("0.00000,0.00000,0.00000,0.50000")},
        WriteCase{"InvalidIsFourZeros", QColor(), QStringLiteral("0.00000,0.00000,0.00000,0.00000")},
        WriteCase{"InfiniteIsTheLargestComponent",
                  QColor::fromRgbF(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0, 1),
                  QStringLiteral("65504.00000,-65504.00000,0.00000,1.00000")}),
    [](const auto& p) { return std::string(p.param.name); });

// The text has no way to say "invalid": four zeros read back as a valid colour with alpha 0, which
// QColor does not regard as equal to QColor().
TEST(ColorString, InvalidColourReadsBackAsTransparentBlack)
{
    EXPECT_EQ(colorFromCalibratedRGBString(asCalibratedRGBString(QColor())), QColor::fromRgbF(0, 0, 0, 0));
}

TEST(ColorString, WrittenTheSameAndReadTheSameInEveryLocale)
{
    const QColor color = QColor::fromRgbF(0.5f, 0.25f, 0.125f, 0.75f);
    const QString expected = QStringLiteral("0.50000,0.25000,0.12500,0.75000");
    // A default-constructed QLocale is a copy of the current default, so it must be taken before
    // the loop changes that default.
    const QLocale saved;
    // German and French write a decimal comma, which would be mistaken for the separator between
    // components if the default locale were used.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::Arabic, QLocale::Egypt), QLocale::c()}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(asCalibratedRGBString(color), expected) << locale.name().toStdString();
        EXPECT_EQ(colorFromCalibratedRGBString(expected), color) << locale.name().toStdString();
    }
    // Later tests in the same process would otherwise run under the last locale of the loop. The
    // checks above are EXPECT, not ASSERT, so a failure cannot return before this line.
    QLocale::setDefault(saved);
}

TEST(ColorString, RoundTripKeepsEveryComponentWithinOneColourStep)
{
    // Steps of 7 give 143 samples, from 0 to 0.994. The four formulas give the components
    // different values in nearly every sample, so a swapped pair would show.
    for (int i = 0; i <= 1000; i += 7) {
        const float v = float(i) / 1000;
        const QColor color = QColor::fromRgbF(v, 1 - v, v / 2, 1 - v / 3);
        const QColor back = colorFromCalibratedRGBString(asCalibratedRGBString(color));
        // Compared with what the first colour stored rather than with v, so the rounding done by
        // fromRgbF is not counted against the text form.
        EXPECT_NEAR(back.redF(), color.redF(), kColorStep) << i;
        EXPECT_NEAR(back.greenF(), color.greenF(), kColorStep) << i;
        EXPECT_NEAR(back.blueF(), color.blueF(), kColorStep) << i;
        EXPECT_NEAR(back.alphaF(), color.alphaF(), kColorStep) << i;
    }
}

TEST(ColorString, AlmostBlackIsOneSharedNearBlack)
{
    const QColor& first = almostBlackColor();
    // Equal addresses prove that the function hands out a reference to one object and does not
    // build a new colour on each call.
    EXPECT_EQ(&first, &almostBlackColor());
    EXPECT_NEAR(first.redF(), 0.01, kColorStep);
    EXPECT_NEAR(first.greenF(), 0.01, kColorStep);
    EXPECT_NEAR(first.blueF(), 0.01, kColorStep);
    EXPECT_EQ(first.alphaF(), 1.0f);
}

} // namespace
