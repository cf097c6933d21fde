/*
 * Tests a broad set of free helper functions: unique file paths, names and text, identifiers,
 * geometry, rounding, socket addresses and logging. Path and log-file cases work on real files in
 * temporary folders that vanish with the test, while the arithmetic ones compare fixed inputs with
 * results worked out by hand. LogCapture collects what the functions log and must exist before the
 * call under test. FullVolume makes writing fail for the one case that needs it.
 */
#include "foundation/QKKitUtilities.h"
#include "support/FaultFixtures.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>

namespace {

// Creates an empty file, or empties an existing one, so that the name is taken. A failed ASSERT
// leaves just this helper, not the test that called it; the macro also requires the void return
// type.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// --- Unique paths ---------------------------------------------------------------------------------------

namespace {

// GoogleTest builds a new fixture for each test, so every one starts with an empty folder and no
// numbered names left by another.
class UniquePath : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(UniquePath, FreePathIsAnsweredAsItIs)
{
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("Part.m4b")), true), path(QStringLiteral("Part.m4b")));
}

TEST_F(UniquePath, TakenNameIsNumberedFromOne)
{
    touch(path(QStringLiteral("Part.m4b")));
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("Part.m4b")), true), path(QStringLiteral("Part 1.m4b")));
    // With false the extension is not set apart, and the number goes after the whole name.
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("Part.m4b")), false), path(QStringLiteral("Part.m4b 1")));
    touch(path(QStringLiteral("Part 1.m4b")));
    // Now that "Part 1.m4b" is taken as well, the count moves on to 2.
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("Part.m4b")), true), path(QStringLiteral("Part 2.m4b")));
}

TEST_F(UniquePath, DanglingLinkAndFolderCountAsTaken)
{
    // The link points to nothing. QFile::exists follows links and would report the name as free,
    // so the check has to notice the link itself.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("a.txt"))));
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("a.txt")), true), path(QStringLiteral("a 1.txt")));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("Folder"))));
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("Folder")), true), path(QStringLiteral("Folder 1")));
}

TEST_F(UniquePath, NameWithoutExtensionOrHiddenName)
{
    touch(path(QStringLiteral(".hidden")));
    // The leading dot does not start an extension; otherwise the number would land in front of
    // "hidden".
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral(".hidden")), true), path(QStringLiteral(".hidden 1")));
}

TEST_F(UniquePath, NilCases)
{
    // No path, the root and a bare name without a folder give null, since none of them names an
    // entry inside a folder.
    EXPECT_TRUE(QKUniquePathForPath(QString(), true).isNull());
    EXPECT_TRUE(QKUniquePathForPath(QStringLiteral("/"), true).isNull());
    EXPECT_TRUE(QKUniquePathForPath(QStringLiteral("single"), true).isNull());
    touch(path(QStringLiteral("file")));
    // A free name is answered before the folder is looked at; a taken or over-long one needs the folder.
    EXPECT_EQ(QKUniquePathForPath(path(QStringLiteral("missing/Part.m4b")), true), path(QStringLiteral("missing/Part.m4b")));
    // Over-long name in a missing folder.
    EXPECT_TRUE(QKUniquePathForPath(path(QStringLiteral("missing/") + QString(300, u'a')), true).isNull());
    // The "folder" is a file.
    EXPECT_TRUE(QKUniquePathForPath(path(QStringLiteral("file/") + QString(300, u'a')), true).isNull());
}

TEST_F(UniquePath, LongTakenNameIsShortenedToExactly255)
{
    // 251 letters and the 4 characters of ".m4b" fill the limit of 255 exactly, so there is no
    // room for a number unless the stem is cut.
    const QString name = QString(251, u'b') + QStringLiteral(".m4b");
    ASSERT_EQ(name.size(), 255);
    touch(path(name));
    const QString unique = QKUniquePathForPath(path(name), true);
    const QString uniqueName = QFileInfo(unique).fileName();
    // The ending " 1.m4b" takes 6 characters, which leaves 249 of the 251 letters.
    EXPECT_EQ(uniqueName.size(), 255);
    EXPECT_TRUE(uniqueName.endsWith(QStringLiteral(" 1.m4b")));
    EXPECT_FALSE(QFile::exists(unique));
}

TEST_F(UniquePath, OverlongFreeNameIsShortened)
{
    // Nothing has this name, but its 304 characters are more than the file system accepts. It is
    // shortened to 249 letters and gets the number 1 although no other file was in the way.
    const QString unique = QKUniquePathForPath(path(QString(300, u'c') + QStringLiteral(".mp3")), true);
    const QString name = QFileInfo(unique).fileName();
    EXPECT_EQ(name.size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral(" 1.mp3")));
}

TEST_F(UniquePath, NonAsciiNamesStayWithinTheFileSystemLimit)
{
    const QString name = QString(200, QChar(0x00E9)) + QStringLiteral(".m4b"); // 404 UTF-8 bytes
    const QString unique = QKUniquePathForPath(path(name), true);
    ASSERT_FALSE(unique.isEmpty());
    // The limit counts bytes, not characters: with 204 characters this name looks short enough,
    // but each accented letter takes two bytes. Creating the file afterwards proves that the file
    // system accepts the result.
    EXPECT_LE(QFileInfo(unique).fileName().toUtf8().size(), 255);
    touch(unique);
    EXPECT_TRUE(QFile::exists(unique));
}

TEST_F(UniquePath, ExtensionTooLongToKeepApart)
{
    // 252 characters with a single one before the dot, so there is hardly any stem to cut. The
    // test therefore fixes no spelling, just that the result is not empty, fits the limit and is
    // free.
    const QString name = QStringLiteral("x.") + QString(250, u'e');
    touch(path(name));
    const QString unique = QKUniquePathForPath(path(name), true);
    ASSERT_FALSE(unique.isEmpty());
    EXPECT_LE(QFileInfo(unique).fileName().size(), 255);
    EXPECT_FALSE(QFile::exists(unique));
}

// --- Names, texts, identifiers ----------------------------------------------------------------------------

struct DeceptiveCase {
    // Becomes the test name unchanged, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    QString given;
    QString kept;
};

void PrintTo(const DeceptiveCase& c, std::ostream* os)
{
    *os << c.name;
}


class FileNamesWithoutDeceptiveCharacters : public ::testing::TestWithParam<DeceptiveCase> {};

TEST_P(FileNamesWithoutDeceptiveCharacters, LeaveOutControlsAndBidirectionalFormatting)
{
    EXPECT_EQ(QKFileNameWithoutDeceptiveCharacters(GetParam().given), GetParam().kept);
}

// The first case shows the danger: after U+202E text is displayed from right to left, so "b4m.exe"
// would read as "exe.m4b" and a program would look like an audiobook. Removing the character
// leaves the true order visible. The last two cases guard against removing too much, such as the
// joiners inside emoji or ordinary right-to-left letters.
INSTANTIATE_TEST_SUITE_P(
    Characters, FileNamesWithoutDeceptiveCharacters,
    ::testing::Values(
        DeceptiveCase{"RightToLeftOverride", QStringLiteral("Book\u202Eb4m.exe"), QStringLiteral("Bookb4m.exe")},
        DeceptiveCase{"EmbeddingsOverridesAndPop", QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd"), QStringLiteral("abcd")},
        DeceptiveCase{"Isolates", QStringLiteral("\u2066a\u2067b\u2068c\u2069"), QStringLiteral("abc")},
        DeceptiveCase{"Marks", QStringLiteral("a\u200Eb\u200Fc\u061Cd"), QStringLiteral("abcd")},
        DeceptiveCase{"DeleteAndOtherControls", QStringLiteral("a\x7F\tb\nc\u0085d\u001Be"), QStringLiteral("abcde")},
        // What writes words and emoji stays: joiners, accents, characters outside the first plane.
        DeceptiveCase{"JoinersAndOtherPlanesStay", QStringLiteral("\U0001F468\u200D\U0001F469 \u0645\u200C\u06CC e\u0301"),
                      QStringLiteral("\U0001F468\u200D\U0001F469 \u0645\u200C\u06CC e\u0301")},
        DeceptiveCase{"RightToLeftTextStays", QStringLiteral("\u05E4\u05E8\u05E7 1"), QStringLiteral("\u05E4\u05E8\u05E7 1")}),
    [](const ::testing::TestParamInfo<DeceptiveCase>& p) { return std::string(p.param.name); });

TEST(KitNames, UniqueNameAmongNames)
{
    const QStringList names{QStringLiteral("Chapter"), QStringLiteral("chapter 1"), QStringLiteral("Disc 3")};
    EXPECT_EQ(QKUniqueNameAmongNames(QStringLiteral("New"), names), QStringLiteral("New"));
    // Names are compared without regard to case: "chapter 1" blocks "Chapter 1", so the answer is
    // "Chapter 2".
    EXPECT_EQ(QKUniqueNameAmongNames(QStringLiteral("Chapter"), names), QStringLiteral("Chapter 2"));
    // A number already at the end is counted up instead of a second one being added, and the
    // result keeps the caller's spelling, not that of the list.
    EXPECT_EQ(QKUniqueNameAmongNames(QStringLiteral("disc 3"), names), QStringLiteral("disc 4"));
    EXPECT_EQ(QKUniqueNameAmongNames(QStringLiteral("Disc 3"), names), QStringLiteral("Disc 4"));
    EXPECT_TRUE(QKUniqueNameAmongNames(QString(), names).isNull());
}

TEST(KitNames, CommonPrefix)
{
    EXPECT_TRUE(QKCommonPrefixOfStrings({}).isNull());
    EXPECT_EQ(QKCommonPrefixOfStrings({QStringLiteral("Alone")}), QStringLiteral("Alone"));
    // Case is ignored in the comparison, and the spelling is taken from the second string here.
    EXPECT_EQ(QKCommonPrefixOfStrings({QStringLiteral("Track 01"), QStringLiteral("TRACK 02")}), QStringLiteral("TRACK 0"));
    // Qt treats null and empty strings as equal in comparisons, so this does not fix which of the
    // two is returned.
    EXPECT_EQ(QKCommonPrefixOfStrings({QStringLiteral("abc"), QStringLiteral("xyz")}), QString());
}

TEST(KitNames, SortAndUnique)
{
    QStringList a{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B")};
    QKSortAndUniqueStrings(a);
    // When case is ignored, the last of the equal strings in the given order is kept: "a" came
    // after "A", and "B" after "b".
    EXPECT_EQ(a, (QStringList{QStringLiteral("a"), QStringLiteral("B")}));
    QStringList b{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")};
    QKSortAndUniqueStringsWithOptions(b, Qt::CaseSensitive);
    EXPECT_EQ(b, (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b")}));
    // Plain code order would put "Banana" first, as capital B (66) comes before small a (97).
    EXPECT_LT(QKCompareStringsWithSystemLocale(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_EQ(QKCompareStringsWithSystemLocale(QStringLiteral("Same"), QStringLiteral("same")), 0);
}

TEST(KitTexts, BooleansHexAndDescriptions)
{
    EXPECT_EQ(QKStringFromBool(true), QStringLiteral("YES"));
    EXPECT_EQ(QKStringFromBool(false), QStringLiteral("NO"));
    EXPECT_EQ(QKLocalizedStringFromBool(true), QStringLiteral("YES"));
    EXPECT_EQ(QKIntegerFromHexString(QStringLiteral("0x1F")), 31);
    // Leading spaces are skipped and reading stops at the first character that is not a hex digit,
    // so "ff" gives 255. Text without any digits gives 0, which cannot be told from a real zero.
    EXPECT_EQ(QKIntegerFromHexString(QStringLiteral(" ff zz")), 255);
    EXPECT_EQ(QKIntegerFromHexString(QStringLiteral("zz")), 0);
    EXPECT_EQ(QKIntegerFromHexString(QString()), 0);
    EXPECT_EQ(QKCheckMarkString(), QString(QChar(0x2713)));
    EXPECT_EQ(QKStringFromEdgeInsets(QMarginsF(1, 2, 3, 4)),
              QStringLiteral("left:  1.0000, top:  2.0000, right:  3.0000, bottom:  4.0000"));
    // Printed as a 3 by 3 matrix, one row a line with tabs between; the translation 5, 6 is in the
    // last row, and the third column is the constant 0, 0, 1.
    EXPECT_EQ(QKStringFromAffineTransform(QTransform(1, 2, 3, 4, 5, 6)),
              QStringLiteral("1.0000\t2.0000\t0\n3.0000\t4.0000\t0\n5.0000\t6.0000\t1\n"));
}

TEST(KitIdentifiers, UUIDs)
{
    const QString uuid = QKNewUUIDString();
    // Upper-case digits and no braces, whereas QUuid's default text has lower-case digits within
    // braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(uuid)
                    .hasMatch())
        << qPrintable(uuid);
    EXPECT_NE(QKNewUUIDString(), uuid);
    const QByteArray a = QKNewUUIDBytes();
    EXPECT_EQ(a.size(), 16);
    EXPECT_TRUE(QKUUIDBytesEqual(a, QByteArray(a)));
    EXPECT_FALSE(QKUUIDBytesEqual(a, QKNewUUIDBytes()));
    // An empty array is unequal to a real identifier rather than an error.
    EXPECT_FALSE(QKUUIDBytesEqual(a, QByteArray()));
    EXPECT_FALSE(QKRealHomeDirectory().isEmpty());
}

// --- Geometry -----------------------------------------------------------------------------------------------

TEST(KitGeometry, RectsPointsAndSizes)
{
    // Half of the spare room goes on each side: x = 100 + (30 - 10) / 2 = 110 and y = 100 + (30 -
    // 20) / 2 = 105. The next case gives 4.5, which shows that the result is not rounded to whole
    // points.
    EXPECT_EQ(QKRectCenteredInRect(QRectF(0, 0, 10, 20), QRectF(100, 100, 30, 30)), QRectF(110, 105, 10, 20));
    EXPECT_EQ(QKRectCenteredInRect(QRectF(0, 0, 11, 11), QRectF(0, 0, 20, 20)), QRectF(4.5, 4.5, 11, 11));
    EXPECT_EQ(QKRectOfSize(3, 4), QRectF(0, 0, 3, 4));
    EXPECT_EQ(QKOffsetPoint(QPointF(1, 2), 0.5f, -1.0f), QPointF(1.5, 1));
    EXPECT_EQ(QKPointOffsetByDeltas(QPointF(1, 2), 0.5f, -1.0f), QPointF(1.5, 1));
    EXPECT_EQ(QKAddPoints(QPointF(1, 2), QPointF(3, 4)), QPointF(4, 6));
    EXPECT_EQ(QKSubtractPoints(QPointF(1, 2), QPointF(3, 5)), QPointF(-2, -3));
    EXPECT_EQ(QKMaxSize(QSizeF(1, 5), QSizeF(3, 2)), QSizeF(3, 5));
    EXPECT_EQ(QKMinSize(QSizeF(1, 5), QSizeF(3, 2)), QSizeF(1, 2));
    EXPECT_EQ(QKSizeDifference(QSizeF(1, 5), QSizeF(3, 2)), QSizeF(2, -3));
    // The smaller of the two ratios is the scale, so the proportions stay: 50 / 100 = 0.5 against
    // 50 / 50 = 1 gives 50 by 25.
    EXPECT_EQ(QKSizeScaledToFitSize(QSizeF(100, 50), QSizeF(50, 50)), QSizeF(50, 25));
    // Smaller sizes are enlarged as well: the ratios are 10 and 5, and 5 gives 50 by 100.
    EXPECT_EQ(QKSizeScaledToFitSize(QSizeF(10, 20), QSizeF(100, 100)), QSizeF(50, 100));
    // The origin stays where it was; the size alone is scaled.
    EXPECT_EQ(QKRectScaledToFitSize(QRectF(7, 8, 100, 50), QSizeF(50, 50)), QRectF(7, 8, 50, 25));
}

TEST(KitGeometry, ConstrainRectToRect)
{
    const QRectF bounds(0, 0, 100, 100);
    EXPECT_EQ(QKConstrainRectToRect(QRectF(10, 10, 20, 20), bounds), QRectF(10, 10, 20, 20));
    EXPECT_EQ(QKConstrainRectToRect(QRectF(-5, -7, 20, 20), bounds), QRectF(0, 0, 20, 20));
    // The far edges would lie at 110 and 115, so the rectangle is moved, not cut: 100 - 20 = 80 on
    // both axes.
    EXPECT_EQ(QKConstrainRectToRect(QRectF(90, 95, 20, 20), bounds), QRectF(80, 80, 20, 20));
    // Wider and taller than the bounds: aligned with the bounds' far edges.
    EXPECT_EQ(QKConstrainRectToRect(QRectF(-10, 5, 150, 120), bounds), QRectF(-50, -20, 150, 120));
}

TEST(KitGeometry, PatternColourTilesTheImage)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QBrush brush = QKPatternColorWithImage(image);
    EXPECT_EQ(brush.style(), Qt::TexturePattern);
    EXPECT_EQ(brush.textureImage().size(), QSize(4, 4));
}

// --- Numbers ------------------------------------------------------------------------------------------------

namespace {

// Holds the function itself next to its inputs, so a single test body serves the three ways of
// rounding.
struct MultipleCase {
    qint64 (*function)(qint64, qint64);
    qint64 value, multiple, expected;
};
void PrintTo(const MultipleCase& c, std::ostream* os) { *os << c.value << " by " << c.multiple << " -> " << c.expected; }
class RoundingToMultiples : public ::testing::TestWithParam<MultipleCase> {};

} // namespace

TEST_P(RoundingToMultiples, GiveTheExpectedMultiple)
{
    const MultipleCase& c = GetParam();
    EXPECT_EQ(c.function(c.value, c.multiple), c.expected);
}

// Rounding up goes towards positive infinity and rounding down towards negative infinity, which
// shows with negative values: -6 up by 5 is -5, and -1 down by 5 is -5, where plain integer
// division would give 0. A multiple of 0 in the rows for the nearest and the lower multiple
// returns the value unchanged instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundingToMultiples,
    ::testing::Values(MultipleCase{QKRoundToMultiple, 7, 5, 5}, MultipleCase{QKRoundToMultiple, 8, 5, 10},
                      MultipleCase{QKRoundToMultiple, -7, 5, -5}, MultipleCase{QKRoundToMultiple, -8, 5, -10},
                      MultipleCase{QKRoundToMultiple, 13, 0, 13}, MultipleCase{QKRoundToMultiple, 13, 1, 13},
                      MultipleCase{QKRoundUpToMultiple, 11, 5, 15}, MultipleCase{QKRoundUpToMultiple, -6, 5, -5},
                      MultipleCase{QKRoundUpToMultiple, 10, 5, 10}, MultipleCase{QKRoundUpToMultiple, 7, 1, 7},
                      MultipleCase{QKRoundDownToMultiple, -1, 5, -5}, MultipleCase{QKRoundDownToMultiple, 7, 5, 5},
                      MultipleCase{QKRoundDownToMultiple, -5, 5, -5}, MultipleCase{QKRoundDownToMultiple, 7, 0, 7}));

TEST(KitNumbers, RemaindersAndRounding)
{
    // The remainder takes the sign of the first operand, as fmod does: -7.5 = -3 * 2 - 1.5. The
    // IEEE remainder would be 0.5.
    EXPECT_DOUBLE_EQ(QKFloatRemainder(-7.5, 2), -1.5);
    EXPECT_DOUBLE_EQ(QKFloatRemainder(7.5, 2), 1.5);
    EXPECT_EQ(QKSnapToZero(0.0009), 0.0);
    EXPECT_EQ(QKSnapToZero(-0.0009), 0.0);
    // The threshold itself is not snapped; values have to be strictly closer to zero than 0.001.
    EXPECT_EQ(QKSnapToZero(0.001), 0.001);
    EXPECT_NEAR(QKRoundToHundredths(1.234), 1.23, 1e-12);
    // A half is rounded up although 1.235 has no exact binary form, which is also why these checks
    // allow a tiny tolerance.
    EXPECT_NEAR(QKRoundToHundredths(1.235), 1.24, 1e-12);
    EXPECT_NEAR(QKRoundToHundredths(-1.236), -1.24, 1e-12);
    EXPECT_NEAR(QKRoundToDecimalPlaces(2.345, 2), 2.35, 1e-12);
    // Negative halves move away from zero, mirroring the positive case.
    EXPECT_NEAR(QKRoundToDecimalPlaces(-2.345, 2), -2.35, 1e-12);
    // A tie goes to 3, not to the even neighbour 2.
    EXPECT_EQ(QKRoundToDecimalPlaces(2.5, 0), 3.0);
    EXPECT_NEAR(QKTruncateToDecimalPlaces(2.349, 2), 2.34, 1e-12);
    // Truncation cuts towards zero, so -2.349 with one place is -2.3 and not -2.4.
    EXPECT_NEAR(QKTruncateToDecimalPlaces(-2.349, 1), -2.3, 1e-12);
    EXPECT_EQ(QKIntegerPower(10, 0), 1u);
    EXPECT_EQ(QKIntegerPower(10, 5), 100000u);
    // The largest power of two that fits in 64 unsigned bits.
    EXPECT_EQ(QKIntegerPower(2, 63), quint64(1) << 63);
    EXPECT_DOUBLE_EQ(QKDoublePower(1.5, 3), 3.375);
    EXPECT_DOUBLE_EQ(QKDoublePower(7, 0), 1.0);
}

// --- Socket addresses ----------------------------------------------------------------------------------------

TEST(KitSockets, IPv4AndIPv6Texts)
{
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    // The port is stored in network byte order and has to be converted back: 8080 is 0x1F90, and
    // without the conversion a little-endian machine would read 0x901F, or 36895.
    v4.sin_port = htons(8080);
    ::inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr);
    const QByteArray d4(reinterpret_cast<const char*>(&v4), sizeof v4);
    EXPECT_EQ(QKAddressAndPortStringFromSocketAddressData(d4), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(QKAddressStringFromSocketAddressData(d4), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QKPortFromSocketAddressData(d4), 8080);
    // The name depends on the machine's resolver, so the test asks for no particular text.
    EXPECT_FALSE(QKHostNameFromSocketAddressData(d4).isEmpty());

    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    ::inet_pton(AF_INET6, "::1", &v6.sin6_addr);
    const QByteArray d6(reinterpret_cast<const char*>(&v6), sizeof v6);
    // An IPv6 address has colons of its own, so brackets keep it apart from the port. The plain
    // address text below has none.
    EXPECT_EQ(QKAddressAndPortStringFromSocketAddressData(d6), QStringLiteral("[::1]:443"));
    EXPECT_EQ(QKAddressStringFromSocketAddress(reinterpret_cast<const sockaddr*>(&v6)), QStringLiteral("::1"));
    EXPECT_EQ(QKPortFromSocketAddress(reinterpret_cast<const sockaddr*>(&v6)), 443);
}

TEST(KitSockets, OtherFamiliesAndOddLengths)
{
    // A family without an IP address or port gives a null text and port 0, and so does a null
    // pointer for the text.
    sockaddr un {};
    un.sa_family = AF_UNIX;
    const QByteArray d(reinterpret_cast<const char*>(&un), sizeof un);
    EXPECT_TRUE(QKAddressAndPortStringFromSocketAddressData(d).isNull());
    EXPECT_EQ(QKPortFromSocketAddressData(d), 0);
    EXPECT_TRUE(QKAddressAndPortStringFromSocketAddress(nullptr).isNull());
    LogCapture log;
    // Three bytes are too few for a socket address, so the result is null and the function logs
    // its own name with the length it was given.
    EXPECT_TRUE(QKAddressStringFromSocketAddressData(QByteArray(3, '\0')).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("QKAddressStringFromSocketAddressData:  3")));
}

// --- Logging -------------------------------------------------------------------------------------------------

TEST(KitLogging, CallStackIsOneMessage)
{
    LogCapture log;
    QKLogCallStack();
    // Stops the test here if nothing was captured, since first() must not be called on an empty
    // list. The whole stack has to be one message, not one for each frame.
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Call stack symbols for thread ")));
    EXPECT_TRUE(log.messages().first().endsWith(u'\n'));
}

TEST(KitLogging, TrimLogFileKeepsTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789abcdef");
    }
    // Keeps the last 6 of the 16 bytes, as the newest entries of a log are at its end.
    QKTrimLogFile(path, 6);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("abcdef"));
    f.close();
    QKTrimLogFile(path, 100); // shorter than asked: left alone
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("abcdef"));
    // Trimming a log that does not exist must not create it.
    QKTrimLogFile(dir.filePath(QStringLiteral("missing")), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(KitLogging, TrimmingOnAFullVolumeKeepsTheWholeLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    // 16 bytes a line make 32000 in all, more than the 20000 asked for below, so the trim really
    // has to rewrite the file.
    const QByteArray log = QByteArray("line of the log\n").repeated(2000);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
    }
    {
        // The block ends the fixture's life before the log is read back and the folder is listed.
        FullVolume full(100);
        QKTrimLogFile(path, 20000);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // If the shortened log cannot be written, the old one has to survive complete, so a trim must
    // not empty the file before its replacement is finished.
    EXPECT_EQ(f.readAll(), log) << "the log was cut to what fitted";
    // Hidden files are listed too, so a half-written temporary file would show up beside the log.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("app.log")});
}

TEST(KitLogging, LevelledMessagesReachTheLog)
{
    LogCapture log;
    // The number and the text fill the placeholders %i and %@ in the order given.
    QKLogWithLevel(3, QStringLiteral("value %i of %@"), 5, QStringLiteral("seven"));
    EXPECT_TRUE(log.contains(QStringLiteral("value 5 of seven")));
    QTemporaryDir dir;
    EXPECT_TRUE(QKAddLogFile(dir.filePath(QStringLiteral("extra.log"))));
    // A log file in a folder that does not exist cannot be opened, and the caller learns this from
    // the result.
    EXPECT_FALSE(QKAddLogFile(dir.filePath(QStringLiteral("missing/extra.log"))));
}
