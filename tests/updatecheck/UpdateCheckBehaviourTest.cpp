// The update check's flow: no configured source, refused addresses, skipping, More Info, Cancel, the
// background check, the release notes and the keys.
#include "UpdateCheckFixtures.h"
#include "shell/QKUpdateCheckNotesView.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextDocument>

#include <thread>

namespace {

// The tests run as version 2.0 (200), so of these two items just 2.1 (210) is an update.
const QByteArray kNewer = feedDocument({feedItem("2.0", "200"), feedItem("2.1", "210")});
const QString kSkippedKey = QStringLiteral("updateCheckSkippedVersions");

using UpdateCheckFlow = UpdateCheckTest;

// The same lack of an address has two outcomes: the background check writes to the log and shows
// nothing, while the manual check opens the error window. In neither case is a download started.
TEST_F(UpdateCheckFlow, WithoutAnAddressSaysNoSourceIsConfiguredAndTheBackgroundCheckStaysOff)
{
    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
    EXPECT_FALSE(QKUpdateCheck::isConfigured());

    LogCapture log;
    check->checkForUpdatesInBackground();
    EXPECT_EQ(check->pendingChecks(), 0) << "no download without an address";
    EXPECT_TRUE(log.contains(QStringLiteral("No update source is configured")));
    for (TAVOWindow* window : windows())
        EXPECT_FALSE(window->isVisible());

    // Emptied between the two checks, so that the key name looked for further down can come from
    // the manual check alone.
    log.clear();
    check->checkForUpdates();
    EXPECT_EQ(check->pendingChecks(), 0);
    ASSERT_TRUE(check->errorWindow()->isVisible());
    EXPECT_FALSE(check->updateCheckWindow()->isVisible());
    EXPECT_EQ(ui->errorStatementField->text(), QStringLiteral("Lyrwell can't access the latest update information right now."));
    EXPECT_TRUE(ui->errorMessageField->text().contains(QStringLiteral("No update source is configured for this copy of Lyrwell")))
        << ui->errorMessageField->text().toStdString();
    // Words for the user, not for the packager: those go to the log.
    for (const QLabel* label : check->errorWindow()->findChildren<QLabel*>())
        for (const char* developers : {"QKUpdateCheckUpdatesURL", "information list"})
            EXPECT_FALSE(label->text().contains(QLatin1String(developers))) << label->text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("QKUpdateCheckUpdatesURL"))) << log.messages().join(u'\n').toStdString();
    EXPECT_FALSE(ui->errorMoreInfoButton->isEnabled()) << "no page about the program to open either";
    // isVisibleTo tells whether the button itself is hidden, whatever the state of its window. A
    // button that is merely disabled would pass the check above and fail here.
    EXPECT_FALSE(ui->errorMoreInfoButton->isVisibleTo(check->errorWindow())) << "More Info is offered with nowhere to go";
    EXPECT_TRUE(ui->errorOKButton->isVisibleTo(check->errorWindow()));
    QTest::mouseClick(ui->errorOKButton, Qt::LeftButton);
    EXPECT_FALSE(check->errorWindow()->isVisible());
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
}

// No check runs here. An invalid value from savedInfo means that it holds nothing under the feed's
// key.
TEST_F(UpdateCheckFlow, ShippedInformationListNamesNoFeed)
{
    EXPECT_FALSE(savedInfo.value(QStringLiteral("QKUpdateCheckUpdatesURL")).isValid());
}

// The refusal depends on the host and not on the scheme alone: plain http to a remote name ends in
// the error window, and the same scheme to localhost goes through to the offered update.
TEST_F(UpdateCheckFlow, PlainHttpIsRefusedExceptForThisComputer)
{
    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), QStringLiteral("http://updates.example.com/lyrwell.xml"));
    check->checkForUpdates();
    TAVOWindow* shown = waitForResultWindow();
    ASSERT_EQ(shown, check->errorWindow());
    EXPECT_TRUE(ui->errorMessageField->text().contains(QStringLiteral("plain http"))) << ui->errorMessageField->text().toStdString();
    QTest::mouseClick(ui->errorOKButton, Qt::LeftButton);

    serveFeed(kNewer);
    QUrl local = server.url("/feed.xml");
    // The host is set by name, so that it is the name localhost which has to be accepted, whatever
    // form the server's own address takes.
    local.setHost(QStringLiteral("localhost"));
    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), local.toString());
    check->checkForUpdates();
    EXPECT_EQ(waitForResultWindow(), check->updateWindow());
}

// One skipped version is followed through its life: it is stored, left out by a background check,
// offered again by a manual one, not listed twice when skipped again, and joined by a later build
// of the same version. The steps build on each other's stored defaults, so their order matters.
TEST_F(UpdateCheckFlow, SkippedVersionIsKeptAndLeftOutOnlyByTheBackgroundCheck)
{
    serveFeed(kNewer);
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    QTest::mouseClick(ui->updateSkipButton, Qt::LeftButton);
    EXPECT_FALSE(check->updateWindow()->isVisible());
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
    // Skipped versions are keyed by version, each with a list of its builds: here 2.1 maps to a
    // list holding 210.
    const QVariantMap expected{{QStringLiteral("2.1"), QVariantList{QStringLiteral("210")}}};
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryForKey(kSkippedKey), expected);
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
    // A second defaults object made from the file's path sees what was written out, not what the
    // shared object holds in memory. That is why synchronize has to come first.
    EXPECT_EQ(platform::UserDefaults(platform::UserDefaults::standardFilePath()).dictionaryForKey(kSkippedKey), expected)
        << "kept in the stored user defaults";

    check->checkForUpdatesInBackground();
    EXPECT_TRUE(check->skipSkippedVersions());
    // Hidden windows prove nothing while the download still runs, so the loop below waits until no
    // check is pending.
    ASSERT_TRUE(QTest::qWaitFor([this] { return check->pendingChecks() == 0; }, 20000));
    for (TAVOWindow* window : windows())
        EXPECT_FALSE(window->isVisible()) << "the background check leaves the skipped version out";
    // One request from the manual check and one from the background check. This shows that the
    // background check did fetch the feed and then left the version out, rather than not running
    // at all.
    EXPECT_EQ(server.requestCount("/feed.xml"), 2);

    check->checkForUpdates();
    // The setting belongs to the check being made: the background check turned it on, and starting
    // a manual one turns it off again.
    EXPECT_FALSE(check->skipSkippedVersions());
    ASSERT_EQ(waitForResultWindow(), check->updateWindow()) << "a manual check offers it again";
    EXPECT_EQ(ui->updateMessageField->text(), QStringLiteral("Lyrwell 2.1 (210) is now available.  You have version 2.0 (200)."));
    QTest::mouseClick(ui->updateSkipButton, Qt::LeftButton);
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryForKey(kSkippedKey), expected) << "listed once";

    // Another build of the same version adds to its list.
    serveFeed(feedDocument({feedItem("2.1", "211")}));
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    QTest::mouseClick(ui->updateSkipButton, Qt::LeftButton);
    // Build 211 is appended after 210 under the same version, so the earlier choice is kept and
    // the order is that of skipping.
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryForKey(kSkippedKey),
              (QVariantMap{{QStringLiteral("2.1"), QVariantList{QStringLiteral("210"), QStringLiteral("211")}}}));
}

// One arrangement of the three places a More Info address can come from: the item, the feed around
// it and the program's own information list, with the address that should win.
struct MoreInfoCase {
    const char* name;
    FeedFields itemFields;
    QByteArray feedExtra;
    const char* bundleMoreInfo; // null: none
    const char* expected;       // null: More Info disabled, empty window title
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const MoreInfoCase& c, std::ostream* os) { *os << c.name; }

// The interface adds GetParam to the ordinary fixture, so that these cases share its server,
// windows and record of opened addresses.
class UpdateCheckMoreInfo : public UpdateCheckTest, public ::testing::WithParamInterface<MoreInfoCase> {};

// Each case runs a manual check that finds 2.1 and then looks at the More Info button. With an
// address, the click must close the window and open exactly that one address; without one, the
// button is disabled and OK opens nothing.
TEST_P(UpdateCheckMoreInfo, OpensTheFirstWebAddressInTheDesktopsBrowser)
{
    const MoreInfoCase& c = GetParam();
    serveFeed(feedDocument({feedItem("2.1", "210", c.itemFields)}, c.feedExtra));
    // A null pointer becomes an invalid QVariant, which is not the same as a valid one holding an
    // empty string.
    setInfo(QStringLiteral("QKUpdateCheckMoreInfoURL"), c.bundleMoreInfo ? QVariant(QString::fromUtf8(c.bundleMoreInfo)) : QVariant());
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    if (!c.expected) {
        EXPECT_FALSE(ui->updateMoreInfoButton->isEnabled());
        EXPECT_TRUE(check->updateWindow()->windowTitle().isEmpty());
        QTest::mouseClick(ui->updateOKButton, Qt::LeftButton);
        EXPECT_TRUE(opened.isEmpty());
        return;
    }
    EXPECT_TRUE(ui->updateMoreInfoButton->isEnabled());
    EXPECT_EQ(check->updateWindow()->windowTitle(), QStringLiteral("An update is available!"));
    QTest::mouseClick(ui->updateMoreInfoButton, Qt::LeftButton);
    EXPECT_FALSE(check->updateWindow()->isVisible());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QString::fromUtf8(c.expected)));
}

// The item's address wins over the feed's, and the feed's over the information list's. Of two
// addresses in the feed the first is taken. In the last case the item's file address is passed
// over and, as the feed has none, the search goes on to the information list. The names become
// part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Addresses, UpdateCheckMoreInfo,
    ::testing::Values(
        MoreInfoCase{"TheItems", {{"moreInfoURL", "https://example.org/2.1"}}, "<moreInfoURL>https://example.org/feed</moreInfoURL>",
                     "https://example.org/about", "https://example.org/2.1"},
        MoreInfoCase{"TheFeeds", {}, "<moreInfoURL>https://example.org/feed</moreInfoURL><moreInfoURL>https://example.org/second</moreInfoURL>",
                     "https://example.org/about", "https://example.org/feed"},
        MoreInfoCase{"TheInformationLists", {}, {}, "https://example.org/about", "https://example.org/about"},
        MoreInfoCase{"None", {}, {}, nullptr, nullptr},
        MoreInfoCase{"NotAWebAddressIsPassedOver", {{"moreInfoURL", "file:///usr/bin/xterm"}}, {}, "https://example.org/about",
                     "https://example.org/about"}),
    [](const ::testing::TestParamInfo<MoreInfoCase>& p) { return std::string(p.param.name); });

// With the feed failing, no item or feed address can be had, so the error window's button has just
// the information list's address to open. The click also ends the manual check, as OK does.
TEST_F(UpdateCheckFlow, ErrorWindowMoreInfoOpensThePageAboutTheProgram)
{
    setInfo(QStringLiteral("QKUpdateCheckMoreInfoURL"), QStringLiteral("https://example.org/about"));
    server.setRoute("/feed.xml", HttpTestResponse::error("503 Service Unavailable"));
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->errorWindow());
    ASSERT_TRUE(ui->errorMoreInfoButton->isEnabled());
    ASSERT_TRUE(ui->errorMoreInfoButton->isVisibleTo(check->errorWindow()));
    QTest::mouseClick(ui->errorMoreInfoButton, Qt::LeftButton);
    EXPECT_FALSE(check->errorWindow()->isVisible());
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/about"))});
}

// Cancel is narrower than it sounds: it closes the checking window and ends the user's check, but
// the download runs on and its failure is still shown. The second request, made while the first is
// under way, must not add a download.
TEST_F(UpdateCheckFlow, CancelClosesOnlyTheCheckingWindowAndASecondRequestMeanwhileIsIgnored)
{
    server.setRoute("/feed.xml", HttpTestResponse::silent());
    // The first limit is in milliseconds: 1500 comes back in the message as 1.5 seconds. It is
    // short because the test has to sit it out.
    check->setDownloadLimits({1500, 1024 * 1024, 5});
    check->checkForUpdates();
    check->checkForUpdates();
    EXPECT_EQ(check->pendingChecks(), 1) << "a manual check while one runs is ignored";
    ASSERT_TRUE(check->updateCheckWindow()->isVisible());
    // The click is sent once the window is really on the screen, not merely marked as visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(check->updateCheckWindow()));
    QTest::mouseClick(ui->updateCheckCancelButton, Qt::LeftButton);
    EXPECT_FALSE(check->updateCheckWindow()->isVisible());
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
    // Still 1 after Cancel, which is why the wait below can expect a result window at all.
    EXPECT_EQ(check->pendingChecks(), 1) << "the download goes on";
    ASSERT_EQ(waitForResultWindow(), check->errorWindow()) << "its result still appears";
    EXPECT_TRUE(ui->errorMessageField->text().contains(QStringLiteral("did not answer within 1.5 seconds")));
}

TEST_F(UpdateCheckFlow, BackgroundCheckShowsOnlyAnOfferedUpdate)
{
    // Three results that a background check keeps to itself: a server error, a body that is no
    // feed, and a good feed whose single item is the version already running.
    for (const HttpTestResponse& response : {HttpTestResponse::error("500 Internal Server Error"),
                                             HttpTestResponse::ok("not a feed"), HttpTestResponse::ok(feedDocument({feedItem("2.0", "200")}))}) {
        server.setRoute("/feed.xml", response);
        check->checkForUpdatesInBackground();
        ASSERT_TRUE(QTest::qWaitFor([this] { return check->pendingChecks() == 0; }, 20000));
        for (TAVOWindow* window : windows())
            EXPECT_FALSE(window->isVisible()) << response.status.toStdString();
    }
    serveFeed(kNewer);
    check->checkForUpdatesInBackground();
    // The checking window belongs to manual checks, so it must stay hidden even when the
    // background check goes on to offer an update.
    EXPECT_FALSE(check->updateCheckWindow()->isVisible());
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    EXPECT_EQ(ui->updateMessageField->text(), QStringLiteral("Lyrwell 2.1 (210) is now available.  You have version 2.0 (200)."));
    QTest::mouseClick(ui->updateOKButton, Qt::LeftButton);
}

// While the user waits for a manual check, an update found in the background must neither appear
// nor close the checking window. The manual check then runs to its own end, here the error window.
TEST_F(UpdateCheckFlow, BackgroundResultIsDroppedWhileAManualCheckRuns)
{
    server.setRoute("/feed.xml", HttpTestResponse::silent());
    check->setDownloadLimits({800, 1024 * 1024, 5});
    check->checkForUpdates();
    ASSERT_TRUE(check->userInitiatedUpdateCheckInProgress());
    // The completion is called directly with a parsed feed and an empty failure, as though a
    // background download had just ended. Two real downloads would leave the order of their
    // results to chance.
    check->checkForUpdatesInBackground_Complete({QKUpdateCheckFeed::parse(kNewer), {}});
    EXPECT_FALSE(check->updateWindow()->isVisible());
    EXPECT_TRUE(check->updateCheckWindow()->isVisible());
    ASSERT_EQ(waitForResultWindow(), check->errorWindow());
}

// Release notes come from the feed, so the view may show their text but must not fetch the
// pictures or style sheets they name, and must pass on web links alone. The picture and the style
// sheet really exist on disk, so an empty resource means that it was not read, not that it was
// absent.
TEST_F(UpdateCheckFlow, ReleaseNotesLoadNothingAndOpenOnlyWebLinks)
{
    // Files the notes name must stay unread (a device file such as /dev/zero would never end).
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage(40, 30, QImage::Format_RGB32).save(picture);
    const QString style = dir.filePath(QStringLiteral("style.css"));
    QFile css(style);
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("p { color: red; }");
    css.close();
    const QUrl pictureURL = QUrl::fromLocalFile(picture);
    const QUrl styleURL = QUrl::fromLocalFile(style);
    // Inside CDATA the HTML reaches the feed's parser as plain text, so its tags are not taken for
    // elements of the feed.
    const QByteArray notes = "<![CDATA[<html><head><link rel=\"stylesheet\" href=\"" + styleURL.toEncoded() + "\"></head><body>"
                             "<p>Now with <a href=\"https://example.org/notes\">notes</a> and "
                             "<a href=\"file:///usr/bin/xterm\">a file</a>.</p><img src=\"" + pictureURL.toEncoded() + "\">"
                             "<img src=\"https://tracker.example/pixel.png\"></body></html>]]>";
    serveFeed(feedDocument({"<updateItem><version>2.1</version><bundleVersion>210</bundleVersion><message>" + notes
                            + "</message></updateItem>"}));
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    // The cast is unchecked and relies on the widget having been created as this class.
    auto* view = static_cast<QKUpdateCheckNotesView*>(ui->updateMessageWebView);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Now with notes and a file."))) << view->toPlainText().toStdString();
    // Asking the document for a resource it does not hold makes it try to load it, so the question
    // itself would bring in the file if loading were allowed. The answer may be an image, a pixmap
    // or bytes, hence the three checks.
    const QVariant image = view->document()->resource(QTextDocument::ImageResource, pictureURL);
    EXPECT_TRUE(image.value<QImage>().isNull() && image.value<QPixmap>().isNull() && image.toByteArray().isEmpty())
        << "the picture was read from the disk";
    EXPECT_TRUE(view->document()->resource(QTextDocument::StyleSheetResource, styleURL).toByteArray().isEmpty())
        << "the style sheet was read from the disk";
    // The signal is emitted by hand, which tests the handling of a link without finding its place
    // on the screen.
    emit view->anchorClicked(QUrl(QStringLiteral("file:///usr/bin/xterm")));
    EXPECT_TRUE(opened.isEmpty());
    emit view->anchorClicked(QUrl(QStringLiteral("https://example.org/notes")));
    // Comparing the whole list also shows that the file link before it added nothing.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/notes"))});
    QTest::mouseClick(ui->updateOKButton, Qt::LeftButton);
}

// The keys go to the window and not to a button, so the dialog itself has to turn Return into OK
// and Escape into closing. Closing is polled for, as it may follow the key event a little later.
TEST_F(UpdateCheckFlow, ReturnAndEscapeWorkAsInAnyDialog)
{
    serveFeed(kNewer);
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(check->updateWindow()));
    QTest::keyClick(check->updateWindow(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !check->updateWindow()->isVisible(); }, 2000)) << "Return presses OK";

    server.setRoute("/feed.xml", HttpTestResponse::error("404 Not Found"));
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->errorWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(check->errorWindow()));
    QTest::keyClick(check->errorWindow(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !check->errorWindow()->isVisible(); }, 2000)) << "Escape closes";
    EXPECT_FALSE(check->userInitiatedUpdateCheckInProgress());
}

// A manual and a background check may run side by side, so two downloads are pending when the
// object is destroyed. It is an instance of the test's own, which lets the destruction happen
// inside the test while the fixture's stays alive.
TEST_F(UpdateCheckFlow, AnInstanceGoingAwayStopsAndJoinsItsDownloads)
{
    server.setRoute("/feed.xml", HttpTestResponse::silent());
    auto own = std::make_unique<QKUpdateCheck>();
    own->checkForUpdates();
    own->checkForUpdatesInBackground();
    EXPECT_EQ(own->pendingChecks(), 2);
    own.reset(); // would hang for the 30-second time limit, or leave threads running, if not stopped
    SUCCEED();
}

// getUpdates blocks its caller, so it runs in a thread of its own while this one keeps the event
// loop going. The result is shared without a lock and may be read only after join.
TEST(UpdateCheckDownload, CancellationEndsAWaitingDownloadAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.setRoute("/feed.xml", HttpTestResponse::silent());
    platform::DownloadCancellation cancellation;
    QKUpdateCheck::Updates updates;
    const QUrl url = server.url("/feed.xml");
    std::thread worker([&] { updates = QKUpdateCheck::getUpdates(url, {}, &cancellation); });
    // Waiting for the request to arrive makes sure that the cancellation meets a download under
    // way and not one that has yet to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/feed.xml") == 1; }, 10000));
    cancellation.cancel();
    worker.join();
    EXPECT_FALSE(updates.root);
    EXPECT_TRUE(updates.failure.contains(QStringLiteral("cancelled")));

    // Cancelled before it starts: no request at all.
    std::thread late([&] { updates = QKUpdateCheck::getUpdates(url, {}, &cancellation); });
    late.join();
    EXPECT_TRUE(updates.failure.contains(QStringLiteral("cancelled")));
    // The count is still the 1 of the first download: the cancellation object stays cancelled, so
    // reusing it stops the second before it reaches the server.
    EXPECT_EQ(server.requestCount("/feed.xml"), 1);
}

} // namespace
