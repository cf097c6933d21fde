/*
 * Checks what TAVOPreferences::load() leaves in the process-wide UserDefaults::standard(): the
 * defaults it registers, and the keys it writes when it brings a stored domain up to version 4. A
 * test either calls load() on the emptied domain or plants old keys first and goes through
 * relaunch(), which sends them through the file into a new instance. Values are mostly read with
 * the typed getters; registeredDefaults() and persistentDomain() are read directly where a
 * registered value must be told from a stored one. The last test reaches load()'s result through
 * the start-up initialisers instead.
 */
#include "platform/core/UserDefaults.h"
#include "shell/LYRStartup.h"
#include "shell/TAVOApplication.h"
#include "foundation/TAVOPreferences.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include "support/ScopedBundleValue.h"

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {
// Each test starts from an empty stored domain, as on a fresh machine.
class Preferences : public testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetStandard();
        // The result is ignored because the file may not exist yet, and that is already the state
        // wanted.
        QFile::remove(UserDefaults::standardFilePath());
    }
    void TearDown() override { UserDefaults::resetStandard(); }

    // Stands in for quitting and starting again. A reference obtained before the call belongs to
    // the dropped instance, so callers must go on with the returned one.
    static UserDefaults& relaunch()
    {
        // Synchronizing comes before the reset so that the values a test has just set are in the
        // file the next instance reads.
        UserDefaults::standard().synchronize();
        UserDefaults::resetStandard();
        TAVOPreferences::load();
        return UserDefaults::standard();
    }
};
} // namespace

TEST_F(Preferences, FreshDomainMigratesTheRegisteredOutputGroup)
{
    TAVOPreferences::load();
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(d.integerForKey(QStringLiteral("preferencesVersion")), 4);
    // The stored domain is read here because a getter would also be satisfied by a registered
    // default, which would not prove that the migration wrote anything.
    const QVariantMap stored = d.persistentDomain();
    EXPECT_EQ(stored.value(QStringLiteral("saveMusicToLocation")).toInt(), -10);
    EXPECT_EQ(stored.value(QStringLiteral("saveMusicToLocationPath")).toString(), QDir::homePath() + QStringLiteral("/Music/"));
    EXPECT_FALSE(stored.contains(QStringLiteral("saveMusicToLocationBookmark")));
}

TEST_F(Preferences, RegisteredValuesAndTypes)
{
    TAVOPreferences::load();
    UserDefaults& d = UserDefaults::standard();
    const QVariantMap registered = d.registeredDefaults();
    // Adding or dropping a default changes this count, so it has to be updated along with the
    // registered set.
    EXPECT_EQ(registered.size(), 46);
    EXPECT_EQ(d.integerForKey(QStringLiteral("processCompleteSound")), -20);
    EXPECT_EQ(d.integerForKey(QStringLiteral("actionCompleteSound")), -21);
    EXPECT_EQ(d.integerForKey(QStringLiteral("saveAudiobooksToLocation")), -30);
    EXPECT_EQ(d.stringForKey(QStringLiteral("saveAudiobooksToLocationPath")), QDir::homePath() + QStringLiteral("/Desktop/"));
    EXPECT_TRUE(d.boolForKey(QStringLiteral("checkForUpdates")));
    EXPECT_FALSE(d.boolForKey(QStringLiteral("autosave")));
    EXPECT_DOUBLE_EQ(d.doubleForKey(QStringLiteral("partLength")), 12.0);
    EXPECT_EQ(registered.value(QStringLiteral("partLength")).typeId(), QMetaType::Double);
    EXPECT_EQ(registered.value(QStringLiteral("useCount")).typeId(), QMetaType::Int);
    EXPECT_EQ(registered.value(QStringLiteral("addToiTunes")).typeId(), QMetaType::Bool);
    EXPECT_EQ(d.stringArrayForKey(QStringLiteral("genres")), QStringList{QStringLiteral("Audiobooks")});
    EXPECT_TRUE(d.stringArrayForKey(QStringLiteral("authors")).isEmpty());
    EXPECT_EQ(d.stringForKey(QStringLiteral("chapterImageBackgroundColor")), QStringLiteral("1.0,1.0,1.0,1.0"));
    EXPECT_EQ(d.integerForKey(QStringLiteral("listHighlightStyle")), 81);

    const QVariantMap options = d.dictionaryForKey(QStringLiteral("projectOptions"));
    EXPECT_EQ(options.value(QStringLiteral("audioFormat")).toInt(), 10);
    EXPECT_EQ(options.value(QStringLiteral("audioDataRate")).toInt(), 64000);
    EXPECT_EQ(options.value(QStringLiteral("audioSampleRate")).toInt(), 32000);
    EXPECT_EQ(options.value(QStringLiteral("audioPassthrough")).toBool(), true);
    EXPECT_EQ(options.value(QStringLiteral("partLength")).toDouble(), 12.0);
    // Five of the nine options are checked by value above; the size catches an addition or loss
    // among the others.
    EXPECT_EQ(options.size(), 9);

    const QVariantMap rename = d.dictionaryForKey(QStringLiteral("chapterRenamingOptions"));
    EXPECT_EQ(rename.value(QStringLiteral("chapterRenameFormat")).toString(), QStringLiteral("Chapter %c#"));
    EXPECT_EQ(rename.value(QStringLiteral("chapterRenameNumbersStart")).toInt(), 1);

    const QString encodedWith = d.stringForKey(QStringLiteral("encodedWith"));
    // Only the two ends are checked at this point, since an address may or may not stand between
    // them.
    EXPECT_TRUE(encodedWith.startsWith(QStringLiteral("%@ %@"))) << encodedWith.toStdString();
    EXPECT_TRUE(encodedWith.endsWith(QStringLiteral(", macOS %@")));
    // The credit holds the maker's web address only when whoever packaged the program set one.
    for (const auto& [address, expected] : {std::pair{QString(), QStringLiteral("%@ %@, macOS %@")},
                                            {QStringLiteral("www.example.org"), QStringLiteral("%@ %@ (www.example.org), macOS %@")}}) {
        // An invalid QVariant stands for an unset address. The override lasts for one pass of the
        // loop, so load() has to run inside it to build the string from that value.
        const ScopedBundleValue web(QStringLiteral("QKMakerWebAddress"), address.isEmpty() ? QVariant() : QVariant(address));
        TAVOPreferences::load();
        EXPECT_EQ(d.stringForKey(QStringLiteral("encodedWith")), expected);
    }
    // The last override has ended, so loading again replaces the example.org credit it left
    // registered.
    TAVOPreferences::load();
}

// For these keys integerForKey() gives 0 just as it would for a stored 0; only objectForKey()
// shows that nothing is there.
TEST_F(Preferences, UnregisteredKeysFallBackToNothing)
{
    TAVOPreferences::load();
    UserDefaults& d = UserDefaults::standard();
    for (const char* key : {"useCustomSheets", "loggingMode", "recommendedAppleFilesystems", "tableHighlightColor",
                            "windowOrigin", "ID3v1StringEncoding", "dontShowAlert.x"}) {
        EXPECT_FALSE(d.objectForKey(QString::fromLatin1(key)).isValid()) << key;
        EXPECT_EQ(d.integerForKey(QString::fromLatin1(key)), 0) << key;
    }
}

namespace {
// One planted preferencesVersion, and whether load() should then copy the saveToLocation keys over
// the saveMusicToLocation keys.
struct MigrationCase {
    int storedVersion;
    bool copies;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MigrationCase; otherwise failures print the struct as raw bytes.
void PrintTo(const MigrationCase& c, std::ostream* os) { *os << "stored version " << c.storedVersion; }

} // namespace

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from Preferences.
class PreferencesMigration : public Preferences, public testing::WithParamInterface<MigrationCase> {};

// The two groups get different values, so the result shows which one won. From version 3, -20
// replaces -30 and the "old" bookmark goes; from version 0, -30 and "old" stay. The version ends
// at 4 either way, even when 9 was stored.
TEST_P(PreferencesMigration, CopiesTheOldGroupOnlyFromVersionsOneToThree)
{
    UserDefaults& d = UserDefaults::standard();
    d.setInteger(QStringLiteral("preferencesVersion"), GetParam().storedVersion);
    d.setInteger(QStringLiteral("saveToLocation"), -20);
    d.setObject(QStringLiteral("saveToLocationPath"), QStringLiteral("/srv/books/"));
    d.setObject(QStringLiteral("saveMusicToLocation"), -30);
    d.setObject(QStringLiteral("saveMusicToLocationBookmark"), QByteArray("old"));
    UserDefaults& after = relaunch();
    EXPECT_EQ(after.integerForKey(QStringLiteral("preferencesVersion")), 4);
    if (GetParam().copies) {
        EXPECT_EQ(after.integerForKey(QStringLiteral("saveMusicToLocation")), -20);
        EXPECT_EQ(after.stringForKey(QStringLiteral("saveMusicToLocationPath")), QStringLiteral("/srv/books/"));
        EXPECT_FALSE(after.objectForKey(QStringLiteral("saveMusicToLocationBookmark")).isValid())
            << "an absent old bookmark removes the music group's";
    } else {
        EXPECT_EQ(after.integerForKey(QStringLiteral("saveMusicToLocation")), -30);
        EXPECT_EQ(after.dataForKey(QStringLiteral("saveMusicToLocationBookmark")), QByteArray("old"));
    }
}

// 1 and 3 are the ends of the copying range, 0 and 4 lie just outside it, and 9 is a version above
// the current one.
INSTANTIATE_TEST_SUITE_P(Versions, PreferencesMigration,
                         testing::Values(MigrationCase{0, false}, MigrationCase{1, true}, MigrationCase{3, true},
                                         MigrationCase{4, false}, MigrationCase{9, false}));

TEST_F(Preferences, MigrationCarriesTheBookmarkAndRunsOnce)
{
    UserDefaults& d = UserDefaults::standard();
    d.setInteger(QStringLiteral("preferencesVersion"), 2);
    d.setObject(QStringLiteral("saveToLocationBookmark"), QByteArray("bookmark"));
    UserDefaults& after = relaunch();
    EXPECT_EQ(after.dataForKey(QStringLiteral("saveMusicToLocationBookmark")), QByteArray("bookmark"));
    // Changed after the first migration has stored version 4. A second copy at the next relaunch
    // would overwrite this -30 with the old group's value.
    after.setInteger(QStringLiteral("saveMusicToLocation"), -30);
    EXPECT_EQ(relaunch().integerForKey(QStringLiteral("saveMusicToLocation")), -30);
}

TEST_F(Preferences, StartUpRegistersAndLogsTheVersionLine)
{
    // The capture has to exist before the initialisers run, or the line they log would be missed.
    LogCapture log;
    LYRStartup::runLoadTimeInitialisers();
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("preferencesVersion")), 4);
    EXPECT_TRUE(log.messages().contains(TAVOApplication::diagnosticsStringForSupport()));
    EXPECT_TRUE(TAVOApplication::diagnosticsStringForSupport().startsWith(QStringLiteral("Version:  ")));
}
