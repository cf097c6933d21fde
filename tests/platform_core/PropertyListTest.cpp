/*
 * Exercises reading and writing of property lists in the XML and binary formats. Values go through
 * toData and back through fromData, which works out the format itself; writeFile and readFile do
 * the same by way of a file. Other tests feed in bytes made by hand or by the fixtures, to check
 * that damaged, too deeply nested or cyclic input comes back as an invalid value with an error.
 * The last ones repeat the work under a locale with a decimal comma.
 */
#include "platform/core/PropertyList.h"
#include "support/ProcessLocale.h"
#include "support/PropertyListFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <clocale>

using platform::Error;
using platform::PropertyList;

namespace {

// Covers the value kinds a property list can hold, with the awkward ones among them: an integer
// beyond 32 bits, markup characters in a text, a leap day, an empty dictionary, and data with a
// zero byte, whose length is given because a C string would end there. The date has whole seconds
// and is in UTC, since the XML form keeps no fractions.
QVariantMap sampleDictionary()
{
    return QVariantMap{
        {QStringLiteral("string"), QStringLiteral("Ünïcode “quoted” <&>")},
        {QStringLiteral("integer"), qint64(-20)},
        {QStringLiteral("big"), qint64(1) << 40},
        {QStringLiteral("real"), 12.5},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), QTimeZone::utc())},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("array"), QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{{QStringLiteral("k"), 3.0}}}},
        {QStringLiteral("empty"), QVariantMap()},
    };
}

} // namespace

class PropertyListRoundTrip : public testing::TestWithParam<PropertyList::Format> {};

TEST_P(PropertyListRoundTrip, EveryTypeSurvives)
{
    const QVariantMap original = sampleDictionary();
    Error error;
    const QByteArray bytes = PropertyList::toData(original, GetParam(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.localizedDescription().toStdString();
    PropertyList::Format format{};
    // The format is an output here: fromData reports what it recognised, which must be the one
    // written.
    const QVariant back = PropertyList::fromData(bytes, &error, &format);
    ASSERT_TRUE(back.isValid()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(format, GetParam());
    const QVariantMap map = back.toMap();
    // Compared key by key so that a failure names the key; the size check afterwards catches keys
    // that should not be there.
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(map.size(), original.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         testing::Values(PropertyList::Format::XML, PropertyList::Format::Binary));

TEST(PropertyList, ReadsDatesAndNegativeIntegersFromForeignXml)
{
    // Written out by hand rather than with toData, so a mistake shared by the writer and the
    // reader cannot hide.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>d</key><date>2001-01-01T00:00:10Z</date>
<key>n</key><integer>-30</integer>
<key>r</key><real>0.5</real>
</dict></plist>)";
    const QVariantMap map = PropertyList::fromData(xml).toMap();
    EXPECT_EQ(map.value(QStringLiteral("d")).toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), QTimeZone::utc()));
    EXPECT_EQ(map.value(QStringLiteral("n")).toLongLong(), -30);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("r")).toDouble(), 0.5);
}

TEST(PropertyList, RejectsWhatIsNotAPropertyList)
{
    // In turn: no bytes at all, plain text, XML cut off inside a dictionary, and a binary header
    // followed by three bytes, far short of the 32-byte trailer the binary format ends with. The
    // explicit 11 counts the 8 header bytes and those three.
    const QList<QByteArray> bad{
        QByteArray(),
        QByteArray("hello world"),
        QByteArray("<plist version=\"1.0\"><dict><key>a</key>"),
        QByteArray("bplist00\x01\x02\x03", 11),
    };
    for (const QByteArray& data : bad) {
        // Made anew for each input, so an error left by the one before cannot satisfy the check.
        Error error;
        EXPECT_FALSE(PropertyList::fromData(data, &error).isValid()) << data.toStdString();
        EXPECT_EQ(error.code(), platform::NSFileReadCorruptFileError);
    }
}

TEST(PropertyList, RefusesToWriteUnsupportedValues)
{
    Error error;
    // QSize makes a valid QVariant but has no property list type. One such value inside a
    // dictionary makes the whole write fail, and isValidPropertyList gives the same answer without
    // writing.
    const QVariantMap map{{QStringLiteral("x"), QVariant::fromValue(QSize(1, 2))}};
    EXPECT_TRUE(PropertyList::toData(map, PropertyList::Format::XML, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(PropertyList::isValidPropertyList(map));
}

TEST(PropertyList, WriteFileIsAtomicAndReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, sampleDictionary()));
    EXPECT_EQ(PropertyList::readFile(path).toMap().value(QStringLiteral("integer")).toLongLong(), -20);

    // A value that cannot be written leaves the existing file as it was.
    Error error;
    EXPECT_FALSE(PropertyList::writeFile(path, QVariant::fromValue(QSize()), PropertyList::Format::XML, &error));
    EXPECT_EQ(PropertyList::readFile(path).toMap().value(QStringLiteral("integer")).toLongLong(), -20);

    // The parent folders are not there, and writeFile fails rather than making them.
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath(QStringLiteral("missing/dir/a.plist")), QVariantMap(),
                                         PropertyList::Format::XML, &error));
    EXPECT_FALSE(error.isNull());

    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("none.plist")), &error).isValid());
    // A file that is absent has its own code, apart from the corrupt-file code, so a caller can
    // tell a first start from damage.
    EXPECT_EQ(error.code(), platform::NSFileNoSuchFileError);
}

namespace {

using PropertyListFixtures::binaryArrays;
using PropertyListFixtures::nestedBinary;
using PropertyListFixtures::nestedXml;

// One input shape and whether it must be accepted. The name becomes part of the test's name, so it
// must be unique and use only letters, digits and underscores. The bytes come from a function so
// that the large inputs are built when their test runs, not when the tests are registered.
struct Nesting {
    const char* name;
    std::function<QByteArray()> make;
    bool accepted;
};

class PropertyListNesting : public testing::TestWithParam<Nesting> {};

} // namespace

TEST_P(PropertyListNesting, IsBoundedBeforeTheParserRuns)
{
    Error error;
    const QVariant value = PropertyList::fromData(GetParam().make(), &error);
    EXPECT_EQ(value.isValid(), GetParam().accepted) << error.localizedFailureReason().toStdString();
    // Refused input must carry a reason as well as the code, so that the failure can be explained
    // to a user.
    if (!GetParam().accepted) {
        EXPECT_EQ(error.code(), platform::NSFileReadCorruptFileError);
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    }
}

// The limit lies between 512 and 513 levels in both formats, and 100000 levels must end in the
// same ordinary error. Tags inside an XML comment do not count, so 600 of them pass. In the array
// holding itself, object 0 holds object 1 and object 1 holds object 0, so following the references
// would never end.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PropertyListNesting,
    testing::Values(Nesting{"Binary512Levels", [] { return nestedBinary(512); }, true},
                    Nesting{"Binary513Levels", [] { return nestedBinary(513); }, false},
                    Nesting{"Binary100000Levels", [] { return nestedBinary(100000); }, false},
                    Nesting{"Xml512Levels", [] { return nestedXml(512); }, true},
                    Nesting{"Xml513Levels", [] { return nestedXml(513); }, false},
                    Nesting{"Xml100000Levels", [] { return nestedXml(100000); }, false},
                    Nesting{"XmlDepthInCommentsDoesNotCount",
                            [] { return "<plist><!-- " + QByteArray("<array>").repeated(600) + " --><array/></plist>"; }, true},
                    Nesting{"BinaryArrayHoldingItself", [] { return binaryArrays({{1}, {0}}); }, false},
                    // Each level holds the next twice: 2^40 values once the shared objects are expanded.
                    Nesting{"BinarySharedObjectsExpandingBeyondBound",
                            [] {
                                // 41 arrays, where 0 to 39 each name the next one twice and the
                                // last is empty. The depth is only 41, far below the limit, so a
                                // depth check alone would let this through; the count of expanded
                                // values has to refuse it.
                                std::vector<std::vector<quint32>> children(41);
                                for (quint32 i = 0; i < 40; ++i)
                                    children[i] = {i + 1, i + 1};
                                return binaryArrays(children);
                            },
                            false},
                    Nesting{"BinaryWideArray",
                            [] {
                                // The counterpart of the case above: one array holds 2000 separate
                                // empty ones, which is 2001 values on two levels. Many objects
                                // alone are no reason to refuse.
                                std::vector<std::vector<quint32>> children(2001);
                                for (quint32 i = 1; i <= 2000; ++i)
                                    children[0].push_back(i);
                                return binaryArrays(children);
                            },
                            true}),
    [](const testing::TestParamInfo<Nesting>& param) { return std::string(param.param.name); });

// Under a locale that writes a decimal comma, as the toolkit sets it from the environment at start,
// reals read and write as they do everywhere else; the locale is the process's again afterwards.
class PropertyListUnderLocale : public UnderDecimalCommaLocale {};

TEST_P(PropertyListUnderLocale, RealsReadAndWriteWithAFullStop)
{
    // Reals with a fraction, a sign, an exponent and no point at all. Parsing that followed the
    // locale would stop at the full stop and read 1.75 as 1.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>a</key><real>1.75</real>
<key>b</key><real>-0.5</real>
<key>c</key><real>2.5E+2</real>
<key>d</key><real>12</real>
</dict></plist>)";
    const QVariantMap read = PropertyList::fromData(xml).toMap();
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("a")).toDouble(), 1.75);
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("b")).toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("c")).toDouble(), 250.0);
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("d")).toDouble(), 12.0);

    const QByteArray written = PropertyList::toData(QVariantMap{{QStringLiteral("r"), 1.75}, {QStringLiteral("s"), 0.1}});
    EXPECT_TRUE(written.contains("<real>1.75</real>")) << written.constData();
    // Nothing in this dictionary holds a comma of its own, so one in the output could only come
    // from the locale.
    EXPECT_FALSE(written.contains(',')) << written.constData();
    // The sample holds the reals 12.5 and 3.0, the latter nested in an array, so both formats are
    // checked at depth too.
    for (const PropertyList::Format format : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
        const QVariantMap back = PropertyList::fromData(PropertyList::toData(sampleDictionary(), format)).toMap();
        EXPECT_EQ(back, sampleDictionary());
    }
    // Only the property list's own work ran under another locale: the process keeps its own.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

LYRWELL_UNDER_DECIMAL_COMMA_LOCALES(PropertyListUnderLocale);
