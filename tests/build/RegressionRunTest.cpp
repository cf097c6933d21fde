// The hidden regression run: with "T" on, Build builds the book once per test entry, each into a folder
// of its own, and gives the output-location defaults back afterwards.
#include "BuildFixtures.h"

#include "platform/core/PropertyList.h"

#include <QFile>

namespace {

// Drives whole regression runs through the Build page and checks what they leave on disk, in the
// log and in the stored defaults. testEntry makes the map for one build, writeTests saves the sets
// and points the testsFile default at them, and a Run says how the folder question is answered and
// which text to wait for. The fixture turns the mode on before each test and clears its defaults
// afterwards. The two tests at the end need no window: they check the report's text and the
// bundled set.
QVariantMap testEntry(const QString& name, int rate, int channels, int sampleRate)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("audioDataRate"), rate},
            {QStringLiteral("audioChannels"), channels},
            {QStringLiteral("audioSampleRate"), sampleRate},
            {QStringLiteral("audioPassthrough"), false},
            {QStringLiteral("partsStyle"), 10},
            {QStringLiteral("partLength"), 1.0}};
}

class RegressionRun : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no build starts without
        // both folders.
        ASSERT_TRUE(m_tests.isValid() && m_chosen.isValid());
        platform::UserDefaults::standard().setBool(QStringLiteral("T"), true);
    }
    void TearDown() override
    {
        auto& defaults = platform::UserDefaults::standard();
        // The defaults outlive a single test, so a "T" left on would turn the builds of later
        // tests in this process into regression runs.
        for (const char* key : {"T", "testsFile", "tests"})
            defaults.removeObject(QString::fromLatin1(key));
        BuildTest::TearDown();
    }
    // The run finds the file through the stored default and not through an argument, so this has
    // to be called before build. The path is returned for comparison with the log.
    QString writeTests(const QVariantMap& sets)
    {
        const QString path = m_tests.filePath(QStringLiteral("Tests.plist"));
        EXPECT_TRUE(platform::PropertyList::writeFile(path, sets));
        platform::UserDefaults::standard().setObject(QStringLiteral("testsFile"), path);
        return path;
    }
    // A folder that does not exist also gives an empty list, so an empty result shows only that no
    // part was written there.
    QStringList partsIn(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.m4b")}, QDir::Files);
    }

    // Kept apart from m_chosen, so that the property list does not upset the checks that the
    // chosen folder is empty.
    QTemporaryDir m_tests;
    QTemporaryDir m_chosen;
};

TEST_F(RegressionRun, BuildsEachEntryIntoItsOwnFolderAndGivesTheLocationBack)
{
    const QString chosen = m_chosen.path();
    // A folder left from an earlier run is emptied before its build.
    ASSERT_TRUE(QDir().mkpath(chosen + QStringLiteral("/Mono")));
    // Opening for writing is enough to create the file; it is closed again so that no handle is
    // open when the run empties the folder.
    QFile stale(chosen + QStringLiteral("/Mono/stale.txt"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The entry with the bad name stands between two good ones, so the test also shows that
    // skipping it does not end the run.
    const QString testsFile = writeTests(
        {{QStringLiteral("regression"),
          QVariantList{testEntry(QStringLiteral("Mono"), 64000, 1, 32000), testEntry(QStringLiteral("../Escaped"), 64000, 1, 32000),
                       testEntry(QStringLiteral("Stereo"), 128000, 2, 44100)}}});
    auto book = makeMixedBook(1.0);
    openBuildPage(book);

    Run run;
    run.answerFolder = chosen;
    // The report comes after the last build, so waiting for it covers both builds and not just the
    // first.
    run.until = QStringLiteral("Results");
    build(run);
    ASSERT_TRUE(run.answeredQuestion);

    EXPECT_TRUE(log.contains(QStringLiteral("Building \"regression\" tests in %1").arg(testsFile)));
    const struct {
        const char* name;
        int channels;
        int sampleRate;
    } expected[] = {{"Mono", 1, 32000}, {"Stereo", 2, 44100}};
    for (const auto& entry : expected) {
        const QString folder = chosen + u'/' + QString::fromLatin1(entry.name);
        const QStringList parts = partsIn(folder);
        // A wrong count has to end the test here, because parts.first() below needs a list that is
        // not empty.
        ASSERT_EQ(parts.size(), 1) << entry.name;
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/stale.txt")));
        const QJsonObject probe = Ffprobe::probe(folder + u'/' + parts.first());
        const QJsonObject audio = Ffprobe::firstStream(probe);
        EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("channels")), entry.channels) << entry.name;
        EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("sample_rate")), entry.sampleRate) << entry.name;
        // The run titles the book after each entry, so the tag also proves that the part in this
        // folder came from this entry's build.
        EXPECT_EQ(Ffprobe::formatTags(probe).value(QStringLiteral("title")).toString(), QString::fromLatin1(entry.name));
        EXPECT_EQ(Ffprobe::chapters(probe).size(), 3);
    }
    // A name that would reach outside the chosen folder is skipped, and nothing is made for it.
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped a test whose name is not a folder name: \"../Escaped\"")));
    // Joined to the chosen folder, "../Escaped" would land beside it, so the place to look is the
    // parent folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(chosen).absolutePath() + QStringLiteral("/Escaped")));

    // One result line per build, in order, and the location as it was before the run.
    const QStringList messages = log.messages();
    const auto results = std::find_if(messages.begin(), messages.end(), [](const QString& m) { return m.contains(QStringLiteral("Results\n")); });
    ASSERT_NE(results, messages.end());
    // The pattern runs to the end of the message and allows nothing between the two rows, so a
    // line for the skipped entry would make it fail.
    EXPECT_TRUE(results->contains(QRegularExpression(QStringLiteral("Results\\nMono\\t\\d+\\.\\d\\nStereo\\t\\d+\\.\\d\\n$"))))
        << results->toStdString();
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("saveAudiobooksToLocation")),
              LYROutputLocationModeStored(LYROutputLocationMode::FixedFolder));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("saveAudiobooksToLocationPath")), output);
    // The usual output folder stays empty because each build was directed to its entry's own
    // folder.
    EXPECT_TRUE(partsIn(output).isEmpty());
    // The name of the last entry built is what the book still carries when the run is over.
    EXPECT_EQ(book->title(), QStringLiteral("Stereo"));
}

TEST_F(RegressionRun, AnUnknownSetOrACancelledPanelBuildsNothing)
{
    // No "tests" default is set yet, and the run then takes the set called "regression"; the
    // second half of this test stores another name.
    writeTests({{QStringLiteral("regression"), QVariantList{testEntry(QStringLiteral("Mono"), 64000, 1, 32000)}}});
    openBuildPage(makeMixedBook(1.0));

    // A cancelled folder panel ends the run before anything is logged as built.
    Run cancelled;
    cancelled.cancelQuestion = true;
    cancelled.until = QStringLiteral("Building \"regression\" tests");
    build(cancelled);
    // The checks below look for things that are absent and would pass just as well before the
    // panel had come up, so the test first makes sure that the question was answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.answeredQuestion; }, 10000));
    // This has to come before the second run, whose own report would make it fail.
    EXPECT_FALSE(log.contains(QStringLiteral("Results")));
    EXPECT_TRUE(QDir(m_chosen.path()).isEmpty());

    // A set the file does not hold gives the report alone and leaves the location as it was.
    platform::UserDefaults::standard().setObject(QStringLiteral("tests"), QStringLiteral("missing"));
    Run run;
    run.answerFolder = m_chosen.path();
    run.until = QStringLiteral("Results");
    build(run);
    EXPECT_TRUE(log.contains(QStringLiteral("Building \"missing\" tests")));
    // A folder was chosen this time, yet not even an empty subfolder may appear in it.
    EXPECT_TRUE(QDir(m_chosen.path()).isEmpty());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("saveAudiobooksToLocationPath")), output);
}

TEST(RegressionReport, ResultLinesCarryTheSecondsToOneDecimal)
{
    // 12.34 is cut to 12.3 and 20.0 keeps its zero. Each row, the last included, ends with a line
    // break, which the pattern in the full run relies on.
    EXPECT_EQ(LYRAudioBookController::regressionReport({{QStringLiteral("Mono"), 12.34}, {QStringLiteral("Stereo"), 20.0}}),
              QStringLiteral("Results\nMono\t12.3\nStereo\t20.0\n"));
    EXPECT_EQ(LYRAudioBookController::regressionReport({}), QStringLiteral("Results\n"));
}

TEST(RegressionTests, TheBundledSetNamesPlainFoldersWithEveryField)
{
    const QVariantMap sets = platform::PropertyList::readFile(QStringLiteral(":/Tests.plist")).toMap();
    const QVariantList entries = sets.value(QStringLiteral("regression")).toList();
    // A file that cannot be read or a set that is not there also ends up as an empty list, and the
    // loop would then pass without checking anything.
    ASSERT_FALSE(entries.isEmpty());
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        EXPECT_FALSE(name.isEmpty() || name.contains(u'/'));
        // Only the presence of each key is checked, not the type or range of its value.
        for (const char* key : {"audioDataRate", "audioChannels", "audioSampleRate", "audioPassthrough", "partsStyle", "partLength"})
            EXPECT_TRUE(entry.contains(QString::fromLatin1(key))) << name.toStdString() << " " << key;
    }
}

} // namespace
