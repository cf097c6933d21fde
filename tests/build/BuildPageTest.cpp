// The Build page's summary, its Build button, the application tile's progress rhythm and the progress
// callback's answers.
#include "BuildFixtures.h"

#include "audiobook/LYRAudioFormats.h"

namespace {

using enum LYROutputLocationMode;

// Opens the Build page on prepared books and reads back its widgets, the application tile and the
// callback's return value. Two parameterised suites pair a stored setting, or a book's audio
// settings, with the exact text expected in one field. The plain tests change the book or force a
// build state, call the page's own methods by hand and look at the result. Defaults and book
// values go in before openBuildPage; a later change to the book is followed by
// window_Build_PopulateForAudioBook before the field is read.
struct DestinationCase {
    const char* name;
    qint64 mode;
    const char* expected; // "<path>" stands for the stored folder
};

} // namespace

class BuildPageDestination : public BuildTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(BuildPageDestination, TheDestinationLineFollowsTheOutputLocationMode)
{
    // The mode is stored before the page opens, because nothing in this test refreshes the line
    // afterwards.
    platform::UserDefaults::standard().setInteger(QStringLiteral("saveAudiobooksToLocation"), GetParam().mode);
    openBuildPage(makeBook());
    // The output folder belongs to the running fixture and is not known when the static table of
    // cases is built, so the table holds a placeholder that is resolved here.
    const QString expected = QString::fromLatin1(GetParam().expected) == QStringLiteral("<path>") ? output : QString::fromLatin1(GetParam().expected);
    EXPECT_EQ(ui->window_Build_AudioBook_Destination_Field->text(), expected);
}

// The row with 7 stores a raw number and expects the same text as AskEachTime: an unrecognised
// mode has to fall back to asking, not to some folder. The lambda makes each name part of the
// test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, BuildPageDestination,
                         ::testing::Values(DestinationCase{"Ask", LYROutputLocationModeStored(AskEachTime),
                                                           "Will ask before building"},
                                           DestinationCase{"Fixed", LYROutputLocationModeStored(FixedFolder), "<path>"},
                                           DestinationCase{"Media", LYROutputLocationModeStored(MediaFolder),
                                                           "Music Media Folder"},
                                           DestinationCase{"Unknown", 7, "Will ask before building"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BuildTest, TheSummaryShowsTheBookAndItsPlan)
{
    auto book = makeBook();
    book->setAuthor(QString());
    book->setGenre(QStringLiteral("Poetry"));
    book->setAudioPreset(10);
    openBuildPage(book);
    EXPECT_EQ(ui->window_Build_AudioBook_Title_Field->text(), QStringLiteral("A Book"));
    // The author was set to an empty string above, and the page shows a placeholder for it instead
    // of a blank line.
    EXPECT_EQ(ui->window_Build_AudioBook_Author_Field->text(), QStringLiteral("No Author"));
    EXPECT_EQ(ui->window_Build_AudioBook_Genre_Field->text(), QStringLiteral("Poetry"));
    EXPECT_EQ(ui->window_Build_AudioBook_Chapters_Field->text(), QStringLiteral("4"));
    EXPECT_EQ(ui->window_Build_AudioBook_Parts_Field->text(), QStringLiteral("1"));
    EXPECT_EQ(ui->window_Build_AudioBook_Length_Field->text(), QStringLiteral("1 second"));
    EXPECT_TRUE(ui->window_Build_AudioBook_Audio_Field->text().startsWith(QStringLiteral("Normal")));

    // A custom quality shows its settings instead of a preset's name.
    book->setAudioPreset(-10);
    // The expected text is made by LYRAudioSettingsDescription from these same three values, so
    // this checks which settings reach the field and not how they are worded.
    book->setAudioDataRate(64000);
    book->setAudioChannels(1);
    book->setAudioSampleRate(22050);
    // The page is already open and was filled with the Normal preset, so it has to be filled again
    // before the new settings can show.
    controller->buildPage().window_Build_PopulateForAudioBook();
    EXPECT_EQ(ui->window_Build_AudioBook_Audio_Field->text(), LYRAudioSettingsDescription(1, 22050, 64000, false));
}

// The audio line names the encoder when it is not plain AAC, for a preset and a custom quality alike.
struct AudioLineCase {
    const char* name;
    qint32 encoder;
    qint32 preset;
    const char* expected; // "<custom>" stands for the custom settings' description
};

class BuildPageAudioLine : public BuildTest, public ::testing::WithParamInterface<AudioLineCase> {};

TEST_P(BuildPageAudioLine, NamesTheEncoderBesideThePreset)
{
    const AudioLineCase& c = GetParam();
    auto book = makeBook();
    book->setAudioEncoder(c.encoder);
    book->setAudioPreset(c.preset);
    openBuildPage(book);
    QString expected = QString::fromUtf8(c.expected);
    // Only the placeholder is replaced, so a suffix survives: "<custom>, HE-AAC" becomes the
    // description followed by ", HE-AAC". In rows without the placeholder this changes nothing.
    expected.replace(QStringLiteral("<custom>"),
                     LYRAudioSettingsDescription(book->audioChannels(), book->audioSampleRate(), book->audioDataRate(), false));
    EXPECT_EQ(ui->window_Build_AudioBook_Audio_Field->text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Encoders, BuildPageAudioLine,
                         ::testing::Values(AudioLineCase{"AACHigh", LYREncoderAAC, 0, "High"},
                                           AudioLineCase{"AACNormal", LYREncoderAAC, 10, "Normal"},
                                           AudioLineCase{"AACCustom", LYREncoderAAC, -10, "<custom>"},
                                           AudioLineCase{"HEAACNormal", LYREncoderHEAAC, 10, "Normal, HE-AAC"},
                                           AudioLineCase{"HEAACLow", LYREncoderHEAAC, 20, "Low, HE-AAC"},
                                           AudioLineCase{"HEAACCustom", LYREncoderHEAAC, -10, "<custom>, HE-AAC"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BuildTest, ABookWithoutChaptersCannotBeBuilt)
{
    openBuildPage(std::make_shared<LYRAudioBook>());
    EXPECT_FALSE(ui->window_Process_Button->isEnabled());
    EXPECT_FALSE(ui->window_Process_Field->isEnabled());
    // Entering the confirm step by hand must not switch the button back on while the book has no
    // chapters.
    controller->buildPage().window_Build_Confirm_Enter();
    EXPECT_FALSE(ui->window_Process_Button->isEnabled());
}

TEST_F(BuildTest, TheTileIsRedrawnOnlyWhenProgressGrowsByTwoPercentOrGoesBack)
{
    openBuildPage(makeBook());
    // The rows depend on each other, so their order matters: 0.51 is only 0.01 above the drawn
    // 0.50 and leaves the tile alone, 0.53 is 0.03 above and redraws it, 0.549 is 0.019 above 0.53
    // and is held back, and 0.49 is lower and is drawn at once.
    const struct {
        double fraction;
        double shown;
    } steps[] = {{0.50, 0.50}, {0.51, 0.50}, {0.53, 0.53}, {0.549, 0.53}, {0.49, 0.49}};
    for (const auto& step : steps) {
        controller->buildPage().setBuildStateForTesting(false, false, step.fraction);
        controller->buildPage().window_Build_UpdateProgressPercentage();
        ASSERT_TRUE(platform::DockTile::progress().has_value());
        EXPECT_NEAR(*platform::DockTile::progress(), step.shown, 1e-6) << step.fraction;
        // The bar in the window follows each step in thousandths, with no threshold: at 0.549 it
        // stands at 549 while the tile still shows 0.53.
        EXPECT_EQ(ui->window_Build_ProgressIndicator->value(), qRound(step.fraction * 1000));
    }
    EXPECT_FALSE(platform::DockTile::currentIconImage().isNull());
}

TEST_F(BuildTest, TheProgressCallbackStopsTheBookOnceCancelledOrEnded)
{
    openBuildPage(makeBook());
    controller->buildPage().setBuildStateForTesting(true, false);
    EXPECT_TRUE(controller->audiobookShouldContinueWithPhase(nullptr, 27, QStringLiteral("Writing Part Files"), 0.25));
    EXPECT_DOUBLE_EQ(controller->buildPage().progressPercentage(), 0.25);
    controller->window_Build_Process_Cancel();
    // The refused call must also leave the progress alone: the 0.5 passed here is dropped and the
    // 0.25 from the accepted call stays.
    EXPECT_FALSE(controller->audiobookShouldContinueWithPhase(nullptr, 27, QStringLiteral("Writing Part Files"), 0.5));
    EXPECT_DOUBLE_EQ(controller->buildPage().progressPercentage(), 0.25);
    EXPECT_TRUE(ui->window_Build_Confirm_View->isVisible());
    // Both flags are false now and the answer is still no, so a book may go on only while the
    // first flag, true at the start of this test, is set.
    controller->buildPage().setBuildStateForTesting(false, false, controller->buildPage().progressPercentage());
    EXPECT_FALSE(controller->audiobookShouldContinueWithPhase(nullptr, 27, QString(), 0.5));
}
