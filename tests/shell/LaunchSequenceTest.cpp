// The launch sequence: the launch window unless a project opens, the what's-new window on the first run
// of a newer build in an English locale, the launch count, the help offer's turn and the update check
// in the background, which runs only against a configured feed and with its switch on.
#include "MenuBarFixtures.h"

#include "shell/TAVOLaunchHooks.h"
#include "support/HttpTestServer.h"

#include <QLocale>

namespace {

// Puts counters in place of the two launch hooks, so a test can tell whether the launch asked for
// the what's-new window or the help offer without showing either.
class LaunchSequenceTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        // The hooks are handed out as references that can be assigned to, so the earlier functions
        // must be copied before they are replaced.
        m_savedWhatsNew = TAVOLaunchHooks::showWhatsNew();
        m_savedHelpOffer = TAVOLaunchHooks::evaluateHelpOffer();
        TAVOLaunchHooks::showWhatsNew() = [this] { ++m_whatsNew; };
        TAVOLaunchHooks::evaluateHelpOffer() = [this] { ++m_helpOffer; };
    }
    void TearDown() override
    {
        // The counters capture this fixture while the hooks outlive it. Left in place, they would
        // be called on a destroyed object at the next launch.
        TAVOLaunchHooks::showWhatsNew() = m_savedWhatsNew;
        TAVOLaunchHooks::evaluateHelpOffer() = m_savedHelpOffer;
        // The default locale holds for the whole process, and the what's-new cases change it.
        QLocale::setDefault(QLocale::c());
        MenuBarTest::TearDown();
    }
    int m_whatsNew = 0;
    int m_helpOffer = 0;
    std::function<void()> m_savedWhatsNew, m_savedHelpOffer;
};

struct WhatsNewCase {
    const char* name;
    const char* locale;
    // The value is a QVariant because the cases need all three states: nothing stored (invalid), a
    // number and a string.
    QVariant highest;
    bool shown;
};

class WhatsNew : public LaunchSequenceTest, public ::testing::WithParamInterface<WhatsNewCase> {};

TEST_P(WhatsNew, ShowsOnceForANewerBuildInEnglishAndTheBuildIsStoredAnyway)
{
    const WhatsNewCase& c = GetParam();
    auto& defaults = platform::UserDefaults::standard();
    // An invalid value means a first run. The key is then removed, not just left alone, so that a
    // number stored earlier can't pass for this case's.
    if (c.highest.isValid())
        defaults.setObject(QStringLiteral("highestBundleVersion"), c.highest);
    else
        defaults.removeObject(QStringLiteral("highestBundleVersion"));
    QLocale::setDefault(QLocale(QLatin1String(c.locale)));
    m_controller->applicationDidFinishLaunching();
    // Shown a tenth of a second after launching: a later timer finds it done (or not scheduled).
    QEventLoop later;
    // A fixed wait is needed because half of the cases expect nothing to happen, and there is no
    // event to wait for in that. 300 ms is three times the delay of the window.
    QTimer::singleShot(300, &later, &QEventLoop::quit);
    later.exec();
    EXPECT_EQ(m_whatsNew, c.shown ? 1 : 0);
    const qint64 highest = defaults.objectForKey(QStringLiteral("highestBundleVersion")).toString().toLongLong();
    // The larger number wins: a stored 9999 stays, while 383 gives way to the build's own number.
    // It is stored in the French case too, though no window is shown. A missing value reads as 0.
    EXPECT_EQ(highest, std::max<qint64>(QByteArray(LYRWELL_BUILD_VERSION).toLongLong(), c.highest.toString().toLongLong()));
}

// 383 must count as older than this build and 384 must not, so the two cases together fit only
// build 384 and have to move along when the build number does.
INSTANTIATE_TEST_SUITE_P(Runs, WhatsNew,
                         ::testing::Values(WhatsNewCase{"FirstRunBritish", "en_GB", QVariant(), true},
                                           WhatsNewCase{"FirstRunAmerican", "en_US", QVariant(0), true},
                                           WhatsNewCase{"FirstRunFrench", "fr_FR", QVariant(), false},
                                           WhatsNewCase{"OlderBuildBefore", "en_GB", QVariant(QStringLiteral("383")), true},
                                           WhatsNewCase{"SeenAlready", "en_GB", QVariant(QStringLiteral("384")), false},
                                           WhatsNewCase{"NewerBuildBefore", "en_GB", QVariant(QStringLiteral("9999")), false}),
                         [](const ::testing::TestParamInfo<WhatsNewCase>& c) { return std::string(c.param.name); });

TEST_F(LaunchSequenceTest, EveryLaunchCountsAndTheLaunchWindowComesUnlessAProjectOpens)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger(QStringLiteral("useCount"), 4);
    m_controller->applicationDidFinishLaunching(true);
    // The events are run first, because a window that was merely scheduled would otherwise not be
    // visible yet and the check would pass for the wrong reason.
    drainEvents();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("useCount")), 5);
    EXPECT_FALSE(launch()->isVisible()) << "a project is being opened";

    m_controller->applicationDidFinishLaunching(false);
    EXPECT_TRUE(waitFor([&] { return launch()->isVisible(); }));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("useCount")), 6);
    // The help offer is weighed once the launch has settled, after five seconds.
    EXPECT_EQ(m_helpOffer, 0);
}

TEST_F(LaunchSequenceTest, TheListsHighlightStyleComesFromTheUserDefaults)
{
    platform::UserDefaults::standard().setInteger(QStringLiteral("listHighlightStyle"), 1);
    m_controller->applicationDidFinishLaunching(true);
    EXPECT_EQ(TAVOOutlineView::defaultHighlightStyle(), TAVOHighlightStyles(TAVOHighlightStyle::Rectangle));
    // The default style is shared by all outline views. The second launch shows that a missing key
    // brings back the standard style, and it also undoes the rectangle for the tests that follow.
    platform::UserDefaults::standard().removeObject(QStringLiteral("listHighlightStyle"));
    m_controller->applicationDidFinishLaunching(true);
    EXPECT_EQ(TAVOOutlineView::defaultHighlightStyle(), TAVOHighlightStyleStandard);
}

struct UpdateCase {
    const char* name;
    bool configured;
    bool switchOn;
    int requests;
};

class BackgroundUpdateCheck : public LaunchSequenceTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(BackgroundUpdateCheck, RunsOnlyAgainstAConfiguredFeedWithItsSwitchOn)
{
    const UpdateCase& c = GetParam();
    HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.setRoute("/feed.xml", HttpTestResponse::ok("<updates></updates>"));
    // An invalid value stands for a build without a configured feed. The feed and the switch must
    // both be set before awakeFromNib(), which starts the check.
    const ScopedBundleValue feed(QStringLiteral("QKUpdateCheckUpdatesURL"), c.configured ? QVariant(server.url("/feed.xml").toString()) : QVariant());
    platform::UserDefaults::standard().setBool(QStringLiteral("checkForUpdates"), c.switchOn);
    m_controller->awakeFromNib();
    // The result is ignored on purpose: where no request is expected, the wait runs out in full,
    // and that gives a wrong request the time to arrive. The exact count is checked afterwards.
    waitFor([&] { return server.requestCount("/feed.xml") > 0; });
    EXPECT_EQ(server.requestCount("/feed.xml"), c.requests);
    platform::UserDefaults::standard().removeObject(QStringLiteral("checkForUpdates"));
}

// Each of the two conditions is taken away alone, so either one by itself must be enough to
// prevent the request.
INSTANTIATE_TEST_SUITE_P(Launches, BackgroundUpdateCheck,
                         ::testing::Values(UpdateCase{"ConfiguredAndOn", true, true, 1}, UpdateCase{"ConfiguredAndOff", true, false, 0},
                                           UpdateCase{"NoFeed", false, true, 0}),
                         [](const ::testing::TestParamInfo<UpdateCase>& c) { return std::string(c.param.name); });

} // namespace
