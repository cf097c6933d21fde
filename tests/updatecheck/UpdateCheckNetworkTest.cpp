// A manual check against each kind of feed a server can answer with, through the real windows.
#include "UpdateCheckFixtures.h"
#include "support/Gzip.h"

#include <functional>

namespace {

enum class Outcome { Update, NoUpdate, Error };

// One row of the table below: serve installs the answer on the fixture's server, and the rest says
// what the windows must then show. For Error, text need only be a fragment of the message; for the
// other two outcomes it must be the whole line.
struct NetworkCase {
    const char* name;
    std::function<void(HttpTestServer&)> serve;
    Outcome outcome;
    const char* text; // in the versions line of the update and no-update windows, the message of the error window
    // Longer than the 20 seconds that waitForResultWindow allows, so a case that depends on the
    // time limit has to lower it, as NeverAnswers does with 300.
    qint64 timeoutMilliseconds = 30000;
};

// googletest finds this overload through the argument's namespace and prints the case name in a
// failure instead of the struct's bytes.
void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

// The lambda copies the document, because it runs in the test body, after a temporary passed here
// is gone.
std::function<void(HttpTestServer&)> feed(const QByteArray& document)
{
    return [document](HttpTestServer& s) { s.setRoute("/feed.xml", HttpTestResponse::ok(document)); };
}

// Takes the complete response, for cases that need another status, extra headers or a broken
// transfer.
std::function<void(HttpTestServer&)> answer(const HttpTestResponse& response)
{
    return [response](HttpTestServer& s) { s.setRoute("/feed.xml", response); };
}

// Adds 2 MiB of XML comment, twice the 1024 KB that the error message names. The 2.1 item is newer
// than the installed 2.0, so if the limit were ignored the update window would show and the case
// would fail.
QByteArray hugeFeed()
{
    QByteArray padding = "<!-- " + QByteArray(2 * 1024 * 1024, 'x') + " -->";
    return feedDocument({feedItem("2.1", "210")}, padding);
}

// Lists the installed 2.0 (200) before 2.1 (210), so simply taking the first item would not find
// the update.
const QByteArray kNewer = feedDocument({feedItem("2.0", "200"), feedItem("2.1", "210")});

class UpdateCheckNetwork : public UpdateCheckTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(UpdateCheckNetwork, ShowsOneResultWindowThatSaysWhatHappened)
{
    const NetworkCase& c = GetParam();
    c.serve(server);
    // Only the time limit differs from the defaults; the size and redirect limits stay those that
    // the expected messages name.
    platform::DownloadLimits limits;
    limits.timeoutMilliseconds = c.timeoutMilliseconds;
    check->setDownloadLimits(limits);

    check->checkForUpdates();
    // This and the next check rely on checkForUpdates returning before the answer is handled,
    // which happens once waitForResultWindow runs the event loop.
    EXPECT_TRUE(check->userInitiatedUpdateCheckInProgress());
    EXPECT_TRUE(check->updateCheckWindow()->isVisible()) << "the checking window shows while the feed downloads";
    TAVOWindow* shown = waitForResultWindow();
    ASSERT_NE(shown, nullptr) << "no result window";
    EXPECT_FALSE(check->updateCheckWindow()->isVisible());
    // The flag must drop when the result appears, not when the user dismisses it; the check after
    // the click makes sure that closing the window does not raise it again.
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress()) << "the checking window closed";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    const QString text = QString::fromUtf8(c.text);

    // Set by the branch that matches. The ASSERT in each branch leaves the test on a wrong window,
    // so the click below never gets a null button.
    QPushButton* ok = nullptr;
    switch (c.outcome) {
    case Outcome::Update:
        ASSERT_EQ(shown, check->updateWindow());
        EXPECT_EQ(ui->updateStatementField->text(), QStringLiteral("A new version of Lyrwell is available!"));
        EXPECT_EQ(ui->updateMessageField->text(), text);
        // A case with the Update outcome must serve a message that contains these words.
        EXPECT_TRUE(ui->updateMessageWebView->toPlainText().contains(QStringLiteral("Faster builds")));
        ok = ui->updateOKButton;
        break;
    case Outcome::NoUpdate:
        ASSERT_EQ(shown, check->noUpdatesWindow());
        EXPECT_EQ(ui->noUpdatesStatementField->text(), QStringLiteral("You already have the newest version of Lyrwell."));
        EXPECT_EQ(ui->noUpdatesMessageField->text(), text);
        ok = ui->noUpdatesOKButton;
        break;
    case Outcome::Error:
        // On a mismatch the update message is printed, to show what was offered in place of the
        // error.
        ASSERT_EQ(shown, check->errorWindow()) << ui->updateMessageField->text().toStdString();
        EXPECT_EQ(ui->errorStatementField->text(), QStringLiteral("Lyrwell can't access the latest update information right now."));
        EXPECT_TRUE(ui->errorMessageField->text().contains(text)) << ui->errorMessageField->text().toStdString();
        ok = ui->errorOKButton;
        break;
    }
    for (TAVOWindow* other : {check->updateWindow(), check->noUpdatesWindow(), check->errorWindow()}) {
        if (other != shown) {
            EXPECT_FALSE(other->isVisible()) << "one result window only";
        }
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
}

// Two kinds of truncation are told apart: DocumentCutShort delivers half a feed in a complete
// transfer, so the parser reports it, while TransferCutShort loses the connection and the download
// reports it. In UnparsableVersions the first item fails on its version and the second on its
// build, 2a2; the message must list both, and claiming that no update exists would be wrong.
INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateCheckNetwork,
    ::testing::Values(
        NetworkCase{"Newer", feed(kNewer), Outcome::Update, "Lyrwell 2.1 (210) is now available.  You have version 2.0 (200)."},
        NetworkCase{"Same", feed(feedDocument({feedItem("2.0", "200")})), Outcome::NoUpdate,
                    "Lyrwell 2.0 (200) is the newest version available."},
        NetworkCase{"Older", feed(feedDocument({feedItem("1.0", "100")})), Outcome::NoUpdate,
                    "Lyrwell 2.0 (200) is the newest version available."},
        NetworkCase{"NotForThisSystem", feed(feedDocument({feedItem("2.1", "210", {{"minimumSystemVersion", "15.0"}})})),
                    Outcome::NoUpdate, "Lyrwell 2.0 (200) is the newest version available."},
        NetworkCase{"NotXML", feed("Service Temporarily Unavailable"), Outcome::Error, "not valid XML"},
        NetworkCase{"UnclosedHTML", feed("<html><body>It works!"), Outcome::Error, "cut short"},
        NetworkCase{"DocumentCutShort", feed(kNewer.left(kNewer.size() / 2)), Outcome::Error, "cut short"},
        NetworkCase{"TransferCutShort", answer({HttpTestResponse::Kind::CutShort, "200 OK", kNewer, {}, true}), Outcome::Error,
                    "connection was lost"},
        NetworkCase{"HugeWithItsLength", feed(hugeFeed()), Outcome::Error, "more than 1024 KB"},
        NetworkCase{"HugeWithoutItsLength", answer({HttpTestResponse::Kind::Answer, "200 OK", hugeFeed(), {}, false}), Outcome::Error,
                    "more than 1024 KB"},
        // A few hundred kilobytes that unpack to 256 MB: too large, said at once rather than after the time limit.
        NetworkCase{"PackedFarLargerThanItLooks",
                    [](HttpTestServer& s) {
                        // 256 << 20 is 268,435,456 spaces. The size has to be checked on the
                        // unpacked data, since the packed body stays below the limit.
                        s.setRoute("/feed.xml", {HttpTestResponse::Kind::Answer, "200 OK", Gzip::gzipped(QByteArray(256 << 20, ' ')),
                                                 {"Content-Encoding: gzip"}, true});
                    },
                    Outcome::Error, "more than 1024 KB, too large to be update information"},
        NetworkCase{"Packed", answer({HttpTestResponse::Kind::Answer, "200 OK", Gzip::gzipped(kNewer), {"Content-Encoding: gzip"}, true}),
                    Outcome::Update, "Lyrwell 2.1 (210) is now available.  You have version 2.0 (200)."},
        NetworkCase{"EntityDeclarations",
                    feed("<?xml version=\"1.0\"?><!DOCTYPE updates [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                         "<updates><updateItem><version>2.1</version><bundleVersion>210</bundleVersion><message>&b;</message>"
                         "</updateItem></updates>"),
                    Outcome::Error, "declares entities"},
        NetworkCase{"UnparsableVersions", feed(feedDocument({feedItem("two point one", "210"), feedItem("2.2", "2a2")})), Outcome::Error,
                    "versions that cannot be read: version “two point one”, bundleVersion “2a2”"},
        NetworkCase{"NotFound", answer(HttpTestResponse::error("404 Not Found")), Outcome::Error, "HTTP status 404 (Not Found)"},
        NetworkCase{"ServerError", answer(HttpTestResponse::error("500 Internal Server Error")), Outcome::Error, "HTTP status 500"},
        NetworkCase{"Forbidden", answer(HttpTestResponse::error("403 Forbidden")), Outcome::Error, "HTTP status 403"},
        NetworkCase{"RedirectLoop",
                    [](HttpTestServer& s) {
                        // The loop is ended by counting: /feed.xml, /loop-a, /loop-b, /loop-a and
                        // /loop-b give five redirects, and the next answer, from /loop-a, is the
                        // sixth.
                        s.setRoute("/feed.xml", HttpTestResponse::redirect("/loop-a"));
                        s.setRoute("/loop-a", HttpTestResponse::redirect("/loop-b"));
                        s.setRoute("/loop-b", HttpTestResponse::redirect("/loop-a"));
                    },
                    Outcome::Error, "redirected the request more than 5 times"},
        NetworkCase{"RedirectOnce",
                    [](HttpTestServer& s) {
                        // A single hop stays within the limit, and the feed found at the new
                        // address must be used as usual.
                        s.setRoute("/feed.xml", HttpTestResponse::redirect("/moved.xml"));
                        s.setRoute("/moved.xml", HttpTestResponse::ok(kNewer));
                    },
                    Outcome::Update, "Lyrwell 2.1 (210) is now available.  You have version 2.0 (200)."},
        NetworkCase{"RedirectToPlainHttpElsewhere", answer(HttpTestResponse::redirect("http://updates.example.com/feed.xml")),
                    Outcome::Error, "plain http"},
        NetworkCase{"NeverAnswers", answer(HttpTestResponse::silent()), Outcome::Error, "did not answer within 0.3 seconds", 300},
        NetworkCase{"EmptyBody", feed(""), Outcome::Error, "empty"}),
    [](const ::testing::TestParamInfo<NetworkCase>& p) { return std::string(p.param.name); });

} // namespace
