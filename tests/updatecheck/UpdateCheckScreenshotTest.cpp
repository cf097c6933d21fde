// The four windows of the update check, one screenshot each (see support/Screenshot.h).
#include "UpdateCheckFixtures.h"
#include "support/Gzip.h"
#include "support/Screenshot.h"

namespace {

using UpdateCheckScreenshot = UpdateCheckTest;

// Walks the one shared check through five results in a row. Each result window is closed before
// the next check, because waitForResultWindow returns any visible one and could take the old
// window for the new result.
TEST_F(UpdateCheckScreenshot, EveryWindow)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    setInfo(QStringLiteral("QKUpdateCheckMoreInfoURL"), QStringLiteral("https://www.quoril.com/lyrwell"));
    // CDATA hands the HTML over as plain text with its tags intact; as real child elements, only
    // their text would be left in the message.
    const QByteArray notes =
        "<![CDATA[<h3>Lyrwell 2.1</h3><ul><li>Books with more than 999 chapters build in one go.</li>"
        "<li>Chapter images keep their colours in dark mode.</li><li>The CD import reads scratched discs more patiently.</li>"
        "</ul><p>See the <a href=\"https://www.quoril.com/lyrwell/notes\">full release notes</a>.</p>]]>";
    // Not fetched until the third check, when the feed URL points back to /feed.xml.
    serveFeed(feedDocument({"<updateItem><version>2.1</version><bundleVersion>210</bundleVersion><message>" + notes
                            + "</message></updateItem>"}));

    server.setRoute("/slow.xml", HttpTestResponse::silent());
    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), server.url("/slow.xml").toString());
    // A server that stays silent keeps the checking window up long enough to be captured, and 1.5
    // seconds then brings the error window well within waitForResultWindow's 20.
    check->setDownloadLimits({1500, 1024 * 1024, 5});
    check->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(check->updateCheckWindow()));
    captureScreen(prefix + QStringLiteral("-checking.png"));
    // An ASSERT, so that a wrong window ends the test instead of being saved under this name.
    ASSERT_EQ(waitForResultWindow(), check->errorWindow());
    captureScreen(prefix + QStringLiteral("-error.png"));
    QTest::mouseClick(ui->errorOKButton, Qt::LeftButton);

    server.setRoute("/packed.xml", {HttpTestResponse::Kind::Answer, "200 OK", Gzip::gzipped(QByteArray(256 << 20, ' ')),
                                    {"Content-Encoding: gzip"}, true});
    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), server.url("/packed.xml").toString());
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->errorWindow());
    captureScreen(prefix + QStringLiteral("-toolarge.png"));
    QTest::mouseClick(ui->errorOKButton, Qt::LeftButton);

    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), server.url("/feed.xml").toString());
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->updateWindow());
    captureScreen(prefix + QStringLiteral("-update.png"));
    QTest::mouseClick(ui->updateOKButton, Qt::LeftButton);

    // Only the installed 2.0 (200) is left in the feed, so the same URL now leads to the no-update
    // window.
    serveFeed(feedDocument({feedItem("2.0", "200")}));
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->noUpdatesWindow());
    captureScreen(prefix + QStringLiteral("-noupdate.png"));
    QTest::mouseClick(ui->noUpdatesOKButton, Qt::LeftButton);

    // An empty value stands for an app without a feed address, which must end in the error window
    // too.
    setInfo(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
    check->checkForUpdates();
    ASSERT_EQ(waitForResultWindow(), check->errorWindow());
    captureScreen(prefix + QStringLiteral("-unconfigured.png"));
    QTest::mouseClick(ui->errorOKButton, Qt::LeftButton);
}

} // namespace
