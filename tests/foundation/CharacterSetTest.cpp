/*
 * Checks the named character sets in three ways: by membership, by identity and by content. A
 * table of cases asks one set about one code point each, picked to sit on a category border. The
 * cache tests compare addresses, because the accessors return references to shared sets and a copy
 * with equal contents would be a failure. The remaining tests cover sets built from a string,
 * their inverses and search in UTF-16 text, and count the members of the extra sets over a fixed
 * range so that a surplus member there is noticed as well as a missing one.
 */
#include "foundation/QKNSCharacterSetAdditions.h"
#include "platform/core/CharacterSet.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using platform::CharacterSet;
namespace CS = QKNSCharacterSetAdditions;

namespace {

using SetAccessor = const CharacterSet& (*)();

// One question to one set. The case holds the accessor and not the set, so building the table
// requests no set; that happens when the case runs.
struct MembershipCase {
    const char* name;
    SetAccessor set;
    char32_t codePoint;
    bool expected;
};

// googletest finds this by argument-dependent lookup and uses it to describe a failing case, so
// the code point appears in hex, as in "digit superscript 2 U+b2". The cast is needed because a
// char stream does not accept a char32_t.
void PrintTo(const MembershipCase& c, std::ostream* os)
{
    *os << c.name << " U+" << std::hex << unsigned(c.codePoint);
}

class StandardSetMembership : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(StandardSetMembership, AnswersTheCategoryRule)
{
    const MembershipCase& c = GetParam();
    EXPECT_EQ(c.set().contains(c.codePoint), c.expected);
}

// Cases pair a member with a near miss. Superscript two (U+00B2) is a number but not a decimal
// digit, so the digit set refuses it while it takes the Arabic-Indic three. The titlecase letter
// U+01C5 belongs to both the capitalized and the uppercase set, while a plain A is in the
// uppercase set alone. A combining acute counts as alphanumeric and as non-base, the plus sign is
// a symbol and not punctuation, and the zero width joiner, a format character, counts as control.
// Tab is whitespace but not a newline, and LF the reverse.
INSTANTIATE_TEST_SUITE_P(Sets, StandardSetMembership, ::testing::Values(
    MembershipCase{"alnum a", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U'a', true},
    MembershipCase{"alnum 7", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U'7', true},
    MembershipCase{"alnum kana", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U'\u30A2', true},
    MembershipCase{"alnum combining acute", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U'\u0301', true},
    MembershipCase{"alnum hyphen", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U'-', false},
    MembershipCase{"alnum space", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U' ', false},
    MembershipCase{"alnum math digit", CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, U'\U0001D7CE', true},
    MembershipCase{"capitalized Dz", CS::QKNSCharacterSetAdditions_capitalizedLetterCharacterSet, U'\u01C5', true},
    MembershipCase{"capitalized A", CS::QKNSCharacterSetAdditions_capitalizedLetterCharacterSet, U'A', false},
    MembershipCase{"control NUL", CS::QKNSCharacterSetAdditions_controlCharacterSet, U'\0', true},
    MembershipCase{"control ZWJ", CS::QKNSCharacterSetAdditions_controlCharacterSet, U'\u200D', true},
    MembershipCase{"control a", CS::QKNSCharacterSetAdditions_controlCharacterSet, U'a', false},
    MembershipCase{"digit 0", CS::QKNSCharacterSetAdditions_decimalDigitCharacterSet, U'0', true},
    MembershipCase{"digit arabic-indic 3", CS::QKNSCharacterSetAdditions_decimalDigitCharacterSet, U'\u0663', true},
    MembershipCase{"digit superscript 2", CS::QKNSCharacterSetAdditions_decimalDigitCharacterSet, U'\u00B2', false},
    MembershipCase{"digit x", CS::QKNSCharacterSetAdditions_decimalDigitCharacterSet, U'x', false},
    MembershipCase{"decomposable é", CS::QKNSCharacterSetAdditions_decomposableCharacterSet, U'\u00E9', true},
    MembershipCase{"decomposable e", CS::QKNSCharacterSetAdditions_decomposableCharacterSet, U'e', false},
    MembershipCase{"illegal unassigned", CS::QKNSCharacterSetAdditions_illegalCharacterSet, U'\u0378', true},
    MembershipCase{"illegal noncharacter", CS::QKNSCharacterSetAdditions_illegalCharacterSet, U'\uFFFF', true},
    MembershipCase{"illegal a", CS::QKNSCharacterSetAdditions_illegalCharacterSet, U'a', false},
    MembershipCase{"letter ß", CS::QKNSCharacterSetAdditions_letterCharacterSet, U'\u00DF', true},
    MembershipCase{"letter 1", CS::QKNSCharacterSetAdditions_letterCharacterSet, U'1', false},
    MembershipCase{"lowercase a", CS::QKNSCharacterSetAdditions_lowercaseLetterCharacterSet, U'a', true},
    MembershipCase{"lowercase A", CS::QKNSCharacterSetAdditions_lowercaseLetterCharacterSet, U'A', false},
    MembershipCase{"newline LF", CS::QKNSCharacterSetAdditions_newlineCharacterSet, U'\n', true},
    MembershipCase{"newline CR", CS::QKNSCharacterSetAdditions_newlineCharacterSet, U'\r', true},
    MembershipCase{"newline NEL", CS::QKNSCharacterSetAdditions_newlineCharacterSet, U'\u0085', true},
    MembershipCase{"newline LS", CS::QKNSCharacterSetAdditions_newlineCharacterSet, U'\u2028', true},
    MembershipCase{"newline tab", CS::QKNSCharacterSetAdditions_newlineCharacterSet, U'\t', false},
    MembershipCase{"nonbase acute", CS::QKNSCharacterSetAdditions_nonBaseCharacterSet, U'\u0301', true},
    MembershipCase{"nonbase a", CS::QKNSCharacterSetAdditions_nonBaseCharacterSet, U'a', false},
    MembershipCase{"punctuation comma", CS::QKNSCharacterSetAdditions_punctuationCharacterSet, U',', true},
    MembershipCase{"punctuation left quote", CS::QKNSCharacterSetAdditions_punctuationCharacterSet, U'\u201C', true},
    MembershipCase{"punctuation plus", CS::QKNSCharacterSetAdditions_punctuationCharacterSet, U'+', false},
    MembershipCase{"symbol plus", CS::QKNSCharacterSetAdditions_symbolCharacterSet, U'+', true},
    MembershipCase{"symbol euro", CS::QKNSCharacterSetAdditions_symbolCharacterSet, U'\u20AC', true},
    MembershipCase{"symbol comma", CS::QKNSCharacterSetAdditions_symbolCharacterSet, U',', false},
    MembershipCase{"uppercase A", CS::QKNSCharacterSetAdditions_uppercaseLetterCharacterSet, U'A', true},
    MembershipCase{"uppercase Dz titlecase", CS::QKNSCharacterSetAdditions_uppercaseLetterCharacterSet, U'\u01C5', true},
    MembershipCase{"uppercase a", CS::QKNSCharacterSetAdditions_uppercaseLetterCharacterSet, U'a', false},
    MembershipCase{"white+newline LF", CS::QKNSCharacterSetAdditions_whitespaceAndNewlineCharacterSet, U'\n', true},
    MembershipCase{"white+newline nbsp", CS::QKNSCharacterSetAdditions_whitespaceAndNewlineCharacterSet, U'\u00A0', true},
    MembershipCase{"white+newline x", CS::QKNSCharacterSetAdditions_whitespaceAndNewlineCharacterSet, U'x', false},
    MembershipCase{"whitespace space", CS::QKNSCharacterSetAdditions_whitespaceCharacterSet, U' ', true},
    MembershipCase{"whitespace tab", CS::QKNSCharacterSetAdditions_whitespaceCharacterSet, U'\t', true},
    MembershipCase{"whitespace LF", CS::QKNSCharacterSetAdditions_whitespaceCharacterSet, U'\n', false}));

// Callers may rely on the address of a standard set, so each addition has to answer the very
// object the platform accessor answers.
TEST(CharacterSetCache, StandardSetsAreMadeOnceAndShared)
{
    // Each row couples an addition with the platform accessor of the same set. A new standard set
    // needs a row here, or its identity goes unchecked.
    const std::vector<std::pair<SetAccessor, SetAccessor>> pairs{
        {CS::QKNSCharacterSetAdditions_alphanumericCharacterSet, CharacterSet::alphanumericCharacterSet},
        {CS::QKNSCharacterSetAdditions_capitalizedLetterCharacterSet, CharacterSet::capitalizedLetterCharacterSet},
        {CS::QKNSCharacterSetAdditions_controlCharacterSet, CharacterSet::controlCharacterSet},
        {CS::QKNSCharacterSetAdditions_decimalDigitCharacterSet, CharacterSet::decimalDigitCharacterSet},
        {CS::QKNSCharacterSetAdditions_decomposableCharacterSet, CharacterSet::decomposableCharacterSet},
        {CS::QKNSCharacterSetAdditions_illegalCharacterSet, CharacterSet::illegalCharacterSet},
        {CS::QKNSCharacterSetAdditions_letterCharacterSet, CharacterSet::letterCharacterSet},
        {CS::QKNSCharacterSetAdditions_lowercaseLetterCharacterSet, CharacterSet::lowercaseLetterCharacterSet},
        {CS::QKNSCharacterSetAdditions_newlineCharacterSet, CharacterSet::newlineCharacterSet},
        {CS::QKNSCharacterSetAdditions_nonBaseCharacterSet, CharacterSet::nonBaseCharacterSet},
        {CS::QKNSCharacterSetAdditions_punctuationCharacterSet, CharacterSet::punctuationCharacterSet},
        {CS::QKNSCharacterSetAdditions_symbolCharacterSet, CharacterSet::symbolCharacterSet},
        {CS::QKNSCharacterSetAdditions_uppercaseLetterCharacterSet, CharacterSet::uppercaseLetterCharacterSet},
        {CS::QKNSCharacterSetAdditions_whitespaceAndNewlineCharacterSet, CharacterSet::whitespaceAndNewlineCharacterSet},
        {CS::QKNSCharacterSetAdditions_whitespaceCharacterSet, CharacterSet::whitespaceCharacterSet},
    };
    for (const auto& [addition, platformSet] : pairs) {
        // Two calls must give one address, which fails if the accessor builds a new set for each
        // request.
        EXPECT_EQ(&addition(), &addition());
        // This is the stricter check: an addition that cached its own equal copy would pass the
        // line above and fail here.
        EXPECT_EQ(&addition(), &platformSet());
    }
    // These three are not in the table of platform pairs, so a stable address from call to call is
    // what gets checked.
    EXPECT_EQ(&CS::datePunctuationCharacterSet(), &CS::datePunctuationCharacterSet());
    EXPECT_EQ(&CS::nonDecimalDigitCharacterSet(), &CS::nonDecimalDigitCharacterSet());
    EXPECT_EQ(&CS::navigationCharacterSet(), &CS::navigationCharacterSet());
}

// Eight threads race for one set. The tests above do not request nonAlphanumericCharacterSet, so
// in declaration order this is its first use in this file; an earlier request would leave nothing
// to race for.
TEST(CharacterSetCache, FirstRequestsFromManyThreadsAnswerOneInstance)
{
    // The vector has its full size before a thread starts. Each thread then writes its own slot,
    // so no lock is needed and no growth can move the elements under a running thread.
    std::vector<const CharacterSet*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &CS::nonAlphanumericCharacterSet(); });
    // Joining before the comparison ends all writes to seen and makes them visible to this thread.
    for (auto& t : threads)
        t.join();
    for (const CharacterSet* s : seen)
        EXPECT_EQ(s, seen.front());
}

TEST(CharacterSetValue, EmptySetHoldsNothingAndItsInverseEverything)
{
    const CharacterSet& empty = CS::emptyCharacterSet();
    // The samples are a letter, a digit, a space, a private-use code point and one beyond U+FFFF,
    // so both the one-unit and the surrogate-pair ranges are asked.
    for (char32_t c : {U'a', U'0', U' ', U'\uF700', U'\U0001F600'}) {
        EXPECT_FALSE(empty.contains(c));
        EXPECT_TRUE(empty.inverted().contains(c));
    }
}

TEST(CharacterSetValue, FromStringCountsSurrogatePairsAsOneCodePoint)
{
    // The literal holds three UTF-16 units, x, D83D and DE00, but must give two members. The pair
    // joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const CharacterSet set = CharacterSet::fromString(QStringLiteral("x\U0001F600"));
    EXPECT_TRUE(set.contains(U'x'));
    EXPECT_TRUE(set.contains(U'\U0001F600'));
    EXPECT_FALSE(set.contains(0xD83D)); // the high surrogate alone
    EXPECT_FALSE(set.contains(U'y'));
    EXPECT_TRUE(set.inverted().contains(U'y'));
    // Inverting twice has to lead back to the original membership, so y, absent at first and
    // present in the inverse, is absent again.
    EXPECT_FALSE(set.inverted().inverted().contains(U'y'));
}

TEST(CharacterSetValue, IndexInFindsTheFirstMemberWithItsLength)
{
    const CharacterSet set = CharacterSet::fromString(QStringLiteral("\U0001F600-"));
    // By UTF-16 index the text is a at 0, b at 1, the emoji at 2 and 3, c at 4 and the hyphen at
    // 5, six units in all.
    const QString text = QStringLiteral("ab\U0001F600c-");
    // The start value is none of the expected lengths, so a search that leaves the length
    // unwritten shows up.
    qsizetype length = -1;
    EXPECT_EQ(set.indexIn(text, 0, &length), 2);
    EXPECT_EQ(length, 2);
    // Index 3 is the second half of the emoji. A lone low surrogate is not a member, so the search
    // moves on to the hyphen, one unit long.
    EXPECT_EQ(set.indexIn(text, 3, &length), 5);
    EXPECT_EQ(length, 1);
    // Starting at the end of the text is allowed and finds nothing; the length is then set to 0
    // and does not keep the 1 from the previous search.
    EXPECT_EQ(set.indexIn(text, 6, &length), -1);
    EXPECT_EQ(length, 0);
}

TEST(ExtraCharacterSets, DatePunctuationHoldsExactlyItsThirtyTwoCharacters)
{
    const QString expected = QStringLiteral("/\\-.,*+^!@#$%&()_=[]{}|;:'\"<>`~ ");
    // Guards the escapes in the literal: a lost backslash or quote would otherwise shift the
    // expectation unnoticed.
    ASSERT_EQ(expected.size(), 32);
    int members = 0;
    // Walks all of ASCII and compares both ways, so an extra member fails just as a missing one
    // does.
    for (char32_t c = 0; c < 0x80; ++c) {
        const bool member = CS::datePunctuationCharacterSet().contains(c);
        members += member ? 1 : 0;
        EXPECT_EQ(member, expected.contains(QChar(c))) << "U+" << std::hex << unsigned(c);
    }
    EXPECT_EQ(members, 32);
    // The question mark is the one printable ASCII punctuation character left out; with the space
    // added, the total is again 32.
    EXPECT_FALSE(CS::datePunctuationCharacterSet().contains(U'?'));
}

TEST(ExtraCharacterSets, NavigationHoldsTheTenKeyCharacters)
{
    const std::vector<char32_t> keys{0xF700, 0xF701, 0xF702, 0xF703, 0xF72C, 0xF72D, 0xF729, 0xF72B, 0xF73F, 0xF740};
    int members = 0;
    // Counts over the 256 code points from U+F700 to U+F7FF. Ten members here, together with the
    // ten distinct keys found below, prove that the range holds no others.
    for (char32_t c = 0xF700; c <= 0xF7FF; ++c)
        members += CS::navigationCharacterSet().contains(c) ? 1 : 0;
    EXPECT_EQ(members, 10);
    for (char32_t c : keys)
        EXPECT_TRUE(CS::navigationCharacterSet().contains(c));
    // Tab lies outside the counted range, so it is asked about separately.
    EXPECT_FALSE(CS::navigationCharacterSet().contains(U'\t'));
}

TEST(ExtraCharacterSets, InvertedDigitAndAlphanumericSets)
{
    EXPECT_FALSE(CS::nonDecimalDigitCharacterSet().contains(U'5'));
    // The inverse must exclude decimal digits of other scripts too, here the Arabic-Indic five.
    EXPECT_FALSE(CS::nonDecimalDigitCharacterSet().contains(U'\u0665'));
    EXPECT_TRUE(CS::nonDecimalDigitCharacterSet().contains(U'b'));
    EXPECT_TRUE(CS::nonDecimalDigitCharacterSet().contains(U'.'));
    // The letter b separates the two inverses: it is a non-digit but not a non-alphanumeric.
    EXPECT_FALSE(CS::nonAlphanumericCharacterSet().contains(U'b'));
    EXPECT_FALSE(CS::nonAlphanumericCharacterSet().contains(U'5'));
    EXPECT_TRUE(CS::nonAlphanumericCharacterSet().contains(U'.'));
    EXPECT_TRUE(CS::nonAlphanumericCharacterSet().contains(U'-'));
}

} // namespace
