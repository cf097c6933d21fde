// Reading the feed and choosing the update, without network or windows.
#include "FeedFixtures.h"
#include "shell/QKUpdateCheckFeed.h"

#include <gtest/gtest.h>

using QKUpdateCheckFeed::Installation;

namespace {

// One feed and one installed copy, with the item that must be chosen. An empty version means that
// no item may be offered, and build is then not looked at.
struct ChoiceCase {
    const char* name;
    QByteArray feed;
    Installation installed;
    QString version; // empty: no update
    QString build;
    // Whether the choice must also report values it could not read. This is independent of the
    // result: an update can be offered while another item is reported.
    bool unreadable = false;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

Installation installed(const char* version, qint64 build, const char* system = "14.0")
{
    Installation i;
    i.version = QString::fromLatin1(version);
    i.bundleVersion = build;
    i.systemVersion = QString::fromLatin1(system);
    return i;
}

// Changes a copy and returns it, so a table row can set fields that installed does not take. With
// userPurchasedFromAppStore set, 3.0 is chosen although the feed has an ordinary 3.1; with
// optionKeyDown set, both kinds compete and 3.0 beats 2.1.
Installation with(Installation i, const std::function<void(Installation&)>& change)
{
    change(i);
    return i;
}

// Maps a version to the list of its skipped builds. A skip covers the pair, not the version: with
// 2.1 (210) skipped, 2.1 (211) is still offered. The map has an effect only when
// skipSkippedVersions is set.
const QVariantMap kSkipped210{{QStringLiteral("2.1"), QVariantList{QStringLiteral("210")}}};

class UpdateChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Parses the case's feed and compares the chosen item with the expected one. The order in the feed
// does not count. The version decides first and the build only between equal versions: 2.1 (211)
// replaces 2.1 (210), yet 2.5 (100) is also an update for 2.0 (200), despite its lower build.
TEST_P(UpdateChoice, PicksTheNewestApplicableUpdate)
{
    const ChoiceCase& c = GetParam();
    QString failure;
    const std::optional<QKUpdateFeedElement> root = QKUpdateCheckFeed::parse(c.feed, &failure);
    // Every feed in this table must parse; documents that must be refused belong to FeedParsing.
    ASSERT_TRUE(root) << failure.toStdString();
    const QKUpdateCheckFeed::Choice choice = QKUpdateCheckFeed::chooseUpdateItem(*root, c.installed);
    if (c.version.isEmpty()) {
        // The streamed text is evaluated only when the check fails, that is, when there is an
        // item, so the empty optional is not dereferenced.
        EXPECT_FALSE(choice.item) << "offered " << choice.item->value(QStringLiteral("version")).toStdString();
    } else {
        ASSERT_TRUE(choice.item) << "no update offered";
        EXPECT_EQ(choice.item->value(QStringLiteral("version")), c.version);
        EXPECT_EQ(choice.item->value(QStringLiteral("bundleVersion")), c.build);
        // Any item that a case expects to be offered needs this text in its message.
        EXPECT_TRUE(choice.item->value(QStringLiteral("message")).contains(QStringLiteral("What's new")));
    }
    // Compares both ways: a missing report fails, and so does a report in a case that expects
    // none.
    EXPECT_EQ(!choice.unreadable.isEmpty(), c.unreadable) << choice.unreadable.join(QStringLiteral("; ")).toStdString();
}

// The minimum and maximum version and bundleVersion bounds apply to the installed copy, not to the
// item: minimumVersion 2.5 and maximumBundleVersion 150 both shut out 2.0 (200). An item that
// fails a bound gives way to the next older one, but a skipped item does not: with 2.1 (210)
// skipped, 2.0.5 (205) is not offered although it is newer than 2.0. An unreadable version or
// bound drops only its own item, so 2.1 is still found beside it.
INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateChoice,
    ::testing::Values(
        ChoiceCase{"NewerOfTwo", feedDocument({feedItem("2.0", "200"), feedItem("2.1", "210")}), installed("2.0", 200), "2.1", "210"},
        ChoiceCase{"SameIsNoUpdate", feedDocument({feedItem("2.0", "200"), feedItem("2.1", "210")}), installed("2.1", 210), {}, {}},
        ChoiceCase{"OlderIsNoUpdate", feedDocument({feedItem("1.0", "100")}), installed("2.0", 200), {}, {}},
        ChoiceCase{"HigherBuildOfTheSameVersion", feedDocument({feedItem("2.1", "210"), feedItem("2.1", "211")}),
                   installed("2.1", 210), "2.1", "211"},
        ChoiceCase{"TooOldASystemFallsBackToTheNextOlderItem",
                   feedDocument({feedItem("2.2", "220", {{"minimumSystemVersion", "11.0"}}), feedItem("2.1", "210")}),
                   installed("2.0", 200, "10.15"), "2.1", "210"},
        ChoiceCase{"NewEnoughASystemTakesTheNewest",
                   feedDocument({feedItem("2.2", "220", {{"minimumSystemVersion", "11.0"}}), feedItem("2.1", "210")}),
                   installed("2.0", 200, "14.0"), "2.2", "220"},
        ChoiceCase{"TooNewASystem", feedDocument({feedItem("2.2", "220", {{"maximumSystemVersion", "13.9"}}), feedItem("2.1", "210")}),
                   installed("2.0", 200), "2.1", "210"},
        ChoiceCase{"NothingForThisSystem", feedDocument({feedItem("2.2", "220", {{"minimumSystemVersion", "15.0"}})}),
                   installed("2.0", 200), {}, {}},
        ChoiceCase{"WithoutMessageNeverOffered",
                   feedDocument({feedItem("2.2", "220", {}, "updateItem", false), feedItem("2.1", "210")}), installed("2.0", 200),
                   "2.1", "210"},
        ChoiceCase{"WithoutBuildNumberNeverOffered",
                   feedDocument({"<updateItem><version>9.0</version><message>x</message></updateItem>", feedItem("2.1", "210")}),
                   installed("2.0", 200), "2.1", "210"},
        ChoiceCase{"NewerPreReleaseOffered",
                   feedDocument({feedItem("2.1", "210"), feedItem("2.2b1", "221", {}, "preReleaseUpdateItem")}),
                   installed("2.0", 200), "2.2b1", "221"},
        ChoiceCase{"AppStoreItemsLeftOutForOtherCopies",
                   feedDocument({feedItem("3.0", "300", {}, "appStoreUpdateItem"), feedItem("2.1", "210")}), installed("2.0", 200),
                   "2.1", "210"},
        ChoiceCase{"AppStoreCopiesTakeOnlyAppStoreItems",
                   feedDocument({feedItem("3.1", "310"), feedItem("3.0", "300", {}, "appStoreUpdateItem")}),
                   with(installed("2.0", 200), [](Installation& i) { i.userPurchasedFromAppStore = true; }), "3.0", "300"},
        ChoiceCase{"OptionKeyTakesBothKinds",
                   feedDocument({feedItem("3.0", "300", {}, "appStoreUpdateItem"), feedItem("2.1", "210")}),
                   with(installed("2.0", 200), [](Installation& i) { i.optionKeyDown = true; }), "3.0", "300"},
        ChoiceCase{"MinimumVersionBound", feedDocument({feedItem("3.0", "300", {{"minimumVersion", "2.5"}}), feedItem("2.1", "210")}),
                   installed("2.0", 200), "2.1", "210"},
        ChoiceCase{"MaximumVersionBound", feedDocument({feedItem("3.0", "300", {{"maximumVersion", "1.9"}})}), installed("2.0", 200), {}, {}},
        ChoiceCase{"MinimumBundleVersionBound", feedDocument({feedItem("3.0", "300", {{"minimumBundleVersion", "250"}})}),
                   installed("2.0", 200), {}, {}},
        ChoiceCase{"MaximumBundleVersionBound",
                   feedDocument({feedItem("3.0", "300", {{"maximumBundleVersion", "150"}}), feedItem("2.1", "210")}),
                   installed("2.0", 200), "2.1", "210"},
        ChoiceCase{"SkippedLeftOutAndOlderNotTried", feedDocument({feedItem("2.1", "210"), feedItem("2.0.5", "205")}),
                   with(installed("2.0", 200), [](Installation& i) { i.skipSkippedVersions = true; i.skippedVersions = kSkipped210; }),
                   {}, {}},
        ChoiceCase{"SkippedOfferedWhenAskedFor", feedDocument({feedItem("2.1", "210")}),
                   with(installed("2.0", 200), [](Installation& i) { i.skippedVersions = kSkipped210; }), "2.1", "210"},
        ChoiceCase{"AnotherBuildOfASkippedVersionOffered", feedDocument({feedItem("2.1", "211")}),
                   with(installed("2.0", 200), [](Installation& i) { i.skipSkippedVersions = true; i.skippedVersions = kSkipped210; }),
                   "2.1", "211"},
        ChoiceCase{"UnreadableVersionPassedOver", feedDocument({feedItem("banana", "300"), feedItem("2.1", "210")}),
                   installed("2.0", 200), "2.1", "210", true},
        ChoiceCase{"OnlyUnreadableVersions", feedDocument({feedItem("2.x final", "300"), feedItem("3.0", "3OO")}),
                   installed("2.0", 200), {}, {}, true},
        ChoiceCase{"UnreadableBoundPassedOver",
                   feedDocument({feedItem("3.0", "300", {{"minimumSystemVersion", "eleven"}}), feedItem("2.1", "210")}),
                   installed("2.0", 200), "2.1", "210", true},
        ChoiceCase{"OverlongNumberUnreadable", feedDocument({feedItem("2.99999999999999999999", "300")}), installed("2.0", 200), {}, {}, true},
        ChoiceCase{"LaterChildReplacesEarlier", feedDocument({feedItem("1.0", "100", {{"version", "2.5"}})}), installed("2.0", 200),
                   "2.5", "100"},
        ChoiceCase{"WhiteSpaceAroundNumbers", feedDocument({feedItem("\n   2.1 \n", " 210 ")}), installed("2.0", 200), "2.1", "210"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& p) { return std::string(p.param.name); });

// A document and how parse must treat it: refused with a reason that contains failure, or read
// when failure is null.
struct ParseCase {
    const char* name;
    QByteArray document;
    const char* failure; // a fragment of the reason; null: the document is read
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// The cases run under the name Documents/FeedParsing, so the plain TESTs below can use FeedParsing
// as a suite of their own.
class FeedParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FeedParsing, RefusesBadDocumentsWithAReason)
{
    const ParseCase& c = GetParam();
    QString failure;
    const std::optional<QKUpdateFeedElement> root = QKUpdateCheckFeed::parse(c.document, &failure);
    // For a readable document only success counts, and the reason is printed just in case parsing
    // fails.
    if (!c.failure) {
        EXPECT_TRUE(root) << failure.toStdString();
        return;
    }
    // Not an ASSERT, so the reason is still checked and printed when a bad document gets through.
    EXPECT_FALSE(root);
    EXPECT_TRUE(failure.contains(QString::fromUtf8(c.failure))) << failure.toStdString();
}

// Builds a document of about a kilobyte that would expand enormously. Each level names the
// previous one ten times, so lol1 stands for 10 copies of "lol", lol2 for 100 and lol9 for
// 1,000,000,000, or 3 GB of text. The parser therefore has to refuse at the declarations, before
// it expands anything.
QByteArray entityBomb()
{
    QByteArray dtd = "<!DOCTYPE updates [\n <!ENTITY lol \"lol\">\n";
    QByteArray previous = "lol";
    for (int level = 1; level <= 9; ++level) {
        const QByteArray name = "lol" + QByteArray::number(level);
        dtd += " <!ENTITY " + name + " \"" + ("&" + previous + ";").repeated(10) + "\">\n";
        // After the last pass this holds lol9, the entity that the message refers to.
        previous = name;
    }
    return "<?xml version=\"1.0\"?>\n" + dtd + "]>\n<updates><updateItem><version>2.1</version><bundleVersion>210</bundleVersion>"
           "<message>&" + previous + ";</message></updateItem></updates>";
}

// The reasons separate documents that end too early from those that are wrong. A lone XML
// declaration counts as cut short, not as empty, while a <br> closed by </body> is invalid.
// Declaring an entity is what gets a document refused, not the DOCTYPE itself, so a DOCTYPE
// without entities is read; an entity used without a declaration is plain invalid XML. The 20,000
// nested elements must be read, so handling the tree must not run out of stack.
INSTANTIATE_TEST_SUITE_P(
    Documents, FeedParsing,
    ::testing::Values(
        ParseCase{"NotXML", "Service Temporarily Unavailable", "not valid XML"},
        ParseCase{"HTMLPage", "<html><body><p>Moved<br></body></html>", "not valid XML"},
        ParseCase{"CutShort", feedDocument({feedItem("2.1", "210")}).left(90), "cut short"},
        ParseCase{"Empty", "", "empty"},
        ParseCase{"OnlyWhiteSpace", "  \n ", "empty"},
        ParseCase{"OnlyADeclaration", "<?xml version=\"1.0\"?>", "cut short"},
        ParseCase{"InternalEntityExpansion", entityBomb(), "declares entities"},
        ParseCase{"ExternalEntity",
                  "<?xml version=\"1.0\"?><!DOCTYPE updates [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
                  "<updates><moreInfoURL>&secret;</moreInfoURL></updates>",
                  "declares entities"},
        ParseCase{"ParameterEntity",
                  "<?xml version=\"1.0\"?><!DOCTYPE updates [<!ENTITY % remote SYSTEM \"http://127.0.0.1:9/x.dtd\"> %remote;]>"
                  "<updates/>",
                  "entit"},
        ParseCase{"UndeclaredEntity", "<updates><moreInfoURL>&secret;</moreInfoURL></updates>", "not valid XML"},
        ParseCase{"DoctypeWithoutEntities", "<?xml version=\"1.0\"?><!DOCTYPE updates><updates/>", nullptr},
        ParseCase{"DeeplyNested", "<updates>" + QByteArray("<a>").repeated(20000) + QByteArray("</a>").repeated(20000) + "</updates>",
                  nullptr}),
    [](const ::testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

// Covers three rules of reading: the text of nested markup is joined without its tags, the first
// moreInfoURL wins over later ones, and the white space around it is removed. The root is called
// feed here, so the parser must not insist on updates.
TEST(FeedParsing, KeepsTheTextOfMarkupInsideAnItem)
{
    const auto root = QKUpdateCheckFeed::parse(
        "<feed><updateItem><version>2.1</version><message><p>Hello <b>there</b></p></message></updateItem>"
        "<moreInfoURL> https://example.org/lyrwell </moreInfoURL><moreInfoURL>https://second.example</moreInfoURL></feed>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, QStringLiteral("feed"));
    // Must stop the test on an empty list, because first() below needs at least one child.
    ASSERT_EQ(root->children.size(), 3);
    const QKUpdateItem item = QKUpdateCheckFeed::updateItemFromElement(root->children.first());
    EXPECT_EQ(item.value(QStringLiteral("message")), QStringLiteral("Hello there"));
    EXPECT_EQ(QKUpdateCheckFeed::feedMoreInfoURL(*root), QStringLiteral("https://example.org/lyrwell"));
}

// Fixes which texts count as a version. Suffixes such as b2 and -rc1 are accepted, and so is a
// single number.
TEST(FeedParsing, ReadableVersions)
{
    for (const char* text : {"2.1", "10.15.7", "2.0b2", "3.0-rc1", "11", "0"})
        EXPECT_TRUE(QKUpdateCheckFeed::isReadableVersion(QString::fromLatin1(text))) << text;
    // The trailing space in "2.1 " is refused here, though a feed may have white space around its
    // numbers, so that space has to be removed before this check. The last text is refused for its
    // long run of digits, as the value of that part is just 0.
    for (const char* text : {"", "banana", "2.x final", "2..1", ".2", "2.", "v2.1", "2.1 ", "1.0000000000000000000"})
        EXPECT_FALSE(QKUpdateCheckFeed::isReadableVersion(QString::fromLatin1(text))) << text;
    // A long text that nearly matches must be refused quickly, not by trying every split of it.
    EXPECT_FALSE(QKUpdateCheckFeed::isReadableVersion(QString(60, u'1') + u'!'));
    EXPECT_TRUE(QKUpdateCheckFeed::isReadableBundleVersion(QStringLiteral("210")));
    // Ends in the letter O, not a zero; the whole text must be digits, so reading just the leading
    // 21 would be wrong.
    EXPECT_FALSE(QKUpdateCheckFeed::isReadableBundleVersion(QStringLiteral("21O")));
    EXPECT_FALSE(QKUpdateCheckFeed::isReadableBundleVersion(QStringLiteral("-1")));
}

} // namespace
