/*
 * Checks which set of preference keys and which hand-off operation an audio format gets on a given
 * system version. A table of cases drives one parameterized test: it overrides the system version,
 * asks for the family of the format and compares its kind and its five strings. Two plain tests
 * cover kinds outside the known ones and the version at which the single combined family splits
 * into music and audiobooks.
 */
#include "foundation/LYROutputFamily.h"
#include "platform/system/SystemVersion.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>

using platform::ScopedSystemVersion;

namespace {

// One row of the table: the system and format go in, the kind and the keys are expected back. The
// order of the keys matters, because the test reads them by index.
struct FamilyCase {
    const char* name;
    platform::OSVersion system;
    LYRAudioFormat format;
    LYROutputFamily::Kind kind;
    // location, path, bookmark, hand-off switch, hand-off operation
    std::array<const char*, 5> keys;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure, where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

// Turns a readable description into a legal test name, as GoogleTest refuses spaces and dots
// there: "music file on 10.15" becomes "music_file_on_10_15". Two descriptions that differ only in
// punctuation would collide, and suite names must be unique.
std::string caseName(const testing::TestParamInfo<FamilyCase>& param)
{
    std::string name = param.param.name;
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

class OutputFamilyForFormat : public testing::TestWithParam<FamilyCase> {};

TEST_P(OutputFamilyForFormat, NamesTheKeysOfItsFamily)
{
    const FamilyCase& c = GetParam();
    // The override has to be in place before the family is asked for, since the same format gives
    // different families on 10.14.6 and 10.15.
    const ScopedSystemVersion system(c.system);
    const LYROutputFamily family = LYROutputFamilyForFormat(c.format);
    EXPECT_EQ(family.kind, c.kind);
    EXPECT_EQ(family.saveToLocation, QLatin1String(c.keys[0]));
    EXPECT_EQ(family.saveToLocationPath, QLatin1String(c.keys[1]));
    EXPECT_EQ(family.saveToLocationBookmark, QLatin1String(c.keys[2]));
    EXPECT_EQ(family.addFilesTo, QLatin1String(c.keys[3]));
    EXPECT_EQ(family.addFilesToSelectorName, QLatin1String(c.keys[4]));
    // The pop-up of the same kind in the preferences reads and writes the very same keys.
    EXPECT_EQ(LYROutputFamilyOfKind(family.kind), family);
}

constexpr platform::OSVersion kMojave{10, 14, 6};
constexpr platform::OSVersion kCatalina{10, 15, 0};
constexpr platform::OSVersion kSonoma{14, 0, 0};

constexpr std::array<const char*, 5> kCombined{"saveToLocation", "saveToLocationPath", "saveToLocationBookmark", "addToiTunes",
                                              "addFilesToMusic:"};
constexpr std::array<const char*, 5> kAudiobooks{"saveAudiobooksToLocation", "saveAudiobooksToLocationPath",
                                                "saveAudiobooksToLocationBookmark", "addAudiobooksToBooks", "addFilesToBooks:"};
constexpr std::array<const char*, 5> kMusic{"saveMusicToLocation", "saveMusicToLocationPath", "saveMusicToLocationBookmark",
                                           "addMusicToMusic", "addFilesToMusic:"};

// Before 10.15 the format makes no difference. From 10.15 on just the music file gets the music
// keys; the other formats listed, even the undefined value 7, fall to the audiobook keys.
INSTANTIATE_TEST_SUITE_P(
    EachFormatAndSystem, OutputFamilyForFormat,
    testing::Values(FamilyCase{"music file before 10.15", kMojave, LYRAudioFormat::MusicFile, LYROutputFamily::Combined, kCombined},
                    FamilyCase{"audiobook before 10.15", kMojave, LYRAudioFormat::Audiobook, LYROutputFamily::Combined, kCombined},
                    FamilyCase{"podcast before 10.15", kMojave, LYRAudioFormat::Podcast, LYROutputFamily::Combined, kCombined},
                    FamilyCase{"movie before 10.15", kMojave, LYRAudioFormat::Movie, LYROutputFamily::Combined, kCombined},
                    FamilyCase{"music file on 10.15", kCatalina, LYRAudioFormat::MusicFile, LYROutputFamily::Music, kMusic},
                    FamilyCase{"audiobook on 10.15", kCatalina, LYRAudioFormat::Audiobook, LYROutputFamily::Audiobooks, kAudiobooks},
                    FamilyCase{"music file later", kSonoma, LYRAudioFormat::MusicFile, LYROutputFamily::Music, kMusic},
                    FamilyCase{"audiobook later", kSonoma, LYRAudioFormat::Audiobook, LYROutputFamily::Audiobooks, kAudiobooks},
                    FamilyCase{"podcast later", kSonoma, LYRAudioFormat::Podcast, LYROutputFamily::Audiobooks, kAudiobooks},
                    FamilyCase{"movie later", kSonoma, LYRAudioFormat::Movie, LYROutputFamily::Audiobooks, kAudiobooks},
                    FamilyCase{"unknown format later", kSonoma, LYRAudioFormat(7), LYROutputFamily::Audiobooks, kAudiobooks}),
    caseName);

TEST(OutputFamily, AKindOfNoFamilyIsTheCombinedOne)
{
    // A kind outside the enumeration, too high or negative, falls back to the combined family
    // instead of failing.
    EXPECT_EQ(LYROutputFamilyOfKind(7).kind, LYROutputFamily::Combined);
    EXPECT_EQ(LYROutputFamilyOfKind(-1), LYROutputFamilyOfKind(LYROutputFamily::Combined));
}

TEST(OutputFamily, SeparateApplicationsFromTenFifteenOn)
{
    {
        const ScopedSystemVersion system(kMojave);
        EXPECT_FALSE(LYRSystemHasSeparateMusicAndBooks());
    }
    {
        // A high patch number must not count as the next minor version: 10.14.99 still comes
        // before 10.15.0.
        const ScopedSystemVersion system({10, 14, 99});
        EXPECT_FALSE(LYRSystemHasSeparateMusicAndBooks());
    }
    {
        const ScopedSystemVersion system(kCatalina);
        EXPECT_TRUE(LYRSystemHasSeparateMusicAndBooks());
    }
}

} // namespace
