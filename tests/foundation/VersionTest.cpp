/*
 * Checks how version numbers are parsed, written, compared, packed and boxed, and how the machine
 * identifier is formed. Tests that need a certain system version put a ScopedSystemVersion in
 * place first and then call the ordinary query functions. The Ethernet tests build small interface
 * folders in a temporary directory and point MachineIdentity at them; that setting is shared by
 * the whole process and has to be put back for the tests that follow.
 */
#include "foundation/QKVersion.h"
#include "platform/system/MachineIdentity.h"
#include "platform/system/SystemVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::ScopedSystemVersion;

namespace {
// The unnamed namespace keeps this type apart from the global ParseCase of the time interval
// tests. Two different global types of one name, linked into one program, would break the
// one-definition rule.
struct ParseCase {
    QVariant input;
    QKVersion expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.input.toString().toStdString(); }

} // namespace

class VersionParse : public testing::TestWithParam<ParseCase> {};

TEST_P(VersionParse, LeadingNumbersOfPunctuationSeparatedParts)
{
    EXPECT_EQ(QKVersionFromString(GetParam().input), GetParam().expected);
}

// Punctuation separates parts but a space does not, so "1 2.3" has the parts "1 2" and "3" and
// gives 1, 3, 0. Missing parts are 0, a fourth part is dropped, and letters end a number, so 2b3
// is 2. A variant holding the number 12 is not read as text and gives all zeros.
INSTANTIATE_TEST_SUITE_P(
    Texts, VersionParse,
    testing::Values(ParseCase{QStringLiteral("10.15.7"), {10, 15, 7}}, ParseCase{QStringLiteral("11"), {11, 0, 0}},
                    ParseCase{QStringLiteral("1.2.3.4"), {1, 2, 3}}, ParseCase{QStringLiteral("2b3"), {2, 0, 0}},
                    ParseCase{QStringLiteral("10.15"), {10, 15, 0}}, ParseCase{QStringLiteral(""), {0, 0, 0}},
                    ParseCase{QVariant(), {0, 0, 0}}, ParseCase{QVariant(12), {0, 0, 0}},
                    ParseCase{QStringLiteral(" 3-4,5"), {3, 4, 5}}, ParseCase{QStringLiteral("1 2.3"), {1, 3, 0}}));

TEST(Version, TextForm)
{
    // Only a patch of 0 is left out; the minor number is written even when it is 0, as 11.0 shows.
    EXPECT_EQ(QKStringFromVersion({10, 15, 0}), QStringLiteral("10.15"));
    EXPECT_EQ(QKStringFromVersion({10, 15, 7}), QStringLiteral("10.15.7"));
    EXPECT_EQ(QKStringFromVersion({11, 0, 0}), QStringLiteral("11.0"));
    ScopedSystemVersion v({10, 15, 7});
    EXPECT_EQ(QKOperatingSystemVersionString(), QStringLiteral("10.15.7"));
}

TEST(Version, ComparisonIsNumericFieldByField)
{
    // Comparing as text would put 10.10 before 10.9, since the character 1 sorts before 9.
    EXPECT_TRUE(QKVersionIsAtLeast({10, 10, 0}, {10, 9, 5}));
    EXPECT_TRUE(QKVersionIsGreaterThan({11, 0, 0}, {10, 15, 7}));
    EXPECT_TRUE(QKVersionIsLessThan({10, 9, 0}, {10, 10, 0}));
    const QKVersion v{10, 12, 1};
    EXPECT_TRUE(QKVersionIsAtLeast(v, v));
    EXPECT_TRUE(QKVersionIsAtMost(v, v));
    EXPECT_FALSE(QKVersionIsLessThan(v, v));
    EXPECT_FALSE(QKVersionIsGreaterThan(v, v));
    EXPECT_EQ(QKCompareVersions({1, 2, 3}, {1, 2, 4}), -1);
    EXPECT_EQ(QKCompareVersions({2, 0, 0}, {1, 9, 9}), 1);
}

TEST(Version, OperatingSystemDefaultsToTheEmulatedFourteen)
{
    EXPECT_EQ(QKOperatingSystemVersion(), QKMakeVersion(14, 0, 0));
    EXPECT_FALSE(QKOperatingSystemBuildString().isEmpty());
}

TEST(Version, PackedForm)
{
    // The major number is written as two decimal digits in the high byte, and minor and patch take
    // four bits each, capped at 15. So 10.15.7 gives 10, F, 7, and in 10.16.20 both lower fields
    // become F.
    const std::pair<QKVersion, quint16> cases[] = {
        {{10, 15, 7}, 0x10F7}, {{10, 9, 5}, 0x1095}, {{11, 2, 3}, 0x1123}, {{10, 16, 20}, 0x10FF}, {{14, 0, 0}, 0x1400}};
    for (const auto& [version, packed] : cases) {
        // Declared inside the loop, so each scope ends before the next version is put in place.
        ScopedSystemVersion v({version.major, version.minor, version.patch});
        EXPECT_EQ(QKSystemVersionBCD(), packed) << QKStringFromVersion(version).toStdString();
    }
}

TEST(Version, BoxedInAValue)
{
    const QVariant boxed = QKVersionAdditions::valueWithVersion({1, 2, 3});
    EXPECT_EQ(QKVersionAdditions::versionValue(boxed), QKMakeVersion(1, 2, 3));
}

TEST(Version, NotSandboxedOutsideAContainer)
{
    EXPECT_FALSE(LYRIsSandboxed());
}

namespace {
// Lays out one interface as a folder with type and address files, ending in newlines as the kernel
// writes them. The optional device folder is what marks an interface as physical.
void makeInterface(const QString& root, const QString& name, const char* type, const char* address, bool device)
{
    QDir(root).mkpath(name);
    auto write = [&](const QString& file, const char* text) {
        QFile f(root + u'/' + name + u'/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("type"), type);
    write(QStringLiteral("address"), address);
    if (device)
        QDir(root).mkpath(name + QStringLiteral("/device"));
}
} // namespace

TEST(MachineIdentity, FirstPhysicalEthernetInterface)
{
    QTemporaryDir dir;
    makeInterface(dir.path(), QStringLiteral("lo"), "772\n", "00:00:00:00:00:00\n", false);
    makeInterface(dir.path(), QStringLiteral("docker0"), "1\n", "02:42:ac:11:00:01\n", false);
    makeInterface(dir.path(), QStringLiteral("eth1"), "1\n", "0a:00:1b:2c:3d:04\n", true);
    // Created after eth1 and still expected to win, so the order of creation must not decide. The
    // docker0 entry has the same type but no device folder and is passed over.
    makeInterface(dir.path(), QStringLiteral("eth0"), "1\n", "00:1a:0b:ff:10:0c\n", true);
    platform::MachineIdentity::setNetworkInterfaceFolder(dir.path());
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    EXPECT_EQ(platform::MachineIdentity::primaryEthernetAddress(), QByteArray("\x00\x1a\x0b\xff\x10\x0c", 6));

    QTemporaryDir none;
    makeInterface(none.path(), QStringLiteral("lo"), "772\n", "00:00:00:00:00:00\n", false);
    platform::MachineIdentity::setNetworkInterfaceFolder(none.path());
    EXPECT_TRUE(platform::MachineIdentity::primaryEthernetAddress().isEmpty());
    // Puts the real folder back, since the identifier test below reads the address of the machine
    // itself.
    platform::MachineIdentity::setNetworkInterfaceFolder(QStringLiteral("/sys/class/net"));
}

TEST(MachineIdentity, IdentifierIsUpperHexWithoutLeadingZerosOrTheHostName)
{
    const QString id = QKMachineIdentifier();
    ASSERT_FALSE(id.isEmpty());
    const QByteArray address = platform::MachineIdentity::primaryEthernetAddress();
    // Without a full six-byte address the identifier falls back to the host name, so the test also
    // holds on machines with no physical interface.
    if (address.size() < 6) {
        EXPECT_EQ(id, platform::MachineIdentity::hostName());
        return;
    }
    QString expected;
    // Each byte is written without padding, so 0x0c adds C and 0x00 adds 0, and the length of the
    // identifier varies. The cast to quint8 matters where char is signed: 0xff would otherwise be
    // turned into text as a negative number.
    for (int i = 0; i < 6; ++i)
        expected += QString::number(quint8(address[i]), 16).toUpper();
    EXPECT_EQ(id, expected);
}
